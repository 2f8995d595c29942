#pragma once

// A tiny invisible panel that may become key without activating the app:
// the app's own menus of other apps' windows (the window menu, the Win+X
// menu) pop up from it, so they take the keyboard while the app stays in
// the background and the window they act on keeps its place in front.
//
// The program owns one and hands it to the menus; it is on screen only
// while a menu tracks from it. Main thread only.

#include "ui/Panel.h"

namespace dovrane::ui {

class KeyPanel final : public Panel {
    Q_OBJECT

public:
    explicit KeyPanel(Toolkit& toolkit);

    bool canBecomeKey() const override { return true; }

    /// The menu tracking from the panel, if any.
    QPointer<QMenu> trackedMenu;
    using Panel::desktop;

    /// The point (0, 0) of the panel's content (its bottom-left corner, y
    /// up) in Qt's global coordinates: where a menu popped up from the panel
    /// has its top-left corner.
    QPoint contentOriginInQt();
};

} // namespace dovrane::ui
