#pragma once

// The window feature module: the keyboard helper's window actions
// (Win+arrows, Win+Shift+arrows, Win+M, Win+Shift+M, Win+Home, Alt+Space and
// the snap actions of user rules) become moves, resizes, minimising and
// restoring of other apps' windows, and keyboard move and size lets the
// arrow keys move or size one window.
//
// The module owns one part per job and forwards each operation to the part
// that does it, in start order:
//   WindowAccess          reads windows and sets frames, remembering them
//   WindowJobs            one job at a time per window
//   WindowSnapper         keyboard snap and maximise, minimise-all/others
//   KeyboardMoveSize      Alt+Space Move and Size with the arrow keys
//   WindowMenuController  the Alt+Space window menu
//   WindowsSettings       the settings side (macOS's settings, the mouse
//                         features, the green-button tap)
//   FillAdopter           windows macOS filled under the taskbar
// The module itself follows the window list, telling its own moves from
// anyone else's.
//
// Main thread only. All platform access goes through `Outside`, each part
// seeing only the few closures it uses; the window state is read on the
// app's own Accessibility queue and answered on the main thread. A keyboard
// snap reads, decides and sets in one job on that queue, from a copy of
// what the decision needs, and comes back to the main thread once.

#include "DovraneKit/DragSnapping.h"
#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/SavedSettings.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/SnapBook.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/Subscription.h"
#include "DovraneKit/WindowList.h"
#include "DovraneKit/WindowsPrefs.h"
#include "app/ModuleController.h"
#include "windows/FillAdopter.h"
#include "windows/KeyboardMoveSize.h"
#include "windows/WindowAccess.h"
#include "windows/WindowJobs.h"
#include "windows/WindowMenuChoice.h"
#include "windows/WindowMenuController.h"
#include "windows/WindowSnapper.h"
#include "windows/WindowsSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane::windows {

class WindowStore;

class WindowsModule final : public app::ModuleController {
public:
    using Done = WindowJobs::Done;
    using Job = WindowJobs::Job;
    using MenuHandler = std::function<void(std::optional<WindowMenu::Choice>)>;
    using MenuView = std::function<void(std::set<WindowMenu::Choice>, MenuHandler, Rect)>;
    using HintView = std::function<void(std::optional<MoveSizeMode>, Rect)>;

    struct Outside {
        std::function<std::vector<WindowInfo>()> windows;
        /// Reads the window's state on its app's queue; answers on the main
        /// thread, with none when the window or its frame cannot be read.
        std::function<void(std::uint32_t, std::function<void(std::optional<AXState>)>)> state;
        /// Size, position, then size again where the app refused it, on
        /// the app's queue.
        std::function<void(std::uint32_t, Rect)> setFrame;
        /// Moves the window without sizing it, on the app's queue: one call
        /// to the Mac where `setFrame` makes two. None: `setFrame`.
        std::function<void(std::uint32_t, Point)> setPosition;
        /// Reads the window's frame alone on its app's queue; answers on the
        /// main thread. None: the frame is read with the state.
        std::function<void(std::uint32_t, std::function<void(std::optional<Rect>)>)> frame;
        /// Runs the work on the window's app queue with the window's calls,
        /// then the block it returns on the main thread; at once, with calls
        /// that read and set nothing, for a window the store does not list.
        /// None: on the main thread over the closures above, which must then
        /// answer at once.
        std::function<void(std::uint32_t, QueueWork)> onAppQueue;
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
        std::function<Subscription(std::string_view name,
                                   std::function<void(const KeysBridge::Notice&)>)>
            observe;
        /// A line of the standard log.
        std::function<void(std::string_view)> log;

        // The settings side.
        /// The stored settings' `WindowsPrefs`.
        std::function<WindowsPrefs()> prefs;
        /// Calls the block on the main queue after each later change of the
        /// settings record.
        std::function<Subscription(std::function<void()>)> prefsChanges;
        /// Calls the block on the main queue each time Accessibility trust
        /// is later published as true.
        std::function<Subscription(std::function<void()>)> trustGranted;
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

        /// The window side over the store and the Mac, the display areas
        /// and visible frames from `screens`; the owner adds the views and
        /// the settings side.
        static Outside live(WindowStore& store, Scheduler& scheduler,
                            std::function<Screens()> screens);
        /// Default settings that never change, and a settings side that
        /// touches nothing: for tests and benchmarks of the window actions.
        void leaveSettingsAlone();
    };

    /// Keyboard move and size of one window.
    using MoveSize = KeyboardMoveSize::Session;

    WindowsModule(WindowStore& store, Outside outside);
    WindowsModule(const WindowsModule&) = delete;
    WindowsModule& operator=(const WindowsModule&) = delete;

    void start() override;
    void stop() override;
    bool running() const { return running_; }

    void handle(WindowAction action);
    /// The areas and the index of the one holding the frame; none without
    /// one, and for a full-screen window.
    std::optional<std::pair<std::vector<DisplayArea>, int>> displayIndex(const AXState& state) {
        return snapper_.displayIndex(state);
    }
    void minimiseOthers(std::uint32_t anchor) { snapper_.minimiseOthers(anchor); }
    void enqueue(std::uint32_t id, Job job) { jobs_.enqueue(id, std::move(job)); }

    // Queued operations for the drag snapper, the green button, the window
    // menu and Fill adoption.
    void dropSnap(std::uint32_t id, Rect frame) { snapper_.dropSnap(id, frame); }
    void snap(std::uint32_t id, SnapPosition position, std::optional<Rect> restore,
              const DisplayArea& area) {
        snapper_.snap(id, position, restore, area);
    }
    void toggleMaximise(std::uint32_t id) { snapper_.toggleMaximise(id); }
    void restore(std::uint32_t id) { snapper_.restore(id); }

    // Keyboard move and size.
    void beginMoveSize(std::uint32_t id, MoveSizeMode mode, Rect frame) {
        moveSize_.begin(id, mode, frame);
    }
    void endMoveSize(bool putBack) { moveSize_.end(putBack); }
    void captured(const std::optional<CaptureKey>& key) { moveSize_.captured(key); }
    const std::optional<MoveSize>& moveSize() const { return moveSize_.session(); }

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
    void apply() { settings_.apply(); }
    /// The settings record changed: applies when the window settings did.
    void prefsChanged() { settings_.prefsChanged(); }
    /// Accessibility trust was granted: another try at a refused tap.
    void trustChanged() { settings_.trustChanged(); }
    /// Adopts the windows that macOS filled under the taskbar.
    void adoptFills(const std::vector<Moved>& moves) { fills_.adopt(moves); }
    const WindowsPrefs& prefs() const { return settings_.prefs(); }

    const SnapBook& book() const { return snapper_.book(); }
    const Outside& outside() const { return outside_; }
    std::map<std::uint32_t, Rect> expected() const { return access_.expected(); }

private:
    WindowStore& store_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    Outside outside_;
    bool running_ = false;
    std::optional<Subscription> token_;
    FrameHistory history_;
    // The parts, in start order; each sees only its share of `outside_`.
    WindowAccess access_;
    WindowJobs jobs_;
    WindowSnapper snapper_;
    KeyboardMoveSize moveSize_;
    WindowMenuController menu_;
    WindowsSettings settings_;
    FillAdopter fills_;
};

} // namespace dovrane::windows
