#include "switcher/ThumbnailCache.h"

#include "DovraneKit/Scheduling.h"

#include <algorithm>
#include <unordered_set>

namespace dovrane::switcher {

std::optional<Image> ThumbnailCache::pictureOf(const mac::CGImage& captured) {
    // The two lay their pixels out alike: the picture shares them, without
    // a copy; it is null when they do not fill it.
    Image image(captured.width, captured.height, captured.pixels);
    if (image.isNull())
        return std::nullopt;
    return image;
}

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
    auto withWindow = [this, alive, maxPixel, done](std::optional<mac::SCWindow> window) {
        if (!alive.lock() || !window) {
            done(std::nullopt);
            return;
        }
        const mac::SCContentFilter filter{*window};
        const mac::SCShareableContentInfo info = outside_.info(filter);
        const PixelSize pixels =
            thumbnailPixels(info.contentRect.size, info.pointPixelScale, maxPixel);
        mac::SCStreamConfiguration configuration;
        configuration.width = pixels.width;
        configuration.height = pixels.height;
        configuration.showsCursor = false;
        configuration.ignoreShadowsSingleWindow = true;
        outside_.screenshot(filter, configuration, done);
    };
    // A list fetched within the last second serves; a window it misses
    // (opened since) is looked for once more in a list from now on.
    findWindow(id, now - 1,
               [this, alive, id, now, withWindow](std::optional<mac::SCWindow> window) {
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
                                std::function<void(std::optional<mac::SCWindow>)> done) {
    if (!content_ || contentAt_ < limit) {
        auto fetch = std::make_shared<Fetch>();
        content_ = fetch;
        contentAt_ = scheduler_.clock().uptime();
        outside_.content([fetch](std::optional<mac::SCShareableContent> content) {
            fetch->finished = true;
            fetch->value = std::move(content);
            for (auto& waiter : std::exchange(fetch->waiters, {}))
                waiter(fetch->value);
        });
    }
    auto pick = [id,
                 done = std::move(done)](const std::optional<mac::SCShareableContent>& content) {
        if (content)
            for (const mac::SCWindow& w : content->windows)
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
