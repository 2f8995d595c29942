// The half of the window store that keeps its list current: start and stop,
// registering each regular app for its Accessibility notifications (with a
// back-off for apps that refuse), the notifications themselves, rescans of
// one app, windows on other Spaces, and the 5 s reconcile pass.

#include "windows/WindowStore.h"

#include <limits>
#include <memory>
#include <set>
#include <utility>

namespace dovrane::windows {

namespace {

// Limits for a retry's notBefore: no clock reading reaches the first, and every one is past the
// second.
constexpr double distantFuture = std::numeric_limits<double>::infinity();
constexpr double distantPast = -std::numeric_limits<double>::infinity();

} // namespace

// ---------------------------------------------------------------- start and stop

void WindowStore::start() {
    // Without the Accessibility permission nothing is set up, so a later call can still start the
    // store.
    if (running() || !outside_.ax->trusted())
        return;
    outside_.ax->setMessagingTimeout(1.0f);
    // The timer is also what running() looks at, and registerApp refuses while that is false: it
    // has to be set before the apps are registered below.
    timer_ = scheduler_.scheduleTimer(5.0, true, [this, alive = weak()](Timer&) {
        if (alive.lock())
            reconcile();
    });
    const auto observe = [this](AppEvent event, auto handler) {
        tokens_.push_back(outside_.addWorkspaceObserver(
            event, [this, alive = weak(), handler](const std::optional<RunningApp>& app) {
                // The handler may be called on any thread, so it only queues the step. The member
                // function itself runs on the main thread, behind onMain's own check.
                if (alive.lock())
                    onMain([this, handler, app] { (this->*handler)(app); });
            }));
    };
    observe(AppEvent::launched, &WindowStore::launched);
    observe(AppEvent::terminated, &WindowStore::terminated);
    observe(AppEvent::activated, &WindowStore::activated);
    observe(AppEvent::spaceChanged, &WindowStore::spaceChanged);
    for (const RunningApp& app : outside_.runningApplications())
        registerApp(app);
    // Registrations finish in later blocks, so no app is observed yet and this sets the focus to
    // none. finishRegistration asks again once the app in front is observed.
    refreshFocus();
}

void WindowStore::launched(const std::optional<RunningApp>& app) {
    const pid_t pid = app ? app->pid : 0;
    // Asked anew, because the notification went through the main queue and the app may have quit
    // since.
    if (const auto running = outside_.runningApplication(pid))
        registerApp(*running);
}

void WindowStore::terminated(const std::optional<RunningApp>& app) {
    const pid_t pid = app ? app->pid : 0;
    // The elements go before the event is published, so a listener that acts on a window of this
    // app finds no element to act on.
    drop(pid);
    publish(windowevent::AppTerminated{pid});
}

void WindowStore::activated(const std::optional<RunningApp>&) {
    refreshFocus();
}

void WindowStore::spaceChanged(const std::optional<RunningApp>&) {
    rescanAll();
}

void WindowStore::stop() {
    if (timer_)
        timer_->invalidate();
    // From here running() is false, and a registration answer already on the main queue is turned
    // away by finishRegistration.
    timer_.reset();
    for (std::uint64_t token : tokens_)
        outside_.removeWorkspaceObserver(token);
    tokens_.clear();
    // drop erases the first entry each time, which ends the loop; a range-for would be left
    // standing on an erased entry.
    while (!observers_.empty())
        drop(observers_.begin()->first);
    retries_.clear();
    bundleIDs_.clear();
    settleQueues();
    queues_.clear();
    elements_.clear();
    ignored_.clear();
    focusHistory_.clear();
    windows_.clear();
    // Called directly and not through publishList, which would stay silent if the list was empty
    // already.
    onChange(windows_);
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i](windows_);
}

// ---------------------------------------------------------------- registration

