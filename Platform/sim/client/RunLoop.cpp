/*
 * Runs queued blocks and due timers one at a time on the thread that turns the loop. Work enters
 * LoopCore under its mutex, then the driver is kicked; the driver calls runOnce until it returns
 * false and waits until nextDeadline or the next kick. ThreadDriver waits by itself and also
 * serves descriptor sources, while QtDriver takes its turns from Qt's event loop on the
 * application's thread. During menu tracking, blocks and timers run only if their mode is common.
 * Blocks, timer closures and driver calls run with the core's mutex released, so they may call
 * back into the loop.
 */
#include "mac/RunLoop.h"

#include "sim/client/RunLoop_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mac {

// ---------------------------------------------------------------------------
// The queue of blocks and timers every kind of loop shares.
//
// Fire dates are kept in whole nanoseconds of uptime, as the dispatch clock
// counts: a timer due at the very moment a virtual clock is moved to fires
// then, whatever the rounding of the seconds that were added on the way.

namespace {

// Callers round each term before adding, so sums are exact: 0.1 s and 0.2 s become 100000000 +
// 200000000 = 300000000, the same as 0.3 s, whereas the doubles 0.1 + 0.2 and 0.3 differ.
std::int64_t runLoopNanoseconds(double seconds) {
    return std::llround(seconds * 1e9);
}

double runLoopSeconds(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

} // namespace

// The core's map owns the timer and the timer refers back weakly, so the two don't keep each other
// alive. While a timer is queued, `fireDate` and `sequence` must equal its key in that map;
// changing either means erasing the entry first and adding it again, or invalidate() would miss
// it.
struct Timer::Private {
    std::weak_ptr<LoopCore> core;
    RunLoopMode mode = RunLoopMode::common;
    // Guarded by the core's mutex while the core lives.
    std::shared_ptr<std::function<void(Timer&)>> fire;
    std::int64_t fireDate = 0;
    std::uint64_t sequence = 0;
    std::atomic<bool> valid{true};
};

// Shared by the loop and, through weak pointers, its timers, so that a timer left in an owner's
// hands can tell whether the loop still exists.
struct LoopCore {
    struct Performed {
        RunLoopMode mode;
        Block block;
    };
    // Timers by (fire date, order of adding): the order in which they fire.
    using Key = std::pair<std::int64_t, std::uint64_t>;

    mutable std::mutex mutex;
    std::deque<Performed> blocks;
    std::map<Key, std::shared_ptr<Timer>> timers;
    // Breaks ties between equal fire dates. A repeating timer keeps its number when it is queued
    // again.
    std::uint64_t nextSequence = 0;
    bool tracking = false;

    // Outside tracking every mode may run. Work held back during tracking stays in its queue at
    // its old place.
    bool runnable(RunLoopMode mode) const { return mode == RunLoopMode::common || !tracking; }

    void remove(Timer::Private& t) {
        timers.erase(Key{t.fireDate, t.sequence});
        t.fire.reset();
    }
};

Timer::Timer(std::shared_ptr<Private> d, double interval, bool repeats)
    : d(std::move(d))
    , interval_(interval)
    , repeats_(repeats) {}

Timer::~Timer() = default;

// The atomic exchange lets one caller do the removal and makes repeated calls return at once. The
// driver isn't kicked: the loop may still wake for the old fire date, find nothing due and wait
// again.
void Timer::invalidate() {
    if (!d->valid.exchange(false)) {
        return;
    }
    std::shared_ptr<std::function<void(Timer&)>> released;
    if (auto core = d->core.lock()) {
        std::lock_guard lock(core->mutex);
        released = std::move(d->fire);
        core->timers.erase(LoopCore::Key{d->fireDate, d->sequence});
    } else {
        released = std::move(d->fire);
    }
    // `released` goes out of scope here, outside the lock, so that closures
    // whose captures do work on destruction cannot deadlock the loop.
}

bool Timer::isValid() const {
    return d->valid;
}

// Inside a repeating timer's closure this is already the next date, since runOnce reschedules
// before it calls the closure.
double Timer::fireDate() const {
    if (auto core = d->core.lock()) {
        std::lock_guard lock(core->mutex);
        return runLoopSeconds(d->fireDate);
    }
    return runLoopSeconds(d->fireDate);
}

// ---------------------------------------------------------------------------

RunLoop::RunLoop(const Clock& clock, std::unique_ptr<Driver> driver)
    : clock_(clock)
    , core_(std::make_shared<LoopCore>())
    , driver_(std::move(driver)) {
    driver_->attach(*this);
}

RunLoop::~RunLoop() {
    // Timers may outlive the loop in their owners' hands; cut them loose.
    std::map<LoopCore::Key, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(core_->mutex);
        // invalidate() locks the same non-recursive mutex and erases from the core's map. Swapping
        // the timers out first lets the loop below run unlocked, over a map that nothing erases
        // from.
        timers.swap(core_->timers);
        core_->blocks.clear();
    }
    for (auto& [key, timer] : timers) {
        timer->invalidate();
    }
}

