/*
 * Answers file questions from the real disk and, where apps matter, also from the installed
 * bundles that the simulated Mac reports. Existence tests try the disk first, while a listing
 * merges both sources. Reading contents and creating directories use the disk alone. The bundle
 * list is not cached, so each lookup that needs it asks again.
 */
#include "mac/FileManager.h"

#include "mac/UserDefaults.h"
#include "sim/client/Link.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mac {

namespace {

struct Installed {
    std::string path;
    std::string name;
};

/// The simulated Mac's installed apps; none without a simulated Mac.
std::vector<Installed> installedBundles() {
    std::vector<Installed> bundles;
    const auto installed = sim::callOrNone("ws.installed", sim::Json::object());
    if (!installed || !installed->is_array())
        return bundles;
    // Entries with a missing or relative path are left out, because the prefix tests in this file
    // compare absolute paths.
    for (const sim::Json& app : *installed)
        if (const std::string path = app.value("path", ""); path.starts_with('/'))
            bundles.push_back({path, app.value("name", "")});
    return bundles;
}

// "/Applications//" becomes "/Applications", while "/" stays as it is.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string NSHomeDirectory() {
    // An empty HOME counts as unset; the user's password entry comes next, and "/" is the last
    // resort.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* user = ::getpwuid(::getuid())) {
        return user->pw_dir;
    }
    return "/";
}

// Creates each missing level in turn, open to the owner only: for "/a/b" it makes "/a", then
// "/a/b" once find returns npos and substr takes the whole path.
bool createDirectory(const std::string& path) {
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is accepted above even when a plain file has the name, so the result rests on this
    // check.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExistsAtPath(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return true;
    const auto installed = sim::callOrNone("ws.installed", sim::Json::object());
    if (!installed || !installed->is_array())
        return false;
    // Only a bundle's exact path matches here, without trimming a trailing slash.
    for (const sim::Json& app : *installed)
        if (app.value("path", "") == path)
            return true;
    return false;
}

bool directoryExistsAtPath(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return true;
    // A folder also exists if it leads to a bundle. The slash added before the comparison keeps
    // "/App" from matching "/Applications/X.app".
    const std::string folder = withoutTrailingSlash(path);
    for (const Installed& app : installedBundles())
        if (app.path == folder || app.path.starts_with(folder + "/"))
            return true;
    return false;
}

std::string displayNameAtPath(const std::string& path) {
    const std::string item = withoutTrailingSlash(path);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    std::string name = item.substr(item.rfind('/') + 1);
    for (const Installed& app : installedBundles())
        if (app.path == item && !app.name.empty())
            name = app.name + ".app";
    // An unset preference counts as false. "X.app" then shows as "X", while a name that is just
    // ".app" stays whole.
    const bool allExtensions =
        preferences::appBooleanValue("AppleShowAllExtensions", ".GlobalPreferences")
            .value_or(false);
    // Finder hides an app's extension unless it shows every extension.
    if (!allExtensions && name.size() > 4 && name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

std::optional<std::vector<DirectoryEntry>> contentsOfDirectory(const std::string& path) {
    const std::string folder = withoutTrailingSlash(path);
    std::set<std::string> named;
    std::vector<DirectoryEntry> entries;
    // The installed bundles under the folder, and the folders that lead to
    // them, as Finder would find them there.
    for (const Installed& app : installedBundles()) {
        if (!app.path.starts_with(folder == "/" ? folder : folder + "/"))
            continue;
        // For "/Applications", 13 characters long, "/Applications/X.app" is cut at 14 and leaves
        // "X.app". For "/" the cut is at 1 and the first part is "Applications".
        const std::string rest = app.path.substr(folder == "/" ? 1 : folder.size() + 1);
        const std::string first = rest.substr(0, rest.find('/'));
        // insert reports true only for a new name, so several bundles below one subfolder give one
        // entry for it.
        if (!first.empty() && named.insert(first).second)
            entries.push_back(DirectoryEntry{first, std::nullopt});
    }
    std::error_code error;
    // When the disk has no such folder, the bundles alone make the listing; the result is nullopt
    // only if they add nothing either. An empty folder on disk gives an empty list.
    std::filesystem::directory_iterator it(path, error);
    if (error)
        return entries.empty() ? std::nullopt : std::optional(std::move(entries));
    for (const auto& entry : it) {
        // A name already listed from the bundles wins over the disk's entry, and so carries no
        // date.
        if (named.contains(entry.path().filename().string()))
            continue;
        DirectoryEntry e{entry.path().filename().string(), std::nullopt};
        struct stat info {};
        // A failed stat, as on a dangling link, leaves the entry listed without a date. Otherwise
        // 5 s and 500000000 ns make 5.5.
        if (::stat(entry.path().c_str(), &info) == 0)
            e.contentModificationDate = static_cast<double>(info.st_mtim.tv_sec) +
                                        static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<std::string> contentsAtPath(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    // Only the input stream is tested: an empty file sets the fail bit on the output stream, yet
    // still returns an empty string.
    if (file.bad())
        return std::nullopt;
    return std::move(contents).str();
}

std::string diagnosticReportsDirectory() {
    return NSHomeDirectory() + "/Library/Logs/DiagnosticReports";
}

} // namespace mac
