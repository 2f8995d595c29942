#include "app/WindowSlot.h"

#include "DovraneKit/Product.h"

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

    if (!window_) {
        window_ = outside_.build(title_, sidebar_);
        SlotWindow* window = window_.get();
        window->setDidBecomeKey([window] { window->setFloating(false); });
    }
    if (!window_->isVisible())
        place();

    if (!outside_.activate())
        outside_.activateAllWindows();
    if (!window_->isKeyWindow())
        window_->setFloating(true);
    window_->makeKeyAndOrderFront();
    outside_.log("Dovrane: showing " + title_ + " window");
}

void WindowSlot::close() {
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
    window_->setFrameOrigin(
        {visible.midX() - size.width * 0.5, visible.midY() - size.height * 0.5});
}

} // namespace dovrane::app
