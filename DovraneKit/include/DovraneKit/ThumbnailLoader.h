#pragma once

// Window thumbnails: which ones stay in memory, and how requests for them
// share captures. Generic over the image type, so that it runs without any
// screen-capture service.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/SwitcherModel.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovrane {

/// Which thumbnails stay in memory: at most `limit`, most recently used
/// first, none older than `keepFor`. Times are seconds of the continuous
/// clock (which counts while the machine sleeps). Plain value; the owner
/// serialises calls.
template <class I>
class ThumbnailPolicy {
public:
    ThumbnailPolicy(int limit, double keepFor)
        : limit_(limit)
        , keepFor_(keepFor) {
        assert(limit >= 0 && "a policy keeps zero or more thumbnails");
    }

    int limit() const { return limit_; }
    /// Measured at each store, from each thumbnail's capture.
    double keepFor() const { return keepFor_; }
    /// The kept windows, most recently used first.
    const std::vector<std::uint32_t>& ids() const { return ids_; }

    /// The kept thumbnail of `id` when it is at most `maxAge` old and was
    /// captured for at least `maxPixel`; a hit makes it the most recent.
    std::optional<I> image(std::uint32_t id, int maxPixel, double maxAge, double now) {
        const auto it = entries_.find(id);
        if (it == entries_.end())
            return std::nullopt;
        const Entry& entry = it->second;
        if (maxAge < now - entry.at || entry.maxPixel < maxPixel)
            return std::nullopt;
        ids_ = touch(id, ids_);
        return entry.image;
    }

    /// Keeps `image`, captured at `at` for `maxPixel`, and drops what has
    /// expired by then or no longer fits the limit.
    void store(I image, std::uint32_t id, int maxPixel, double at) {
        entries_.insert_or_assign(id, Entry{std::move(image), at, maxPixel});
        std::erase_if(entries_, [&](const auto& e) { return at - e.second.at > keepFor_; });
        ids_ = touch(id, ids_);
        std::erase_if(ids_, [&](std::uint32_t kept) { return !entries_.contains(kept); });
        if (ids_.size() > static_cast<std::size_t>(limit_))
            ids_.resize(static_cast<std::size_t>(limit_));
        std::erase_if(entries_, [&](const auto& e) {
            return std::find(ids_.begin(), ids_.end(), e.first) == ids_.end();
        });
    }

    void evict(std::uint32_t id) {
        entries_.erase(id);
        std::erase(ids_, id);
    }

private:
    struct Entry {
        I image;
        double at = 0;
        int maxPixel = 0;
    };

    int limit_ = 0;
    double keepFor_ = 0;
    std::unordered_map<std::uint32_t, Entry> entries_;
    std::vector<std::uint32_t> ids_;
};

/// Answers thumbnail requests: from the policy when it can, otherwise by
/// capturing, with one capture shared by everyone who asks for the same
/// window at the same or a smaller size, at most `width` captures running at
/// once, and each capture given up after `timeout`.
///
/// The one shared object of the library, owned by the main app's thumbnail
/// cache. Main thread only: every call, every callback and every job it posts
/// runs there, so it holds no lock. `scheduler` must outlive the loader and
/// the jobs it posts.
template <class I>
class ThumbnailLoader {
public:
    using Result = std::optional<I>;
    using Deliver = std::function<void(Result)>;
    /// Takes one picture of window `id`, `pixels` on its longer side at most,
    /// and hands it (or nothing) to `deliver` on the main thread, later or at
    /// once. Several captures may run at once. `cancel` is cancelled when the
    /// result is no longer wanted; calls of `deliver` after that are ignored.
    using Capture =
        std::function<void(std::uint32_t id, int pixels, CancelToken cancel, Deliver deliver)>;