const Clock& RunLoop::clock() const {
    return clock_;
}

void RunLoop::perform(Block block, RunLoopMode mode) {
    {
        std::lock_guard lock(core_->mutex);
        core_->blocks.push_back({mode, std::move(block)});
    }
    // Kicking after the unlock means the driver's own lock is not taken inside the core's.
    driver_->kick();
}

void RunLoop::wakeUp() {
    driver_->kick();
}

bool RunLoop::addDescriptorSource(int fd, Block readable) {
    return driver_->watch(fd, std::move(readable));
}

void RunLoop::removeDescriptorSource(int fd) {
    driver_->unwatch(fd);
}

// The core holds its own reference, so the timer fires even if the caller drops the returned
// pointer. A negative interval counts as zero, which makes a one-shot timer due at the next turn.
std::shared_ptr<Timer> RunLoop::addTimer(double interval, bool repeats, RunLoopMode mode,
                                         std::function<void(Timer&)> fire) {
    assert(!(repeats && interval <= 0) && "A repeating timer needs a positive interval");
    auto d = std::make_shared<Timer::Private>();
    d->core = core_;
    d->mode = mode;
    d->fire = std::make_shared<std::function<void(Timer&)>>(std::move(fire));
    auto timer = std::make_shared<Timer>(d, std::max(interval, 0.0), repeats);
    {
        std::lock_guard lock(core_->mutex);
        d->fireDate =
            runLoopNanoseconds(clock_.uptime()) + runLoopNanoseconds(std::max(interval, 0.0));
        d->sequence = core_->nextSequence++;
        core_->timers.emplace(LoopCore::Key{d->fireDate, d->sequence}, timer);
    }
    driver_->kick();
    return timer;
}

// Runs at most one block or timer and tells whether it did. Runnable blocks go before due timers,
// and in the order they were queued. Clock, modes and queues are looked at afresh on each call, so
// an item can affect what runs next.
bool RunLoop::runOnce() {
    Block block;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<std::function<void(Timer&)>> fire;
    {
        std::lock_guard lock(core_->mutex);
        auto& blocks = core_->blocks;
        auto waiting = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const auto& b) { return core_->runnable(b.mode); });
        if (waiting != blocks.end()) {
            block = std::move(waiting->block);
            blocks.erase(waiting);
        } else {
            const std::int64_t now = runLoopNanoseconds(clock_.uptime());
            for (auto it = core_->timers.begin(); it != core_->timers.end(); ++it) {
                // The map is sorted by fire date, so no later entry can be due either.
                if (it->first.first > now) {
                    break;
                }
                Timer::Private& t = *it->second->d;
                if (!core_->runnable(t.mode)) {
                    continue;
                }
                timer = it->second;
                // This second reference keeps the closure alive if it invalidates its own timer
                // while running. It also makes the last release happen after the mutex is
                // unlocked.
                fire = t.fire;
                core_->timers.erase(it);
                if (timer->repeats()) {
                    // The next firing follows the previous fire date, not the
                    // time it ran; firings missed while the loop was busy (or
                    // a menu tracked) are skipped, not run in a burst.
                    const std::int64_t interval =
                        std::max<std::int64_t>(runLoopNanoseconds(timer->interval()), 1);
                    // With fire date 100, interval 10 and now 137, next starts at 110 and gains
                    // (27 / 10 + 1) * 10 = 30, giving 140. The + 1 puts the result strictly after
                    // now even when next equals now. The minimum interval of 1 above keeps an
                    // interval that rounds to zero from dividing by zero.
                    std::int64_t next = t.fireDate + interval;
                    if (next <= now) {
                        next += ((now - next) / interval + 1) * interval;
                    }
                    t.fireDate = next;
                    // Queued again before the closure runs, so that invalidate() called from the
                    // closure finds and removes this entry.
                    core_->timers.emplace(LoopCore::Key{t.fireDate, t.sequence}, timer);
                } else {
                    // A one-shot timer is already invalid when its closure runs, so invalidate()
                    // from inside it does nothing.
                    t.valid = false;
                    t.fire.reset();
                }
                // Needed as well as being the end of the search: `it` was erased above and can't
                // be advanced.
                break;
            }
        }
    }
    if (block) {
        block();
        return true;
    }
    if (timer && fire) {
        (*fire)(*timer);
        return true;
    }
    return false;
}

