#pragma once

// Keyboard move and size of one window (Alt+Space, then Move or Size): the
// keys helper captures the arrow keys and reports each one; every arrow
// moves or sizes the window a step, as a job of its window, while a hint
// shows the mode at the frame. Return keeps the frame, Escape puts the
// window back; ten seconds without an arrow, or the focus moving to another
// window, end the mode where the window is.
//
// Owned by the windows module; main thread only.

#include "DovraneKit/DragSnapping.h"
#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/Subscription.h"
#include "DovraneKit/WindowList.h"
#include "windows/WindowAccess.h"
#include "windows/WindowJobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane::windows {

class KeyboardMoveSize final {
public:
    /// What it asks of the windows module's `Outside`.
    struct Outside {
        /// Observes a notice of the keys helper on the main thread.
        std::function<Subscription(std::string_view name,
                                   std::function<void(const KeysBridge::Notice&)>)>
            observe;
        /// Asks the keys helper to capture the arrow keys, or to stop.
        std::function<void(bool)> capture;
        /// Shows the move/size hint for the mode at the frame; none closes it.
        std::function<void(std::optional<MoveSizeMode>, Rect)> hint;
        /// Runs the block on the main thread that many seconds later.
        std::function<void(double, std::function<void()>)> after;
    };

    /// The window being moved or sized.
    struct Session {
        std::uint32_t id = 0;
        MoveSizeMode mode{};
        Rect start;
        Rect frame;
        /// The arrow (or the start) that last armed the watchdog.
        int tick = 0;
        /// Tells a later session's steps from this one's.
        int session = 0;
    };

    KeyboardMoveSize(WindowAccess& access, WindowJobs& jobs, Outside outside);
    KeyboardMoveSize(const KeyboardMoveSize&) = delete;
    KeyboardMoveSize& operator=(const KeyboardMoveSize&) = delete;

    void begin(std::uint32_t id, MoveSizeMode mode, Rect frame);
    /// `putBack`: the window goes back to where the session started.
    void end(bool putBack);
    /// A key the helper captured; none when its notice could not be read.
    void captured(const std::optional<CaptureKey>& key);
    /// The window list changed: focus on another window ends the session.
    void windowsChanged(const std::vector<WindowInfo>& windows);
    const std::optional<Session>& session() const { return session_; }

private:
    void step(const Session& copy, Arrow arrow, bool fine, WindowJobs::Done done);
    void armWatchdog();
    void watchdog(int armed);

    WindowAccess& access_;
    WindowJobs& jobs_;
    Outside outside_;
    std::optional<Session> session_;
    int ticks_ = 0;
    std::optional<Subscription> capturedToken_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace dovrane::windows