    ThumbnailLoader(ThumbnailPolicy<I> policy, double timeout, int width, Capture capture,
                    Scheduler& scheduler)
        : core_(std::make_shared<Core>(std::move(policy), timeout, width, std::move(capture),
                                       scheduler)) {
        assert(width >= 1 && "with no slot no capture would ever run");
    }

    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    /// Stops every capture; requests still waiting receive nothing.
    ~ThumbnailLoader() {
        auto queued = std::exchange(core_->queued, {});
        auto flights = std::exchange(core_->inFlight, {});
        for (auto& [id, flight] : flights)
            flight->task.cancel();
        core_.reset();
        // With the loader gone no slot will ever come free; the waiters find
        // it gone and deliver nothing.
        for (auto& resume : queued)
            resume();
    }

    const ThumbnailPolicy<I>& policy() const { return core_->policy; }

    /// Calls `done` once with the thumbnail of `id` at `maxPixel` or more, at
    /// most `maxAge` old, or with nothing when the capture fails or times
    /// out. A kept thumbnail answers at once, before this returns; otherwise
    /// `done` runs from a later job. Cancelling `request` withdraws this
    /// request from its capture, which stops when no request waits on it any
    /// more; `done` still runs, with whatever the capture delivers.
    void image(std::uint32_t id, int maxPixel, double maxAge, Deliver done,
               CancelToken request = {}) {
        Core& core = *core_;
        if (Result kept =
                core.policy.image(id, maxPixel, maxAge, core.scheduler.clock().continuousTime())) {
            done(std::move(kept));
            return;
        }
        if (const auto it = core.inFlight.find(id);
            it != core.inFlight.end() && it->second->maxPixel >= maxPixel) {
            wait(it->second, request, std::move(done));
            return;
        }
        // A smaller capture of this window goes on for its own askers, but
        // only this one's result is kept.
        auto flight = std::make_shared<Flight>(id, maxPixel, core.scheduler.mainQueue());
        core.inFlight.insert_or_assign(id, flight);
        start(flight);
        wait(flight, request,
             [weak = std::weak_ptr<Core>(core_), flight, done = std::move(done)](Result result) {
                 if (auto core = weak.lock()) {
                     const auto it = core->inFlight.find(flight->id);
                     if (it != core->inFlight.end() && it->second == flight) {
                         core->inFlight.erase(it);
                         if (result)
                             core->policy.store(*result, flight->id, flight->maxPixel,
                                                core->scheduler.clock().continuousTime());
                     }
                 }
                 done(std::move(result));
             });
    }

    /// Forgets `id`: a capture that is running goes on for its askers, but
    /// its result is not kept.
    void evict(std::uint32_t id) {
        core_->policy.evict(id);
        core_->inFlight.erase(id);
    }

    /// Forgets every window (memory pressure).
    void removeAll() {
        for (std::uint32_t id : ids())
            evict(id);
    }

    /// The windows kept or being captured.
    std::set<std::uint32_t> ids() const {
        std::set<std::uint32_t> out(core_->policy.ids().begin(), core_->policy.ids().end());
        for (const auto& [id, flight] : core_->inFlight)
            out.insert(id);
        return out;
    }

private:
    /// One capture and the requests waiting on it. Shared by the loader's
    /// table and every callback of the capture, which may outlive both the
    /// table entry and the loader.
    struct Flight {
        Flight(std::uint32_t id, int maxPixel, Queue& main)
            : id(id)
            , maxPixel(maxPixel)
            , main(main) {}

        const std::uint32_t id;
        const int maxPixel;
        Queue& main;
        CancelToken task;
        /// Requests waiting that have not been cancelled.
        int askers = 0;
        std::vector<std::function<void(const Result&)>> waiters;
        std::optional<Result> delivered;
        bool raceOver = false;
    };

    struct Core {
        Core(ThumbnailPolicy<I> policy, double timeout, int width, Capture capture,
             Scheduler& scheduler)
            : policy(std::move(policy))
            , timeout(timeout)
            , width(width)
            , capture(std::move(capture))
            , scheduler(scheduler) {}

        ThumbnailPolicy<I> policy;
        const double timeout;
        const int width;
        const Capture capture;
        Scheduler& scheduler;
        std::unordered_map<std::uint32_t, std::shared_ptr<Flight>> inFlight;
        /// Captures holding a slot.
        int running = 0;
        /// Captures waiting for a slot, first come first served.
        std::deque<std::function<void()>> queued;
    };

