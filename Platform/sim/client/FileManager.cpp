#include "mac/FileManager.h"

#include "sim/client/Link.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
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
        slash = path.find('/', slash + 1);
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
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

std::optional<std::vector<DirectoryEntry>> contentsOfDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator it(path, error);
    if (error)
        return std::nullopt;
    std::vector<DirectoryEntry> entries;
    for (const auto& entry : it) {
        DirectoryEntry e{entry.path().filename().string(), std::nullopt};
        struct stat info {};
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
    if (file.bad())
        return std::nullopt;
    return std::move(contents).str();
}

std::string diagnosticReportsDirectory() {
    return NSHomeDirectory() + "/Library/Logs/DiagnosticReports";
}

} // namespace mac
