#pragma once

// How long the main thread stays away from its run loop. Between waking
// and going back to wait, the loop runs whatever came due (events, timers,
// queued blocks) and nothing else can answer the pointer; the longest such
// stretch is what a user feels as a stall. A nested loop (a menu tracking)
// wakes and waits on its own, so the time it spends waiting for the user
// counts as no stall.
//
// The meter also notes once how long after the app began a moment of its
// start-up came (the bars on screen), so that a slow start shows in the log.
//
// Main thread only.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class QAbstractEventDispatcher;
class QObject;

namespace dovrane::app {

class StallMeter {
public:
    struct Outside {
        /// Seconds on a monotonic clock.
        std::function<double()> now;
        std::function<void(std::string_view line)> log;

        static Outside system();
    };

    explicit StallMeter(Outside outside);
    ~StallMeter();

    /// Follows the application's run loop from now on: a stretch opens
    /// with the first event the loop delivers and closes when it next
    /// waits. (The loop's own "awake" comes before its wait on some
    /// platforms, so it cannot open one.)
    void attach(QAbstractEventDispatcher& loop, QObject& application);

    /// An event is about to be delivered.
    void delivering();
    /// The loop is about to wait.
    void aboutToBlock();

    /// The longest stretch so far, in seconds.
    double longest() const { return longest_; }
    /// The longest that began after the first moment `reached`: the app
    /// at work, start-up aside.
    double longestSinceStartUp() const { return longestSinceStartUp_; }

    /// Logs, the first time only, how long after the meter began `what`
    /// came to pass. The first such moment ends start-up.
    void reached(const std::string& what);
    /// Logs the longest stretch, and the longest after start-up.
    void report();

private:
    void close(double now);

    Outside outside_;
    double began_;
    double awakeSince_ = -1;
    double longest_ = 0;
    double startedUp_ = -1;
    double longestSinceStartUp_ = 0;
    std::set<std::string, std::less<>> reached_;
    std::unique_ptr<QObject> watcher_;
};

} // namespace dovrane::app
