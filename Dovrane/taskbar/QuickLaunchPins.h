#pragma once

// The taskbar's own lists in the settings: the pinned apps (pin, unpin,
// the order a drag leaves them in) and the Quick Launch strip's paths (add,
// remove, and opening one, bringing the app that opened it forward). Each
// change is one settings write; the bars follow from the settings change.
//
// Owned by the taskbar module, which made the settings it reads. Main thread
// only.

#include "DovraneKit/TaskbarPrefs.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::taskbar {

class QuickLaunchPins final : public taskbar::QuickLaunchActions {
public:
    struct Seam {
        /// Changes the stored taskbar settings (one save and one
        /// settings-changed notice), starting from the stored record.
        std::function<void(const std::function<void(TaskbarPrefs&)>&)> editTaskbar;
        /// The icon of a file.
        std::function<std::optional<taskbar::AppIcon>(const std::string& path)> iconForFile;
        /// The workspace's app that opens a file or folder; opening a file
        /// with an app (none: the app at the path itself), the completion
        /// getting the app's pid when it runs; showing a file in Finder.
        std::function<std::optional<std::string>(const std::string& path)> appToOpen;
        std::function<void(const std::string& path, const std::optional<std::string>& app,
                           std::function<void(std::optional<std::int32_t>)>)>
            open;
        std::function<void(const std::string& path)> reveal;
        /// Brings an app forward even while the bar keeps the focus.
        std::function<void(std::int32_t pid)> makeFrontmost;
        std::function<void(std::string_view)> log;
    };

    QuickLaunchPins(const TaskbarPrefs& prefs, Seam seam);

    void togglePin(bool wasPinned, const std::string& bundleID);
    void addToQuickLaunch(const std::string& path);
    /// Writes the pinned list a drag left when it differs from the stored
    /// one; false when it is the same (nothing written).
    bool repin(const std::vector<std::string>& pinned);

    // QuickLaunchActions
    std::optional<taskbar::AppIcon> fileIcon(const std::string& path) override;
    std::string fileName(const std::string& path) override;
    void openPath(const std::string& path) override;
    void revealPath(const std::string& path) override { seam_.reveal(path); }
    void removeFromQuickLaunch(const std::string& path) override;

private:
    const TaskbarPrefs& prefs_;
    Seam seam_;
};

} // namespace dovrane::taskbar
