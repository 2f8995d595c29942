#pragma once

// The list of a group's windows or of a bar's overflow buttons, as the
// taskbar drives it: one list for every bar, opened at the button that asked
// for it by the click rules (a second use of the same button on the same bar
// closes it, another group or bar moves it there), following its button as
// the bar lays out again and closing when the button or its bar is gone.
// While it is open its button shows as open on its bar, and the window
// previews are shut.
//
// Owned by the taskbar module. Main thread only.

#include "DovraneKit/Geometry.h"
#include "taskbar/Bar.h"
#include "taskbar/BarPanels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dovrane::taskbar {

class GroupListControl {
public:
    struct Seam {
        /// The list's view, told when it opens or closes; none when the
        /// program installed no maker.
        std::function<std::unique_ptr<taskbar::GroupListHandle>(std::function<void()> openChanged)>
            makeList;
        /// Closes the taskbar's window previews when they are not idle.
        std::function<void()> dismissPreviews;
    };

    GroupListControl(const BarPanels& panels, Seam seam);

    /// Makes the list's view anew (the look it is drawn in changed).
    void make();
    /// None when the program installed no maker.
    taskbar::GroupListHandle* list() const { return list_.get(); }
    bool isOpen() const { return list_ && list_->isOpen(); }
    void close();

    /// Shows the list for a source at an anchor, by the click rules.
    void show(std::uint32_t display, const std::vector<TaskbarButton>& buttons,
              const taskbar::ListSource& source, const Rect& anchor);
    /// The overflow button of that display's bar was clicked.
    void showOverflow(std::optional<std::uint32_t> display);
    /// The bar of that display laid out: the open list moves with its
    /// button and lists what it now holds, or closes when it is gone.
    void reanchor(std::optional<std::uint32_t> display);
    /// The bars were handed their buttons: the open list's bar lays out at
    /// once (which re-anchors it), and a list whose bar is gone closes.
    void followBars();

private:
    /// Marks the open list's button on its bar, and no other.
    void openChanged();

    const BarPanels& panels_;
    Seam seam_;
    std::unique_ptr<taskbar::GroupListHandle> list_;
};

} // namespace dovrane::taskbar
