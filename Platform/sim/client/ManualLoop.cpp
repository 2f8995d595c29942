#include "mac/ManualLoop.h"

#include "sim/client/RunLoop_p.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <deque>
#include <mutex>
#include <utility>

namespace mac {

namespace {

std::int64_t nanoseconds(double seconds) {
    return std::llround(seconds * 1e9);
}

} // namespace

void ManualClock::advance(double seconds) {
    assert(seconds >= 0 && "Time runs forwards");
    const std::int64_t step = nanoseconds(seconds);
    uptime_ += step;
    wall_ += step;
}

void ManualClock::advanceTo(double uptime) {
    const std::int64_t step = nanoseconds(uptime) - uptime_;
    if (step <= 0) {
        return;
    }
    uptime_ += step;
    wall_ += step;
}

void ManualClock::sleep(double seconds) {
    slept_ += nanoseconds(seconds);
    wall_ += nanoseconds(seconds);
}

void ManualClock::setWallTime(double secondsSince1970) {
    wall_ = nanoseconds(secondsSince1970);
}

namespace {

// A serial queue on the manual loop: its own first-in first-out list, one
// block taken from it per turn of the loop, so that blocks of different
// queues interleave as they were given while each queue keeps its order.
class ManualQueue final : public Queue {
public:
    ManualQueue(std::string label, RunLoop& loop)
        : label_(std::move(label))
        , loop_(loop) {}

    const std::string& label() const override { return label_; }

    void async(Block block) override { give(state_, loop_, std::move(block)); }

    void asyncAfter(double seconds, Block block) override {
        // The timer holds the queue's state, not the queue, which the test
        // may have let go of by then.
        loop_.addTimer(seconds, false, RunLoopMode::common,
                       [state = state_, &loop = loop_, block = std::move(block)](Timer&) {
                           give(state, loop, block);
                       });
    }

    void sync(Block block) override {
        assert(!state_->running && "sync onto a serial queue from that queue deadlocks");
        while (runNext(*state_)) {
        }
        state_->running = true;
        block();
        state_->running = false;
    }

private:
    // Blocks may be given from other threads (a child's end, a notification);
    // they run on the loop's thread.
    struct State {
        std::mutex mutex;
        std::deque<Block> blocks;
        bool running = false; // on the loop's thread only
    };

    static void give(const std::shared_ptr<State>& state, RunLoop& loop, Block block) {
        {
            std::lock_guard lock(state->mutex);
            state->blocks.push_back(std::move(block));
        }
        loop.perform([state] { runNext(*state); });
    }

    static bool runNext(State& state) {
        Block block;
        {
            std::lock_guard lock(state.mutex);
            if (state.blocks.empty()) {
                return false; // already run by a sync
            }
            block = std::move(state.blocks.front());
            state.blocks.pop_front();
        }
        state.running = true;
        block();
        state.running = false;
        return true;
    }

    std::string label_;
    RunLoop& loop_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class MainQueue final : public Queue {
public:
    explicit MainQueue(RunLoop& loop)
        : loop_(loop) {}
    const std::string& label() const override { return label_; }
    void async(Block block) override { loop_.perform(std::move(block)); }
    void asyncAfter(double seconds, Block block) override {
        loop_.addTimer(seconds, false, RunLoopMode::common,
                       [block = std::move(block)](Timer&) { block(); });
    }
    void sync(Block) override {
        assert(false && "sync onto the main queue from the main thread deadlocks");
    }

private:
    const std::string label_ = "com.apple.main-thread";
    RunLoop& loop_;
};

} // namespace

struct ManualLoop::Private {
    std::unique_ptr<MainQueue> main;
    std::array<std::unique_ptr<ManualQueue>, 6> globals;
    bool stopRequested = false;
    int running = 0;
};

// Turning the manual loop from code under test (`run`, `runFor`) moves the
// virtual clock just as `advance` does.
class ManualDriver final : public RunLoop::Driver {
public:
    explicit ManualDriver(ManualLoop& owner)
        : owner_(owner) {}

    void attach(RunLoop& loop) override { loop_ = &loop; }
    void kick() override {}
    void stop() override { owner_d().stopRequested = true; }

    void run(std::optional<double> until) override {
        auto& d = owner_d();
        if (std::exchange(d.stopRequested, false)) {
            return;
        }
        // A loop told to run until stopped, with nothing left to stop it,
        // would spin for ever on a virtual clock; a day is plenty.
        const double limit = until ? *until : loop_->clock().uptime() + 86400.0;
        while (!d.stopRequested) {
            if (loop_->runOnce()) {
                continue;
            }
            const auto next = loop_->nextDeadline();
            if (!next || *next > limit) {
                break;
            }
            owner_.manualClock().advanceTo(*next);
        }
        if (until && !d.stopRequested) {
            owner_.manualClock().advanceTo(*until);
        }
        d.stopRequested = false;
    }

private:
    ManualLoop::Private& owner_d();
    ManualLoop& owner_;
    RunLoop* loop_ = nullptr;
};

ManualLoop::ManualLoop()
    : d(std::make_unique<Private>()) {
    loop_ = std::make_unique<RunLoop>(clock_, std::make_unique<ManualDriver>(*this));
    d->main = std::make_unique<MainQueue>(*loop_);
}

ManualLoop::~ManualLoop() = default;

Queue& ManualLoop::mainQueue() {
    return *d->main;
}

std::shared_ptr<Queue> ManualLoop::makeSerialQueue(std::string label, QoS) {
    labels_.push_back(label);
    return std::make_shared<ManualQueue>(std::move(label), *loop_);
}

Queue& ManualLoop::globalQueue(QoS qos) {
    auto& queue = d->globals[static_cast<std::size_t>(qos)];
    if (!queue) {
        queue = std::make_unique<ManualQueue>("com.apple.root", *loop_);
    }
    return *queue;
}

bool ManualLoop::step() {
    if (loop_->runOnce()) {
        return true;
    }
    const auto next = loop_->nextDeadline();
    if (!next) {
        return false;
    }
    clock_.advanceTo(*next);
    return loop_->runOnce();
}

void ManualLoop::runUntilIdle() {
    while (loop_->runOnce()) {
    }
}

void ManualLoop::advance(double seconds) {
    loop_->runFor(seconds);
}

ManualLoop::Private& ManualDriver::owner_d() {
    return *owner_.d;
}

} // namespace mac
