#pragma once

// How the windows module's parts read and move other apps' windows. Every
// frame set here is remembered as expected until the window is seen there,
// so that the module can tell its own moves from anyone else's (Fill
// adoption reacts only to the others).
//
// Owned by the windows module; main thread only.

#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/Geometry.h"
#include "DovraneKit/WindowList.h"
#include "desktop/WindowServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace dovrane::windows {

/// How far, in points, a window's frame or size may be from the one asked
/// for and still count as it.
constexpr double frameTolerance = 2;

/// The focused window, when it is not minimised: the one the keyboard's
/// window actions act on.
std::optional<std::uint32_t> focusedWindow(const std::vector<WindowInfo>& windows);

class WindowAccess final {
public:
    /// The windows module's `state`, `setFrame` and `frame`.
    struct Outside {
        std::function<void(std::uint32_t, std::function<void(std::optional<AXState>)>)> state;
        std::function<void(std::uint32_t, Rect)> setFrame;
        /// None reads the frame as part of the state.
        std::function<void(std::uint32_t, std::function<void(std::optional<Rect>)>)> frame;
        /// None: moves go through `setFrame`.
        std::function<void(std::uint32_t, Point)> setPosition;
    };

    explicit WindowAccess(Outside outside)
        : outside_(std::move(outside)) {}
    WindowAccess(const WindowAccess&) = delete;
    WindowAccess& operator=(const WindowAccess&) = delete;

    /// Reads the window's state; an answer that comes after this is gone is
    /// dropped.
    void read(std::uint32_t id, std::function<void(std::optional<AXState>)> then);
    /// Reads the window's frame alone, as a job checks where a frame it set
    /// took the window; dropped as `read` is.
    void readFrame(std::uint32_t id, std::function<void(std::optional<Rect>)> then);
    /// Sets the frame, expecting the window to appear there. Given the
    /// size the window has now, one already of the frame's size is only
    /// moved, a round trip to its app fewer.
    void setFrame(std::uint32_t id, Rect frame, std::optional<Size> now = std::nullopt);

    /// Whether the move is one asked for here; an expected frame is used up
    /// by the move that reaches it.
    bool expectedMove(const Moved& move);
    /// Forgets the expected frames of windows that are gone.
    void keep(const std::set<std::uint32_t>& ids);
    void clear() { expected_.clear(); }
    const std::map<std::uint32_t, Rect>& expected() const { return expected_; }

private:
    Outside outside_;
    std::map<std::uint32_t, Rect> expected_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
