/*
 * Lists the app bundles found in a set of folders, one for each display name, in the order of the
 * shared Finder comparison. Each root is read along with its direct subfolders; the finds meet in
 * a map keyed by name, which is then copied out and sorted.
 */
#include "desktop/InstalledApps.h"

#include "DovraneKit/Text.h"
#include "mac/FileManager.h"

#include <algorithm>
#include <map>

namespace dovrane::start {

namespace {

/// The visible entries of a folder, in listing order; none when unreadable.
std::vector<std::string> visibleEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (const auto entries = mac::contentsOfDirectory(folder))
        for (const mac::DirectoryEntry& e : *entries)
            if (!e.name.empty() && !e.name.starts_with('.'))
                names.push_back(e.name);
    return names;
}

/// Exactly "app": "X.APP" is a folder like any other.
bool isAppName(const std::string& name) {
    return name.size() > 4 && name.ends_with(".app");
}

} // namespace

std::vector<std::string> applicationFolders() {
    return {"/Applications", "/System/Applications", mac::NSHomeDirectory() + "/Applications"};
}

std::vector<InstalledApp> installedApps(const std::vector<std::string>& roots) {
    // The first path of a name wins, so the order of the roots decides: with the folders above, a
    // name in /Applications hides the same name in the home folder.
    std::map<std::string, std::string, std::less<>> byName;
    auto add = [&byName](const std::string& path) {
        std::string name = mac::displayNameAtPath(path);
        if (name.ends_with(".app"))
            name.resize(name.size() - 4);
        byName.try_emplace(std::move(name), path);
    };
    for (const std::string& root : roots) {
        for (const std::string& entry : visibleEntries(root)) {
            const std::string path = root + "/" + entry;
            if (isAppName(entry)) {
                add(path);
                continue;
            }
            // One level down and no further: Utilities/X.app is found, Utilities/More/X.app isn't.
            // Bundles never get here, so apps nested inside an app stay out.
            for (const std::string& inner : visibleEntries(path))
                if (isAppName(inner))
                    add(path + "/" + inner);
        }
    }
    std::vector<InstalledApp> apps;
    apps.reserve(byName.size());
    for (auto& [name, path] : byName)
        apps.push_back({name, std::move(path)});
    // Names that compare as equal keep the map's byte order, so the result doesn't vary between
    // runs.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return text::finderOrder(a.name, b.name) < 0;
    });
    return apps;
}

} // namespace dovrane::start
