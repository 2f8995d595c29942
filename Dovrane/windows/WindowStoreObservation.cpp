// The half of the window store that keeps its list current: start and stop,
// registering each regular app for its Accessibility notifications (with a
// back-off for apps that refuse), the notifications themselves, rescans of
// one app, windows on other Spaces, and the 5 s reconcile pass.

#include "app/AppActions.h"
#include "mac/RunLoopSource.h"
#include "mac/WindowServer.h"
#include "windows/WindowStore.h"

#include <array>
#include <limits>

namespace dovrane::app {

namespace {

constexpr double distantFuture = std::numeric_limits<double>::infinity();
constexpr double distantPast = -std::numeric_limits<double>::infinity();

constexpr std::array observedNotifications{
    "AXWindowCreated",      "AXUIElementDestroyed",   "AXTitleChanged", "AXFocusedWindowChanged",
    "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXWindowMoved",  "AXWindowResized"};

WindowStore::ObserverOutcome createObserver(mac::pid_t pid, mac::AXObserverCallback callback) {
    using Kind = WindowStore::OutcomeKind;
    mac::AXObserverRef observer;
    if (mac::AXObserverCreate(pid, std::move(callback), observer) != mac::kAXErrorSuccess ||
        !observer)
        return {Kind::retry, nullptr};
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(pid);
    for (const std::string_view name : observedNotifications) {
        const mac::AXError error = mac::AXObserverAddNotification(observer, app, name);
        if (error == mac::kAXErrorSuccess || error == mac::kAXErrorNotificationAlreadyRegistered)
            continue;
        if (error == mac::kAXErrorNotificationUnsupported || error == mac::kAXErrorNotImplemented) {
            if (name == "AXWindowCreated" || name == "AXUIElementDestroyed")
                return {Kind::never, nullptr};
            continue;
        }
        return {Kind::retry, nullptr};
    }
    return {Kind::observer, std::move(observer)};
}

using Scanned = std::optional<std::vector<std::pair<WindowInfo, mac::AXUIElement>>>;

Scanned scanWindows(mac::pid_t pid, const std::vector<mac::AXUIElement>& known,
                    const std::optional<std::string>& bundleID) {
    mac::AXValue value;
    const mac::AXError error = mac::AXUIElementCopyAttributeValue(
        mac::AXUIElementCreateApplication(pid), "AXWindows", value);
    if (error != mac::kAXErrorSuccess && error != mac::kAXErrorNoValue)
        return std::nullopt;
    std::vector<mac::AXUIElement> candidates;
    if (error == mac::kAXErrorSuccess)
        if (const auto* list = std::get_if<std::vector<mac::AXUIElement>>(&value))
            candidates = *list;
    candidates.insert(candidates.end(), known.begin(), known.end());
    std::vector<std::pair<WindowInfo, mac::AXUIElement>> result;
    for (const mac::AXUIElement& candidate : candidates) {
        auto record = axWindowInfo(candidate, bundleID, 0);
        if (!record ||
            std::ranges::any_of(result, [&](const auto& r) { return r.first.id == record->id; }))
            continue;
        result.emplace_back(std::move(*record), candidate);
    }
    return result;
}

mac::pid_t pidOfElement(const mac::AXUIElement& element) {
    mac::pid_t pid = 0;
    mac::AXUIElementGetPid(element, pid);
    return pid;
}

} // namespace

// ---------------------------------------------------------------- start and stop

void WindowStore::start() {
    if (running() || !outside_.trusted())
        return;
    mac::AXUIElementSetMessagingTimeout(mac::AXUIElementCreateSystemWide(), 1.0f);
    timer_ = scheduler_.mainLoop().addTimer(5.0, true, mac::RunLoopMode::common,
                                            [this, alive = weak()](mac::Timer&) {
                                                if (alive.lock())
                                                    reconcile();
                                            });
    const auto observe = [this](const char* name, auto handler) {
        tokens_.push_back(outside_.addWorkspaceObserver(
            name,
            [this, alive = weak(), handler](const std::optional<mac::NSRunningApplication>& app) {
                if (alive.lock())
                    onMain([this, handler, app] { (this->*handler)(app); });
            }));
    };
    observe(mac::NSWorkspaceDidLaunchApplicationNotification, &WindowStore::launched);
    observe(mac::NSWorkspaceDidTerminateApplicationNotification, &WindowStore::terminated);
    observe(mac::NSWorkspaceDidActivateApplicationNotification, &WindowStore::activated);
    observe(mac::NSWorkspaceActiveSpaceDidChangeNotification, &WindowStore::spaceChanged);
    for (const mac::NSRunningApplication& app : outside_.runningApplications())
        registerApp(app);
    refreshFocus();
}

void WindowStore::launched(const std::optional<mac::NSRunningApplication>& app) {
    const mac::pid_t pid = app ? app->processIdentifier : 0;
    if (const auto running = outside_.runningApplication(pid))
        registerApp(*running);
}

void WindowStore::terminated(const std::optional<mac::NSRunningApplication>& app) {
    const mac::pid_t pid = app ? app->processIdentifier : 0;
    drop(pid);
    publish(windowevent::AppTerminated{pid});
}

void WindowStore::activated(const std::optional<mac::NSRunningApplication>&) {
    refreshFocus();
}

void WindowStore::spaceChanged(const std::optional<mac::NSRunningApplication>&) {
    rescanAll();
}

void WindowStore::stop() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    for (std::uint64_t token : tokens_)
        outside_.removeWorkspaceObserver(token);
    tokens_.clear();
    while (!observers_.empty())
        drop(observers_.begin()->first);
    retries_.clear();
    settleQueues();
    queues_.clear();
    elements_.clear();
    ignored_.clear();
    focusHistory_.clear();
    windows_.clear();
    onChange(windows_);
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i](windows_);
}

