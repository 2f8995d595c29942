/*
 * Builds the menu for the focused window from its freshly read state and the snapper's record,
 * then carries out the choice. Control passes from open through a read to show, and from the
 * menu's handler to chose; both check running_ again because the module may have stopped in
 * between. Snap changes go to the snapper and keyboard moves to moveSize_, after the window has
 * been given the focus.
 */
#include "windows/WindowMenuController.h"

#include <algorithm>

namespace dovrane::windows {

WindowMenuController::WindowMenuController(WindowAccess& access, WindowSnapper& snapper,
                                           KeyboardMoveSize& moveSize, const bool& running,
                                           Outside outside)
    : access_(access)
    , snapper_(snapper)
    , moveSize_(moveSize)
    , running_(running)
    , outside_(std::move(outside)) {}

void WindowMenuController::open() {
    const std::optional<std::uint32_t> target = focusedWindow(outside_.windows());
    if (!target)
        return;
    moveSize_.end(false);
    const std::uint32_t id = *target;
    access_.read(id, [this, id](std::optional<AXState> state) { show(id, state); });
}

void WindowMenuController::show(std::uint32_t id, const std::optional<AXState>& state) {
    if (!running_ || !state)
        return;
    // None for a full-screen window or one on no display, and then no menu is shown.
    const auto where = snapper_.displayIndex(*state);
    if (!where)
        return;
    const auto position = snapper_.position(id, state->frame, where->first);
    std::set<WindowMenu::Choice> choices{WindowMenu::Choice::move, WindowMenu::Choice::minimise,
                                         WindowMenu::Choice::close};
    if (position)
        choices.insert(WindowMenu::Choice::restore);
    if (state->sizable) {
        choices.insert(WindowMenu::Choice::size);
        // An unsnapped window has no position, and an empty optional differs from maximised, so it
        // gets this choice too.
        if (position != SnapPosition::maximised)
            choices.insert(WindowMenu::Choice::maximise);
    }
    // The state is copied into the handler, so a keyboard move later begins from the frame read
    // before the menu opened.
    outside_.menu(
        choices,
        [this, id, state = *state, alive = std::weak_ptr<int>(life_)](auto choice) {
            if (alive.lock())
                chose(choice, id, state);
        },
        state->frame);
}

void WindowMenuController::chose(std::optional<WindowMenu::Choice> choice, std::uint32_t id,
                                 const AXState& state) {
    if (!running_)
        return;
    if (!choice) {
        outside_.focus(id);
        return;
    }
    switch (*choice) {
    case WindowMenu::Choice::close: {
        // Listed before the close, as the window may be missing afterwards and its pid is needed
        // to activate the app.
        const auto windows = outside_.windows();
        const auto it = std::ranges::find(windows, id, &WindowInfo::id);
        outside_.close(id);
        if (it != windows.end())
            outside_.activate(it->pid);
        break;
    }
    case WindowMenu::Choice::minimise: {
        outside_.setMinimised(id, true);
        const auto windows = outside_.windows();
        // With the focus order 5, 9, 7, minimising 5 while 9 is already minimised focuses 7. The
        // window itself is skipped by id, in case the list still shows it as not minimised.
        for (std::uint32_t other : outside_.focusOrder()) {
            const auto it = std::ranges::find(windows, other, &WindowInfo::id);
            if (other != id && it != windows.end() && !it->isMinimised) {
                outside_.focus(other);
                break;
            }
        }
        break;
    }
    case WindowMenu::Choice::restore:
        outside_.focus(id);
        snapper_.restore(id);
        break;
    case WindowMenu::Choice::move:
    case WindowMenu::Choice::size:
        outside_.focus(id);
        moveSize_.begin(
            id, *choice == WindowMenu::Choice::move ? MoveSizeMode::move : MoveSizeMode::size,
            state.frame);
        break;
    case WindowMenu::Choice::maximise:
        outside_.focus(id);
        snapper_.toggleMaximise(id);
        break;
    }
}

} // namespace dovrane::windows
