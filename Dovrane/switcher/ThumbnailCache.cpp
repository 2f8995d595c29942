/*
 * Supplies window pictures through a loader that keeps recent ones, and takes a screenshot for
 * those it asks for. `capture` finds the window in the shareable list, sizes the shot and hands
 * the result back; captures close together share one fetch of that list. Windows that leave the
 * store are evicted, and memory pressure empties the cache.
 */
#include "switcher/ThumbnailCache.h"

#include "DovraneKit/Scheduling.h"

#include <algorithm>
#include <unordered_set>

namespace dovrane::switcher {

ThumbnailCache::ThumbnailCache(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {
    loader_ = std::make_unique<Loader>(
        ThumbnailPolicy<Image>(limit, keepFor), timeout, width,
        [this, alive = std::weak_ptr<int>(life_)](std::uint32_t id, int pixels, CancelToken,
                                                  Loader::Deliver deliver) {
            if (!alive.lock()) {
                deliver(std::nullopt);
                return;
            }
            capture(id, pixels, std::move(deliver));
        },
        scheduler_);
    pressure_ = outside_.observeMemoryPressure([this, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            purge();
    });
    outside_.addWindowListener(
        [this, alive = std::weak_ptr<int>(life_)](const std::vector<WindowInfo>& windows) {
            if (alive.lock())
                evictGone(windows);
        });
}

void ThumbnailCache::capture(std::uint32_t id, int maxPixel, Done done) {
    const double now = scheduler_.clock().uptime();
    std::weak_ptr<int> alive = life_;
    // Shared by both lookups below; a window not found, or a cache destroyed meanwhile, still
    // answers `done`, with no picture.
    auto withWindow = [this, alive, maxPixel, done](std::optional<Shareable> window) {
        if (!alive.lock() || !window) {
            done(std::nullopt);
            return;
        }
        const ContentInfo info = outside_.info(*window);
        const PixelSize pixels =
            thumbnailPixels(info.contentRect.size, info.pointPixelScale, maxPixel);
        ShotSettings settings;
        settings.width = pixels.width;
        settings.height = pixels.height;
        settings.showsCursor = false;
        settings.ignoreShadowsSingleWindow = true;
        outside_.screenshot(*window, settings, done);
    };
    // A list fetched within the last second serves; a window it misses
    // (opened since) is looked for once more in a list from now on.
    findWindow(id, now - 1, [this, alive, id, now, withWindow](std::optional<Shareable> window) {
        if (!alive.lock()) {
            withWindow(std::nullopt);
            return;
        }
        if (window) {
            withWindow(std::move(window));
            return;
        }
        findWindow(id, now, withWindow);
    });
}

void ThumbnailCache::findWindow(std::uint32_t id, double limit,
                                std::function<void(std::optional<Shareable>)> done) {
    // `contentAt_` is when the fetch began. For a capture at uptime 10, a list from 9.4 passes the
    // first limit of 9; if the window is missing, the second limit of 10 forces a new fetch. A
    // list begun at 10 or later serves both lookups, so a missing window does not fetch twice.
    if (!content_ || contentAt_ < limit) {
        auto fetch = std::make_shared<Fetch>();
        // Stored before the request goes out, so callers arriving meanwhile join its waiters. The
        // callback holds its own `fetch`, so a newer one replacing `content_` does not strand
        // them.
        content_ = fetch;
        contentAt_ = scheduler_.clock().uptime();
        outside_.content([fetch](std::optional<std::vector<Shareable>> content) {
            fetch->finished = true;
            fetch->value = std::move(content);
            // The waiters are taken out first, since one may start another lookup. With `finished`
            // already set, that lookup is answered directly instead of joining a list being
            // walked.
            for (auto& waiter : std::exchange(fetch->waiters, {}))
                waiter(fetch->value);
        });
    }
    auto pick = [id, done = std::move(done)](const std::optional<std::vector<Shareable>>& content) {
        if (content)
            for (const Shareable& w : *content)
                if (w.windowID == id) {
                    done(w);
                    return;
                }
        done(std::nullopt);
    };
    if (content_->finished)
        pick(content_->value);
    else
        content_->waiters.push_back(std::move(pick));
}

void ThumbnailCache::evictGone(const std::vector<WindowInfo>& windows) {
    std::unordered_set<std::uint32_t> listed;
    for (const WindowInfo& w : windows)
        listed.insert(w.id);
    for (std::uint32_t id : loader_->ids())
        if (!listed.contains(id))
            loader_->evict(id);
}

void ThumbnailCache::purge() {
    loader_->removeAll();
}

} // namespace dovrane::switcher
