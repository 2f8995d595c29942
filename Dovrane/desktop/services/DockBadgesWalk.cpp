/*
 * Asks the process's Accessibility tree for its lists, keeps their application tiles that carry
 * both a badge and a file URL, and returns the badges keyed by the bundle identifier found at that
 * URL.
 */
#include "desktop/DockBadgesWalk.h"

#include "DovraneKit/Tray.h"
#include "desktop/AppActions.h"
#include "mac/Workspace.h"

namespace dovrane::desktop {

taskbar::DockBadges::Badges walkDockBadges(std::int32_t pid) {
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(pid);
    // Requests sent through this element give up after one second, so a process that hangs can't
    // hold them for the longer system default.
    mac::AXUIElementSetMessagingTimeout(app, 1.0f);
    taskbar::DockBadges::Badges result;
    for (const mac::AXUIElement& list : axChildren(app)) {
        if (axAttribute<std::string>(list, "AXRole") != "AXList")
            continue;
        for (const mac::AXUIElement& tile : axChildren(list)) {
            if (axAttribute<std::string>(tile, "AXSubrole") != "AXApplicationDockItem")
                continue;
            // Tested before the URL, so a tile without a badge costs no further query.
            const auto badge = dockBadge(axAttribute<std::string>(tile, "AXStatusLabel"));
            if (!badge)
                continue;
            const auto file = axAttribute<mac::AXURL>(tile, "AXURL");
            if (!file)
                continue;
            // A later tile of the same app replaces an earlier one.
            if (const auto bundleID = mac::bundleIdentifierOfBundleAt(file->path))
                result[*bundleID] = *badge;
        }
    }
    return result;
}

} // namespace dovrane::desktop