void WindowStore::registerApp(const RunningApp& app) {
    const pid_t pid = app.pid;
    if (!running() || !app.regular || pid == outside_.ownPid)
        return;
    // An app whose registration is under way is not observed yet; without the second test, each
    // reconcile pass would queue another attempt behind a slow one.
    if (observers_.contains(pid) || registering_.contains(pid))
        return;
    const auto retry = retries_.find(pid);
    // An app that has not failed has no entry and may be tried at once. With notBefore at 100, a
    // call at 99.5 returns and one at 100 goes on.
    const double notBefore = retry == retries_.end() ? distantPast : retry->second.notBefore;
    if (!(notBefore <= scheduler_.clock().wallTime()))
        return;
    registering_.insert(pid);
    bundleIDs_.insert_or_assign(pid, app.bundleID);
    // The observer's callback runs on the main run loop, where its source is.
    auto callback = [this, alive = weak()](const AXElement& element, const std::string& name) {
        if (alive.lock())
            handleNotification(element, name);
    };
    fetch(
        pid,
        [pid, ax = outside_.ax, callback = std::move(callback)] {
            return ax->observe(pid, callback);
        },
        [this, pid](ObserverOutcome outcome) { finishRegistration(std::move(outcome), pid); });
}

void WindowStore::finishRegistration(ObserverOutcome outcome, pid_t pid) {
    registering_.erase(pid);
    // The store may have stopped or the app quit while it was being asked. The outcome is then let
    // go, and its handle with it.
    if (!running() || observers_.contains(pid) || !outside_.runningApplication(pid))
        return;
    using Outcome = desktop::AXWindows::Outcome;
    switch (outcome.outcome) {
    case Outcome::retry: {
        const auto it = retries_.find(pid);
        // The count goes up with each failure in a row: after two on record this is the third, and
        // the delay is axRetryDelay(3). Until that time the reconcile pass's calls of registerApp
        // are refused too.
        const int attempts = (it == retries_.end() ? 0 : it->second.attempts) + 1;
        const double delay = axRetryDelay(attempts);
        retries_[pid] = {attempts, scheduler_.clock().wallTime() + delay};
        onMain([this, pid] { retryRegistration(pid); }, delay);
        return;
    }
    case Outcome::never:
        // The entry stays, so that no pass tries this process again; drop removes it, and a later
        // process with the same pid starts afresh.
        retries_[pid] = {0, distantFuture};
        return;
    case Outcome::observing:
        break;
    }
    retries_.erase(pid);
    // Stored before the scans are queued: takeScan and adoptElements refuse the answers of an app
    // without an entry here, and the probe below watches this handle weakly.
    observers_[pid] = std::move(outcome.handle);
    rescan(pid);
    // One queue probes every app's windows on other Spaces, up to half a
    // second each: an app that quit (its observation let go) before its
    // turn is not probed, or a burst of launches and quits would keep the
    // queue busy long after.
    windowScanQueue().async([this, pid, alive = weak(), ax = outside_.ax,
                             working = std::weak_ptr<int>(working_),
                             observed = std::weak_ptr<void>(observers_[pid]),
                             &clock = scheduler_.clock(), &main = scheduler_.mainQueue()] {
        if (working.expired() || observed.expired())
            return;
        auto found = ax->everySpace(pid, clock);
        main.async([this, alive, pid, found = std::move(found)] {
            if (alive.lock())
                adoptElements(pid, found);
        });
    });
    // When this app came to the front it was not observed, so refreshFocus could only set the
    // focus to none; now it can be asked.
    if (outside_.frontmostPid() == pid)
        refreshFocus();
}

void WindowStore::retryRegistration(pid_t pid) {
    // The delay and the wall clock may disagree. If the limit is 100 and the clock was set back to
    // 99.9, registerApp would refuse this very attempt. The count is kept, so another failure
    // still waits for the next delay.
    if (const auto it = retries_.find(pid); it != retries_.end())
        it->second.notBefore = distantPast;
    if (const auto app = outside_.runningApplication(pid))
        registerApp(*app);
}

// ---------------------------------------------------------------- notifications

