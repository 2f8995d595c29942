#pragma once

// The taskbar's bar panels: one per display (or the main one only), kept by
// display across screen and settings changes, placed anew or made for a new
// screen and closed for a gone one, and each handed the task buttons that
// belong on its display in the order the user dragged them into.
//
// Owned by the taskbar module, which made the settings it reads. Main thread
// only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowList.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class BarPanels {
public:
    using Panel = taskbar::BarPanelHandle;

    /// What the panels use of the platform and the views.
    struct Seam {
        /// `NSScreen.screens`, the main one first.
        std::function<std::vector<taskbar::BarScreen>()> screens;
        /// `NSEvent.mouseLocation`.
        std::function<Point()> pointer;
        /// The window store's list.
        std::function<const std::vector<WindowInfo>&()> windows;
        /// A new panel of a screen.
        std::function<std::unique_ptr<Panel>(const taskbar::BarScreen&, std::uint32_t display,
                                             const TaskbarPrefs&)>
            makePanel;
    };

    BarPanels(const TaskbarPrefs& prefs, Seam seam);
    /// Closes the panels left.
    ~BarPanels();

    const std::vector<std::unique_ptr<Panel>>& all() const { return panels_; }
    /// Makes the panels match the displays: a display's panel is kept and
    /// placed again, a new display gets one, a gone one's is closed.
    void rebuild();
    /// Hands every bar its task buttons.
    void refresh();
    /// Closes every panel.
    void closeAll();
    /// The apps in the order a drag left them; kept until the next drag.
    void setAppOrder(std::vector<std::optional<std::string>> apps) { appOrder_ = std::move(apps); }

    /// The panels' window frames, in `all` order; none while the bar hides
    /// itself.
    std::vector<Rect> frames() const;
    /// The panel of the display under the pointer, else the first one.
    Panel* underPointer() const;
    /// The panel of a display; none for none or an unknown one.
    Panel* of(std::optional<std::uint32_t> display) const;

private:
    std::unique_ptr<Panel> take(const taskbar::BarScreen& screen,
                                std::vector<std::unique_ptr<Panel>>& pool);

    const TaskbarPrefs& prefs_;
    Seam seam_;
    std::vector<std::unique_ptr<Panel>> panels_;
    std::vector<std::optional<std::string>> appOrder_;
};

} // namespace dovrane::taskbar
