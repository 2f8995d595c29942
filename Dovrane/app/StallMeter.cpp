#include "app/StallMeter.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace dovrane::app {

namespace {

/// A stretch a user notices: three frames at 60 Hz.
constexpr double stallLine = 0.05;

/// Sees every event the application delivers on its thread, first.
class DeliveryWatcher : public QObject {
public:
    explicit DeliveryWatcher(StallMeter& meter)
        : meter_(meter) {}

    bool eventFilter(QObject*, QEvent*) override {
        meter_.delivering();
        return false;
    }

private:
    StallMeter& meter_;
};

} // namespace

StallMeter::Outside StallMeter::Outside::system() {
    Outside o;
    o.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    o.log = [](std::string_view) {};
    return o;
}

StallMeter::StallMeter(Outside outside)
    : outside_(std::move(outside))
    , began_(outside_.now()) {
    // The loop is busy until it first waits: start-up counts as a stretch.
    awakeSince_ = began_;
}

StallMeter::~StallMeter() = default;

void StallMeter::attach(QAbstractEventDispatcher& loop, QObject& application) {
    watcher_ = std::make_unique<DeliveryWatcher>(*this);
    application.installEventFilter(watcher_.get());
    QObject::connect(&loop, &QAbstractEventDispatcher::aboutToBlock, watcher_.get(),
                     [this] { aboutToBlock(); });
}

void StallMeter::delivering() {
    // Events delivered one after another, or by a nested loop before it
    // first waits, belong to the stretch already open.
    if (awakeSince_ < 0)
        awakeSince_ = outside_.now();
}

void StallMeter::aboutToBlock() {
    if (awakeSince_ < 0)
        return;
    close(outside_.now());
    awakeSince_ = -1;
}

void StallMeter::close(double now) {
    const double stretch = now - awakeSince_;
    longest_ = std::max(longest_, stretch);
    // A stretch that began before the app was up is start-up's, which has
    // its own figure.
    if (startedUp_ >= 0 && awakeSince_ >= startedUp_) {
        longestSinceStartUp_ = std::max(longestSinceStartUp_, stretch);
        // Said as it happens, so that the lines around it in the log tell
        // what the app was doing.
        if (stretch >= stallLine)
            outside_.log("main thread: away from the run loop for " +
                         std::to_string(std::lround(stretch * 1000)) + " ms");
    }
}

void StallMeter::reached(const std::string& what) {
    if (!reached_.insert(what).second)
        return;
    if (startedUp_ < 0)
        startedUp_ = outside_.now();
    const auto ms = std::lround((outside_.now() - began_) * 1000);
    outside_.log("start-up: " + what + " " + std::to_string(ms) + " ms after the app began");
}

void StallMeter::report() {
    // A stretch still open (the loop never waited again) counts too.
    if (awakeSince_ >= 0)
        close(outside_.now());
    const auto ms = [](double seconds) { return std::to_string(std::lround(seconds * 1000)); };
    outside_.log("main thread: the longest stretch away from the run loop was " + ms(longest_) +
                 " ms" +
                 (startedUp_ >= 0 ? "; after start-up, " + ms(longestSinceStartUp_) + " ms" : ""));
}

} // namespace dovrane::app
