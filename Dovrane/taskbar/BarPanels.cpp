/*
 * Keeps one list of bar panels in step with the screens and fills them with buttons. rebuild
 * matches old panels to screens by display number, refresh works out each panel's buttons from the
 * window list, and the lookups hand out raw pointers to the panels. Such a pointer lasts only
 * until rebuild or closeAll drops its panel.
 */
#include "taskbar/BarPanels.h"

#include "DovraneKit/TaskbarButtons.h"

#include <algorithm>

namespace dovrane::taskbar {

BarPanels::BarPanels(const TaskbarPrefs& prefs, Seam seam)
    : prefs_(prefs)
    , seam_(std::move(seam)) {}

BarPanels::~BarPanels() {
    closeAll();
}

void BarPanels::rebuild() {
    std::vector<std::unique_ptr<Panel>> pool = std::move(panels_);
    panels_.clear();
    std::vector<taskbar::BarScreen> screens = seam_.screens();
    // Relies on the main screen coming first. The size test keeps an empty list from growing to
    // one default screen.
    if (prefs_.displays == BarDisplays::main && screens.size() > 1)
        screens.resize(1);
    for (const taskbar::BarScreen& screen : screens)
        if (auto panel = take(screen, pool))
            panels_.push_back(std::move(panel));
    // With panels for displays 1 and 2 and screens 2 and 3, panel 2 is reused, 3 is made and 1 is
    // closed here.
    for (auto& gone : pool)
        gone->close();
}

std::unique_ptr<BarPanels::Panel> BarPanels::take(const taskbar::BarScreen& screen,
                                                  std::vector<std::unique_ptr<Panel>>& pool) {
    if (!screen.number)
        return nullptr;
    const auto it = std::find_if(pool.begin(), pool.end(),
                                 [&](const auto& p) { return p->displayID() == *screen.number; });
    if (it != pool.end()) {
        std::unique_ptr<Panel> panel = std::move(*it);
        // The slot now holds a null pointer, so it must leave the pool before rebuild calls close
        // on the rest.
        pool.erase(it);
        panel->place(prefs_, screen);
        return panel;
    }
    return seam_.makePanel(screen, *screen.number, prefs_);
}

void BarPanels::refresh() {
    const std::vector<WindowInfo>& windows = seam_.windows();
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const auto display = listedDisplay(panels_[i]->displayID(), prefs_, i == 0);
        panels_[i]->setButtons(taskbarButtons(windows, prefs_, display, appOrder_), prefs_.combine);
    }
}

void BarPanels::closeAll() {
    for (auto& panel : panels_)
        panel->close();
    panels_.clear();
}

std::vector<Rect> BarPanels::frames() const {
    std::vector<Rect> frames;
    if (prefs_.autoHide)
        return frames;
    for (const auto& panel : panels_)
        frames.push_back(panel->frame());
    return frames;
}

BarPanels::Panel* BarPanels::underPointer() const {
    if (panels_.empty())
        return nullptr;
    const Point mouse = seam_.pointer();
    const auto screens = seam_.screens();
    for (const auto& panel : panels_)
        for (const taskbar::BarScreen& screen : screens)
            if (screen.number == panel->displayID() && screen.frame.contains(mouse))
                return panel.get();
    // Reached when the pointer's display has no panel, as on a second display with a bar on the
    // main one only.
    return panels_.front().get();
}

BarPanels::Panel* BarPanels::of(std::optional<std::uint32_t> display) const {
    if (!display)
        return nullptr;
    for (const auto& panel : panels_)
        if (panel->displayID() == *display)
            return panel.get();
    return nullptr;
}

} // namespace dovrane::taskbar
