/*
 * Runs blocks on three kinds of queue: the main run loop, a serial worker with a run loop of its
 * own, and pools that grow to four threads each. The two loop-backed queues pass blocks to
 * RunLoop::perform and delays to RunLoop::addTimer, while a pool keeps its own deque and shares
 * one timer loop with the other pools. sync is async plus a wait on a promise that the queued
 * block fulfils. SystemScheduler offers these queues, the main loop and the system clock through
 * the Scheduler interface.
 */
#include "mac/Dispatch.h"

#include "sim/client/RunLoop_p.h"

#include <QCoreApplication>
#include <QThread>
#include <array>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace mac {
namespace {

void runAndWait(Queue& queue, Block block) {
    // Shared, so that the promise outlives a set_value still unwinding on
    // the queue's thread when this thread wakes.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The block is captured by reference because this frame stays alive until the wait below
    // returns, and set_value comes after the last use of the block.
    queue.async([&block, done] {
        block();
        done->set_value();
    });
    finished.wait();
}

class MainQueue final : public Queue {
public:
    const std::string& label() const override { return label_; }
    void async(Block block) override { RunLoop::main().perform(std::move(block)); }
    void asyncAfter(double seconds, Block block) override {
        RunLoop::main().addTimer(seconds, false, RunLoopMode::common,
                                 [block = std::move(block)](Timer&) { block(); });
    }
    void sync(Block block) override {
        // The waiting thread would be the one that has to run the block. The check reads the
        // application object's thread, so a QCoreApplication must exist before the first sync.
        assert(QThread::currentThread() != QCoreApplication::instance()->thread() &&
               "sync onto the main queue from the main thread deadlocks");
        runAndWait(*this, std::move(block));
    }

private:
    const std::string label_ = "com.apple.main-thread";
};

// One worker thread turning a run loop of its own. The loop is shared with
// the worker, which ends once the queue is gone and its blocks have run.
class SerialQueue final : public Queue {
public:
    // Returns only once the worker has reported its thread id, so worker_ is set before any sync
    // can compare against it.
    SerialQueue(std::string label, QoS qos)
        : label_(std::move(label))
        , loop_(std::make_shared<RunLoop>(systemClock(), makeThreadDriver())) {
        auto started = std::make_shared<std::promise<std::thread::id>>();
        auto id = started->get_future();
        // The worker captures the loop and the promise but not the queue, so it can go on running
        // after the queue is destroyed.
        startThread(label_, qos, [loop = loop_, started] {
            started->set_value(std::this_thread::get_id());
            loop->run();
        });
        worker_ = id.get();
    }

    ~SerialQueue() override {
        auto loop = loop_;
        // Stopping is queued as a block, so it takes its turn behind blocks already waiting.
        // Nothing is joined, so the last reference to the queue may be dropped on its own worker.
        loop_->perform([loop] { loop->stop(); });
    }

    const std::string& label() const override { return label_; }
    void async(Block block) override { loop_->perform(std::move(block)); }
    void asyncAfter(double seconds, Block block) override {
        loop_->addTimer(seconds, false, RunLoopMode::common,
                        [block = std::move(block)](Timer&) { block(); });
    }
    void sync(Block block) override {
        assert(std::this_thread::get_id() != worker_ &&
               "sync onto a serial queue from that queue deadlocks");
        runAndWait(*this, std::move(block));
    }

private:
    std::string label_;
    std::shared_ptr<RunLoop> loop_;
    std::thread::id worker_;
};

// A fixed pool per quality of service; delayed blocks wait on one timer
// thread shared by all pools and then join their pool's queue.
class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(std::string label)
        : label_(std::move(label)) {}

    const std::string& label() const override { return label_; }

