/*
 * One list view serves all bars. A click goes through `show`, which opens, moves or closes the
 * list; a bar's layout goes through `reanchor`, which refills it at its button's new place.
 * Openings and closings reach `openChanged`, which marks the button on its bar. The view may be
 * null, so every path tests it first.
 */
#include "taskbar/GroupListControl.h"

namespace dovrane::taskbar {

GroupListControl::GroupListControl(const BarPanels& panels, Seam seam)
    : panels_(panels)
    , seam_(std::move(seam)) {}

void GroupListControl::make() {
    list_ = seam_.makeList ? seam_.makeList([this] { openChanged(); }) : nullptr;
}

void GroupListControl::close() {
    if (list_)
        list_->close();
}

void GroupListControl::openChanged() {
    for (const auto& panel : panels_.all()) {
        // Every panel is told, and the others get none, which clears the mark on a bar the list
        // has just left.
        const bool here = list_ && list_->isOpen() && list_->displayID() == panel->displayID();
        panel->setOpenList(here ? list_->source() : std::nullopt);
    }
    if (list_ && list_->isOpen() && seam_.dismissPreviews)
        seam_.dismissPreviews();
}

void GroupListControl::show(std::uint32_t display, const std::vector<TaskbarButton>& buttons,
                            const taskbar::ListSource& source, const Rect& anchor) {
    if (!list_)
        return;
    if (list_->isOpen()) {
        const std::uint32_t was = list_->displayID();
        // Read before the list is handed the new display and source; afterwards the click would be
        // compared with itself.
        const bool same = list_->source() == source;
        list_->setDisplayID(display);
        list_->show(buttons, source, anchor);
        // A second use of the same button closes the list; from another
        // bar it moves there.
        if (same && display == was)
            list_->close();
        else
            openChanged();
        return;
    }
    list_->setDisplayID(display);
    list_->show(buttons, source, anchor);
    // The list is closed on this path, so the toggle opens it.
    list_->toggle(anchor);
}

void GroupListControl::showOverflow(std::optional<std::uint32_t> display) {
    BarPanels::Panel* panel = panels_.of(display);
    if (!panel)
        return;
    show(panel->displayID(), panel->hiddenButtons(), taskbar::OverflowList{},
         panel->overflowFrame().value_or(Rect{}));
}

void GroupListControl::reanchor(std::optional<std::uint32_t> display) {
    if (!list_ || !list_->isOpen() || !list_->source())
        return;
    BarPanels::Panel* panel = panels_.of(display);
    if (!panel || panel->displayID() != list_->displayID())
        return;
    // A string source is a group's bundle identifier; otherwise the list shows the overflow
    // buttons.
    if (const auto* bundleID = std::get_if<std::string>(&*list_->source())) {
        const auto group = panel->shownGroup(*bundleID);
        if (!group) {
            list_->close();
            return;
        }
        list_->show(group->second, std::nullopt, group->first);
        return;
    }
    const auto anchor = panel->overflowFrame();
    if (!anchor) {
        list_->close();
        return;
    }
    list_->show(panel->hiddenButtons(), std::nullopt, *anchor);
}

void GroupListControl::followBars() {
    if (!list_ || !list_->isOpen())
        return;
    if (BarPanels::Panel* panel = panels_.of(list_->displayID()))
        panel->layoutIfNeeded();
    else
        list_->close();
}

} // namespace dovrane::taskbar
