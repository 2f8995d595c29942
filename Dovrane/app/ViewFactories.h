#pragma once

// Everything the controllers show, as makers the program hands the app's
// composition root: the controllers never see a widget, only the handles
// these answer. The program fills it in `main` from the views; a maker left
// empty shows nothing.
//
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Prefs.h"
#include "start/RunBoxPanel.h"
#include "start/StartMenuPanel.h"
#include "start/WinXMenu.h"
#include "switcher/Switcher.h"
#include "switcher/TaskbarPreviews.h"
#include "taskbar/Bar.h"
#include "windows/DragSnapper.h"
#include "windows/WindowsModule.h"

#include <functional>
#include <memory>
#include <string>

namespace dovrane::settings {
class SettingsNav;
struct PageServices;
} // namespace dovrane::settings

namespace dovrane::app {

class SetupController;
class SlotWindow;

struct ViewFactories {
    /// The settings' look changed: the palettes follow it.
    std::function<void(BarTheme)> palette = [](BarTheme) {};

    // The taskbar.
    std::function<std::unique_ptr<taskbar::BarPanelHandle>(
        const taskbar::BarScreen&, std::uint32_t display, const TaskbarPrefs&,
        taskbar::BarActions&)>
        barPanel;
    /// The group list, told when it opens or closes.
    std::function<std::unique_ptr<taskbar::GroupListHandle>(taskbar::BarActions&,
                                                            std::function<void()> openChanged)>
        groupList;
    std::function<std::unique_ptr<taskbar::DesktopPeek>()> desktopPeek;
    /// The hint that tells how to bring a hidden taskbar back, in a screen's
    /// visible frame.
    std::function<void(const Rect& visibleFrame)> hideHint = [](const Rect&) {};

    // The switcher and the taskbar's previews.
    std::function<std::unique_ptr<switcher::SwitcherPanelHandle>()> switcherPanel;
    /// The previews' flyout, shown as the module decides over what its
    /// source gives.
    std::function<void(switcher::TaskbarPreviews&)> previews;

    // The windows.
    windows::WindowsModule::MenuView windowMenu;
    /// The move/size hint; `dismissed` hears a click that closed it.
    std::function<windows::WindowsModule::HintView(std::function<void()> dismissed)> moveSizeHint;
    windows::DragSnapper::PreviewFace snapPreview;

    /// The Start menu's panel, told when it opens or closes.
    std::function<std::unique_ptr<start::StartMenuPanel>(
        start::StartMenuActions&, std::function<void()> openChanged, const start::StartMenuUser&)>
        startMenu;
    /// The Run box's panel, and the toast of a command that failed once
    /// the user had moved on.
    std::function<std::unique_ptr<start::RunBoxPanel>(start::RunBoxActions&)> runBox;
    std::function<void(const std::string& heading, const std::string& reason,
                       const start::StartAnchor&)>
        runToast;
    /// The Win+X menus, popped up from the key panel at the Start anchor;
    /// `done` hears the pick once the menu has gone. Whether one tracks,
    /// and ending its tracking as a dismissal.
    std::function<void(const std::vector<start::WinXItem>&, const start::StartAnchor&,
                       bool barAtTop, std::function<void(start::WinXPick)> done)>
        winXMenu;
    std::function<bool()> winXTracking = [] { return false; };
    std::function<void()> winXCancel = [] {};
    /// A modal question with the action's button and "Cancel": true for the
    /// action. None installed: every question is answered Cancel.
    std::function<bool(const std::string& question, const std::string& button)> confirm;

    /// The setup window (`sidebar` false) and the settings window.
    std::function<std::unique_ptr<SlotWindow>(const std::string& title, bool sidebar,
                                              settings::SettingsNav&, SetupController&,
                                              const settings::PageServices&)>
        slotWindow;
};

} // namespace dovrane::app
