/*
 * Tells a program about itself and other processes from /proc, gives a fixed system version, and
 * reports activities to the simulated world. An activity lasts as long as the token that
 * beginActivity returns: the world hears of its end when the last copy goes away.
 */
#include "mac/ProcessInfo.h"

#include "sim/client/Link.h"

#include <fstream>
#include <string_view>
#include <unistd.h>

namespace mac {

ProcessInfo& ProcessInfo::processInfo() {
    static ProcessInfo info;
    return info;
}

std::string ProcessInfo::processName() const {
    // The kernel's own name of the process keeps 15 characters; the
    // executable's has them all.
    char path[4096];
    // readlink writes no terminator, so the text is taken by its length. If the link cannot be
    // read, the shorter kernel name serves instead.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        const std::string_view exe(path, static_cast<std::size_t>(length));
        const auto slash = exe.rfind('/');
        return std::string(slash == exe.npos ? exe : exe.substr(slash + 1));
    }
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    // The simulated Mac runs macOS Sonoma.
    return {14, 5, 0};
}

ProcessInfo::Activity ProcessInfo::beginActivity(std::uint64_t options, std::string reason) {
    const auto answer =
        sim::callOrNone("activity.begin", sim::Json{{"options", options}, {"reason", reason}});
    const std::uint64_t id = answer ? answer->value("id", std::uint64_t{0}) : 0;
    struct Token {
        std::uint64_t id = 0;
        ~Token() {
            // An id of 0 stands for an activity that the world did not confirm, and there is
            // nothing to end then.
            if (id)
                sim::callOrNone("activity.end", sim::Json{{"id", id}});
        }
    };
    auto token = std::make_shared<Token>();
    token->id = id;
    return token;
}

// False means that the process has no readable status. A line "TracerPid:" followed by 812 sets
// P_TRACED, and one with 0 leaves the flag clear; stol skips the blank before the number.
bool sysctlProcess(pid_t pid, KinfoProc& info) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
        return false;
    info = {};
    for (std::string line; std::getline(status, line);) {
        constexpr std::string_view key = "TracerPid:";
        if (line.starts_with(key)) {
            const auto tracer = std::stol(line.substr(key.size()));
            if (tracer != 0)
                info.p_flag |= P_TRACED;
            return true;
        }
    }
    return true;
}

} // namespace mac
