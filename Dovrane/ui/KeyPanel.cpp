/*
 * Puts the panel at pop-up menu level with a 1 by 1 frame, and converts its bottom-left corner for
 * Qt.
 */
#include "ui/KeyPanel.h"

namespace dovrane::ui {

KeyPanel::KeyPanel(Toolkit& toolkit)
    : Panel(toolkit) {
    setLevel(level::popUpMenu);
    setFrame({0, 0, 1, 1});
    setWindowTitle("Key panel");
}

QPoint KeyPanel::contentOriginInQt() {
    const Rect f = frame();
    return qtPoint({f.minX(), f.minY()});
}

} // namespace dovrane::ui
