#pragma once

// What the taskbar shows of an app: its icon (from the app's location, else
// its running process, kept once found), its names (a window's title, else
// the app's display name) and its Dock badge. The bars' buttons, the group
// list, the tray and the window previews ask it.
//
// Owned by the taskbar module. Main thread only.

#include "DovraneKit/WindowList.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class AppFaces final : public taskbar::ButtonFaces {
public:
    struct Seam {
        /// The window store's list.
        std::function<const std::vector<WindowInfo>&()> windows;
        /// The workspace: an app's location, the icon of a file, a running
        /// app's icon, an app's display name.
        std::function<std::optional<std::string>(const std::string& bundleID)> appLocation;
        std::function<std::optional<taskbar::AppIcon>(const std::string& path)> iconForFile;
        std::function<std::optional<taskbar::AppIcon>(std::int32_t pid)> runningAppIcon;
        std::function<std::string(const std::optional<std::string>& bundleID,
                                  std::optional<std::int32_t> pid)>
            appDisplayName;
        /// An app's Dock badge.
        std::function<std::optional<std::string>(const std::string&)> badge;
    };

    explicit AppFaces(Seam seam);

    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID,
                                            std::optional<std::int32_t> pid);
    /// The window a button stands for, as the store lists it now.
    std::optional<WindowInfo> windowInfo(const TaskbarButton& button) const;
    /// A window's title, else its app's display name.
    std::string appName(const TaskbarButton& button) const;
    /// The app's display name, of a process when it runs.
    std::string displayName(const std::optional<std::string>& bundleID,
                            std::optional<std::int32_t> pid) const {
        return seam_.appDisplayName(bundleID, pid);
    }

    // ButtonFaces
    std::optional<taskbar::AppIcon> buttonIcon(const TaskbarButton& button) override;
    std::string appName(const BarItem& item) override;
    std::string buttonName(const TaskbarButton& button) override { return appName(button); }
    std::optional<std::string> badge(const std::string& bundleID) override {
        return seam_.badge(bundleID);
    }

private:
    Seam seam_;
    std::map<std::string, taskbar::AppIcon> icons_;
};

} // namespace dovrane::taskbar
