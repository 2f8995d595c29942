#pragma once

// The `previews` feature module: window previews on resting the pointer on
// a task button. The previews themselves are views (switcher/views); the
// program makes them over a `PreviewSource` and hands their start, stop and
// dismiss here, so the module registry and the switcher reach them without
// the widgets.
//
// Main thread only.

#include "DovraneKit/TaskbarGrouping.h"
#include "app/ModuleController.h"
#include "switcher/ThumbnailCache.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dovrane::switcher {

/// What one tile of a window button's previews shows.
struct PreviewTile {
    std::uint32_t window = 0;
    std::string appName;
    std::optional<taskbar::AppIcon> icon;
};

/// What the previews read and ask of the rest of the app.
struct PreviewSource {
    /// Screen Recording is granted.
    std::function<bool()> granted;
    /// The Start menu or the group list is open.
    std::function<bool()> popupOpen;
    /// A window's 480-pixel picture, at most 2 s old, on the main thread;
    /// none without Screen Recording.
    std::function<void(std::uint32_t, ThumbnailCache::Done)> thumbnail;
    std::function<void(std::uint32_t)> focus;
    std::function<void(std::uint32_t)> close;
    /// The tile of a window button.
    std::function<PreviewTile(const TaskbarButton&)> tile;
};

class TaskbarPreviews final : public app::ModuleController {
public:
    /// The previews' own operations.
    struct Face {
        std::function<void()> start = [] {};
        std::function<void()> stop = [] {};
        std::function<void()> dismiss = [] {};
    };

    void setFace(Face face) { face_ = std::move(face); }

    void start() override { face_.start(); }
    void stop() override { face_.stop(); }
    /// Closes the previews when they are not idle.
    void dismiss() { face_.dismiss(); }

private:
    Face face_;
};

} // namespace dovrane::switcher
