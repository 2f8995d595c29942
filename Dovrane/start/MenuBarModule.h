#pragma once

// Hiding other apps' menu-bar items behind a chevron. The module adds two
// status items: the chevron and, left of it, an invisible spacer. Hidden,
// the spacer is 10,000 points wide and pushes every item left of it out of
// the menu bar; shown, it takes no room. The user picks what hides by
// Command-dragging items across the chevron. Each time the items show, the
// module finds which of them the camera notch covers and publishes their
// apps' names for the Menu-bar page.
//
// Owned by the app for the life of the process, started and stopped by the
// module registry. Main thread only, but for the notch scan's reads of
// other apps, which run on a global queue and touch nothing of the module's.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/MenuBarHiding.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Scheduling.h"
#include "app/ModuleController.h"
#include "app/StatusItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::start {

class MenuBarModule final : public app::ModuleController {
public:
    /// A display as the module needs it, in screen space (y up).
    struct Screen {
        std::uint32_t id = 0;
        Rect frame;
        /// The area right of the notch, relative to the frame; none without
        /// a notch.
        std::optional<Rect> auxiliaryTopRightArea;
        bool main = false;
    };
    /// A running app as the notch scan names it.
    struct RunningApp {
        std::int32_t pid = 0;
        std::string name;
    };

    struct Outside {
        /// A status item of variable length with that autosave name.
        std::function<std::unique_ptr<app::StatusItem>(const std::string&)> makeStatusItem;
        /// The app's standard defaults.
        std::function<std::optional<PlistValue>(std::string_view key)> defaultsObject;
        std::function<void(std::string_view key, PlistValue value)> setDefault;
        /// Waits until every default set is in the domain's file, where
        /// the window server reads an item's place when the item is made.
        std::function<void()> writeDefaults = [] {};
        /// Observes "uk.co.kestovan.dovrane.menuBar" from any process; the
        /// handler gets its user info on the main queue.
        std::function<Subscription(std::function<void(const PlistMap&)>)> observeControl;
        std::function<MenuBarPrefs()> prefs;
        /// The pointer in screen space.
        std::function<Point()> mouseLocation;
        std::function<std::vector<Screen>()> screens;
        /// The system status bar's thickness.
        std::function<double()> statusBarThickness;
        /// Every running app, name first: its localised name, else its
        /// bundle identifier, else "?".
        std::function<std::vector<RunningApp>()> runningApps;
        /// The app's items in the menu bar's extras (global screen points),
        /// each app given 0.25 s to answer; nothing when it does not. Runs
        /// on a global queue.
        std::function<std::vector<MenuBarItemFrame>(const RunningApp&)> extrasOf;
        std::function<void(std::string_view)> log;

        /// Over the Mac, with default settings and the start area's log.
        static Outside system();
    };

    MenuBarModule(Scheduler& scheduler, Outside outside);
    ~MenuBarModule() override;

    void start() override;
    void stop() override;
    bool running() const { return chevron_ != nullptr; }

    /// Shows or hides the items; nothing unless both status items exist.
    void setShown(bool shown);
    /// The chevron's click.
    void toggle() { setShown(!shown_.get()); }
    void mouseEntered();
    void mouseExited();

    /// Published for the Menu-bar page.
    Published<bool>& shown() { return shown_; }
    Published<std::vector<std::string>>& behindNotchNames() { return behindNotchNames_; }

    static constexpr double hiddenLength = 10000;
    static constexpr double firstHide = 0.3;
    static constexpr double notchScanDelay = 0.5;
    static constexpr double shortestRehide = 1.0;
    static constexpr std::string_view savedPositionsKey = "menuBarSavedPositions";

private:
    /// Whether a place was put back.
    bool restorePositions();
    void savePositions();
    void scheduleRehide();
    void rehideCheck();
    void scanNotch();
    /// A one-shot timer of the main loop's default mode: it waits while a
    /// menu tracks.
    std::shared_ptr<Timer> defaultModeTimer(double interval, std::function<void()> fire);

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    std::unique_ptr<app::StatusItem> chevron_;
    std::unique_ptr<app::StatusItem> spacer_;
    std::shared_ptr<Timer> rehideTimer_;
    std::shared_ptr<Timer> hoverTimer_;
    Subscription token_;
    Published<bool> shown_{false};
    Published<std::vector<std::string>> behindNotchNames_;
};

} // namespace dovrane::start
