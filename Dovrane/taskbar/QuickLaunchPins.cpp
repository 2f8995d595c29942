/*
 * Turns pin, drag and strip actions into edits passed to `editTaskbar`, and opens paths through
 * the seam. The lists are changed on the record the edit receives, while `prefs_` is only read, to
 * tell whether a drag changed anything.
 */
#include "taskbar/QuickLaunchPins.h"

namespace dovrane::taskbar {

QuickLaunchPins::QuickLaunchPins(const TaskbarPrefs& prefs, Seam seam)
    : prefs_(prefs)
    , seam_(std::move(seam)) {}

void QuickLaunchPins::togglePin(bool wasPinned, const std::string& bundleID) {
    seam_.editTaskbar([&](TaskbarPrefs& t) {
        // Every equal entry goes, so an identifier listed twice is unpinned in one use.
        if (wasPinned)
            std::erase(t.pinned, bundleID);
        else
            t.pinned.push_back(bundleID);
    });
}

void QuickLaunchPins::addToQuickLaunch(const std::string& path) {
    seam_.editTaskbar([&](TaskbarPrefs& t) { t.quickLaunch.push_back(path); });
}

bool QuickLaunchPins::repin(const std::vector<std::string>& pinned) {
    if (pinned == prefs_.pinned)
        return false;
    seam_.editTaskbar([&](TaskbarPrefs& t) { t.pinned = pinned; });
    return true;
}

std::optional<taskbar::AppIcon> QuickLaunchPins::fileIcon(const std::string& path) {
    return seam_.iconForFile(path);
}

std::string QuickLaunchPins::fileName(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole string is the name. A name that is just
    // ".app" is kept below, so it never becomes empty.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // As Finder shows it: an app without its extension.
    if (name.size() > 4 && name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

void QuickLaunchPins::openPath(const std::string& path) {
    const auto frontmost = [this](std::optional<std::int32_t> pid) {
        if (pid)
            seam_.makeFrontmost(*pid);
    };
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // In "Notes.app" the dot is at 5 and "app" follows; a file named ".app" has its dot at 0 and
    // goes to `appToOpen` instead.
    const auto dot = name.find_last_of('.');
    // Only an exact "app" extension opens as an app itself.
    if (dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "app") {
        seam_.open(path, std::nullopt, frontmost);
        return;
    }
    if (const auto app = seam_.appToOpen(path))
        seam_.open(path, *app, frontmost);
    else
        seam_.log("Dovrane: nothing opens " + path);
}

void QuickLaunchPins::removeFromQuickLaunch(const std::string& path) {
    seam_.editTaskbar([&](TaskbarPrefs& t) { std::erase(t.quickLaunch, path); });
}

} // namespace dovrane::taskbar
