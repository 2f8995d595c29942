#pragma once

// The items of the Alt+Space window menu, shared by the windows module,
// which decides which are enabled and what each does, and the menu's view.

namespace dovrane::windows::WindowMenu {

/// In menu order.
enum class Choice { restore, move, size, minimise, maximise, close };

} // namespace dovrane::windows::WindowMenu
