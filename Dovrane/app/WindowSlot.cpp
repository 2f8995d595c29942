/*
 * Builds a window once and reuses it for each later showing. `show` brings an existing window
 * forward directly, or builds one and lets two queued turns finish the job while `pending_` is
 * set. `close` clears that mark, so turns still queued do nothing.
 */
#include "app/WindowSlot.h"

#include "DovraneKit/Product.h"

#include <utility>

namespace dovrane::app {

WindowSlot::WindowSlot(std::string title, bool sidebar, Outside outside, settings::SettingsNav* nav)
    : title_(std::move(title))
    , sidebar_(sidebar)
    , outside_(std::move(outside))
    , nav_(nav) {}

std::string WindowSlot::setupTitle() {
    return "Set up " + Product::name();
}

std::string WindowSlot::settingsTitle() {
    return Product::name() + " Settings";
}

void WindowSlot::show(std::optional<settings::SettingsTab> tab) {
    if (tab && nav_)
        nav_->setTab(*tab);

    if (window_) {
        // A window built a moment ago comes forward on its own turn.
        if (!pending_)
            bringForward();
        return;
    }
    window_ = outside_.build(title_, sidebar_);
    SlotWindow* window = window_.get();
    window->setDidBecomeKey([window] { window->setFloating(false); });
    // Making its widgets, drawing them the first time and the calls that
    // show and focus it each take tens of milliseconds: the loop answers
    // the pointer in between.
    pending_ = true;
    // The block may outlive the slot, so `alive_` is checked through a weak pointer before
    // anything of `this` is touched.
    outside_.nextTurn([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock() || !pending_)
            return;
        window_->drawAhead();
        outside_.nextTurn([this, alive] {
            // Clearing the mark here lets the next `show` come forward at once.
            if (alive.lock() && std::exchange(pending_, false))
                bringForward();
        });
    });
}

void WindowSlot::bringForward() {
    if (!window_->isVisible())
        place();

    if (!outside_.activate())
        outside_.activateAllWindows();
    // Floats only if not yet key; the handler set in `show` ends it.
    if (!window_->isKeyWindow())
        window_->setFloating(true);
    window_->makeKeyAndOrderFront();
    outside_.log("Dovrane: showing " + title_ + " window");
}

void WindowSlot::close() {
    pending_ = false;
    if (window_)
        window_->close();
}

void WindowSlot::place() {
    const std::vector<Screen> screens = outside_.screens();
    if (screens.empty())
        return;
    const Point pointer = outside_.pointer();
    const Screen* screen = &screens.front();
    for (const Screen& s : screens) {
        if (s.frame.contains(pointer)) {
            screen = &s;
            break;
        }
    }
    const Rect& visible = screen->visibleFrame;
    const Size size = window_->frame().size;
    // Centres the window: 600 by 475 in a visible frame of 1440 by 875 at the origin lands at
    // (420, 200).
    window_->setFrameOrigin(
        {visible.midX() - size.width * 0.5, visible.midY() - size.height * 0.5});
}

} // namespace dovrane::app
