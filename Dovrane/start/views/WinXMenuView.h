#pragma once

// The Win+X menus as the user sees them: menus popped up from the key panel
// (so they take the keyboard while another app stays in front), each entry
// chosen by its bare letter; the hidden "u" of the main menu asks for the
// power menu on its own, while the visible "Shut down or sign out" opens
// its commands as a submenu without letters.
//
// Main thread only; `popUp` runs the menu's tracking (a nested event loop).

#include "start/WinXMenu.h"
#include "ui/KeyPanel.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

namespace dovrane::start {

class WinXMenuView {
public:
    explicit WinXMenuView(ui::KeyPanel& panel)
        : panel_(panel) {}

    /// The menu of those items; choosing writes the pick.
    static std::unique_ptr<QMenu> build(const std::vector<WinXItem>& items,
                                        std::shared_ptr<WinXPick> pick);

    /// Pops the items up at the anchor and, once the menu and the panel are
    /// gone, in a later turn of the main queue, calls `done` with the pick.
    void popUp(const std::vector<WinXItem>& items, const StartAnchor& anchor, bool barAtTop,
               std::function<void(WinXPick)> done);
    bool tracking() const { return !tracked_.isNull(); }
    /// Ends the tracking as a dismissal.
    void cancel();

private:
    ui::KeyPanel& panel_;
    QPointer<QMenu> tracked_;
};

} // namespace dovrane::start
