/*
 * Keeps the window list and the focus on the main thread and sends commands to other apps' windows
 * from their own serial queues. An event is turned into a new list, which is stored and handed to
 * the listeners only if it differs. A command finds the window's element by id and queues a block
 * that holds all it needs; answers come back through the main queue, behind a life token. The
 * window dump is made and written here too.
 */
#include "windows/WindowStore.h"

#include "DovraneKit/SwitcherModel.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace dovrane::windows {

WindowStore::WindowStore(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

WindowStore::~WindowStore() {
    // Quietly: the listeners' owners may be gone already.
    if (timer_)
        timer_->invalidate();
    for (std::uint64_t token : tokens_)
        outside_.removeWorkspaceObserver(token);
    while (!observers_.empty())
        drop(observers_.begin()->first);
    settleQueues();
}

void WindowStore::settleQueues() {
    // Renewed before the waiting: a fetch still in the queue finds its token expired and returns
    // at once, so the empty sync blocks wait for the one in hand, not for the reads behind it.
    working_ = std::make_shared<int>(0);
    for (const auto& [pid, queue] : queues_)
        queue->sync([] {});
    if (windowScanQueue_)
        windowScanQueue_->sync([] {});
}

std::optional<AXElement> WindowStore::element(std::uint32_t id) const {
    const auto it = elements_.find(id);
    return it == elements_.end() ? std::nullopt : std::optional(it->second);
}

// Even with no delay the block is queued, so the caller's own steps finish first. The life token
// is looked at when the block runs, since the store may go in the meantime.
void WindowStore::onMain(std::function<void()> block, double after) {
    auto guarded = [alive = weak(), block = std::move(block)] {
        if (alive.lock())
            block();
    };
    if (after > 0)
        scheduler_.mainQueue().asyncAfter(after, std::move(guarded));
    else
        scheduler_.mainQueue().async(std::move(guarded));
}

Queue& WindowStore::appQueue(pid_t pid) {
    auto& queue = queues_[pid];
    if (!queue)
        queue = scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.ax." + std::to_string(pid),
                                           QoS::userInitiated);
    return *queue;
}

Queue& WindowStore::windowScanQueue() {
    if (!windowScanQueue_)
        windowScanQueue_ =
            scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.window-scan", QoS::utility);
    return *windowScanQueue_;
}

std::optional<std::string> WindowStore::bundleIDOf(pid_t pid) const {
    // A recorded answer of no identifier counts too: an app registered without one is not looked
    // up again.
    if (const auto it = bundleIDs_.find(pid); it != bundleIDs_.end())
        return it->second;
    const auto app = outside_.runningApplication(pid);
    return app ? app->bundleID : std::nullopt;
}

desktop::WindowDisplays WindowStore::displays() const {
    const Screens screens = outside_.screens();
    const Screen* main = screens.main();
    return {screens.bounds(), main ? main->id : 0};
}

// ---------------------------------------------------------------- publishing

void WindowStore::publish(const WindowEvent& event) {
    publishList(dovrane::apply(event, windows_));
}

void WindowStore::publishList(std::vector<WindowInfo> next) {
    if (next == windows_)
        return;
    // Stored before anyone is told, so a listener that reads the store gets the new list.
    windows_ = std::move(next);
    std::vector<std::uint32_t> keeping;
    keeping.reserve(windows_.size() + 1);
    for (const WindowInfo& w : windows_)
        keeping.push_back(w.id);
    // The focused window keeps its place in the history even while the list lacks it, as when its
    // focus is learnt before a scan finds it.
    keeping.push_back(focusedID_);
    focusHistory_ = prune(focusHistory_, keeping);
    onChange(windows_);
    // By index: a listener may add another, and a nested change hands the
    // newer list to the listeners after it.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i](windows_);
}

// ---------------------------------------------------------------- focus

void WindowStore::focus(std::uint32_t id) {
    if (elements_.contains(id)) {
        // Set ahead of the app's answer, so listeners see the new focus at once. The raise may
        // fail, so half a second later the real focus is read, if the store still runs.
        focusedID_ = id;
        if (id != 0)
            focusHistory_ = touch(id, focusHistory_);
        publish(windowevent::Focused{id});
        onMain(
            [this] {
                if (running())
                    refreshFocus();
            },
            0.5);
    }
    perform(id, [](const desktop::AXWindowCommands& commands, const AXElement& window) {
        commands.raise(window);
    });
}

