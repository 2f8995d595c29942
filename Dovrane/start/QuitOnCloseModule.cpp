#include "start/QuitOnCloseModule.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace dovrane::start {

namespace {

constexpr std::string_view quitLogPrefix = "Dovrane: ";
/// Other Spaces and the user's Spaces.
constexpr int otherSpacesMask = 6;

/// A number of the window list, integer or real.
std::optional<double> listNumber(const PlistMap& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    if (const auto* i = it->second.asInteger())
        return static_cast<double>(*i);
    if (const auto* r = it->second.asReal())
        return *r;
    return std::nullopt;
}

std::optional<std::int64_t> listInteger(const PlistMap& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    if (const auto* i = it->second.asInteger())
        return *i;
    return std::nullopt;
}

std::optional<mac::pid_t> listOwner(const PlistMap& entry) {
    const auto pid = listInteger(entry, mac::kCGWindowOwnerPID);
    if (!pid || *pid < INT32_MIN || *pid > INT32_MAX)
        return std::nullopt;
    return static_cast<mac::pid_t>(*pid);
}

std::vector<mac::AXUIElement> axElements(const mac::AXValue& value) {
    if (const auto* list = std::get_if<std::vector<mac::AXUIElement>>(&value))
        return *list;
    return {};
}

} // namespace

