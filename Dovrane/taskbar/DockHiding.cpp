/*
 * Turns settings changes into calls through the seam, acting only on a setting that differs from
 * the one applied before.
 */
#include "taskbar/DockHiding.h"

namespace dovrane::taskbar {

DockHiding::DockHiding(const TaskbarPrefs& prefs, const BarPanels& panels, Seam seam)
    : prefs_(prefs)
    , panels_(panels)
    , seam_(std::move(seam)) {}

void DockHiding::start() {
    seam_.onBadges([this](const std::vector<std::string>& changed) {
        for (const auto& panel : panels_.all())
            panel->updateBadges(changed);
    });
}

void DockHiding::follow(const std::optional<TaskbarPrefs>& old) {
    // Without earlier settings this runs too, so a start with `hideDock` off still restores a Dock
    // left hidden by a crash.
    if (!old || old->hideDock != prefs_.hideDock) {
        if (prefs_.hideDock)
            seam_.hideDock();
        else
            seam_.restoreDock();
    }
    if (!old || old->badges != prefs_.badges)
        seam_.readBadges(prefs_.badges);
}

void DockHiding::stop() {
    seam_.readBadges(false);
    seam_.restoreDock();
}

} // namespace dovrane::taskbar
