/*
 * Runs one move or size session: begin starts the capture, each arrow queues a step as a job of
 * the window, and end closes the capture and the hint. Steps, replies and timers may arrive after
 * their session is over, so each compares a number taken from ticks_ before it acts. session_
 * holds the frame last read back, from which the next step starts.
 */
#include "windows/KeyboardMoveSize.h"

#include "DovraneKit/KeysMessages.h"

#include <algorithm>
#include <variant>

namespace dovrane::windows {

namespace {

constexpr double moveSizeWatchdog = 10.0;

} // namespace

KeyboardMoveSize::KeyboardMoveSize(WindowAccess& access, WindowJobs& jobs, Outside outside)
    : access_(access)
    , jobs_(jobs)
    , outside_(std::move(outside)) {}

void KeyboardMoveSize::begin(std::uint32_t id, MoveSizeMode mode, Rect frame) {
    ++ticks_;
    // Example: a begin that brings ticks_ to 5 sets both tick and session to 5; the first arrow
    // makes tick 6 and leaves session at 5, so the timer armed with 5 finds 6 and does nothing.
    session_ = Session{id, mode, frame, frame, ticks_, ticks_};
    capturedToken_ = outside_.observe(KeysBridge::captured, [this](const KeysBridge::Notice& n) {
        const auto message = KeysBridge::decodeAs<KeysBridge::Captured>(n.object, n.userInfo);
        captured(message ? std::optional(message->key) : std::nullopt);
    });
    outside_.capture(true);
    outside_.hint(mode, frame);
    armWatchdog();
}

void KeyboardMoveSize::captured(const std::optional<CaptureKey>& key) {
    if (!key || !session_)
        return;
    const auto* arrow = std::get_if<capturekey::Arrow>(&*key);
    if (!arrow) {
        // Return, Escape, or the helper ending the capture itself.
        end(std::holds_alternative<capturekey::Cancel>(*key));
        return;
    }
    const Session copy = *session_;
    session_->tick = ++ticks_;
    armWatchdog();
    jobs_.enqueue(copy.id, [this, copy, a = arrow->arrow, fine = arrow->fine](
                               WindowJobs::Done done) { step(copy, a, fine, done); });
}

void KeyboardMoveSize::step(const Session& copy, Arrow arrow, bool fine, WindowJobs::Done done) {
    if (!session_ || session_->session != copy.session) {
        done();
        return;
    }
    // Starts from the live frame, not the copy's: with several arrows queued, each must build on
    // what the one before reached.
    const Rect frame = stepped(session_->frame, arrow, fine, copy.mode);
    access_.setFrame(copy.id, frame);
    access_.read(copy.id, [this, copy, done](std::optional<AXState> state) {
        if (state && session_ && session_->session == copy.session) {
            session_->frame = state->frame;
            outside_.hint(copy.mode, state->frame);
        }
        done();
    });
}

void KeyboardMoveSize::end(bool putBack) {
    if (!session_)
        return;
    const Session copy = *session_;
    // Reset before the put-back is queued, so steps still waiting find no session and cannot move
    // the window after it.
    session_.reset();
    capturedToken_.reset();
    if (putBack)
        jobs_.enqueue(copy.id, [this, copy](WindowJobs::Done done) {
            access_.setFrame(copy.id, copy.start);
            done();
        });
    outside_.capture(false);
    outside_.hint(std::nullopt, copy.frame);
}

void KeyboardMoveSize::windowsChanged(const std::vector<WindowInfo>& windows) {
    if (!session_)
        return;
    const auto focused = std::ranges::find_if(windows, &WindowInfo::isFocused);
    // A list with no focused window at all ends the session too.
    if (focused == windows.end() || focused->id != session_->id)
        end(false);
}

void KeyboardMoveSize::armWatchdog() {
    outside_.after(moveSizeWatchdog, [this, armed = ticks_, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            watchdog(armed);
    });
}

void KeyboardMoveSize::watchdog(int armed) {
    if (session_ && session_->tick == armed)
        end(false);
}

} // namespace dovrane::windows