    void wait(const std::shared_ptr<Flight>& flight, const CancelToken& request,
              std::function<void(Result)> resume) {
        ++flight->askers;
        // The last request to withdraw stops the capture; one that finished
        // normally no longer counts.
        const std::uint64_t key = request.onCancel([flight, weak = std::weak_ptr<Core>(core_)] {
            flight->main.async([flight, weak] {
                if (--flight->askers > 0)
                    return;
                flight->task.cancel();
                if (auto core = weak.lock()) {
                    const auto it = core->inFlight.find(flight->id);
                    if (it != core->inFlight.end() && it->second == flight)
                        core->inFlight.erase(it);
                }
            });
        });
        auto waiter = [request, key, resume = std::move(resume)](const Result& result) {
            request.removeHandler(key);
            resume(result);
        };
        if (flight->delivered)
            flight->main.async([waiter, result = *flight->delivered] { waiter(result); });
        else
            flight->waiters.push_back(std::move(waiter));
    }

    /// The capture's own task, started as a job of its own like any new task.
    void start(const std::shared_ptr<Flight>& flight) {
        core_->scheduler.mainQueue().async([flight, weak = std::weak_ptr<Core>(core_)] {
            auto core = weak.lock();
            if (!core) {
                deliver(flight, std::nullopt);
                return;
            }
            auto race = [flight, weak] { ThumbnailLoader::race(flight, weak); };
            if (core->running < core->width) {
                ++core->running;
                race();
            } else {
                core->queued.push_back(std::move(race));
            }
        });
    }

    /// Holding a slot: the capture against the timeout, first value wins.
    static void race(const std::shared_ptr<Flight>& flight, const std::weak_ptr<Core>& weak) {
        auto core = weak.lock();
        if (!core || flight->task.isCancelled()) {
            releaseSlot(weak);
            deliver(flight, std::nullopt);
            return;
        }
        CancelToken capturing;
        auto timeout = std::make_shared<std::shared_ptr<Timer>>();
        auto cancelKey = std::make_shared<std::uint64_t>();
        auto decide = [flight, weak, capturing, timeout, cancelKey](Result result) {
            if (flight->raceOver)
                return;
            flight->raceOver = true;
            flight->task.removeHandler(*cancelKey);
            capturing.cancel();
            // Also lets go of the timer's closure, which holds this one.
            if (*timeout)
                (*timeout)->invalidate();
            releaseSlot(weak);
            deliver(flight, std::move(result));
        };
        *cancelKey = flight->task.onCancel([decide] { decide(std::nullopt); });
        if (!flight->raceOver)
            *timeout = core->scheduler.scheduleTimer(core->timeout, false,
                                                     [decide](Timer&) { decide(std::nullopt); });
        if (!flight->raceOver)
            core->capture(flight->id, flight->maxPixel, capturing,
                          [decide](Result result) { decide(std::move(result)); });
    }

    static void releaseSlot(const std::weak_ptr<Core>& weak) {
        auto core = weak.lock();
        if (!core)
            return;
        if (core->queued.empty()) {
            --core->running;
            return;
        }
        // The slot passes straight to the first waiter.
        core->scheduler.mainQueue().async(std::move(core->queued.front()));
        core->queued.pop_front();
    }

    static void deliver(const std::shared_ptr<Flight>& flight, Result result) {
        flight->delivered = result;
        for (auto& waiter : std::exchange(flight->waiters, {}))
            flight->main.async([waiter = std::move(waiter), result] { waiter(result); });
    }

    std::shared_ptr<Core> core_;
};

/// The pixel size in which to capture a window of `points` on a display of
/// `scale` pixels per point so that its longer side is at most `maxPixel`;
/// never enlarged, never below 1 × 1. A side that comes out as not a number
/// is 1; one too large for an integer is the largest integer.
PixelSize thumbnailPixels(Size points, double scale, int maxPixel);

} // namespace dovrane