void WindowStore::refreshFocus() {
    const pid_t pid = outside_.frontmostPid();
    // The app in front may be this one, one not registered yet, or none: no window counts as
    // focused then, and the history keeps its order.
    if (!observers_.contains(pid)) {
        focusedID_ = 0;
        publish(windowevent::Focused{0});
        return;
    }
    fetch(
        pid, [pid, ax = outside_.ax] { return ax->focusedWindow(pid); },
        [this, pid](std::uint32_t id) {
            // The answer may come late: if 500 was asked and 612 is in front by now, it is
            // dropped, or it would replace the newer app's focus.
            const pid_t front = outside_.frontmostPid();
            if (front == 0 || front != pid)
                return;
            focusedID_ = id;
            if (id != 0)
                focusHistory_ = touch(id, focusHistory_);
            publish(windowevent::Focused{id});
        });
}

// ---------------------------------------------------------------- operations

void WindowStore::close(std::uint32_t id) {
    const auto it = std::ranges::find(windows_, id, &WindowInfo::id);
    // Told before the press is queued, so the user's wish is known by the time the window goes.
    if (it != windows_.end() && outside_.userClosedSomething)
        outside_.userClosedSomething(it->pid, scheduler_.clock().uptime());
    perform(id, [](const desktop::AXWindowCommands& commands, const AXElement& window) {
        commands.pressClose(window);
    });
}

void WindowStore::perform(std::uint32_t id, Operation operation) {
    const auto it = elements_.find(id);
    if (it == elements_.end())
        return;
    // The element and the commands are copied into the block: it runs off the main thread, where
    // elements_ must not be read, and may outlive the store.
    appQueue(it->second.pid)
        .async([element = it->second, commands = outside_.commands,
                operation = std::move(operation)] { operation(*commands, element); });
}

void WindowStore::setFrame(std::uint32_t id, Rect frame) {
    perform(id, [frame](const desktop::AXWindowCommands& commands, const AXElement& window) {
        commands.setFrame(window, frame);
    });
}

void WindowStore::setPosition(std::uint32_t id, Point origin) {
    perform(id, [origin](const desktop::AXWindowCommands& commands, const AXElement& window) {
        commands.setPosition(window, origin);
    });
}

void WindowStore::setMinimised(std::uint32_t id, bool minimised) {
    perform(id, [minimised](const desktop::AXWindowCommands& commands, const AXElement& window) {
        commands.setMinimised(window, minimised);
    });
}

// ---------------------------------------------------------------- dump

namespace {

// Casting an infinity or NaN to an integer is undefined, so those are sorted out first. 12.9 gives
// 12 and -7.8 gives -7.
std::string wholeNumber(double v) {
    // The fraction is dropped; what is not a finite number is written as such.
    if (!std::isfinite(v))
        return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

std::string dateDescription(double secondsSince1970) {
    // A plain cast would round times before 1970 up; floor takes -0.5 to -1, which is 1969-12-31
    // 23:59:59.
    const std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

} // namespace

// A dash fills the place of a missing identifier or an unset flag, so the columns stay put. A
// window at 10.5,20 sized 800 by 600 gives the one field "10,20 800x600".
std::string windowLine(const WindowInfo& w) {
    std::string line = std::to_string(w.id);
    line += '\t' + std::to_string(w.pid);
    line += '\t' + w.bundleID.value_or("-");
    line += "\t\"" + w.title + "\"";
    line += '\t' + wholeNumber(w.frame.origin.x) + ',' + wholeNumber(w.frame.origin.y) + ' ' +
            wholeNumber(w.frame.size.width) + 'x' + wholeNumber(w.frame.size.height);
    line += w.isMinimised ? "\tminimised" : "\t-";
    line += w.isFocused ? "\tfocused" : "\t-";
    line += "\tdisplay " + std::to_string(w.displayID);
    return line;
}

std::string WindowStore::dumpText() const {
    std::string text = outside_.ax->trusted()
                           ? dateDescription(scheduler_.clock().wallTime()) + " " +
                                 std::to_string(windows_.size()) + " windows"
                           : "Accessibility not granted";
    text += '\n';
    for (const WindowInfo& w : windows_)
        text += windowLine(w) + '\n';
    return text;
}

void WindowStore::join(Module user) {
    users.insert(user);
    start();
}

void WindowStore::leave(Module user) {
    users.erase(user);
    if (users.empty())
        stop();
}

void WindowStore::dumpToLog() {
    start();
    namespace fs = std::filesystem;
    const fs::path file = fs::path(outside_.homeFolder()) / "Library/Logs/Dovrane-windows.txt";
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // Written beside the target and renamed over it, so a reader finds the former dump or the
    // whole new one. The inner block closes the stream before the rename.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << dumpText();
        // A file that did not open shows up here as well, since its stream has already failed; the
        // former dump then stays.
        if (!out.flush())
            return;
    }
    fs::rename(temporary, file, error);
}

} // namespace dovrane::windows
