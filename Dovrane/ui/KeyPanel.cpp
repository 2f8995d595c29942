#include "ui/KeyPanel.h"

namespace dovrane::ui {

KeyPanel::KeyPanel(Desktop& desktop)
    : Panel(desktop) {
    setLevel(level::popUpMenu);
    setFrame({0, 0, 1, 1});
    setWindowTitle("Key panel");
}

KeyPanel& KeyPanel::shared() {
    static KeyPanel* panel = new KeyPanel;
    return *panel;
}

QPoint KeyPanel::contentOriginInQt() {
    const Rect f = frame();
    return qtPoint({f.minX(), f.minY()});
}

} // namespace dovrane::ui
