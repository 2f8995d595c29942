/*
 * Passes pointer events over task buttons to the hover reducer and carries out what it decides.
 * Every event goes through `handle`, which first settles the timer and then lets `sync` bring the
 * face in line with `hover_.shown`. A timer that fires returns as one more event.
 */
#include "switcher/TaskbarPreviews.h"

namespace dovrane::switcher {

TaskbarPreviews::~TaskbarPreviews() {
    face_.detach();
}

void TaskbarPreviews::start() {
    // Access granted later counts from the next start.
    canCapture_ = source_.granted();
    running_ = true;
}

void TaskbarPreviews::stop() {
    // Must precede the reset, so that `sync` still gets to hide the open previews.
    dismiss();
    hover_ = {};
    running_ = false;
}

void TaskbarPreviews::entered(Button button) {
    if (!running_ || !face_.hasWindows(button) || source_.popupOpen() || !canCapture_)
        return;
    if (face_.covered())
        return;
    handle(Hover::Enter{button});
}

void TaskbarPreviews::exited(Button button) {
    if (running_)
        handle(Hover::Exit{button});
}

void TaskbarPreviews::handle(const Hover::Event& event) {
    const std::optional<PreviewTimer> result = hover_.handle(event);
    if (!hover_.timer)
        timer_ = 0;
    else if (result == PreviewTimer::open)
        schedule(Hover::openDelay);
    else if (result == PreviewTimer::close)
        schedule(Hover::closeDelay);
    sync();
}

void TaskbarPreviews::dismiss() {
    if (hover_ != Hover{})
        handle(Hover::Dismiss{});
}

void TaskbarPreviews::forget(Button button) {
    if (hover_.shown == button)
        handle(Hover::Dismiss{});
    if (hover_.hovered == button)
        hover_.hovered.reset();
}

void TaskbarPreviews::schedule(double interval) {
    const std::uint64_t generation = ++timers_;
    timer_ = generation;
    source_.after(interval, [this, alive = std::weak_ptr<int>(life_), generation] {
        // Timers are not cancelled at the source but outnumbered: if 2 is armed while 1 is
        // pending, 1 finds `timer_` at 2 and does nothing. Generations start at 1, so 0 matches
        // none.
        if (!alive.lock() || timer_ != generation)
            return;
        timer_ = 0;
        handle(Hover::Fired{});
    });
}

void TaskbarPreviews::sync() {
    const Button shown = hover_.shown.value_or(nullptr);
    if (shown) {
        if (face_.shown() == shown)
            return;
        if (face_.showable(shown))
            face_.show(shown);
        else
            handle(Hover::Dismiss{}); // the button went or emptied while it waited
        return;
    }
    if (face_.shown())
        face_.hide();
}

} // namespace dovrane::switcher
