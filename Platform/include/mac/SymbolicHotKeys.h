#pragma once

// The window server's private switches of macOS's own keyboard shortcuts.

#include <cstdint>

namespace mac {

using CGSSymbolicHotKey = std::int32_t;
using CGError = std::int32_t;
inline constexpr CGError kCGErrorSuccess = 0;
inline constexpr CGError kCGErrorFailure = 1000;

bool CGSIsSymbolicHotKeyEnabled(CGSSymbolicHotKey hotKey);
CGError CGSSetSymbolicHotKeyEnabled(CGSSymbolicHotKey hotKey, bool enabled);

} // namespace mac
