#pragma once

// What Foundation's process information and the kernel's process table tell
// a program about itself: its name, the system's version, activities that
// keep the system from throttling it, and whether a debugger traces it.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace mac {

/// `NSActivityOptions` bits, as the Parts combine them.
namespace activity {
inline constexpr std::uint64_t idleSystemSleepDisabled = 1ULL << 20;
inline constexpr std::uint64_t userInitiated = 0x00FFFFFFULL | idleSystemSleepDisabled;
inline constexpr std::uint64_t userInitiatedAllowingIdleSystemSleep =
    userInitiated & ~idleSystemSleepDisabled;
inline constexpr std::uint64_t latencyCritical = 0xFF00000000ULL;
} // namespace activity

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

class ProcessInfo {
public:
    static ProcessInfo& processInfo();

    /// The program's name as the system reports it (the executable's name).
    std::string processName() const;

    OperatingSystemVersion operatingSystemVersion() const;

    /// An activity that lasts as long as someone holds the token
    /// (`beginActivityWithOptions:reason:` until `endActivity:`). The
    /// simulated Mac neither naps nor coalesces timers; it lists the
    /// activities that programs hold (`simmac activities`).
    using Activity = std::shared_ptr<void>;
    Activity beginActivity(std::uint64_t options, std::string reason);

private:
    ProcessInfo() = default;
};

/// `P_TRACED` of the kernel's process flags: a debugger traces the process.
inline constexpr std::int32_t P_TRACED = 0x00000800;

/// The part of the kernel's process information (`kinfo_proc`, from the
/// `CTL_KERN`, `KERN_PROC`, `KERN_PROC_PID` query) that programs read.
struct KinfoProc {
    std::int32_t p_flag = 0;
};

/// The process-by-id query; false when the kernel does not answer (no
/// such process). On Linux the traced flag is read from the process's
/// status ("TracerPid" other than 0).
bool sysctlProcess(pid_t pid, KinfoProc& info);

} // namespace mac
