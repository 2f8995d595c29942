#pragma once

// Everything the controllers show, as makers the program hands the app's
// composition root: the controllers never see a widget, only the handles
// these answer. The program fills it in `main` from the views; a maker left
// empty shows nothing.
//
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Prefs.h"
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

using settings::SettingsNav;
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
    /// The previews over what they show, answering their operations.
    std::function<TaskbarPreviews::Face(PreviewSource)> previews;

    // The windows.
    WindowsModule::MenuView windowMenu;
    /// The move/size hint; `dismissed` hears a click that closed it.
    std::function<WindowsModule::HintView(std::function<void()> dismissed)> moveSizeHint;
    DragSnapper::PreviewFace snapPreview;

    /// The setup window (`sidebar` false) and the settings window.
    std::function<std::unique_ptr<SlotWindow>(const std::string& title, bool sidebar, SettingsNav&,
                                              SetupController&, const settings::PageServices&)>
        slotWindow;
};

} // namespace dovrane::app
