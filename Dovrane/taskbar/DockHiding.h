#pragma once

// The Dock while the bar runs: hidden when the settings say so and put back
// otherwise and at stop, and its badges read while the settings show them,
// each change handed to every bar.
//
// Owned by the taskbar module, which made the settings it reads. Main thread
// only.

#include "DovraneKit/TaskbarPrefs.h"
#include "taskbar/BarPanels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class DockHiding {
public:
    struct Seam {
        /// Hides the Dock while the bar shows; puts back its own hiding.
        std::function<void()> hideDock;
        std::function<void()> restoreDock;
        /// Starts or stops reading the badges, and the handler told which
        /// apps' badges changed.
        std::function<void(bool)> readBadges;
        std::function<void(std::function<void(const std::vector<std::string>&)>)> onBadges;
    };

    DockHiding(const TaskbarPrefs& prefs, const BarPanels& panels, Seam seam);

    /// Hands the bars every badge change from now on.
    void start();
    /// Follows the settings; none at start, else the settings applied
    /// before.
    void follow(const std::optional<TaskbarPrefs>& old);
    /// Stops the badges and puts the Dock back.
    void stop();

private:
    const TaskbarPrefs& prefs_;
    const BarPanels& panels_;
    Seam seam_;
};

} // namespace dovrane::taskbar
