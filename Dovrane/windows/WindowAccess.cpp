#include "windows/WindowAccess.h"

#include <algorithm>

namespace dovrane::windows {

std::optional<std::uint32_t> focusedWindow(const std::vector<WindowInfo>& windows) {
    const auto it =
        std::ranges::find_if(windows, [](const auto& w) { return w.isFocused && !w.isMinimised; });
    return it == windows.end() ? std::nullopt : std::optional(it->id);
}

void WindowAccess::read(std::uint32_t id, std::function<void(std::optional<AXState>)> then) {
    outside_.state(id, [alive = std::weak_ptr<int>(life_), then = std::move(then)](auto state) {
        if (alive.lock())
            then(std::move(state));
    });
}

void WindowAccess::readFrame(std::uint32_t id, std::function<void(std::optional<Rect>)> then) {
    auto guarded = [alive = std::weak_ptr<int>(life_), then = std::move(then)](auto frame) {
        if (alive.lock())
            then(std::move(frame));
    };
    if (outside_.frame) {
        outside_.frame(id, std::move(guarded));
        return;
    }
    outside_.state(id, [guarded = std::move(guarded)](std::optional<AXState> state) {
        guarded(state ? std::optional(state->frame) : std::nullopt);
    });
}

void WindowAccess::setFrame(std::uint32_t id, Rect frame, std::optional<Size> now) {
    expected_[id] = frame;
    if (now && *now == frame.size && outside_.setPosition)
        outside_.setPosition(id, frame.origin);
    else
        outside_.setFrame(id, frame);
}

bool WindowAccess::expectedMove(const Moved& move) {
    const auto it = expected_.find(move.window.id);
    if (it == expected_.end() || !move.window.frame.isNear(it->second, frameTolerance))
        return false;
    expected_.erase(it);
    return true;
}

void WindowAccess::keep(const std::set<std::uint32_t>& ids) {
    std::erase_if(expected_, [&](const auto& e) { return !ids.contains(e.first); });
}

} // namespace dovrane::windows
