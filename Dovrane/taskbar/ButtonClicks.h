#pragma once

// What the task buttons and the group list's rows do: a click by the click
// rules (a group opens its list, a single button focuses, minimises,
// restores or launches, Shift opens a further instance), a new window of the
// app, bringing a button forward under a dragged file or from the list, and
// the button's right-click menu (new window, close, quit, pin, Quick
// Launch).
//
// Owned by the taskbar module. Main thread only.

#include "DovraneKit/TaskbarPrefs.h"
#include "taskbar/AppFaces.h"
#include "taskbar/Bar.h"
#include "taskbar/GroupListControl.h"
#include "taskbar/QuickLaunchPins.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class ButtonClicks final : public taskbar::TaskButtonActions, public taskbar::GroupListActions {
public:
    struct Seam {
        /// The window store: bring a window forward, minimise or restore
        /// it, press its close button.
        std::function<void(std::uint32_t)> focusWindow;
        std::function<void(std::uint32_t, bool)> minimiseWindow;
        std::function<void(std::uint32_t)> closeWindow;
        std::function<void(const std::string&)> activateApp;
        /// A further instance of the app; a beep without a bundle identifier.
        std::function<void(const std::optional<std::string>&)> openNewInstance;
        /// The app's New Window menu item, else a new instance.
        std::function<void(std::int32_t pid, const std::optional<std::string>&)> pressNewWindow;
        /// The running apps: a process that runs, the first one of a bundle
        /// identifier, and a normal quit request.
        std::function<bool(std::int32_t pid)> isRunning;
        std::function<std::optional<std::int32_t>(const std::string& bundleID)> runningApp;
        std::function<void(std::int32_t pid)> terminate;
        /// An app's location, for Quick Launch.
        std::function<std::optional<std::string>(const std::string& bundleID)> appLocation;
        /// Closes the Start menu: a button's use takes its place.
        std::function<void()> closeStartMenu = [] {};
    };

    ButtonClicks(const TaskbarPrefs& prefs, GroupListControl& groupList, const AppFaces& faces,
                 QuickLaunchPins& pins, Seam seam);

    // TaskButtonActions
    void click(const BarItem& item, bool shift, const taskbar::ButtonPlace& place) override;
    /// Also the group list's "New window" entry.
    void newWindow(const BarItem::Kind& kind) override;
    void activateForDrop(const BarItem::Kind& kind) override;
    std::vector<taskbar::MenuItem> contextMenu(const BarItem::Kind& kind) override;

    // GroupListActions
    void activate(const TaskbarButton& button) override;
    void closeWindow(std::uint32_t window) override { seam_.closeWindow(window); }

private:
    const TaskbarPrefs& prefs_;
    GroupListControl& groupList_;
    const AppFaces& faces_;
    QuickLaunchPins& pins_;
    Seam seam_;
};

} // namespace dovrane::taskbar
