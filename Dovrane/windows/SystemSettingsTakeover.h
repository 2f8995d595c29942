#pragma once

// The macOS settings that the windows module changes while it runs (edge
// tiling, the title-bar double-click action, linear pointer scaling),
// remembered and put back when it no longer wants them. The module changes
// nothing yet, so there is nothing to put back.

namespace dovrane::app {

/// Puts back every macOS setting the windows module changed.
inline void restoreSystemSettings() {}
/// Switches linear pointer acceleration on or off in the running system.
inline void setLinearPointer(bool) {}

} // namespace dovrane::app