// ---------------------------------------------------------------- registration

void WindowStore::registerApp(const mac::NSRunningApplication& app) {
    const mac::pid_t pid = app.processIdentifier;
    if (!running() || app.activationPolicy != mac::NSApplicationActivationPolicy::regular ||
        pid == outside_.ownPid)
        return;
    if (observers_.contains(pid) || registering_.contains(pid))
        return;
    const auto retry = retries_.find(pid);
    const double notBefore = retry == retries_.end() ? distantPast : retry->second.notBefore;
    if (!(notBefore <= scheduler_.clock().wallTime()))
        return;
    registering_.insert(pid);
    // The observer's callback runs on the main run loop, where its source is.
    auto callback = [this, alive = weak()](const mac::AXObserverRef&,
                                           const mac::AXUIElement& element,
                                           const std::string& name) {
        if (alive.lock())
            handleNotification(element, name);
    };
    fetch(
        pid, [pid, callback = std::move(callback)] { return createObserver(pid, callback); },
        [this, pid](ObserverOutcome outcome) { finishRegistration(std::move(outcome), pid); });
}

void WindowStore::finishRegistration(ObserverOutcome outcome, mac::pid_t pid) {
    registering_.erase(pid);
    if (!running() || observers_.contains(pid) || !outside_.runningApplication(pid))
        return;
    switch (outcome.kind) {
    case OutcomeKind::retry: {
        const auto it = retries_.find(pid);
        const int attempts = (it == retries_.end() ? 0 : it->second.attempts) + 1;
        const double delay = axRetryDelay(attempts);
        retries_[pid] = {attempts, scheduler_.clock().wallTime() + delay};
        onMain([this, pid] { retryRegistration(pid); }, delay);
        return;
    }
    case OutcomeKind::never:
        retries_[pid] = {0, distantFuture};
        return;
    case OutcomeKind::observer:
        break;
    }
    retries_.erase(pid);
    auto source = mac::AXObserverGetRunLoopSource(outcome.observer);
    mac::CFRunLoopAddSource(mainLoop(), source, mac::RunLoopMode::common);
    observers_[pid] = {std::move(outcome.observer), std::move(source)};
    rescan(pid);
    windowScanQueue().async([this, pid, alive = weak(), working = std::weak_ptr<int>(working_),
                             &clock = scheduler_.clock(), &main = scheduler_.mainQueue()] {
        if (working.expired())
            return;
        auto found = axWindowsOfPid(pid, clock);
        main.async([this, alive, pid, found = std::move(found)] {
            if (alive.lock())
                adoptElements(pid, found);
        });
    });
    if (outside_.frontmostPid() == pid)
        refreshFocus();
}