// A waiting runnable block gives the current time, meaning don't sleep. Work held back by menu
// tracking is passed over, as otherwise an overdue held timer would keep the driver spinning.
std::optional<double> RunLoop::nextDeadline() const {
    std::lock_guard lock(core_->mutex);
    for (const auto& b : core_->blocks) {
        if (core_->runnable(b.mode)) {
            return clock_.uptime();
        }
    }
    for (const auto& [key, timer] : core_->timers) {
        if (core_->runnable(timer->d->mode)) {
            return runLoopSeconds(key.first);
        }
    }
    return std::nullopt;
}

void RunLoop::run() {
    driver_->run(std::nullopt);
}

void RunLoop::runFor(double seconds) {
    driver_->run(runLoopSeconds(runLoopNanoseconds(clock_.uptime()) +
                                runLoopNanoseconds(std::max(seconds, 0.0))));
}

void RunLoop::stop() {
    driver_->stop();
}

void RunLoop::setMenuTracking(bool tracking) {
    {
        std::lock_guard lock(core_->mutex);
        core_->tracking = tracking;
    }
    // Blocks and timers held back during tracking may be runnable now, and a waiting driver has to
    // look again.
    driver_->kick();
}

bool RunLoop::isMenuTracking() const {
    std::lock_guard lock(core_->mutex);
    return core_->tracking;
}

// ---------------------------------------------------------------------------
// A thread's own loop: waits in poll(2) between turns, on an event
// descriptor that wakes it and on its descriptor sources.

namespace {

// `mutex_` guards the flags and the sources, and is released before the loop or a source's block
// is called. A stop request is used up by the run that sees it, so stop() before run() makes that
// run return at once.
class ThreadDriver final : public RunLoop::Driver {
public:
    ThreadDriver()
        : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ThreadDriver() override {
        if (wake_ >= 0)
            ::close(wake_);
    }

    void attach(RunLoop& loop) override { loop_ = &loop; }

    void kick() override {
        std::lock_guard lock(mutex_);
        kicked_ = true;
        wakeIfWaiting();
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        wakeIfWaiting();
    }

    // Watching a descriptor again replaces its block. The wake makes a poll in progress return so
    // that the next one includes the new set; a loop that isn't waiting rebuilds the set anyway.
    bool watch(int fd, Block readable) override {
        if (wake_ < 0 || fd < 0)
            return false;
        std::lock_guard lock(mutex_);
        sources_[fd] = std::make_shared<Block>(std::move(readable));
        wakeIfWaiting();
        return true;
    }

    // A block that run() has already picked up may still be running on the loop's thread when this
    // returns.
    void unwatch(int fd) override {
        std::lock_guard lock(mutex_);
        sources_.erase(fd);
        wakeIfWaiting();
    }

