#pragma once

// Pictures of other apps' windows for the Alt+Tab switcher and the taskbar's
// previews: one window captured through ScreenCaptureKit at a bounded pixel
// size, recent pictures kept in memory. Which pictures stay and how requests
// share captures are the library's `ThumbnailLoader` (at most 64 pictures,
// none older than 60 s, 2 s per capture, 4 captures at a time); this adds
// the capture itself, one fetch of the shareable window list reused for a
// second, and the two ways pictures go: when their windows go, and all of
// them under memory pressure.
//
// Callers check Screen Recording access themselves and do not ask without
// it. Main thread only; the framework's answers come back to it.

#include "DovraneKit/Image.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/ThumbnailLoader.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::switcher {

class ThumbnailCache {
public:
    using Loader = ThumbnailLoader<Image>;
    using Done = std::function<void(std::optional<Image>)>;

    /// A window the screen capture can take. Points, window-server space.
    struct Shareable {
        std::uint32_t windowID = 0;
        Rect frame;
        std::string title;
        /// The process that owns the window.
        std::int32_t owningPid = 0;
        bool onScreen = false;
    };
    /// What the capture says of a window's content.
    struct ContentInfo {
        /// Points.
        Rect contentRect;
        double pointPixelScale = 1;
    };
    /// One screenshot's pixel size and what it leaves out.
    struct ShotSettings {
        int width = 0;
        int height = 0;
        bool showsCursor = true;
        bool ignoreShadowsSingleWindow = false;
    };

    struct Outside {
        /// The shareable windows (desktop windows excluded, off-screen ones
        /// included), handed to `done` on the main thread; none on failure.
        std::function<void(std::function<void(std::optional<std::vector<Shareable>>)> done)>
            content;
        std::function<ContentInfo(const Shareable&)> info;
        /// One screenshot of the window alone, handed to `done` on the main
        /// thread; none on failure.
        std::function<void(const Shareable&, const ShotSettings&, Done done)> screenshot;
        /// Runs the handler on the main thread at each warning or critical
        /// memory-pressure event, for as long as the token lives.
        std::function<std::shared_ptr<void>(std::function<void()>)> observeMemoryPressure;
        /// Adds a listener to the window store for good.
        std::function<void(std::function<void(const std::vector<WindowInfo>&)>)> addWindowListener;
    };

    ThumbnailCache(Scheduler& scheduler, Outside outside);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    Loader& loader() { return *loader_; }
    /// `ThumbnailLoader.image`: the picture of window `id` at `maxPixel` on
    /// its longer side, at most `maxAge` seconds old, or none.
    void image(std::uint32_t id, int maxPixel, double maxAge, Done done, CancelToken request = {}) {
        loader_->image(id, maxPixel, maxAge, std::move(done), std::move(request));
    }

    /// The loader's capture: the window found in the shareable list (a
    /// list fetched within the last second serves), then one screenshot.
    void capture(std::uint32_t id, int maxPixel, Done done);
    /// The shareable window `id`, from a list fetched at or after `limit`
    /// (uptime seconds), fetching anew when the last one is older.
    void findWindow(std::uint32_t id, double limit,
                    std::function<void(std::optional<Shareable>)> done);
    /// The window store's listener: drops the pictures of windows not
    /// listed.
    void evictGone(const std::vector<WindowInfo>& windows);
    /// The memory-pressure handler: drops every picture.
    void purge();

    /// What the two users ask for.
    static constexpr int switcherPixels = 720;
    static constexpr int previewPixels = 480;
    static constexpr double maxAge = 2;

    static constexpr int limit = 64;
    static constexpr double keepFor = 60;
    static constexpr double timeout = 2;
    static constexpr int width = 4;

private:
    /// One fetch of the shareable list and those waiting on it.
    struct Fetch {
        bool finished = false;
        std::optional<std::vector<Shareable>> value;
        std::vector<std::function<void(const std::optional<std::vector<Shareable>>&)>> waiters;
    };

    Scheduler& scheduler_;
    Outside outside_;
    std::unique_ptr<Loader> loader_;
    std::shared_ptr<Fetch> content_;
    double contentAt_ = 0;
    std::shared_ptr<void> pressure_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::switcher