void WindowStore::retryRegistration(mac::pid_t pid) {
    if (const auto it = retries_.find(pid); it != retries_.end())
        it->second.notBefore = distantPast;
    if (const auto app = outside_.runningApplication(pid))
        registerApp(*app);
}

// ---------------------------------------------------------------- notifications

void WindowStore::handleNotification(const mac::AXUIElement& element, const std::string& name) {
    const mac::pid_t pid = pidOfElement(element);
    if (name == "AXWindowCreated") {
        fetch(
            pid,
            [element]() -> std::optional<std::uint32_t> {
                if (!isStandardWindow(element))
                    return std::nullopt;
                return axWindowNumber(element);
            },
            [this, pid, element](std::optional<std::uint32_t> number) {
                if (number && observers_.contains(pid))
                    elements_[*number] = element;
                scheduleRescan(pid);
            });
    } else if (name == "AXUIElementDestroyed") {
        const bool known = element == mac::AXUIElementCreateApplication(pid) ||
                           std::ranges::any_of(elements_, [&](const auto& entry) {
                               return entry.second == element;
                           });
        if (known)
            scheduleRescan(pid);
    } else if (name == "AXFocusedWindowChanged") {
        if (outside_.frontmostPid() == pid)
            refreshFocus();
    } else {
        fetch(
            pid,
            [element, bundleID = bundleIDOf(pid)] { return axWindowInfo(element, bundleID, 0); },
            [this, pid, element](std::optional<WindowInfo> record) {
                if (!record || !observers_.contains(pid))
                    return;
                record->isFocused = record->id == focusedID_;
                elements_[record->id] = element;
                publish(windowevent::Updated{std::move(*record)});
            });
    }
}

// ---------------------------------------------------------------- rescans

void WindowStore::rescan(mac::pid_t pid, std::function<void()> completion) {
    std::vector<std::uint32_t> known;
    std::vector<mac::AXUIElement> knownElements;
    for (const auto& [number, element] : elements_)
        if (pidOfElement(element) == pid) {
            known.push_back(number);
            knownElements.push_back(element);
        }
    fetch(
        pid,
        [pid, knownElements = std::move(knownElements), bundleID = bundleIDOf(pid)] {
            return scanWindows(pid, knownElements, bundleID);
        },
        [this, pid, known = std::move(known), completion = std::move(completion)](Scanned result) {
            applyScan(std::move(result), pid, known, completion);
        });
}

void WindowStore::applyScan(ScanResult result, mac::pid_t pid,
                            const std::vector<std::uint32_t>& known,
                            const std::function<void()>& completion) {
    if (!result || !observers_.contains(pid))
        return;
    std::set<std::uint32_t> scanned;
    for (const auto& [record, element] : *result)
        scanned.insert(record.id);
    for (std::uint32_t number : known)
        if (!scanned.contains(number))
            elements_.erase(number);
    std::vector<WindowInfo> list;
    list.reserve(result->size());
    for (auto& [record, element] : *result) {
        elements_[record.id] = element;
        record.isFocused = record.id == focusedID_;
        list.push_back(std::move(record));
    }
    publish(windowevent::Reconcile{pid, std::move(list)});
    if (completion)
        completion();
}

