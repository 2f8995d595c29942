#pragma once

// Animation groups on the injected clock, as AppKit's run: every step of a
// group shares one duration and timing and the group's completion runs once
// when they end. Movement is dropped under Reduce Motion (a moving step jumps
// to its end at once); fades keep their time, so a group of movement alone
// finishes at once. A group stopped early runs its completion then, as a
// superseded AppKit animation does.
//
// Main thread only.

#include "ui/Desktop.h"

#include <functional>
#include <memory>
#include <vector>

namespace dovrane::ui {

class AnimationGroup : public std::enable_shared_from_this<AnimationGroup> {
public:
    enum class Timing { linear, easeOut, easeInEaseOut };

    struct Step {
        /// Called with the eased progress, 0 to 1.
        std::function<void(double)> apply;
        /// A move or resize rather than a fade.
        bool movement = false;
    };

    /// Starts a group. `completion` runs once, when every step has ended or
    /// when the group is stopped.
    static std::shared_ptr<AnimationGroup> run(Desktop& desktop, double duration, Timing timing,
                                               std::vector<Step> steps,
                                               std::function<void()> completion = {});

    /// Ends the group where it is and runs its completion.
    void stop();
    bool finished() const { return finished_; }

    /// Frames per second of the ticks.
    static constexpr double rate = 60;

    AnimationGroup(Desktop& desktop, double duration, Timing timing, std::vector<Step> steps,
                   std::function<void()> completion);

private:
    void tick();
    void finish();
    static double ease(Timing timing, double t);

    Desktop& desktop_;
    double duration_;
    Timing timing_;
    std::vector<Step> steps_;
    std::function<void()> completion_;
    double start_ = 0;
    bool finished_ = false;
};

/// Interpolation between two values, landing exactly on `to` at the end.
inline double lerp(double from, double to, double t) {
    return t >= 1 ? to : from + (to - from) * t;
}

} // namespace dovrane::ui