QuitOnCloseModule::QuitOnCloseModule(windows::WindowStore& store, Scheduler& scheduler,
                                     Outside outside)
    : store_(store)
    , scheduler_(scheduler)
    , outside_(std::move(outside)) {
    store_.addListener([alive = std::weak_ptr<int>(life_), this](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

QuitOnCloseModule::~QuitOnCloseModule() {
    if (timer_)
        timer_->invalidate();
}

double QuitOnCloseModule::now() const {
    return scheduler_.clock().uptime();
}

void QuitOnCloseModule::start() {
    if (running_)
        return;
    running_ = true;
    store_.join(Module::quitOnClose);
    // Apps that have windows already are counted from the start.
    windowsChanged(store_.windows());
    monitor_ = outside_.addEventMonitor(
        [alive = std::weak_ptr<int>(life_), this](const mac::CGEvent& event) {
            if (alive.lock())
                handleEvent(event);
        });
    // The workspace tells on whichever thread learnt of it; the module's
    // state is the main thread's.
    token_ = outside_.observeTerminations([alive = std::weak_ptr<int>(life_),
                                           &main = scheduler_.mainQueue(),
                                           this](std::optional<mac::pid_t> pid) {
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

void QuitOnCloseModule::userClosedSomething(mac::pid_t pid, double uptime) {
    if (running_)
        detector_.userClosedSomething(pid, uptime);
}

void QuitOnCloseModule::windowsChanged(const std::vector<WindowInfo>& windows) {
    if (!running_)
        return;
    const double at = now();
    const auto counts = windowCounts(windows);
    for (const auto& [pid, count] : counts)
        seen_.insert(pid);
    // An app whose last window went is told zero once; after that it is
    // no longer seen.
    for (mac::pid_t pid : seen_) {
        const auto it = counts.find(pid);
        detector_.windowsChanged(pid, it == counts.end() ? 0 : it->second, at);
    }
    seen_.clear();
    for (const auto& [pid, count] : counts)
        seen_.insert(pid);
    schedule();
}

void QuitOnCloseModule::handleEvent(const mac::CGEvent& event) {
    switch (event.type) {
    case mac::CGEventType::leftMouseDown: {
        // Every mouse-down in another app costs this one copy of the
        // on-screen list, on the main thread.
        const auto onScreen = outside_.windowList(mac::kCGWindowListOptionOnScreenOnly |
                                                  mac::kCGWindowListExcludeDesktopElements);
        pressed_ = onScreen ? ownerUnder(*onScreen, event.location) : std::nullopt;
        return;
    }
    case mac::CGEventType::leftMouseUp:
        if (pressed_ && running_)
            detector_.userClosedSomething(*pressed_, now());
        pressed_.reset();
        return;
    case mac::CGEventType::keyDown: {
        if (!(event.flags & mac::flags::command) || event.unicode.size() != 1)
            return;
        // Shift is the one modifier the characters keep; Cmd+Shift+W counts.
        const char16_t c = event.unicode.front();
        if (c != u'w' && c != u'W')
            return;
        const mac::pid_t front = outside_.frontmostPid();
        if (front != 0 && running_)
            detector_.userClosedSomething(front, now());
        return;
    }
    default:
        return;
    }
}

std::optional<mac::pid_t> QuitOnCloseModule::ownerUnder(const std::vector<PlistMap>& onScreen,
                                                        Point point) {
    for (const PlistMap& entry : onScreen) {
        // A wholly transparent window lets the click through.
        if (const auto alpha = listNumber(entry, mac::kCGWindowAlpha); alpha && *alpha <= 0)
            continue;
        const auto bounds = entry.find(mac::kCGWindowBounds);
        if (bounds == entry.end())
            continue;
        const auto frame = mac::CGRectMakeWithDictionaryRepresentation(bounds->second);
        if (!frame || !frame->contains(point))
            continue;
        return listOwner(entry);
    }
    return std::nullopt;
}

void QuitOnCloseModule::terminated(std::optional<mac::pid_t> pid) {
    if (!pid)
        return;
    detector_.forget(*pid);
    seen_.erase(*pid);
    schedule();
}

void QuitOnCloseModule::schedule() {
    if (timer_)
        std::exchange(timer_, nullptr)->invalidate();
    const auto due = detector_.nextDue();
    if (!due)
        return;
    timer_ = scheduler_.scheduleTimer(std::max(0.0, *due - now()), false,
                                      [alive = std::weak_ptr<int>(life_), this](Timer&) {
                                          if (alive.lock())
                                              tick();
                                      });
}

void QuitOnCloseModule::tick() {
    if (!running_)
        return;
    for (mac::pid_t pid : detector_.tick(now())) {
        const auto app = outside_.runningApplication(pid);
        // Accessory and background apps are never quit.
        if (!app || app->terminated ||
            app->activationPolicy != mac::NSApplicationActivationPolicy::regular)
            continue;
        if (!shouldQuit(app->bundleIdentifier, outside_.prefs()))
            continue;
        const std::string name = app->bundleIdentifier.value_or("pid " + std::to_string(pid));
        // The checks ask the app and the window server: off the main thread,
        // with nothing of the module's but the pid and the name.
        scheduler_.globalQueue(QoS::userInitiated).async([outside = outside_, pid, name] {
            if (const auto reason = reasonToKeep(outside, pid)) {
                outside.log(std::string(quitLogPrefix) + "kept " + name + " open: " + *reason);
                return;
            }
            outside.log(std::string(quitLogPrefix) + "quitting " + name +
                        ", its last window was closed");
            if (!pressQuit(outside, pid, name))
                outside.terminate(pid);
        });
    }
    schedule();
}

std::optional<std::string> QuitOnCloseModule::reasonToKeep(const Outside& outside, mac::pid_t pid) {
    const mac::AXUIElement app = outside.application(pid);
    mac::AXValue value;
    const mac::AXError error = outside.copyAttribute(app, "AXWindows", value);
    if (error != mac::kAXErrorSuccess && error != mac::kAXErrorNoValue)
        return "its windows couldn't be read";
    const auto windows =
        error == mac::kAXErrorSuccess ? axElements(value) : std::vector<mac::AXUIElement>{};
    for (const mac::AXUIElement& window : windows) {
        mac::AXValue subrole;
        if (outside.copyAttribute(window, "AXSubrole", subrole) != mac::kAXErrorSuccess)
            return "a window couldn't be read";
        if (const auto* s = std::get_if<std::string>(&subrole);
            s && (*s == "AXStandardWindow" || *s == "AXDialog" || *s == "AXSystemDialog"))
            return "it still has a window";
    }

    const auto all = outside.windowList(mac::kCGWindowListOptionAll);
    if (!all)
        return "the window list couldn't be read";
    std::vector<std::uint32_t> numbers;
    for (const PlistMap& entry : *all) {
        if (listOwner(entry) != pid || listInteger(entry, mac::kCGWindowLayer) != 0)
            continue;
        const auto onScreen = entry.find(mac::kCGWindowIsOnscreen);
        const auto alpha = listNumber(entry, mac::kCGWindowAlpha);
        if (onScreen != entry.end() && onScreen->second.asBool() && *onScreen->second.asBool() &&
            (!alpha || *alpha > 0))
            return "it has a window on screen";
        if (const auto number = listInteger(entry, mac::kCGWindowNumber))
            numbers.push_back(static_cast<std::uint32_t>(*number));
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

bool QuitOnCloseModule::pressQuit(const Outside& outside, mac::pid_t pid, const std::string& name) {
    const mac::AXUIElement app = outside.application(pid);
    mac::AXValue bar;
    if (outside.copyAttribute(app, "AXMenuBar", bar) != mac::kAXErrorSuccess)
        return false;
    const auto* menuBar = std::get_if<mac::AXUIElement>(&bar);
    if (!menuBar)
        return false;
    const auto children = [&](const mac::AXUIElement& element) {
        mac::AXValue value;
        if (outside.copyAttribute(element, "AXChildren", value) != mac::kAXErrorSuccess)
            return std::vector<mac::AXUIElement>{};
        return axElements(value);
    };
    const std::vector<mac::AXUIElement> topLevel = children(*menuBar);
    std::optional<mac::AXUIElement> quit;
    // The Apple menu is passed over; submenus are not searched.
    for (std::size_t i = 1; i < topLevel.size() && !quit; ++i)
        for (const mac::AXUIElement& menu : children(topLevel[i])) {
            for (const mac::AXUIElement& item : children(menu)) {
                mac::AXValue key, modifiers;
                if (outside.copyAttribute(item, "AXMenuItemCmdChar", key) != mac::kAXErrorSuccess ||
                    outside.copyAttribute(item, "AXMenuItemCmdModifiers", modifiers) !=
                        mac::kAXErrorSuccess)
                    continue;
                const auto* text = std::get_if<std::string>(&key);
                const auto* mask = std::get_if<std::int64_t>(&modifiers);
                if (!text || !mask || *mask != 0)
                    continue;
                std::string upper = *text;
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
    mac::AXValue enabled;
    if (outside.copyAttribute(*quit, "AXEnabled", enabled) == mac::kAXErrorSuccess &&
        std::get_if<bool>(&enabled) && !std::get<bool>(enabled)) {
        // A sheet or a modal dialog is open: the app is left as it is.
        outside.log(std::string(quitLogPrefix) + "kept " + name + ": Quit is disabled");
        return true;
    }
    return outside.perform(*quit, "AXPress") != mac::kAXErrorActionUnsupported;
}

} // namespace dovrane::start
