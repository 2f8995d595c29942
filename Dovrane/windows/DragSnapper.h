#pragma once

// Windows' drag behaviour for other apps' windows: a title bar dragged to
// the left or right edge of a display snaps the window to that half, into a
// corner to that quarter, to the top edge to the whole work area; a snapped
// window dragged away takes back its size from before the snap, under the
// pointer; a window shaken by its title bar minimises the others (and
// shaken again brings them back). While the pointer is in a zone the
// preview shows where the window will land.
//
// The mouse is watched system-wide: a press on the top 80 pt of a known
// window opens a press record; the window's state is read once, at its first
// real move (never for a resize); from then on every drag event goes to the
// library's tracker, and the release snaps when a zone was reached. Windows
// are changed only through the windows module's queued operations. A new
// press while one is open (a lost mouse-up) ends the old one first.
//
// Owned by the app for the life of the process; main thread only (the
// monitors and the state reply deliver there).

#include "DovraneKit/DragSnapping.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/WindowsPrefs.h"
#include "windows/WindowsModule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dovrane::windows {

class DragSnapper final {
public:
    /// A left-button event of another app as a global monitor reports it.
    struct Mouse {
        /// Window-server space (y down).
        Point cursor;
        bool option = false;
        /// The event's timestamp, seconds.
        double timestamp = 0;
    };
    enum class MouseKind { down, dragged, up };

    struct Outside {
        /// A global monitor of the left button's events of one kind; answers
        /// its token, 0 when the system refuses it.
        std::function<std::uint64_t(MouseKind, std::function<void(const Mouse&)>)> addMonitor;
        std::function<void(std::uint64_t)> removeMonitor;
        /// The on-screen windows, front to back.
        std::function<std::vector<ClickTarget>()> targets;
        /// The window server's frame of one window; none when it no longer
        /// reports it.
        std::function<std::optional<Rect>(std::uint32_t)> bounds;
        /// The preview of the zone for the dragged window, at `frame`.
        std::function<void(SnapPosition zone, std::uint32_t window, Rect frame)> show;
        std::function<void()> hide;
        /// macOS's own drag-to-edge tiling is on.
        std::function<bool()> tilingOn;
        /// Stage Manager is on.
        std::function<bool()> stageManager;
        std::function<WindowsPrefs()> prefs;
        /// Freezes the z-order snapshot for a press (true), or lets it go
        /// and refreshes it at once (false).
        std::function<void(bool)> holdZOrder;

        /// Stage Manager as `module` reads it; the owner adds the click
        /// targets, the preview, the settings and the z-order hold.
        /// The pointer in window-server space, flipped by `screens`.
        static Outside live(const WindowsModule& module, std::function<Screens()> screens);
    };

    /// One title-bar press.
    struct Session {
        std::uint32_t id = 0;
        /// The frame at mouse-down.
        Rect start;
        /// Made when the window's state has arrived.
        std::optional<DragTracker> tracker;
        bool asked = false;
        std::vector<DisplayArea> areas;
        bool snapping = false;
        /// Tells this press's state reply from a late one of an earlier
        /// press of the same window.
        std::uint64_t serial = 0;
    };

    DragSnapper(WindowsModule& module, Outside outside);
    ~DragSnapper();
    DragSnapper(const DragSnapper&) = delete;
    DragSnapper& operator=(const DragSnapper&) = delete;

    /// The preview panel, which the program makes (the views draw it).
    struct PreviewFace {
        std::function<void(SnapPosition, std::uint32_t, Rect)> show = [](auto, auto, auto) {};
        std::function<void()> hide = [] {};
    };

    void start();
    void stop();
    /// Ends the current press: preview hidden, snapshot released.
    void endDrag();

    bool started() const { return downMonitor_ != 0; }
    const std::optional<Session>& session() const { return session_; }

    // The monitors' handlers.
    void mouseDown(const Mouse& event);
    void mouseDragged(const Mouse& event);
    void mouseUp(const Mouse& event);

private:
    void stateArrived(std::optional<AXState> state, std::uint32_t id, Rect start,
                      std::uint64_t serial);

    WindowsModule& module_;
    Outside outside_;
    std::uint64_t downMonitor_ = 0;
    std::vector<std::uint64_t> dragMonitors_;
    std::optional<Session> session_;
    std::uint64_t presses_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
