#pragma once

// The Show desktop button's two uses: resting on it for half a second
// covers every display with its wallpaper (the peek) until the pointer
// leaves, and a click ends the peek and asks the Dock to show the desktop.
// The covers are made on first use.
//
// Owned by the taskbar module, which made the settings it reads. Main thread
// only.

#include "DovraneKit/Scheduling.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "taskbar/Bar.h"

#include <functional>
#include <memory>

namespace dovrane::taskbar {

class DesktopPeeking {
public:
    struct Seam {
        /// The desktop peek's covers; none when the program installed no
        /// maker.
        std::function<std::unique_ptr<taskbar::DesktopPeek>()> makePeek;
        /// A one-shot timer on the main loop.
        std::function<std::shared_ptr<Timer>(double, std::function<void()>)> after;
        /// The Dock's own Show desktop.
        std::function<void()> dockShowDesktop;
    };

    DesktopPeeking(const TaskbarPrefs& prefs, Seam seam);
    /// Ends the peek.
    ~DesktopPeeking();

    void toggleDesktop();
    /// Resting on the Show desktop button for 0.5 s shows the peek;
    /// leaving it ends the peek at once.
    void hover(bool inside);
    /// Ends the peek and its pending timer.
    void end();
    /// The peek, when it has been made.
    taskbar::DesktopPeek* peek() const { return peek_.get(); }

private:
    taskbar::DesktopPeek* cover();

    const TaskbarPrefs& prefs_;
    Seam seam_;
    std::unique_ptr<taskbar::DesktopPeek> peek_;
    std::shared_ptr<Timer> timer_;
};

} // namespace dovrane::taskbar
