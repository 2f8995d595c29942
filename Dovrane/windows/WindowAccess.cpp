/*
 * Reads and moves windows through the closures it was given, and remembers the frames it sets so
 * that a later notice of a move can be matched against them. Answers are guarded by a weak pointer
 * to a life token, so one arriving after the object is gone runs nothing. Work for an app queue
 * shares the expected frames under a mutex, and is cut off by a second token that clear replaces.
 */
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
    // Without a frame closure the frame comes out of the full state, and a state that could not be
    // read gives no frame.
    outside_.state(id, [guarded = std::move(guarded)](std::optional<AXState> state) {
        guarded(state ? std::optional(state->frame) : std::nullopt);
    });
}

void WindowAccess::setFrame(std::uint32_t id, Rect frame, std::optional<Size> now) {
    expected_->set(id, frame);
    // Compared with ==, not within frameTolerance: setting the position alone would leave a
    // slightly wrong size as it is.
    if (now && *now == frame.size && outside_.setPosition)
        outside_.setPosition(id, frame.origin);
    else
        outside_.setFrame(id, frame);
}

void WindowAccess::QueueAccess::setFrame(Rect frame, std::optional<Size> now) const {
    // Expected before the call: the app's notice of the move may reach the
    // main thread before this job's answer does.
    expected_.set(id_, frame);
    if (now && *now == frame.size && calls_.setPosition)
        calls_.setPosition(frame.origin);
    else
        calls_.setFrame(frame);
}

void WindowAccess::onAppQueue(std::uint32_t id,
                              std::function<std::function<void()>(const QueueAccess&)> work) {
    // The expected frames are held by a shared pointer because the job may outlive this object;
    // the tokens are weak so that the job does not keep them alive.
    auto guarded = [id, work = std::move(work), expected = expected_,
                    working = std::weak_ptr<int>(working_),
                    alive = std::weak_ptr<int>(life_)](const WindowCalls& calls) {
        if (working.expired())
            return std::function<void()>([] {});
        // The QueueAccess refers to calls, so the work must finish with it before returning and
        // not carry it into the block.
        std::function<void()> then = work(QueueAccess(id, calls, *expected));
        return std::function<void()>([alive, then = std::move(then)] {
            if (alive.lock() && then)
                then();
        });
    };
    if (outside_.onAppQueue) {
        outside_.onAppQueue(id, std::move(guarded));
        return;
    }
    // Over closures that answer at once, in order on this thread.
    WindowCalls calls;
    // The answer is written to a local by reference, so the closure has to call back before it
    // returns.
    calls.state = [this, id] {
        std::optional<AXState> answer;
        outside_.state(id, [&answer](std::optional<AXState> state) { answer = std::move(state); });
        return answer;
    };
    calls.frame = [this, id] {
        std::optional<Rect> answer;
        if (outside_.frame)
            outside_.frame(id, [&answer](std::optional<Rect> frame) { answer = frame; });
        else
            outside_.state(id, [&answer](std::optional<AXState> state) {
                answer = state ? std::optional(state->frame) : std::nullopt;
            });
        return answer;
    };
    calls.setFrame = [this, id](Rect frame) { outside_.setFrame(id, frame); };
    if (outside_.setPosition)
        calls.setPosition = [this, id](Point origin) { outside_.setPosition(id, origin); };
    guarded(calls)();
}

bool WindowAccess::expectedMove(const Moved& move) {
    const std::lock_guard lock(expected_->mutex);
    auto& frames = expected_->frames;
    const auto it = frames.find(move.window.id);
    // A move that ends elsewhere leaves the entry in place, still waiting for the one that reaches
    // it.
    if (it == frames.end() || !move.window.frame.isNear(it->second, frameTolerance))
        return false;
    frames.erase(it);
    return true;
}

void WindowAccess::keep(const std::set<std::uint32_t>& ids) {
    const std::lock_guard lock(expected_->mutex);
    std::erase_if(expected_->frames, [&](const auto& e) { return !ids.contains(e.first); });
}

void WindowAccess::clear() {
    // Replacing the token expires the weak pointers that waiting jobs hold; life_ stays, so blocks
    // from work already done still run.
    working_ = std::make_shared<int>(0);
    const std::lock_guard lock(expected_->mutex);
    expected_->frames.clear();
}

std::map<std::uint32_t, Rect> WindowAccess::expected() const {
    const std::lock_guard lock(expected_->mutex);
    return expected_->frames;
}

} // namespace dovrane::windows
