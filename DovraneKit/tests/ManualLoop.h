#pragma once

// A main thread and a monotonic clock for tests: jobs run only when the test
// says so, and time moves only when the test advances it, so a timeline of
// seconds runs at once and the same every run.

#include "DovraneKit/Async.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace dovrane::testing {

class ManualLoop final : public MainExecutor, public MonotonicClock {
public:
    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }

    Instant now() const override { return now_; }

    void sleep(Duration duration, CancelToken cancel, std::function<void()> wake) override {
        const Key key{now_ + duration, nextSeq_++};
        sleepers_.emplace(key, wake);
        // An interrupted sleep wakes at once, as a job of its own.
        cancel.onCancel([this, key, wake] {
            if (sleepers_.erase(key) > 0)
                post(wake);
        });
    }

    /// Runs jobs, and the jobs they post, until none is left.
    void runUntilIdle() {
        while (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            job();
        }
    }

    /// Moves the clock on by `d`, waking each sleeper at its own instant, in
    /// order, and running the jobs due at each step.
    void advance(Duration d) {
        const Instant until = now_ + d;
        runUntilIdle();
        while (!sleepers_.empty() && sleepers_.begin()->first.at <= until) {
            auto node = sleepers_.extract(sleepers_.begin());
            now_ = node.key().at;
            post(std::move(node.mapped()));
            runUntilIdle();
        }
        now_ = until;
    }

    std::size_t sleeping() const { return sleepers_.size(); }

private:
    struct Key {
        Instant at;
        std::uint64_t seq;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    Instant now_{};
    std::uint64_t nextSeq_ = 0;
    std::deque<std::function<void()>> jobs_;
    std::map<Key, std::function<void()>> sleepers_;
};

} // namespace dovrane::testing