    void run(std::optional<double> until) override {
        const Clock& clock = loop_->clock();
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                // Cleared before the queue is drained, not after. A kick that arrives during or
                // after the drain then stays set and is seen by the check before the wait;
                // clearing it later could lose that wake-up.
                kicked_ = false;
                if (consumeStop()) {
                    return;
                }
            }
            while (loop_->runOnce()) {
                std::lock_guard lock(mutex_);
                if (consumeStop()) {
                    return;
                }
            }
            const double now = clock.uptime();
            // Checked only once runOnce has found nothing more to do, so runFor(0) still runs the
            // work that is ready.
            if (until && now >= *until) {
                return;
            }
            std::optional<double> deadline = loop_->nextDeadline();
            if (until) {
                deadline = deadline ? std::min(*deadline, *until) : *until;
            }
            if (wake_ < 0) {
                // No descriptor to wait on: wait on the condition variable.
                std::unique_lock lock(mutex_);
                const auto woken = [&] { return kicked_ || stopRequested_; };
                if (deadline) {
                    wakeCondition_.wait_for(
                        lock, std::chrono::duration<double>(std::max(*deadline - now, 0.0)), woken);
                } else {
                    wakeCondition_.wait(lock, woken);
                }
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                if (kicked_ || stopRequested_) {
                    continue;
                }
                // Set under the same lock as the check above. From here on a kick writes to
                // `wake_`, and even if that happens before ppoll is entered, the descriptor is
                // readable and the call returns at once.
                waiting_ = true;
                polled_.clear();
                polled_.push_back({wake_, POLLIN, 0});
                for (const auto& [fd, block] : sources_) {
                    polled_.push_back({fd, POLLIN, 0});
                }
            }
            timespec wait{};
            if (deadline) {
                const double left = std::max(*deadline - now, 0.0);
                // Splits the seconds for timespec: 1.25 becomes 1 s and 250000000 ns.
                wait.tv_sec = static_cast<time_t>(left);
                wait.tv_nsec = static_cast<long>((left - static_cast<double>(wait.tv_sec)) * 1e9);
            }
            const int ready =
                ::ppoll(polled_.data(), polled_.size(), deadline ? &wait : nullptr, nullptr);
            {
                std::lock_guard lock(mutex_);
                waiting_ = false;
            }
            // Timed out or interrupted by a signal. The next pass works out the deadline again.
            if (ready <= 0) {
                continue;
            }
            if (polled_[0].revents) {
                // One read resets the event counter, however many kicks were added to it. A write
                // that lands after ppoll returned merely costs one extra pass.
                std::uint64_t count = 0;
                [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
            }
            // Any event calls the block, including the hang-up and error events poll reports
            // unasked. Polling is level-triggered, so a block that leaves data unread is called
            // again on the next pass.
            for (std::size_t i = 1; i < polled_.size(); ++i) {
                if (!polled_[i].revents) {
                    continue;
                }
                std::shared_ptr<Block> block;
                {
                    std::lock_guard lock(mutex_);
                    // Looked up again because an earlier block or another thread may have removed
                    // the source since the poll. The shared pointer keeps the block alive if it
                    // unwatches itself.
                    if (const auto it = sources_.find(polled_[i].fd); it != sources_.end()) {
                        block = it->second;
                    }
                }
                if (block) {
                    (*block)();
                }
            }
        }
    }

private:
    bool consumeStop() { return std::exchange(stopRequested_, false); }

    /// With `mutex_` held.
    void wakeIfWaiting() {
        if (wake_ < 0) {
            wakeCondition_.notify_all();
        } else if (waiting_) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
        }
    }

    RunLoop* loop_ = nullptr;
    const int wake_;
    std::mutex mutex_;
    std::condition_variable wakeCondition_; // only without `wake_`
    bool kicked_ = false;
    bool stopRequested_ = false;
    /// The loop's thread is in poll(2) (or about to be).
    bool waiting_ = false;
    std::map<int, std::shared_ptr<Block>> sources_;
    std::vector<pollfd> polled_; // the loop's thread's own
};

// ---------------------------------------------------------------------------
// The main loop: turns inside Qt's event loop, so that it keeps turning in
// every nested loop Qt runs (menus, dialogs), as the main run loop does in
// AppKit's.

