#pragma once

// The Alt+Space window menu of the focused window: which choices it
// enables (restore only for a snapped window, size and maximise only for a
// resizable one) and what each does. A dismissed menu gives the focus back
// to the window.
//
// Owned by the windows module; main thread only.

#include "DovraneKit/DragSnapping.h"
#include "DovraneKit/WindowList.h"
#include "windows/KeyboardMoveSize.h"
#include "windows/WindowAccess.h"
#include "windows/WindowMenuChoice.h"
#include "windows/WindowSnapper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace dovrane::windows {

class WindowMenuController final {
public:
    using MenuHandler = std::function<void(std::optional<WindowMenu::Choice>)>;
    using MenuView = std::function<void(std::set<WindowMenu::Choice>, MenuHandler, Rect)>;

    /// What it asks of the windows module's `Outside`.
    struct Outside {
        std::function<std::vector<WindowInfo>()> windows;
        /// Shows the window menu at the frame with those choices enabled.
        MenuView menu;
        std::function<void(std::uint32_t)> focus;
        /// Window ids, most recently focused first.
        std::function<std::vector<std::uint32_t>()> focusOrder;
        std::function<void(std::int32_t pid)> activate;
        std::function<void(std::uint32_t)> close;
        std::function<void(std::uint32_t, bool)> setMinimised;
    };

    /// `running`: the module's; a menu answered after it stopped does nothing.
    WindowMenuController(WindowAccess& access, WindowSnapper& snapper, KeyboardMoveSize& moveSize,
                         const bool& running, Outside outside);
    WindowMenuController(const WindowMenuController&) = delete;
    WindowMenuController& operator=(const WindowMenuController&) = delete;

    /// Shows the menu of the focused window, ending any keyboard move or size.
    void open();

private:
    void show(std::uint32_t id, const std::optional<AXState>& state);
    void chose(std::optional<WindowMenu::Choice> choice, std::uint32_t id, const AXState& state);

    WindowAccess& access_;
    WindowSnapper& snapper_;
    KeyboardMoveSize& moveSize_;
    const bool& running_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
