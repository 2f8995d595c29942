#pragma once

// Keyboard snap and maximise: the window actions of the keyboard helper
// (Win+arrows, Win+Shift+arrows, Win+M, Win+Shift+M, Win+Home and the snap
// actions of user rules) become moves, resizes, minimising and restoring of
// other apps' windows. It remembers where each window is snapped and the
// frame it had before, and which windows minimise-all and minimise-others
// minimised. The drag snapper, the green button, the window menu and Fill
// adoption snap and restore through it too.
//
// Owned by the windows module; main thread only, but for the keyboard
// actions' jobs on the app queue, which read no member and change nothing.

#include "DovraneKit/MinimiseBook.h"
#include "DovraneKit/SnapBook.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowAction.h"
#include "DovraneKit/WindowList.h"
#include "windows/WindowAccess.h"
#include "windows/WindowJobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace dovrane::windows {

class WindowSnapper final {
public:
    /// What it asks of the windows module's `Outside`.
    struct Outside {
        std::function<std::vector<WindowInfo>()> windows;
        /// The on-screen windows, desktop elements excluded.
        std::function<std::set<std::uint32_t>()> onScreen;
        std::function<std::vector<DisplayArea>()> areas;
        /// Win+arrows go on to the next display.
        std::function<bool()> cycle;
        std::function<void(std::uint32_t, bool)> setMinimised;
        /// Runs the block on the main thread that many seconds later.
        std::function<void(double, std::function<void()>)> after;
    };

    /// `running`: the module's; answers that come after it stopped change
    /// nothing.
    WindowSnapper(WindowAccess& access, WindowJobs& jobs, const bool& running, Outside outside);
    WindowSnapper(const WindowSnapper&) = delete;
    WindowSnapper& operator=(const WindowSnapper&) = delete;

    /// Every window action but the window menu's.
    void handle(WindowAction action);
    /// The areas and the index of the one holding the frame; none without
    /// one, and for a full-screen window.
    std::optional<std::pair<std::vector<DisplayArea>, int>> displayIndex(const AXState& state);
    void minimiseOthers(std::uint32_t anchor);

    // Queued operations.
    void dropSnap(std::uint32_t id, Rect frame);
    void snap(std::uint32_t id, SnapPosition position, std::optional<Rect> restore,
              const DisplayArea& area);
    void toggleMaximise(std::uint32_t id);
    void restore(std::uint32_t id);
    /// Restores a window snapped on that area, unless it is full screen there.
    void restoreIn(std::uint32_t id, const DisplayArea& area);

    const SnapBook& book() const { return book_; }
    /// The window's snap position now; a record of a window that has since
    /// moved by other means is dropped.
    std::optional<SnapPosition> position(std::uint32_t id, const Rect& frame,
                                         const std::vector<DisplayArea>& areas) {
        return book_.position(id, frame, areas);
    }
    /// Forgets the windows that are gone.
    void keep(const std::set<std::uint32_t>& ids) { book_.keep(ids); }
    /// Forgets every snap and every minimised window.
    void clear();

private:
    using Done = WindowJobs::Done;

    std::vector<WindowInfo> candidates(const std::vector<WindowInfo>& windows) const;
    void performAction(std::uint32_t id, WindowAction action, Done done);
    /// `areas`: the display areas as read for this step (read once per step:
    /// each read is a round trip to the window server).
    void applySnap(std::uint32_t id, SnapPosition position, const DisplayArea& target,
                   const AXState& state, const std::vector<DisplayArea>& areas,
                   std::optional<Rect> restore, Rect restoreWork, Done done);
    struct Snapping {
        std::uint32_t id;
        SnapPosition position;
        DisplayArea target;
        Rect rect;
        Size before;
        std::optional<Rect> restore;
        Rect restoreWork;
    };
    /// `applySnap` as a job on the app queue runs it: the frame set and
    /// read back there, the rest returned for the main thread.
    template <class ThenOnMain>
    std::function<void()> snapOnQueue(const WindowAccess::QueueAccess& window, std::uint32_t id,
                                      SnapPosition position, const DisplayArea& target,
                                      const AXState& state, const std::vector<DisplayArea>& areas,
                                      std::optional<Rect> restore, Rect restoreWork, Done done,
                                      const ThenOnMain& thenOnMain);
    void confirmSnap(const Snapping& s, const std::optional<Rect>& fresh, bool first, Done done);
    void anchorSnap(const Snapping& s, Size size, Done done);
    void restoreSnapped(std::uint32_t id, const DisplayArea& area);

    WindowAccess& access_;
    WindowJobs& jobs_;
    const bool& running_;
    Outside outside_;
    SnapBook book_;
    MinimiseBook minimised_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
