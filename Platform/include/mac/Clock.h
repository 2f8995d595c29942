#pragma once

// The clocks the programs read. Controllers take a `Clock&` so that tests can
// hand them the virtual clock of a ManualLoop instead of the system's.

#include <cstdint>

namespace mac {

/// Seconds from 1970-01-01 to 2001-01-01 (UTC), the property lists' and
/// Foundation's reference date.
inline constexpr double referenceDateOffset = 978307200.0;

/// A source of time. Thread-safe: every member may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    /// Seconds since boot, not counting sleep, never adjusted: what macOS
    /// calls `CLOCK_UPTIME_RAW` (and the process information's uptime).
    /// Timers and queued work run against this clock.
    virtual double uptime() const = 0;

    /// Seconds since boot, counting time spent asleep (the monotonic clock
    /// that keeps running in sleep).
    virtual double continuousTime() const = 0;

    /// Seconds since 1970-01-01 UTC: the wall clock, which jumps when the
    /// user or the network sets the time.
    virtual double wallTime() const = 0;

    /// When the machine booted, in whole seconds since 1970 ("kern.boottime").
    /// Stays the same until the next boot.
    virtual std::int64_t bootTime() const = 0;

    /// The wall clock in seconds since the reference date 2001-01-01.
    double timeIntervalSinceReferenceDate() const { return wallTime() - referenceDateOffset; }

    /// `uptime` in whole nanoseconds, as the dispatch clock counts.
    std::uint64_t uptimeNanoseconds() const { return static_cast<std::uint64_t>(uptime() * 1e9); }
};

/// The machine's clocks. Lives for the whole process.
Clock& systemClock();

} // namespace mac
