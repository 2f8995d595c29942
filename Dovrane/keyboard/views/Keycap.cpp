#include "keyboard/views/Keycap.h"

#include "ui/Palettes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <cmath>
#include <utility>

namespace dovrane::keyboard {

namespace {

QFont capFont() {
    return ui::systemFont(11, ui::Weight::medium);
}

} // namespace

std::string keycapText(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> symbols{{
        {"Cmd", "⌘"},
        {"Control", "⌃"},
        {"Option", "⌥"},
        {"Shift", "⇧"},
        {"Left", "←"},
        {"Right", "→"},
        {"Up", "↑"},
        {"Down", "↓"},
        {"Enter", "↩"},
        {"Backspace", "⌫"},
        {"Delete", "⌦"},
        {"Esc", "⎋"},
    }};
    for (const auto& [name, symbol] : symbols)
        if (name == key)
            return std::string(symbol);
    return std::string(key);
}

Keycap::Keycap(const ui::Palette& palette, const std::string& key, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , text_(QString::fromStdString(keycapText(key))) {
    setFixedSize(sizeHint());
}

QSize Keycap::sizeHint() const {
    const double text = QFontMetricsF(capFont()).horizontalAdvance(text_);
    return {std::max(18, static_cast<int>(std::ceil(text)) + 10), 16};
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is stroked inside the cap's edge.
    p.setPen(QPen(palette_.window.keycapEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(palette_.window.label);
    p.setFont(capFont());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

} // namespace dovrane::keyboard
