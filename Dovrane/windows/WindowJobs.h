#pragma once

// The windows module's per-window job queue. Every change to one window
// runs as a short job, one at a time per window, so that a burst of key
// presses never interleaves two moves of the same window: at most 4 jobs
// wait behind the running one (more are dropped) and each gets 3 s before
// the next one starts, whether or not it said it was done.
//
// Owned by the windows module; main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane::windows {

class WindowJobs final {
public:
    /// Called by a job when it has finished; later calls change nothing.
    using Done = std::function<void()>;
    using Job = std::function<void(Done)>;

    /// The windows module's `after` and `log`.
    struct Outside {
        /// Runs the block on the main thread that many seconds later.
        std::function<void(double, std::function<void()>)> after;
        std::function<void(std::string_view)> log;
    };

    explicit WindowJobs(Outside outside)
        : outside_(std::move(outside)) {}
    WindowJobs(const WindowJobs&) = delete;
    WindowJobs& operator=(const WindowJobs&) = delete;

    /// Runs the job now when none of the window's runs, else queues it.
    void enqueue(std::uint32_t id, Job job);
    /// Forgets every queued and running job; a running one's done is then
    /// ignored.
    void clear();

private:
    void run(std::uint32_t id, Job job);
    void timedOut(std::uint32_t id, int token);
    void done(std::uint32_t id, int token);

    Outside outside_;
    /// The jobs waiting per window; a window is listed while one runs.
    std::map<std::uint32_t, std::vector<Job>> queued_;
    /// The token of each window's running job.
    std::map<std::uint32_t, int> running_;
    int count_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
