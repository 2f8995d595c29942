#pragma once

// The windows on screen, front to back, with each one's frame and, when
// wanted, the screen rectangle of its green (zoom) button: what drag
// snapping (main thread) and the green-button tap (its own thread) look
// under a point in. Rebuilt 0.05 s after a change of the window store,
// held while a window is dragged, and published whole under a lock.
//
// Main thread, except `published`, which any thread may call.

#include "DovraneKit/GreenButtonGate.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowList.h"
#include "mac/Dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace dovrane::app {

class WindowStore;

class ZOrder final {
public:
    struct Outside {
        /// The window server's on-screen windows, front to back; none when
        /// it cannot be read.
        std::function<std::optional<std::vector<PlistMap>>()> onScreenWindows;
        /// The displays' areas, in the window server's order; the work
        /// areas are the visible frames.
        std::function<std::vector<DisplayArea>()> displayAreas;

        static Outside system(std::function<Screens()> screens);
    };

    /// Listens to the store for the life of the process.
    ZOrder(mac::Scheduler& scheduler, WindowStore& store, Outside outside);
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

    mac::Scheduler& scheduler_;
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

/// One entry of the window server's list as a target: a window number, a
/// layer from 0 to 24, an alpha above 0 when it is a number, and bounds.
std::optional<ClickTarget> zOrderTarget(const PlistMap& entry);

} // namespace dovrane::app
