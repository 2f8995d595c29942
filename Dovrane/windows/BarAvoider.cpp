/*
 * Moves windows that overlap a bar out of its way, once they have settled. The store's listener
 * runs `check` on a new window list, which starts or cancels a timer per window; when it fires,
 * `attempt` looks at the window afresh and sets the frame. `lastTarget` remembers what was asked
 * for, so a window that doesn't take its frame isn't asked again and again, and `held_` marks
 * those seen while the mouse button was down.
 */
#include "windows/BarAvoider.h"

#include "DovraneKit/SnappingGeometry.h"
#include "windows/WindowStore.h"

#include <algorithm>
#include <ranges>
#include <set>

namespace dovrane::windows {

namespace {

constexpr double settleDelay = 0.25;
// Frames this close count as equal, which absorbs small differences between the frame asked for
// and the one reported.
constexpr double sameFrame = 2;

} // namespace

BarAvoider::BarAvoider(Scheduler& scheduler, WindowStore& store,
                       std::function<std::vector<Rect>()> bars, Outside outside)
    : scheduler_(scheduler)
    , bars_(std::move(bars))
    , outside_(std::move(outside)) {
    // The weak pointer keeps the callback from touching `this` once `life_` is gone; the timers
    // use the same guard.
    store.addListener([this, alive = std::weak_ptr<int>(life_)](const auto& windows) {
        if (alive.lock())
            check(windows);
    });
}

BarAvoider::Context BarAvoider::context() const {
    Context c;
    const Screens screens = outside_.screens();
    c.displays = screens.bounds();
    // The top of each screen's visible area, below its menu bar.
    for (const Screen& screen : screens.all())
        c.tops[screen.id] = screen.visible.minY();
    for (const Rect& bar : bars_()) {
        // Bars are converted first because displays and window frames are compared in the window
        // server's coordinates. A bar on no display is left out.
        const Rect frame = screens.toWindowServer(bar);
        if (const auto display = displayContaining(frame, c.displays))
            c.bars.emplace_back(frame, *display);
    }
    return c;
}

std::optional<Rect> BarAvoider::target(const WindowInfo& window, const Context& c) const {
    if (window.isMinimised)
        return std::nullopt;
    const auto bar =
        std::ranges::find(c.bars, window.displayID, &std::pair<Rect, std::uint32_t>::second);
    if (bar == c.bars.end())
        return std::nullopt;
    const auto display = std::ranges::find(c.displays, window.displayID, &DisplayBounds::id);
    // A window that fills its whole display, as in full screen, is left alone.
    if (display == c.displays.end() || window.frame.isNear(display->bounds, sameFrame))
        return std::nullopt;
    const auto top = c.tops.find(window.displayID);
    return avoidBar(window.frame, bar->first,
                    top != c.tops.end() ? top->second : display->bounds.minY(),
                    outside_.position());
}

void BarAvoider::check(const std::vector<WindowInfo>& windows) {
    std::set<std::uint32_t> ids;
    for (const WindowInfo& w : windows)
        ids.insert(w.id);
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->invalidate();
        it = timers_.erase(it);
    }
    // Forgets closed windows, so a reused id doesn't inherit an old target.
    std::erase_if(lastTarget, [&](const auto& e) { return !ids.contains(e.first); });
    std::erase_if(held_, [&](std::uint32_t id) { return !ids.contains(id); });
    const Context c = context();
    for (const WindowInfo& w : windows) {
        const auto goal = target(w, c);
        if (!goal) {
            // With nothing to avoid, the memory is cleared, so the same overlap later is handled
            // anew.
            lastTarget.erase(w.id);
            held_.erase(w.id);
            cancel(w.id);
            continue;
        }
        const auto last = lastTarget.find(w.id);
        if (last != lastTarget.end() && goal->isNear(last->second, sameFrame))
            continue;
        schedule(w.id);
    }
}

void BarAvoider::cancel(std::uint32_t id) {
    if (const auto it = timers_.find(id); it != timers_.end()) {
        it->second->invalidate();
        timers_.erase(it);
    }
}

void BarAvoider::schedule(std::uint32_t id) {
    // Restarting the delay means a window that keeps changing is left until it rests.
    cancel(id);
    timers_[id] = scheduler_.scheduleTimer(settleDelay, false,
                                           [this, id, alive = std::weak_ptr<int>(life_)](Timer&) {
                                               if (alive.lock())
                                                   attempt(id);
                                           });
}

void BarAvoider::attempt(std::uint32_t id) {
    // The entry goes first, as `schedule` below may store a new timer under the same id.
    timers_.erase(id);
    const std::vector<WindowInfo> windows = outside_.windows();
    const auto window = std::ranges::find(windows, id, &WindowInfo::id);
    if (window == windows.end())
        return;
    const auto goal = target(*window, context());
    if (!goal)
        return;
    if (outside_.mouseHeld()) {
        // Being dragged: adjusted once the button is up.
        held_.insert(id);
        schedule(id);
        return;
    }
    // Let go a moment ago: what the release set off (a snap where the
    // window was dropped) reaches the window list within a quarter second,
    // and a frame from before it would undo it.
    if (held_.erase(id)) {
        // With the button released at 0.1 s, the attempt at 0.25 s clears the mark and waits, and
        // the one at 0.5 s can move the window.
        schedule(id);
        return;
    }
    const auto last = lastTarget.find(id);
    if (last != lastTarget.end() && goal->isNear(last->second, sameFrame))
        return;
    // Recorded before the move, so a check set off by the move already finds the target.
    lastTarget[id] = *goal;
    outside_.setFrame(id, *goal);
}

} // namespace dovrane::windows
