/*
 * Drives a set of step functions from one clock until their time is up. `run` settles what needs
 * no time, then schedules `tick`, which applies the eased progress and schedules itself again
 * until `finish`. The scheduled blocks share ownership of the group, so it plays on even if the
 * caller drops the returned pointer.
 */
#include "ui/Animation.h"

#include <algorithm>

namespace dovrane::ui {

AnimationGroup::AnimationGroup(Desktop& desktop, double duration, Timing timing,
                               std::vector<Step> steps, std::function<void()> completion)
    : desktop_(desktop)
    , duration_(duration)
    , timing_(timing)
    , steps_(std::move(steps))
    , completion_(std::move(completion)) {}

std::shared_ptr<AnimationGroup> AnimationGroup::run(Desktop& desktop, double duration,
                                                    Timing timing, std::vector<Step> steps,
                                                    std::function<void()> completion) {
    if (desktop.reduceMotion()) {
        std::erase_if(steps, [](const Step& s) {
            if (s.movement)
                s.apply(1);
            return s.movement;
        });
    }
    auto group = std::make_shared<AnimationGroup>(desktop, duration, timing, std::move(steps),
                                                  std::move(completion));
    group->start_ = desktop.now();
    // Here the completion runs before `run` has returned the group. A duration of 0 must not reach
    // `tick`, which divides by it.
    if (group->steps_.empty() || duration <= 0) {
        for (const Step& s : group->steps_)
            s.apply(1);
        group->finish();
    } else {
        for (const Step& s : group->steps_)
            s.apply(0);
        desktop.after(1 / rate, [group] { group->tick(); });
    }
    return group;
}

// At 0.5 easeOut gives 0.75; easeInEaseOut gives 0.125 at 0.25 and 0.875 at 0.75.
double AnimationGroup::ease(Timing timing, double t) {
    switch (timing) {
    case Timing::linear:
        return t;
    case Timing::easeOut:
        return 1 - (1 - t) * (1 - t);
    case Timing::easeInEaseOut:
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

void AnimationGroup::tick() {
    if (finished_)
        return;
    // Taken from the clock, so a late tick skips ahead rather than lengthening the animation.
    const double t = std::clamp((desktop_.now() - start_) / duration_, 0.0, 1.0);
    for (const Step& s : steps_)
        s.apply(ease(timing_, t));
    if (t >= 1)
        finish();
    else
        desktop_.after(1 / rate, [self = shared_from_this()] { self->tick(); });
}

void AnimationGroup::stop() {
    finish();
}

void AnimationGroup::finish() {
    if (finished_)
        return;
    // Set before the completion runs, which may call `stop` again; a tick still pending sees it
    // and does nothing.
    finished_ = true;
    if (auto completion = std::move(completion_))
        completion();
}

} // namespace dovrane::ui
