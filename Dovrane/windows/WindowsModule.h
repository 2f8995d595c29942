#pragma once

// The window feature module: the keyboard helper's window actions
// (Win+arrows, Win+Shift+arrows, Win+M, Win+Shift+M, Win+Home, Alt+Space and
// the snap actions of user rules) become moves, resizes, minimising and
// restoring of other apps' windows, and keyboard move and size lets the
// arrow keys move or size one window. It remembers where each window is
// snapped and the frame it had before, and which windows minimise-all and
// minimise-others minimised.
//
// Every change to one window runs as a short job, one at a time per window,
// so that a burst of key presses never interleaves two moves of the same
// window: at most 4 jobs wait behind the running one (more are dropped) and
// each gets 3 s before the next one starts.
//
// Main thread only. All platform access goes through `Outside`; the window
// state is read on the app's own Accessibility queue and answered on the
// main thread.

#include "DovraneKit/DragSnapping.h"
#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/MinimiseBook.h"
#include "DovraneKit/SavedSettings.h"
#include "DovraneKit/SnapBook.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowList.h"
#include "DovraneKit/WindowsPrefs.h"
#include "app/ModuleController.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Observable.h"
#include "mac/WindowServer.h"
#include "windows/WindowMenuChoice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace mac {
class Scheduler;
}

namespace dovrane::app {

class WindowStore;

/// What Accessibility tells about one window before a job acts on it.
struct AXState {
    /// Window-server space.
    Rect frame;
    /// "AXFullScreen" when the window has it as a Boolean.
    std::optional<bool> fullScreen;
    /// "AXSize" is settable.
    bool sizable = false;
    friend bool operator==(const AXState&, const AXState&) = default;
};

/// One area per display from the window server's displays (the first one
/// being the primary), the bars' frames in screen coordinates (bottom-left
/// origin) and the bar's position; sorted by the left edge of the bounds.
std::vector<DisplayArea> displayAreas(const std::vector<mac::DisplayInfo>& displays,
                                      const std::vector<Rect>& bars, BarPosition position);

class WindowsModule final : public ModuleController {
public:
    using Done = std::function<void()>;
    using Job = std::function<void(Done)>;
    using MenuHandler = std::function<void(std::optional<WindowMenu::Choice>)>;
    using MenuView = std::function<void(std::set<WindowMenu::Choice>, MenuHandler, Rect)>;
    using HintView = std::function<void(std::optional<MoveSizeMode>, Rect)>;

    struct Outside {
        std::function<std::vector<WindowInfo>()> windows;
        /// Reads the window's state on its app's queue; answers on the main
        /// thread, with none when the window or its frame cannot be read.
        std::function<void(std::uint32_t, std::function<void(std::optional<AXState>)>)> state;
        /// Size, position, then size again, on the app's queue.
        std::function<void(std::uint32_t, Rect)> setFrame;
        std::function<void(std::uint32_t, bool)> setMinimised;
        /// The on-screen windows, desktop elements excluded.
        std::function<std::set<std::uint32_t>()> onScreen;
        std::function<std::vector<DisplayArea>()> areas;
        /// Win+arrows go on to the next display.
        std::function<bool()> cycle;
        /// Uptime in seconds.
        std::function<double()> now;
        /// Runs the block on the main thread that many seconds later.
        std::function<void(double, std::function<void()>)> after;
        /// Shows the window menu at the frame with those choices enabled.
        MenuView menu;
        std::function<void(std::uint32_t)> focus;
        /// Window ids, most recently focused first.
        std::function<std::vector<std::uint32_t>()> focusOrder;
        std::function<void(std::int32_t pid)> activate;
        std::function<void(std::uint32_t)> close;
        /// Asks the keys helper to capture the arrow keys, or to stop.
        std::function<void(bool)> capture;
        /// Shows the move/size hint for the mode at the frame; none closes it.
        HintView hint;
        /// Observes a notice of the keys helper on the main thread.
        std::function<mac::Subscription(std::string_view name,
                                        std::function<void(const mac::Notification&)>)>
            observe;
        /// A line of the standard log.
        std::function<void(std::string_view)> log;

        // The settings side.
        /// The stored settings' `WindowsPrefs`.
        std::function<WindowsPrefs()> prefs;
        /// Calls the block on the main queue after each later change of the
        /// settings record.
        std::function<mac::Subscription(std::function<void()>)> prefsChanges;
        /// Calls the block on the main queue each time Accessibility trust
        /// is later published as true.
        std::function<mac::Subscription(std::function<void()>)> trustGranted;
        /// Brings macOS's settings to those wanted, putting back the others
        /// the module changed.
        std::function<void(const SettingMap&)> systemSettings;
        /// Linear pointer scaling in the running system.
        std::function<void(bool)> linearPointer;
        /// The z-order snapshot: running (reading green buttons or not), or
        /// stopped.
        std::function<void(bool on, bool readsZooms)> zOrder;
        /// Starts the green-button tap in the stored mode, or changes its
        /// mode; false when the system refused the tap.
        std::function<bool()> startGreenButton;
        std::function<void()> stopGreenButton;
        /// The green-button tap could not be created.
        std::function<void(bool)> greenButtonRefused;

