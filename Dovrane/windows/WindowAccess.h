#pragma once

// How the windows module's parts read and move other apps' windows. Every
// frame set here is remembered as expected until the window is seen there,
// so that the module can tell its own moves from anyone else's (Fill
// adoption reacts only to the others).
//
// Owned by the windows module; main thread only, but for the work handed to
// `onAppQueue`, which runs on the window's app queue and records the frames
// it sets under the expected frames' lock.

#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/Geometry.h"
#include "DovraneKit/WindowList.h"
#include "desktop/WindowServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

/// One window's Accessibility calls, each made on the calling thread and
/// answered there: for work running on the window's app queue.
struct WindowCalls {
    std::function<std::optional<AXState>()> state;
    std::function<std::optional<Rect>()> frame;
    std::function<void(Rect)> setFrame;
    std::function<void(Point)> setPosition;
};

/// Work for a window's app queue: it makes the calls it needs and returns
/// what is left to do on the main thread.
using QueueWork = std::function<std::function<void()>(const WindowCalls&)>;

class WindowAccess final {
public:
    /// The windows module's `state`, `setFrame`, `frame`, `setPosition` and
    /// `onAppQueue`.
    struct Outside {
        std::function<void(std::uint32_t, std::function<void(std::optional<AXState>)>)> state;
        std::function<void(std::uint32_t, Rect)> setFrame;
        /// None reads the frame as part of the state.
        std::function<void(std::uint32_t, std::function<void(std::optional<Rect>)>)> frame;
        /// None: moves go through `setFrame`.
        std::function<void(std::uint32_t, Point)> setPosition;
        /// Runs the work on the window's app queue, then the block it returns
        /// on the main thread; the work runs at once, with calls that read
        /// nothing and set nothing, for a window that cannot be reached.
        /// None: the work runs on the main thread over the closures above,
        /// which must then answer at once.
        std::function<void(std::uint32_t, QueueWork)> onAppQueue;
    };

    /// What a job on the app queue may set through `QueueAccess`.
    class QueueAccess;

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

    /// Runs `work` on the window's app queue: its reads and sets are made
    /// there one after another, with no trip back to the main thread in
    /// between, and the block it returns runs on the main thread (dropped
    /// when this is gone). Work that finds the module stopped (`clear`)
    /// makes no call and returns nothing to do.
    void onAppQueue(std::uint32_t id,
                    std::function<std::function<void()>(const QueueAccess&)> work);

    /// Whether the move is one asked for here; an expected frame is used up
    /// by the move that reaches it.
    bool expectedMove(const Moved& move);
    /// Forgets the expected frames of windows that are gone.
    void keep(const std::set<std::uint32_t>& ids);
    /// Forgets every expected frame; work still waiting on an app queue
    /// then does nothing.
    void clear();
    std::map<std::uint32_t, Rect> expected() const;

private:
    /// The frames set and not yet seen; shared with the work on the app
    /// queues, which may outlive this.
    struct Expected {
        mutable std::mutex mutex;
        std::map<std::uint32_t, Rect> frames;
        void set(std::uint32_t id, Rect frame) {
            const std::lock_guard lock(mutex);
            frames[id] = frame;
        }
    };

    Outside outside_;
    std::shared_ptr<Expected> expected_ = std::make_shared<Expected>();
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    /// Held by the work on the app queues while it may make calls: renewed
    /// by `clear`.
    std::shared_ptr<int> working_ = std::make_shared<int>(0);
};

/// One window's calls as a job on its app queue makes them: frames set here
/// are expected, as `WindowAccess::setFrame`'s are.
class WindowAccess::QueueAccess final {
public:
    QueueAccess(std::uint32_t id, const WindowCalls& calls, Expected& expected)
        : id_(id)
        , calls_(calls)
        , expected_(expected) {}

    std::optional<AXState> state() const { return calls_.state(); }
    std::optional<Rect> frame() const { return calls_.frame(); }
    /// As `WindowAccess::setFrame`: a window already of the frame's size is
    /// only moved.
    void setFrame(Rect frame, std::optional<Size> now = std::nullopt) const;

private:
    std::uint32_t id_;
    const WindowCalls& calls_;
    Expected& expected_;
};

} // namespace dovrane::windows
