/*
 * Picks the side of the point first, then clamps each axis into the visible part.
 */
#include "ui/MenuPlacement.h"

#include <algorithm>

namespace dovrane::ui {

Point placePopUpMenu(Point at, Size menu, const Rect& visible) {
    Point origin = at;
    if (origin.y + menu.height > visible.maxY())
        origin.y = at.y - menu.height;
    // The outer max wins when the menu is taller than the visible part, so its top edge stays in
    // view and the bottom runs over.
    origin.y = std::max(visible.minY(), std::min(origin.y, visible.maxY() - menu.height));
    origin.x = std::max(visible.minX(), std::min(origin.x, visible.maxX() - menu.width));
    return origin;
}

} // namespace dovrane::ui
