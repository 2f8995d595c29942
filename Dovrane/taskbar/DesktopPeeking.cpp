/*
 * Drives a lazily made cover from a one-shot timer that hover starts, with end as the common way
 * to stop both.
 */
#include "taskbar/DesktopPeeking.h"

#include <utility>

namespace dovrane::taskbar {

DesktopPeeking::DesktopPeeking(const TaskbarPrefs& prefs, Seam seam)
    : prefs_(prefs)
    , seam_(std::move(seam)) {}

DesktopPeeking::~DesktopPeeking() {
    end();
}

void DesktopPeeking::toggleDesktop() {
    end();
    seam_.dockShowDesktop();
}

taskbar::DesktopPeek* DesktopPeeking::cover() {
    // A maker that returned null is asked again next time.
    if (!peek_ && seam_.makePeek)
        peek_ = seam_.makePeek();
    return peek_.get();
}

void DesktopPeeking::end() {
    if (timer_)
        std::exchange(timer_, nullptr)->invalidate();
    if (peek_)
        peek_->hide();
}

void DesktopPeeking::hover(bool inside) {
    if (timer_)
        std::exchange(timer_, nullptr)->invalidate();
    if (!inside) {
        if (peek_)
            peek_->hide();
        return;
    }
    // Checked after the leave path, so a peek already shown still hides once the setting is off.
    if (!prefs_.peek)
        return;
    timer_ = seam_.after(0.5, [this] {
        if (taskbar::DesktopPeek* shown = cover())
            shown->show();
    });
}

} // namespace dovrane::taskbar