void WindowStore::handleNotification(const AXElement& element, const std::string& name) {
    const pid_t pid = element.pid;
    if (name == "AXWindowCreated") {
        fetch(
            pid, [element, ax = outside_.ax] { return ax->number(element, true); },
            [this, pid, element](std::optional<std::uint32_t> number) {
                // Recorded before the rescan, which passes the known elements to the scan. A
                // window that gave no number is left for the scan to find.
                if (number && observers_.contains(pid))
                    elements_[*number] = element;
                scheduleRescan(pid);
            });
    } else if (name == "AXUIElementDestroyed") {
        // Matched by the element itself against those on record, with no question to an element
        // that is gone. The end of anything but a known window or the app itself causes no scan.
        const bool known = element == outside_.ax->application(pid) ||
                           std::ranges::any_of(elements_, [&](const auto& entry) {
                               return entry.second == element;
                           });
        if (known)
            scheduleRescan(pid);
    } else if (name == "AXFocusedWindowChanged") {
        // A background app may change its own focused window without taking the focus from the app
        // in front.
        if (outside_.frontmostPid() == pid)
            refreshFocus();
    } else {
        // Any other notification re-reads just the one window. Its number is passed along if the
        // element is known; otherwise the read has to do without it.
        std::optional<std::uint32_t> number;
        for (const auto& [id, known] : elements_)
            if (known == element)
                number = id;
        fetch(
            pid,
            [element, number, ax = outside_.ax, bundleID = bundleIDOf(pid), displays = displays()] {
                return ax->window(element, number, bundleID, displays);
            },
            [this, pid, element](std::optional<WindowInfo> record) {
                // The app may have been dropped during the read, and a late record would put its
                // window back in the list.
                if (!record || !observers_.contains(pid))
                    return;
                record->isFocused = record->id == focusedID_;
                elements_[record->id] = element;
                publish(windowevent::Updated{std::move(*record)});
            });
    }
}

// ---------------------------------------------------------------- rescans

WindowStore::ScanRequest WindowStore::scanRequest(pid_t pid) const {
    ScanRequest request;
    desktop::AXWindows::Known knownElements;
    // Gathered now, on the main thread, because the work runs on the app's queue and may not touch
    // elements_. The bundle identifier and the displays are read here for the same reason.
    for (const auto& [number, element] : elements_)
        if (element.pid == pid) {
            request.known.push_back(number);
            knownElements.emplace_back(element, number);
        }
    request.work = [pid, ax = outside_.ax, knownElements = std::move(knownElements),
                    bundleID = bundleIDOf(pid), displays = displays()] {
        return ax->windows(pid, knownElements, bundleID, displays);
    };
    return request;
}

void WindowStore::rescan(pid_t pid, std::function<void()> completion) {
    ScanRequest request = scanRequest(pid);
    fetch(pid, std::move(request.work),
          [this, pid, known = std::move(request.known), completion = std::move(completion)](
              ScanResult result) { applyScan(std::move(result), pid, known, completion); });
}

void WindowStore::applyScan(ScanResult result, pid_t pid, const std::vector<std::uint32_t>& known,
                            const std::function<void()>& completion) {
    const auto event = takeScan(std::move(result), pid, known);
    if (!event)
        return;
    // The completion runs only after a scan that was taken, with elements_ up to date: markIgnored
    // relies on that, or an app that could not be read would have its windows ignored.
    publish(*event);
    if (completion)
        completion();
}

std::optional<WindowEvent> WindowStore::takeScan(ScanResult result, pid_t pid,
                                                 const std::vector<std::uint32_t>& known) {
    if (!result || !observers_.contains(pid))
        return std::nullopt;
    std::set<std::uint32_t> scanned;
    for (const auto& [record, element] : *result)
        scanned.insert(record.id);
    // Only windows known when the scan was asked for can be found missing. With 11 and 12 known
    // and 12 and 13 found, 11 goes and 13 is added; 14, recorded while the scan ran, stays.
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
    // An empty list is still an answer, that the app has no windows; a failed read gave none above
    // and leaves the list as it was.
    return windowevent::Reconcile{pid, std::move(list)};
}

void WindowStore::scheduleRescan(pid_t pid) {
    // Further notifications within the 0.1 s join the scan already due, so a burst costs one scan.
    if (!pending_.insert(pid).second)
        return;
    onMain(
        [this, pid] {
            // The mark is cleared before the scan is asked for, so a change that comes while it
            // runs schedules another.
            if (pending_.erase(pid) && observers_.contains(pid))
                rescan(pid);
        },
        0.1);
}

void WindowStore::rescanAll() {
    if (std::exchange(batchDue_, true))
        return;
    onMain(
        [this] {
            // Cleared even if the store has stopped, or no later call would schedule a batch
            // again.
            batchDue_ = false;
            if (running())
                rescanBatch();
        },
        0.1);
}

