#pragma once

// Run-loop sources: what a tap's port or an Accessibility observer hands to a
// run loop so that its callbacks run on that loop's thread.

#include "mac/RunLoop.h"

#include <functional>
#include <memory>

namespace mac {

/// A source; made by `CFMachPortCreateRunLoopSource` (EventTaps.h) or
/// `AXObserverGetRunLoopSource` (Accessibility.h).
class RunLoopSource {
public:
    /// Told the loop the source is on, or null when it was taken off.
    explicit RunLoopSource(std::function<void(std::shared_ptr<RunLoop>)> place)
        : place_(std::move(place)) {}
    void place(std::shared_ptr<RunLoop> loop) const { place_(std::move(loop)); }

private:
    std::function<void(std::shared_ptr<RunLoop>)> place_;
};
using CFRunLoopSourceRef = std::shared_ptr<RunLoopSource>;

/// From now on the source's callbacks run on `loop`'s thread, in every mode
/// (the programs add their sources in the common modes). The loop is kept as
/// long as the source is on it.
void CFRunLoopAddSource(const std::shared_ptr<RunLoop>& loop, const CFRunLoopSourceRef& source,
                        RunLoopMode mode = RunLoopMode::common);
void CFRunLoopRemoveSource(const std::shared_ptr<RunLoop>& loop, const CFRunLoopSourceRef& source,
                           RunLoopMode mode = RunLoopMode::common);

} // namespace mac
