/*
 * Quits an app after the user has closed its last window. The event monitor reports clicks and
 * Cmd+W to the detector, the window store supplies the counts, and the workspace tells which apps
 * have ended. Schedule keeps one timer for the detector's next due time; tick then takes the due
 * pids, filters them by app kind and preferences, and hands each to a global queue. There
 * reasonToKeep looks for remaining windows before pressQuit, or failing that terminate, ends the
 * app. The module's state belongs to the main thread, so the queued work uses only its own copies.
 */
#include "start/QuitOnCloseModule.h"

#include <algorithm>
#include <cctype>

namespace dovrane::start {

namespace {

constexpr std::string_view quitLogPrefix = "Dovrane: ";
/// Other Spaces and the user's Spaces.
constexpr int otherSpacesMask = 6;

using AXAnswer = QuitOnCloseModule::AXAnswer;
using AXResult = QuitOnCloseModule::AXResult;

// An answer of another type counts as an empty list, so callers need no check of their own.
std::vector<AXElement> axElements(const AXAnswer& value) {
    if (const auto* list = std::get_if<std::vector<AXElement>>(&value))
        return *list;
    return {};
}

} // namespace

QuitOnCloseModule::QuitOnCloseModule(windows::WindowStore& store, Scheduler& scheduler,
                                     Outside outside)
    : store_(store)
    , scheduler_(scheduler)
    , outside_(std::move(outside)) {
    // Added once for the module's life, not at each start: windowsChanged ignores calls while
    // stopped, and the weak pointer covers those after destruction.
    store_.addListener([alive = std::weak_ptr<int>(life_), this](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

QuitOnCloseModule::~QuitOnCloseModule() {
    // Let go without a stop, the module leaves no monitor or workspace
    // observer behind: their handlers reach the main queue it was given,
    // which may go before the next app ends.
    if (monitor_)
        outside_.removeEventMonitor(monitor_);
    if (token_)
        outside_.stopObservingTerminations(token_);
    if (timer_)
        timer_->invalidate();
}

double QuitOnCloseModule::now() const {
    return scheduler_.clock().uptime();
}

void QuitOnCloseModule::start() {
    if (running_)
        return;
    // Set before the calls below, since windowsChanged does nothing while this is false.
    running_ = true;
    store_.join(Module::quitOnClose);
    // Apps that have windows already are counted from the start.
    windowsChanged(store_.windows());
    monitor_ =
        outside_.addEventMonitor([alive = std::weak_ptr<int>(life_), this](const Event& event) {
            if (alive.lock())
                handleEvent(event);
        });
    // The workspace tells on whichever thread learnt of it; the module's
    // state is the main thread's.
    token_ = outside_.observeTerminations([alive = std::weak_ptr<int>(life_),
                                           &main = scheduler_.mainQueue(),
                                           this](std::optional<pid_t> pid) {
        main.async([alive, this, pid] {
            if (alive.lock())
                terminated(pid);
        });
    });
}

void QuitOnCloseModule::stop() {
    if (!running_)
        return;
    running_ = false;
    // Zero stands for no monitor, so the exchange keeps the destructor from removing the same one
    // twice.
    if (monitor_)
        outside_.removeEventMonitor(std::exchange(monitor_, 0));
    if (token_)
        outside_.stopObservingTerminations(std::exchange(token_, 0));
    if (timer_)
        std::exchange(timer_, nullptr)->invalidate();
    // A pid that was pending is forgotten: nothing quits after a stop.
    detector_ = QuitDetector{};
    seen_.clear();
    pressed_.reset();
    store_.leave(Module::quitOnClose);
}

// The uptime has to come from the same clock as now(), because the detector is given both.
void QuitOnCloseModule::userClosedSomething(pid_t pid, double uptime) {
    if (running_)
        detector_.userClosedSomething(pid, uptime);
}

void QuitOnCloseModule::windowsChanged(const std::vector<WindowInfo>& windows) {
    if (!running_)
        return;
    const double at = now();
    const auto counts = windowCounts(windows);
    // Until here seen_ holds the pids of the previous list; adding the new ones covers both. With
    // 10 and 20 before and only 20 now, 10 is told zero, 20 its count, and seen_ ends up holding
    // 20 alone.
    for (const auto& [pid, count] : counts)
        seen_.insert(pid);
    // An app whose last window went is told zero once; after that it is
    // no longer seen.
    for (pid_t pid : seen_) {
        const auto it = counts.find(pid);
        detector_.windowsChanged(pid, it == counts.end() ? 0 : it->second, at);
    }
    seen_.clear();
    for (const auto& [pid, count] : counts)
        seen_.insert(pid);
    schedule();
}

void QuitOnCloseModule::handleEvent(const Event& event) {
    switch (event.kind) {
    case Event::Kind::leftMouseDown: {
        // Every mouse-down in another app costs this one copy of the
        // on-screen list, on the main thread.
        const auto onScreen = outside_.windowList(Listing::onScreen);
        // A failed listing or a press over no window clears the pid, so the next release is not
        // credited to an older press.
        pressed_ = onScreen ? ownerUnder(*onScreen, event.location) : std::nullopt;
        return;
    }
    case Event::Kind::leftMouseUp:
        // Credited to the app under the press, wherever the button is let go: by now the window
        // may be gone. Any left click counts, not only one on a close button.
        if (pressed_ && running_)
            detector_.userClosedSomething(*pressed_, now());
        pressed_.reset();
        return;
    case Event::Kind::keyDown: {
        if (!event.command || event.characters.size() != 1)
            return;
        // Shift is the one modifier the characters keep; Cmd+Shift+W counts.
        const char16_t c = event.characters.front();
        if (c != u'w' && c != u'W')
            return;
        const pid_t front = outside_.frontmostPid();
        if (front != 0 && running_)
            detector_.userClosedSomething(front, now());
        return;
    }
    default:
        return;
    }
}

// The first hit wins, so the list has to run from front to back. An entry without an alpha counts
// as visible; one without bounds is skipped.
std::optional<QuitOnCloseModule::pid_t>
QuitOnCloseModule::ownerUnder(const std::vector<ListEntry>& onScreen, Point point) {
    for (const ListEntry& entry : onScreen) {
        // A wholly transparent window lets the click through.
        if (entry.alpha && *entry.alpha <= 0)
            continue;
        if (!entry.bounds || !entry.bounds->contains(point))
            continue;
        return entry.owner;
    }
    return std::nullopt;
}

void QuitOnCloseModule::terminated(std::optional<pid_t> pid) {
    if (!pid)
        return;
    // The system can give the pid to a new process, which must not inherit what was noted for the
    // old one.
    detector_.forget(*pid);
    seen_.erase(*pid);
    schedule();
}

void QuitOnCloseModule::schedule() {
    // Dropped even when nothing is due any more, so at most one timer is pending.
    if (timer_)
        std::exchange(timer_, nullptr)->invalidate();
    const auto due = detector_.nextDue();
    if (!due)
        return;
    // A due time already past gives zero, not a negative delay: at 100.5, a due time of 100 fires
    // at once and one of 102 waits 1.5 s.
    timer_ = scheduler_.scheduleTimer(std::max(0.0, *due - now()), false,
                                      [alive = std::weak_ptr<int>(life_), this](Timer&) {
                                          if (alive.lock())
                                              tick();
                                      });
}

void QuitOnCloseModule::tick() {
    if (!running_)
        return;
    for (pid_t pid : detector_.tick(now())) {
        // Looked up now, as the app may have ended since its window closed.
        const auto app = outside_.runningApplication(pid);
        // Accessory and background apps are never quit.
        if (!app || app->terminated || !app->regular)
            continue;
        if (!shouldQuit(app->bundleID, outside_.prefs()))
            continue;
        const std::string name = app->bundleID.value_or("pid " + std::to_string(pid));
        // The checks ask the app and the window server: off the main thread,
        // with nothing of the module's but the pid and the name.
        scheduler_.globalQueue(QoS::userInitiated).async([outside = outside_, pid, name] {
            if (const auto reason = reasonToKeep(outside, pid)) {
                outside.log(std::string(quitLogPrefix) + "kept " + name + " open: " + *reason);
                return;
            }
            outside.log(std::string(quitLogPrefix) + "quitting " + name +
                        ", its last window was closed");
            // False means that no Quit item could be found or pressed. A disabled one answers
            // true, so terminate does not override it.
            if (!pressQuit(outside, pid, name))
                outside.terminate(pid);
        });
    }
    // The timer fires once, so the next due pid needs a new one.
    schedule();
}

// Nullopt lets the app quit. The app's own accessibility windows are asked first, then the window
// server's list, then the Spaces of what is left; a failed read at any of these stages is itself a
// reason to keep the app.
std::optional<std::string> QuitOnCloseModule::reasonToKeep(const Outside& outside, pid_t pid) {
    const AXElement app = outside.application(pid);
    AXAnswer value;
    const AXResult error = outside.copyAttribute(app, "AXWindows", value);
    // No value is taken as an app without windows, not as a failure.
    if (error != AXResult::success && error != AXResult::noValue)
        return "its windows couldn't be read";
    const auto windows = error == AXResult::success ? axElements(value) : std::vector<AXElement>{};
    for (const AXElement& window : windows) {
        AXAnswer subrole;
        if (outside.copyAttribute(window, "AXSubrole", subrole) != AXResult::success)
            return "a window couldn't be read";
        // Windows of other subroles do not keep the app by themselves, though the window list
        // below may still do so.
        if (const auto* s = std::get_if<std::string>(&subrole);
            s && (*s == "AXStandardWindow" || *s == "AXDialog" || *s == "AXSystemDialog"))
            return "it still has a window";
    }

    const auto all = outside.windowList(Listing::all);
    if (!all)
        return "the window list couldn't be read";
    std::vector<std::uint32_t> numbers;
    for (const ListEntry& entry : *all) {
        // Layer 0 is the normal window level; menus and floating panels sit on others.
        if (entry.owner != pid || entry.layer != 0)
            continue;
        if (entry.onScreen && (!entry.alpha || *entry.alpha > 0))
            return "it has a window on screen";
        // What gets this far is off screen or wholly transparent, and only its Spaces can tell
        // whether it still counts.
        if (entry.number)
            numbers.push_back(static_cast<std::uint32_t>(*entry.number));
    }
    if (numbers.empty())
        return std::nullopt;
    const auto spaces = outside.spacesForWindows(otherSpacesMask, numbers);
    if (!spaces)
        return "its Spaces couldn't be read";
    if (!spaces->empty())
        return "it has a window on another Space";
    return std::nullopt;
}

// Finds the item by its shortcut, not its title, so the app's language does not matter. True means
// that nothing more should be tried, not that the app has quit.
bool QuitOnCloseModule::pressQuit(const Outside& outside, pid_t pid, const std::string& name) {
    const AXElement app = outside.application(pid);
    AXAnswer bar;
    if (outside.copyAttribute(app, "AXMenuBar", bar) != AXResult::success)
        return false;
    const auto* menuBar = std::get_if<AXElement>(&bar);
    if (!menuBar)
        return false;
    const auto children = [&](const AXElement& element) {
        AXAnswer value;
        if (outside.copyAttribute(element, "AXChildren", value) != AXResult::success)
            return std::vector<AXElement>{};
        return axElements(value);
    };
    const std::vector<AXElement> topLevel = children(*menuBar);
    std::optional<AXElement> quit;
    // The Apple menu is passed over; submenus are not searched.
    for (std::size_t i = 1; i < topLevel.size() && !quit; ++i)
        for (const AXElement& menu : children(topLevel[i])) {
            // Each title in the bar holds a menu, and that menu holds the items, hence the two
            // levels of children.
            for (const AXElement& item : children(menu)) {
                AXAnswer key, modifiers;
                if (outside.copyAttribute(item, "AXMenuItemCmdChar", key) != AXResult::success ||
                    outside.copyAttribute(item, "AXMenuItemCmdModifiers", modifiers) !=
                        AXResult::success)
                    continue;
                const auto* text = std::get_if<std::string>(&key);
                const auto* mask = std::get_if<std::int64_t>(&modifiers);
                // A mask of 0 means Command alone, so a variant with Option added is passed over.
                if (!text || !mask || *mask != 0)
                    continue;
                std::string upper = *text;
                // Taken as unsigned char because toupper is undefined for negative values, which
                // bytes of non-ASCII text can be.
                std::ranges::transform(upper, upper.begin(), [](unsigned char c) {
                    return static_cast<char>(std::toupper(c));
                });
                if (upper == "Q") {
                    quit = item;
                    break;
                }
            }
            if (quit)
                break;
        }
    if (!quit)
        return false;
    AXAnswer enabled;
    // The press is still tried when this state cannot be read.
    if (outside.copyAttribute(*quit, "AXEnabled", enabled) == AXResult::success &&
        std::get_if<bool>(&enabled) && !std::get<bool>(enabled)) {
        // A sheet or a modal dialog is open: the app is left as it is.
        outside.log(std::string(quitLogPrefix) + "kept " + name + ": Quit is disabled");
        return true;
    }
    // Only an item without the press action falls back to terminate. Other errors, such as no
    // answer from an app already busy quitting, count as pressed.
    return outside.perform(*quit, "AXPress") != AXResult::actionUnsupported;
}

} // namespace dovrane::start