void WindowStore::rescanBatch() {
    // Each app is read on its own queue as ever; the answers are held until
    // the last one comes, and the list changes once: its users hear of one
    // change, not of one per app.
    struct Batch {
        std::size_t left = 0;
        std::vector<windowevent::Reconcile> rescans;
    };
    auto batch = std::make_shared<Batch>();
    std::vector<pid_t> pids;
    for (const auto& [pid, observed] : observers_)
        pids.push_back(pid);
    batch->left = pids.size();
    for (pid_t pid : pids) {
        ScanRequest request = scanRequest(pid);
        fetch(pid, std::move(request.work),
              [this, pid, batch, known = std::move(request.known)](ScanResult result) {
                  // Answers come on the main thread, so the shared count needs no lock. Failed
                  // reads count down too: of three apps with one unreadable, left goes 3, 2, 1, 0
                  // and two results are published together.
                  if (auto event = takeScan(std::move(result), pid, known))
                      batch->rescans.push_back(std::get<windowevent::Reconcile>(std::move(*event)));
                  if (--batch->left > 0 || batch->rescans.empty())
                      return;
                  publishList(dovrane::apply(
                      std::span<const windowevent::Reconcile>(batch->rescans), windows_));
              });
    }
}

void WindowStore::adoptElements(pid_t pid, const std::vector<AXElement>& found) {
    if (!observers_.contains(pid))
        return;
    bool stored = false;
    for (const AXElement& element : found) {
        const auto number = outside_.ax->number(element, false);
        // emplace keeps an element already on record and reports false, so a probe that finds
        // nothing new causes no scan. New ones get their records from the rescan, which passes
        // them on as known.
        if (number && elements_.emplace(*number, element).second)
            stored = true;
    }
    if (stored)
        rescan(pid);
}

// Leaves the app's windows in the list: the callers publish AppTerminated or clear the list
// themselves. The pid is taken by value, since callers pass the key of the entry erased here.
void WindowStore::drop(pid_t pid) {
    observers_.erase(pid);
    bundleIDs_.erase(pid);
    retries_.erase(pid);
    queues_.erase(pid);
    std::erase_if(elements_, [&](const auto& entry) { return entry.second.pid == pid; });
}

// ---------------------------------------------------------------- reconcile pass

void WindowStore::reconcile() {
    std::set<std::int32_t> listed;
    for (const RunningApp& app : outside_.runningApplications()) {
        listed.insert(app.pid);
        registerApp(app);
    }
    const auto list = outside_.windowList();
    // Without the server's list every window would look gone, so the pass ends here; new apps have
    // been registered already.
    if (!list)
        return;
    std::set<std::uint32_t> alive;
    std::map<pid_t, std::vector<std::uint32_t>> candidates;
    for (const desktop::ListedWindow& window : *list) {
        const std::uint32_t id = window.number;
        // Every listed window counts as alive, also one off screen or on another layer; only the
        // candidates for a scan are narrowed down.
        alive.insert(id);
        if (window.layer != 0 || !window.onScreen)
            continue;
        if (observers_.contains(window.owner) && !elements_.contains(id) && !ignored_.contains(id))
            candidates[window.owner].push_back(id);
    }
    // A number the server no longer lists is forgotten, so the set does not grow and a later
    // window with that number is looked at afresh.
    std::erase_if(ignored_, [&](std::uint32_t n) { return !alive.contains(n); });
    std::set<std::int32_t> watched;
    for (const auto& [pid, observed] : observers_)
        watched.insert(pid);
    // Apps waiting for a retry, or given up on, are watched as well, though they are not observed.
    for (const auto& [pid, retry] : retries_)
        watched.insert(pid);
    // An app the workspace lists runs: the process of each other one is
    // looked for, not every app's at every pass of a still desktop.
    const auto actions = staleApps(windows_, watched, alive, [&](std::int32_t pid) {
        return listed.contains(pid) || outside_.pidIsAlive(pid);
    });
    for (const auto& [pid, action] : actions) {
        if (action == ResyncAction::terminated) {
            drop(pid);
            publish(windowevent::AppTerminated{pid});
        } else {
            rescan(pid);
        }
    }
    // An app with an action has been dropped or is being scanned already. For the others, a window
    // the scan does not find is marked ignored: if 77 stays unfound, the next passes skip it
    // instead of scanning its app every 5 s.
    for (auto& [owner, numbers] : candidates)
        if (!actions.contains(owner))
            rescan(owner, [this, numbers = std::move(numbers)] { markIgnored(numbers); });
}

void WindowStore::markIgnored(const std::vector<std::uint32_t>& numbers) {
    for (std::uint32_t n : numbers)
        if (!elements_.contains(n))
            ignored_.insert(n);
}

} // namespace dovrane::windows