class QtDriver final : public QObject, public RunLoop::Driver {
public:
    QtDriver() {
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { drain(); });
    }

    void attach(RunLoop& loop) override { loop_ = &loop; }

    void kick() override {
        // At most one drain is posted at a time: three perform() calls in a row post one event,
        // which can run all three blocks. The flag is cleared before draining, so a kick made
        // during the drain posts a new one.
        if (!posted_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    posted_ = false;
                    drain();
                },
                Qt::QueuedConnection);
        }
    }

    // Ends the innermost run(). With none active the request is kept, and the next run() returns
    // at once. From another thread the call is queued to the driver's thread, which keeps `loops_`
    // and `stopPending_` on that thread alone.
    void stop() override {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (loops_.empty()) {
                    stopPending_ = true;
                } else {
                    loops_.back()->quit();
                }
            },
            Qt::AutoConnection);
    }

    void run(std::optional<double> until) override {
        if (std::exchange(stopPending_, false)) {
            return;
        }
        QEventLoop loop;
        loops_.push_back(&loop);
        if (until) {
            const double left = *until - loop_->clock().uptime();
            // Rounded up to whole milliseconds so as not to quit early: 0.0123 s left becomes 13
            // ms. A deadline already past gives 0.
            QTimer::singleShot(std::max(0, static_cast<int>(std::ceil(left * 1000))),
                               Qt::PreciseTimer, &loop, &QEventLoop::quit);
        }
        loop.exec();
        loops_.pop_back();
    }

private:
    void drain() {
        // Give Qt's own events a turn now and then, even when blocks keep
        // queueing blocks.
        const auto start = std::chrono::steady_clock::now();
        while (loop_->runOnce()) {
            // Tested between items, so one long block is not cut short. The kick posts the rest of
            // the work behind the events Qt already has queued.
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(10)) {
                kick();
                return;
            }
        }
        const auto next = loop_->nextDeadline();
        if (!next) {
            deadline_.stop();
            return;
        }
        const double left = *next - loop_->clock().uptime();
        // Something became due after the last runOnce; post another drain instead of starting a
        // timer.
        if (left <= 0) {
            kick();
            return;
        }
        deadline_.start(static_cast<int>(std::ceil(left * 1000)));
    }

    RunLoop* loop_ = nullptr;
    // A child of the driver, so moveToThread() in main() takes it along.
    QTimer deadline_{this};
    std::atomic<bool> posted_{false};
    std::vector<QEventLoop*> loops_;
    bool stopPending_ = false;
};

// Without a QCoreApplication no thread counts as the main one, and current() then gives the caller
// a thread loop.
bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// The first call may come from any thread: the static is initialised once, and the driver is moved
// to the application's thread so that blocks run there.
RunLoop& RunLoop::main() {
    static RunLoop* const loop = [] {
        auto* app = QCoreApplication::instance();
        assert(app && "The main run loop needs the QCoreApplication");
        auto driver = std::make_unique<QtDriver>();
        driver->moveToThread(app->thread());
        // Never destroyed: blocks and timers may be queued onto it until the
        // very end of the process.
        return new RunLoop(systemClock(), std::move(driver));
    }();
    return *loop;
}

std::shared_ptr<RunLoop> RunLoop::current() {
    if (onMainThread()) {
        // Not owned: the main loop lives for the whole process.
        return std::shared_ptr<RunLoop>(std::shared_ptr<RunLoop>{}, &main());
    }
    // Made on a thread's first call and released when the thread ends; callers that kept the
    // pointer keep the loop alive beyond that.
    thread_local std::shared_ptr<RunLoop> loop =
        std::make_shared<RunLoop>(systemClock(), std::make_unique<ThreadDriver>());
    return loop;
}

std::unique_ptr<RunLoop::Driver> makeThreadDriver() {
    return std::make_unique<ThreadDriver>();
}

// The name is set from inside the new thread, before the body runs. It is cut because
// pthread_setname_np refuses a longer one with ERANGE and leaves the name unchanged.
Thread startThread(std::string name, QoS, Block body) {
    return Thread(std::thread([name = std::move(name), body = std::move(body)] {
        // Linux keeps 15 bytes of a thread's name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        body();
    }));
}

} // namespace mac
