#pragma once

// Where a tray item's flyout opens from: a rectangle of the item in screen
// space (y up), through the panel that holds it; the zero rectangle when
// the item is in no panel (the flyout's placement keeps it on a screen).

#include "DovraneKit/Geometry.h"
#include "ui/Panel.h"

#include <QWidget>

namespace dovrane::tray {

inline Rect screenAnchor(const QWidget& view, const QRect& local) {
    const auto* panel = qobject_cast<const ui::Panel*>(view.window());
    if (!panel || panel == &view)
        return {0, 0, 0, 0};
    const QPoint topLeft = view.mapTo(panel, local.topLeft());
    const Rect frame = panel->frame();
    return {frame.minX() + topLeft.x(), frame.maxY() - topLeft.y() - local.height(),
            double(local.width()), double(local.height())};
}

} // namespace dovrane::tray
