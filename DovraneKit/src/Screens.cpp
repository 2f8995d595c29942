/*
 * Builds a Screen for each display from the raw display facts and the bar frames, and finds the
 * screen for a point, a rectangle or an id. Two coordinate systems meet here: in window server
 * coordinates y grows downwards from the top of the primary display, in screen coordinates it
 * grows upwards from its bottom. The returned pointers refer into `screens_`, so they must not
 * outlive the object they came from.
 */
#include "DovraneKit/Screens.h"

#include <algorithm>
#include <optional>
#include <ranges>

namespace dovrane {

Screens::Screens(std::vector<DisplayFacts> displays, ScreenBars bars)
    : facts_(std::move(displays))
    , bars_(std::move(bars)) {
    // The primary height has to be set before any conversion below, as both toWindowServer and
    // toScreen flip around it. Without a main display the first one stands in.
    const auto main = std::ranges::find_if(facts_, &DisplayFacts::main);
    if (main != facts_.end())
        primaryHeight_ = main->bounds.height();
    else if (!facts_.empty())
        primaryHeight_ = facts_.front().bounds.height();

    std::vector<Rect> bars_ws;
    for (const Rect& bar : bars_.frames)
        bars_ws.push_back(toWindowServer(bar));
    for (const DisplayFacts& d : facts_) {
        Screen s;
        s.id = d.id;
        s.main = d.main;
        s.bounds = d.bounds;
        // The visible frame: the display less the menu bar and the Dock.
        s.visible = d.bounds;
        // Moving the top down and shrinking by both heights leaves the Dock's strip free at the
        // bottom: a 900-high display at y 0 with a menu bar of 25 and a Dock of 70 gets y 25 and
        // height 805.
        s.visible.origin.y += d.menuBarHeight;
        s.visible.size.height -= d.menuBarHeight + d.dockHeight;
        std::optional<Rect> bar;
        // The first bar whose centre lies on this display is taken; with none, workArea returns
        // the visible frame unchanged.
        for (const Rect& b : bars_ws)
            if (!bar && d.bounds.contains(b.centre()))
                bar = b;
        s.work = workArea(s.visible, bar, bars_.position);
        // With a primary height of 900, a 1080-high display above it at y -1080 gets a frame at y
        // 900.
        s.frame = toScreen(d.bounds);
        // Built from the frame as AppKit builds it, not flipped from `visible`.
        s.visibleFrame = {s.frame.minX(), s.frame.minY() + d.dockHeight, s.frame.width(),
                          s.frame.height() - d.menuBarHeight - d.dockHeight};
        s.safeTop = d.safeTop;
        screens_.push_back(s);
    }
}

// Goes through the constructor again, because the work areas depend on the bars.
Screens Screens::withBars(ScreenBars bars) const {
    return Screens(facts_, std::move(bars));
}

// The main screen is inserted at the front, and the others keep their relative order behind it.
std::vector<Screen> Screens::mainFirst() const {
    std::vector<Screen> result;
    for (const Screen& s : screens_)
        if (s.main)
            result.insert(result.begin(), s);
        else
            result.push_back(s);
    return result;
}

std::vector<Rect> Screens::frames() const {
    std::vector<Rect> result;
    for (const Screen& s : mainFirst())
        result.push_back(s.frame);
    return result;
}

std::vector<Rect> Screens::visibleFrames() const {
    std::vector<Rect> result;
    for (const Screen& s : mainFirst())
        result.push_back(s.visibleFrame);
    return result;
}

Rect Screens::toWindowServer(const Rect& screenRect) const {
    return axRect(screenRect, primaryHeight_);
}

Rect Screens::toScreen(const Rect& windowServerRect) const {
    return axRect(windowServerRect, primaryHeight_);
}

// A point has no height to subtract, so unlike a rectangle it is flipped by a single subtraction,
// which is its own inverse.
Point Screens::toWindowServer(Point screenPoint) const {
    return {screenPoint.x, primaryHeight_ - screenPoint.y};
}

Point Screens::toScreen(Point windowServerPoint) const {
    return {windowServerPoint.x, primaryHeight_ - windowServerPoint.y};
}

const Screen* Screens::at(Point windowServerPoint) const {
    const auto it = std::ranges::find_if(
        screens_, [&](const Screen& s) { return s.bounds.contains(windowServerPoint); });
    return it == screens_.end() ? nullptr : &*it;
}

const Screen* Screens::atScreenPoint(Point screenPoint) const {
    // `NSScreen.screens`' order: the main screen wins where frames overlap.
    if (const Screen* m = main(); m && m->frame.contains(screenPoint))
        return m;
    const auto it = std::ranges::find_if(
        screens_, [&](const Screen& s) { return s.frame.contains(screenPoint); });
    return it == screens_.end() ? nullptr : &*it;
}

// Null when displayContaining names no display.
const Screen* Screens::holdingMost(const Rect& windowServerRect) const {
    const auto id = displayContaining(windowServerRect, bounds());
    return id ? byId(*id) : nullptr;
}

const Screen* Screens::byId(std::uint32_t id) const {
    const auto it = std::ranges::find(screens_, id, &Screen::id);
    return it == screens_.end() ? nullptr : &*it;
}

// Falls back to the first screen just as the constructor does for the primary height; the two
// choices must stay in step.
const Screen* Screens::main() const {
    const auto it = std::ranges::find_if(screens_, &Screen::main);
    if (it != screens_.end())
        return &*it;
    return screens_.empty() ? nullptr : &screens_.front();
}

std::vector<DisplayArea> Screens::areas() const {
    std::vector<DisplayArea> result;
    for (const Screen& s : screens_)
        result.push_back({s.id, s.bounds, s.visible, s.work, s.safeTop});
    // Orders the areas from left to right; the stable sort keeps displays with the same left edge
    // in their stored order.
    std::ranges::stable_sort(result, {}, [](const DisplayArea& a) { return a.bounds.minX(); });
    return result;
}

std::vector<DisplayBounds> Screens::bounds() const {
    std::vector<DisplayBounds> result;
    for (const Screen& s : screens_)
        result.push_back({s.id, s.bounds});
    return result;
}

} // namespace dovrane
