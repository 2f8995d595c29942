/*
 * A timer asks for a read, a utility queue walks the Dock's tree, and the result returns to the
 * main queue, where it replaces the kept map and the differences go to `onChange`. The map, the
 * timer and the in-progress flag are used on the main thread only, so they need no lock.
 */
#include "taskbar/DockBadges.h"

namespace dovrane::taskbar {

DockBadges::DockBadges(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , self_(std::make_shared<DockBadges*>(this)) {}

DockBadges::~DockBadges() {
    if (timer_)
        timer_->invalidate();
}

void DockBadges::start() {
    if (timer_)
        return;
    read();
    // The platform's timers have no tolerance; the 1 s of slack a Mac may
    // take is not needed for correctness.
    timer_ = scheduler_.scheduleTimer(interval, true, [weak = std::weak_ptr(self_)](Timer&) {
        if (const auto self = weak.lock())
            (*self)->read();
    });
}

void DockBadges::stop() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    badges_.clear();
}

std::optional<std::string> DockBadges::badge(const std::string& bundleID) const {
    const auto it = badges_.find(bundleID);
    if (it == badges_.end())
        return std::nullopt;
    return it->second;
}

void DockBadges::read() {
    // A walk that outlasts the interval makes this tick a no-op; walks never overlap.
    if (reading_)
        return;
    const auto pid = outside_.dockPid();
    if (!pid)
        return;
    reading_ = true;
    Queue& main = scheduler_.mainQueue();
    scheduler_.globalQueue(QoS::utility)
        .async([walk = outside_.walk, pid = *pid, &main, weak = std::weak_ptr(self_)] {
            Badges result = walk(pid);
            main.async([weak, result = std::move(result)]() mutable {
                if (const auto self = weak.lock())
                    (*self)->apply(std::move(result));
            });
        });
}

void DockBadges::apply(Badges next) {
    // Cleared before the early returns, or a walk ending after `stop` would block every later
    // read.
    reading_ = false;
    // Stopped while the walk ran.
    if (!timer_)
        return;
    if (next == badges_)
        return;
    std::vector<std::string> changed;
    // With {a:1, b:2} kept and {b:3, c:1} read, this pass reports a and b, the next one c.
    for (const auto& [app, text] : badges_) {
        const auto it = next.find(app);
        if (it == next.end() || it->second != text)
            changed.push_back(app);
    }
    for (const auto& [app, text] : next)
        if (!badges_.contains(app))
            changed.push_back(app);
    badges_ = std::move(next);
    if (onChange)
        onChange(changed);
}

} // namespace dovrane::taskbar
