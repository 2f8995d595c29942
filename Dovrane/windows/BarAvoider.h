#pragma once

// Keeps other apps' windows clear of the taskbar's bars: a window that lies
// partly under a bar on its own display is moved or shortened so that it
// ends at the bar's edge, a quarter of a second after its last report, once
// the left mouse button is up. Full-screen and minimised windows stay where
// they are.
//
// A window is not set again to the frame the avoider last gave it: an app
// that refuses or changes the frame is thus not asked again and again.
// Note that the avoider's own move leaves the window with no target, which
// forgets that frame: a window the user later drags back over the bar is
// moved clear of it again.
//
// Main thread only; the frame change itself runs on the app's Accessibility
// queue inside the window store.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace dovrane::windows {

class WindowStore;

class BarAvoider final {
public:
    struct Outside {
        /// The displays: their bounds, visible tops and the flip of the
        /// bars into window-server space.
        std::function<Screens()> screens;
        std::function<BarPosition()> position;
        /// The left mouse button is held.
        std::function<bool()> mouseHeld;
        std::function<std::vector<WindowInfo>()> windows;
        /// Size, position, then size again, on the app's queue.
        std::function<void(std::uint32_t, Rect)> setFrame;

        static Outside live(WindowStore& store, std::function<Screens()> screens);
    };

    /// `bars`: the bars' frames in screen coordinates (bottom-left origin).
    /// Listens to the store for as long as the avoider lives.
    BarAvoider(Scheduler& scheduler, WindowStore& store, std::function<std::vector<Rect>()> bars,
               Outside outside);
    BarAvoider(const BarAvoider&) = delete;
    BarAvoider& operator=(const BarAvoider&) = delete;

    void check(const std::vector<WindowInfo>& windows);

    /// The frame last set for each window; the taskbar empties it when it
    /// rebuilds its bars.
    std::map<std::uint32_t, Rect> lastTarget;
    bool pending(std::uint32_t id) const { return timers_.contains(id); }

private:
    struct Context {
        std::vector<DisplayBounds> displays;
        std::vector<std::pair<Rect, std::uint32_t>> bars;
        std::map<std::uint32_t, double> tops;
    };
    Context context() const;
    std::optional<Rect> target(const WindowInfo& window, const Context& context) const;
    void schedule(std::uint32_t id);
    void attempt(std::uint32_t id);
    void cancel(std::uint32_t id);

    Scheduler& scheduler_;
    std::function<std::vector<Rect>()> bars_;
    Outside outside_;
    std::map<std::uint32_t, std::shared_ptr<Timer>> timers_;
    /// Windows whose last attempt found the button held.
    std::set<std::uint32_t> held_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
