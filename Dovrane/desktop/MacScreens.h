#pragma once

// The one reader of the Mac's displays. It reads the display list once at
// start and once per change of the screen parameters, keeps the snapshot,
// and tells its subscribers after each read, so that everything in the app
// sees the same displays and converts between the spaces the same way.
// The work areas leave room for the taskbar's bars, which it asks for at
// each `current()` (the bars' frames are the taskbar's own state, not a
// read of the Mac) and lays into the snapshot only when they changed.
//
// Owned by the app's root, made before every part that reads it. Main
// thread only.

#include "DovraneKit/Screens.h"
#include "mac/Observable.h"

#include <cstdint>
#include <functional>
#include <map>

namespace dovrane::desktop {

/// The displays as the Mac has them now: one read of the display list. For
/// whoever needs a snapshot without a root, as tests over the simulated Mac.
Screens readScreens(ScreenBars bars = {});

class MacScreens {
public:
    MacScreens();
    ~MacScreens();
    MacScreens(const MacScreens&) = delete;
    MacScreens& operator=(const MacScreens&) = delete;

    /// The latest snapshot, with the bars' work areas. Valid until the next
    /// change.
    const Screens& current() const;

    /// `current()` as a seam's closure; the snapshot is copied, so it
    /// outlives the next change.
    std::function<Screens()> source() const {
        return [this] { return current(); };
    }

    /// Where the bars come from; none leaves the work areas the visible
    /// frames. Set once the taskbar exists.
    void barsFrom(std::function<ScreenBars()> bars);

    /// `changed` runs after each new read, once the snapshot is current, in
    /// the order of subscribing.
    mac::Subscription subscribe(std::function<void()> changed);

private:
    void refresh();

    mutable Screens screens_;
    std::function<ScreenBars()> bars_;
    std::uint64_t observer_ = 0;
    std::map<std::uint64_t, std::function<void()>> subscribers_;
    std::uint64_t next_ = 1;
};

} // namespace dovrane::desktop