void WindowStore::scheduleRescan(mac::pid_t pid) {
    if (!pending_.insert(pid).second)
        return;
    onMain(
        [this, pid] {
            if (pending_.erase(pid) && observers_.contains(pid))
                rescan(pid);
        },
        0.1);
}

void WindowStore::rescanAll() {
    std::vector<mac::pid_t> pids;
    for (const auto& [pid, observed] : observers_)
        pids.push_back(pid);
    for (mac::pid_t pid : pids)
        scheduleRescan(pid);
}

void WindowStore::adoptElements(mac::pid_t pid, const std::vector<mac::AXUIElement>& found) {
    if (!observers_.contains(pid))
        return;
    bool stored = false;
    for (const mac::AXUIElement& element : found) {
        const auto number = axWindowNumber(element);
        if (number && elements_.emplace(*number, element).second)
            stored = true;
    }
    if (stored)
        rescan(pid);
}

void WindowStore::drop(mac::pid_t pid) {
    if (const auto it = observers_.find(pid); it != observers_.end()) {
        mac::CFRunLoopRemoveSource(mainLoop(), it->second.source, mac::RunLoopMode::common);
        observers_.erase(it);
    }
    retries_.erase(pid);
    queues_.erase(pid);
    std::erase_if(elements_, [&](const auto& entry) { return pidOfElement(entry.second) == pid; });
}

// ---------------------------------------------------------------- reconcile pass

void WindowStore::reconcile() {
    for (const mac::NSRunningApplication& app : outside_.runningApplications())
        registerApp(app);
    const auto list = outside_.windowList();
    if (!list)
        return;
    std::set<std::uint32_t> alive;
    std::map<mac::pid_t, std::vector<std::uint32_t>> candidates;
    const auto integer = [](const PlistMap& d, const char* key) -> std::optional<std::int64_t> {
        const auto it = d.find(key);
        if (it == d.end())
            return std::nullopt;
        if (const auto* i = it->second.asInteger())
            return *i;
        return std::nullopt;
    };
    for (const PlistMap& window : *list) {
        const auto number = integer(window, mac::kCGWindowNumber);
        if (!number)
            continue;
        const auto id = static_cast<std::uint32_t>(*number);
        alive.insert(id);
        const auto owner =
            static_cast<mac::pid_t>(integer(window, mac::kCGWindowOwnerPID).value_or(0));
        const auto layer = integer(window, mac::kCGWindowLayer);
        const auto onScreen = window.find(mac::kCGWindowIsOnscreen);
        const bool isOnScreen =
            onScreen != window.end() && onScreen->second.asBool() && *onScreen->second.asBool();
        if (layer != 0 || !isOnScreen)
            continue;
        if (observers_.contains(owner) && !elements_.contains(id) && !ignored_.contains(id))
            candidates[owner].push_back(id);
    }
    std::erase_if(ignored_, [&](std::uint32_t n) { return !alive.contains(n); });
    std::set<std::int32_t> watched;
    for (const auto& [pid, observed] : observers_)
        watched.insert(pid);
    for (const auto& [pid, retry] : retries_)
        watched.insert(pid);
    const auto actions = staleApps(windows_, watched, alive, outside_.pidIsAlive);
    for (const auto& [pid, action] : actions) {
        if (action == ResyncAction::terminated) {
            drop(pid);
            publish(windowevent::AppTerminated{pid});
        } else {
            rescan(pid);
        }
    }
    for (auto& [owner, numbers] : candidates)
        if (!actions.contains(owner))
            rescan(owner, [this, numbers = std::move(numbers)] { markIgnored(numbers); });
}

void WindowStore::markIgnored(const std::vector<std::uint32_t>& numbers) {
    for (std::uint32_t n : numbers)
        if (!elements_.contains(n))
            ignored_.insert(n);
}

} // namespace dovrane::app