        // Fill adoption.
        /// The stored settings' `fitFill`.
        std::function<bool()> fitFill;
        /// Every screen's visible frame, in Accessibility coordinates.
        std::function<std::vector<Rect>()> visibles;
        /// Stage Manager is on.
        std::function<bool()> stageManager;

        /// The window side over the store and the Mac; the owner adds the
        /// display areas, the views and the settings side.
        static Outside live(WindowStore& store, mac::Scheduler& scheduler);
        /// Default settings that never change, and a settings side that
        /// touches nothing: for tests and benchmarks of the window actions.
        void leaveSettingsAlone();
    };

    /// Keyboard move and size of one window.
    struct MoveSize {
        std::uint32_t id = 0;
        MoveSizeMode mode{};
        Rect start;
        Rect frame;
        int tick = 0;
        int session = 0;
    };

    WindowsModule(WindowStore& store, Outside outside);
    WindowsModule(const WindowsModule&) = delete;
    WindowsModule& operator=(const WindowsModule&) = delete;

    void start() override;
    void stop() override;
    bool running() const { return running_; }

    void handle(WindowAction action);
    /// The areas and the index of the one holding the frame; none without
    /// one, and for a full-screen window.
    std::optional<std::pair<std::vector<DisplayArea>, int>> displayIndex(const AXState& state);
    void minimiseOthers(std::uint32_t anchor);
    void enqueue(std::uint32_t id, Job job);

    // Queued operations for the drag snapper, the green button, the window
    // menu and Fill adoption.
    void dropSnap(std::uint32_t id, Rect frame);
    void snap(std::uint32_t id, SnapPosition position, std::optional<Rect> restore,
              const DisplayArea& area);
    void toggleMaximise(std::uint32_t id);
    void restore(std::uint32_t id);

    // Keyboard move and size.
    void beginMoveSize(std::uint32_t id, MoveSizeMode mode, Rect frame);
    void endMoveSize(bool putBack);
    void captured(const std::optional<CaptureKey>& key);
    const std::optional<MoveSize>& moveSize() const { return moveSize_; }

    /// The window list changed (the store's listener).
    void windowsChanged(const std::vector<WindowInfo>& windows);
    /// Frame changes that the module did not cause: Fill adoption by default.
    std::function<void(const std::vector<Moved>&)> foreignMoves;

    /// Starts (true) or stops (false) drag snapping and shake; filled by
    /// the drag snapper's owner.
    std::function<void(bool)> dragSnapping = [](bool) {};

    // The settings side.
    /// Applies `prefs`: macOS's settings, pointer scaling, the z-order
    /// snapshot, drag snapping and the green-button tap.
    void apply();
    /// The settings record changed: applies when the window settings did.
    void prefsChanged();
    /// Accessibility trust was granted: another try at a refused tap.
    void trustChanged();
    /// Adopts the windows that macOS filled under the taskbar.
    void adoptFills(const std::vector<Moved>& moves);
    const WindowsPrefs& prefs() const { return prefs_; }

    const SnapBook& book() const { return book_; }
    const Outside& outside() const { return outside_; }
    const std::map<std::uint32_t, Rect>& expected() const { return expected_; }

private:
    std::vector<WindowInfo> candidates(const std::vector<WindowInfo>& windows) const;
    std::optional<DisplayArea> areaContaining(const Rect& frame,
                                              const std::vector<DisplayArea>& areas) const;
    bool leftAlone(const AXState& state, const DisplayArea& area) const;
    void readState(std::uint32_t id, std::function<void(std::optional<AXState>)> then);
    void setFrame(std::uint32_t id, Rect frame);
    void run(std::uint32_t id, Job job);
    void jobTimedOut(std::uint32_t id, int token);
    void jobDone(std::uint32_t id, int token);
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
    void confirmSnap(const Snapping& s, const std::optional<AXState>& fresh, bool first, Done done);
    void anchorSnap(const Snapping& s, Size size, Done done);
    void restoreSnapped(std::uint32_t id, const DisplayArea& area);
    void adoptRestore(std::uint32_t id, const DisplayArea& area);
    void undoSettings();
    void showWindowMenu(std::uint32_t id, const std::optional<AXState>& state);
    void menuChose(std::optional<WindowMenu::Choice> choice, std::uint32_t id,
                   const AXState& state);
    void moveSizeStep(const MoveSize& copy, Arrow arrow, bool fine, Done done);
    void watchdog(int armed);

    WindowStore& store_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    SnapBook book_;
    MinimiseBook minimised_;
    Outside outside_;
    bool running_ = false;
    std::optional<mac::Subscription> token_;
    FrameHistory history_;
    std::map<std::uint32_t, Rect> expected_;
    std::map<std::uint32_t, std::vector<Job>> queued_;
    std::map<std::uint32_t, int> runningJob_;
    int jobCount_ = 0;
    std::optional<MoveSize> moveSize_;
    int moveTicks_ = 0;
    std::optional<mac::Subscription> capturedToken_;
    WindowsPrefs prefs_;
    std::optional<mac::Subscription> prefsSub_;
    std::optional<mac::Subscription> trustSub_;
    /// The green-button tap is wanted but was refused.
    bool refused_ = false;
};

} // namespace dovrane::app
