#pragma once

// What every view of the app stands on, made once by the program and handed
// to each view by reference: the Mac it draws on, the look in use, where the
// bars sit and how a context menu shows. Tests make their own over a fake
// desktop, so no view reaches a process-wide slot.
//
// Owned by whoever makes the views (the program's `main`, a test); it must
// outlive them. Main thread only.

#include "ui/Desktop.h"
#include "ui/MenuPlacement.h"
#include "ui/Palettes.h"

#include <QMenu>
#include <QPoint>
#include <functional>
#include <memory>

namespace dovrane::ui {

/// Pops a context menu up at a point of Qt's global coordinates; the menu
/// goes when it closes.
using MenuPresenter = std::function<void(std::unique_ptr<QMenu> menu, QPoint at)>;
/// Tracks a menu at a point of Qt's global coordinates until it closes; the
/// caller keeps the menu.
using MenuTracker = std::function<void(QMenu& menu, QPoint at)>;

class Toolkit {
public:
    explicit Toolkit(Desktop& desktop)
        : desktop(desktop) {}
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    Desktop& desktop;
    /// The look in use. The app assigns it when the settings' look changes;
    /// views keep a reference to it and read it as they paint, so every view
    /// follows at its next paint.
    Palette palette = Palette::windows10();
    /// Whether the taskbar sits at the top of its screen: flyouts open
    /// downward then.
    std::function<bool()> barIsAtTop = [] { return false; };
    /// Tests replace these to read and choose from the menus.
    /// The point goes with the menu: the desktop places it on the Mac's
    /// displays, which Qt does not know.
    MenuPresenter presentMenu = [](std::unique_ptr<QMenu> menu, QPoint at) {
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setProperty(menuPopUpAtProperty, at);
        shown->popup(at);
    };
    MenuTracker trackMenu = [](QMenu& menu, QPoint at) {
        menu.setProperty(menuPopUpAtProperty, at);
        menu.exec(at);
    };
};

} // namespace dovrane::ui
