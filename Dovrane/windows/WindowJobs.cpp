/*
 * Serialises jobs by window id: a job starts at once when its window has no entry in queued_, and
 * finishing or timing out starts the next one. A fresh token per run ties both callbacks to their
 * own job, so that late ones are ignored.
 */
#include "windows/WindowJobs.h"

#include <cstdio>

namespace dovrane::windows {

namespace {

constexpr std::size_t maxWaiting = 4;
constexpr double jobTimeOut = 3.0;

} // namespace

void WindowJobs::enqueue(std::uint32_t id, Job job) {
    if (const auto waiting = queued_.find(id); waiting != queued_.end()) {
        if (waiting->second.size() < maxWaiting)
            waiting->second.push_back(std::move(job));
        return;
    }
    // The empty entry marks the window busy before the job starts, so a job enqueued from inside
    // it waits.
    queued_[id] = {};
    run(id, std::move(job));
}

void WindowJobs::clear() {
    queued_.clear();
    running_.clear();
}

void WindowJobs::run(std::uint32_t id, Job job) {
    const int token = ++count_;
    // Set before the job is called, since a job may finish at once and done must find its token.
    running_[id] = token;
    outside_.after(jobTimeOut, [this, id, token, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            timedOut(id, token);
    });
    job([this, id, token, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            done(id, token);
    });
}

void WindowJobs::timedOut(std::uint32_t id, int token) {
    const auto it = running_.find(id);
    if (it == running_.end() || it->second != token)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "Dovrane: window %u action timed out; moving on", id);
    outside_.log(line);
    done(id, token);
}

void WindowJobs::done(std::uint32_t id, int token) {
    const auto it = running_.find(id);
    // If job 7 timed out and job 8 now runs, a late done from 7 finds 8 here and returns.
    if (it == running_.end() || it->second != token)
        return;
    running_.erase(it);
    const auto waiting = queued_.find(id);
    if (waiting == queued_.end() || waiting->second.empty()) {
        if (waiting != queued_.end())
            queued_.erase(waiting);
        return;
    }
    Job next = std::move(waiting->second.front());
    waiting->second.erase(waiting->second.begin());
    run(id, std::move(next));
}

} // namespace dovrane::windows
