#include "ui/KeyPanel.h"

namespace dovrane::ui {

KeyPanel::KeyPanel(Toolkit& toolkit)
    : Panel(toolkit) {
    setLevel(level::popUpMenu);
    setFrame({0, 0, 1, 1});
    setWindowTitle("Key panel");
}

QPoint KeyPanel::contentOriginInQt() {
    const auto screens = desktop().screens();
    const double mainHeight = screens.empty() ? 0 : screens.front().height();
    const Rect f = frame();
    return toQt({f.minX(), f.minY(), 0, 0}, mainHeight).topLeft();
}

} // namespace dovrane::ui
