#pragma once

// The windows on screen, front to back, with each one's frame and, when
// wanted, the screen rectangle of its green (zoom) button: what drag
// snapping (main thread) and the green-button tap (its own thread) look
// under a point in. Rebuilt 0.05 s after a change of the window store,
// held while a window is dragged, and published whole under a lock.
//
// Main thread, except `published`, which any thread may call.

#include "DovraneKit/GreenButtonGate.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowList.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace dovrane::windows {

class WindowStore;

class ZOrder final {
public:
    struct Outside {
        /// The window server's on-screen windows as targets, front to
        /// back; none when the list cannot be read.
        std::function<std::optional<std::vector<ClickTarget>>()> onScreenWindows;
        /// The displays' areas, in the window server's order; the work
        /// areas are the visible frames.
        std::function<std::vector<DisplayArea>()> displayAreas;

        static Outside system(std::function<Screens()> screens);
    };

    /// Listens to the store for the life of the process.
    ZOrder(Scheduler& scheduler, WindowStore& store, Outside outside);
    // Switches, set by their owners (the windows module's settings, drag
    // snapping).
    bool on = false;
    bool readsZooms = false;
    bool held = false;
    /// Zoom button offsets from each window's top-left corner; an entry,
    /// even an empty one, marks the window as read.
    std::map<std::uint32_t, std::optional<Rect>> zooms;

    const std::vector<ClickTarget>& targets() const { return targets_; }
    /// The snapshot, copied under the lock; any thread.
    std::vector<ClickTarget> published() const;

    void refresh();
    void stop();

private:
    void windowsChanged(const std::vector<WindowInfo>& windows);
    void schedule();
    void readZoom(std::uint32_t id);
    void storeZoom(std::uint32_t id, std::optional<Rect> offset);
    void publish();

    Scheduler& scheduler_;
    WindowStore& store_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::vector<ClickTarget> targets_;
    bool due_ = false;
    std::set<std::uint32_t> reading_;
    std::uint32_t focused_ = 0;

    mutable std::mutex lock_;
    std::vector<ClickTarget> published_;
};

} // namespace dovrane::windows
