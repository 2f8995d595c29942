#include "mac/Clock.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace mac {
namespace {

double seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The kernel's own record of the boot ("btime" in /proc/stat) rather than
// wall time minus uptime, which drifts with every adjustment of the clock.
std::int64_t readBootTime() {
    if (FILE* stat = std::fopen("/proc/stat", "r")) {
        char line[256];
        long long value = 0;
        while (std::fgets(line, sizeof line, stat)) {
            if (std::sscanf(line, "btime %lld", &value) == 1) {
                std::fclose(stat);
                return value;
            }
        }
        std::fclose(stat);
    }
    return static_cast<std::int64_t>(seconds(CLOCK_REALTIME) - seconds(CLOCK_BOOTTIME));
}

class SystemClock final : public Clock {
public:
    // CLOCK_MONOTONIC_RAW, like CLOCK_UPTIME_RAW, is neither slewed by NTP
    // nor advanced during suspend.
    double uptime() const override { return seconds(CLOCK_MONOTONIC_RAW); }
    double continuousTime() const override { return seconds(CLOCK_BOOTTIME); }
    double wallTime() const override { return seconds(CLOCK_REALTIME); }
    std::int64_t bootTime() const override {
        static const std::int64_t boot = readBootTime();
        return boot;
    }
};

} // namespace

Clock& systemClock() {
    // Never destroyed: threads of the process read it until the very end.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

} // namespace mac