    // Starts a thread only when no worker is idle and fewer than four exist. The first block finds
    // idle_ 0 and workers_ 0 and starts one; with four workers busy, a further block just stays in
    // the deque until one of them returns for it.
    void async(Block block) override {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
            if (idle_ == 0 && workers_ < maxWorkers) {
                ++workers_;
                startThread(label_, QoS::unspecified, [this] { work(); });
            }
        }
        // A worker that is still starting cannot miss its block if this wakes nobody, because its
        // wait tests the deque before sleeping.
        wake_.notify_one();
    }

    void asyncAfter(double seconds, Block block) override {
        // The timer thread only hands the block on to the pool, so a slow block does not hold up
        // the other delays.
        delays().addTimer(seconds, false, RunLoopMode::common,
                          [this, block = std::move(block)](Timer&) { async(block); });
    }

    void sync(Block block) override { runAndWait(*this, std::move(block)); }

private:
    static constexpr int maxWorkers = 4;

    static RunLoop& delays() {
        // The first delayed block starts the timer thread. The thread's closure owns the loop,
        // which keeps the raw pointer valid while run() goes on.
        static RunLoop* const loop = [] {
            auto shared = std::make_shared<RunLoop>(systemClock(), makeThreadDriver());
            startThread("dispatch timers", QoS::unspecified, [shared] { shared->run(); });
            return shared.get();
        }();
        return *loop;
    }

    // Each worker loops here for good. idle_ changes only under the mutex, so async sees a
    // consistent count.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return !blocks_.empty(); });
            --idle_;
            Block block = std::move(blocks_.front());
            blocks_.pop_front();
            // Blocks run unlocked, so they may post to this same queue and other workers can fetch
            // theirs meanwhile.
            lock.unlock();
            block();
            // Destroys the captures before the lock is taken again; a destructor among them that
            // posts to this queue would otherwise lock the mutex twice.
            block = nullptr;
            lock.lock();
        }
    }

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Block> blocks_;
    // Threads started so far. It is not lowered, since work() does not return.
    int workers_ = 0;
    int idle_ = 0;
};

class SystemScheduler final : public Scheduler {
public:
    const Clock& clock() override { return systemClock(); }
    RunLoop& mainLoop() override { return RunLoop::main(); }
    // The mac:: prefix is needed: the bare name would find this member and call itself.
    Queue& mainQueue() override { return mac::mainQueue(); }
    std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) override {
        return mac::makeSerialQueue(std::move(label), qos);
    }
    Queue& globalQueue(QoS qos) override { return mac::globalQueue(qos); }
};

} // namespace

Queue& mainQueue() {
    static MainQueue* const queue = new MainQueue; // used by other threads until the end
    return *queue;
}

std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) {
    return std::make_shared<SerialQueue>(std::move(label), qos);
}

Queue& globalQueue(QoS qos) {
    // Never destroyed: their workers run until the process ends.
    static const std::array<GlobalQueue*, 6> queues = {
        new GlobalQueue("com.apple.root.user-interactive-qos"),
        new GlobalQueue("com.apple.root.user-initiated-qos"),
        new GlobalQueue("com.apple.root.default-qos"),
        new GlobalQueue("com.apple.root.utility-qos"),
        new GlobalQueue("com.apple.root.background-qos"),
        new GlobalQueue("com.apple.root.default-qos"),
    };
    // The enumerator's value is the index, so the order above must follow QoS and the value must
    // lie within 0 to 5. The last entry repeats the third one's label but is a separate pool.
    return *queues[static_cast<std::size_t>(qos)];
}

std::shared_ptr<dovrane::Timer>
Scheduler::scheduleTimer(double interval, bool repeats, std::function<void(dovrane::Timer&)> fire) {
    // Goes through the virtual mainLoop(), so another Scheduler can drive the same timers from a
    // loop of its choice.
    return mainLoop().addTimer(interval, repeats, RunLoopMode::common,
                               [fire = std::move(fire)](Timer& timer) { fire(timer); });
}

std::shared_ptr<dovrane::Timer>
Scheduler::scheduleDefaultModeTimer(double interval, bool repeats,
                                    std::function<void(dovrane::Timer&)> fire) {
    return mainLoop().addTimer(interval, repeats, RunLoopMode::defaultMode,
                               [fire = std::move(fire)](Timer& timer) { fire(timer); });
}

Scheduler& systemScheduler() {
    static SystemScheduler scheduler;
    return scheduler;
}

} // namespace mac
