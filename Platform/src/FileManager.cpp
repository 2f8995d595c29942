/*
 * Answers path questions from the real file system, and from the simulated world's list of
 * installed apps when a path is not on disk.
 */
#include "mac/FileManager.h"

#include "sim/Link.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mac {

std::string NSHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* user = ::getpwuid(::getuid())) {
        return user->pw_dir;
    }
    return "/";
}

bool createDirectory(const std::string& path) {
    for (std::size_t slash = 1; slash != std::string::npos;) {
        // Each pass creates one longer prefix: "/a/b" gives "/a", then the whole path once find
        // returns npos and ends the loop.
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST also covers a plain file of that name, so only this check proves a directory.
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
    for (const sim::Json& app : *installed)
        if (app.value("path", "") == path)
            return true;
    return false;
}

} // namespace mac
