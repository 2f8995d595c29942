/*
 * Measures a row of key caps once, on construction, and paints it from those figures. The
 * constructor turns key names into texts and widths, two vectors that share an index. sizeHint
 * adds up the widths and gaps for the fixed size, and paintEvent steps through both vectors with
 * the same gap, so the two must change together. Measuring and painting both take their font from
 * capFont; with different fonts the texts would no longer fit their caps.
 */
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

namespace {

constexpr int capHeight = 16;
constexpr int capSpacing = 3;

} // namespace

Keycaps::Keycaps(const ui::Palette& palette, const std::vector<std::string>& keys, QWidget* parent)
    : QWidget(parent)
    , palette_(palette) {
    const QFontMetricsF metrics(capFont());
    for (const std::string& key : keys) {
        texts_.push_back(QString::fromStdString(keycapText(key)));
        const double text = metrics.horizontalAdvance(texts_.back());
        // Five points of room on each side, with 18 as the floor: a text 7.2 wide gives 8 + 10 =
        // 18, one 20.5 wide gives 21 + 10 = 31.
        widths_.push_back(std::max(18, static_cast<int>(std::ceil(text)) + 10));
    }
    setFixedSize(sizeHint());
}

QSize Keycaps::sizeHint() const {
    int width = 0;
    for (int each : widths_)
        width += each;
    // Gaps lie only between caps, so three caps of 18 take 54 + 6 = 60. An empty list has to skip
    // this, as its unsigned size() - 1 would wrap around.
    if (!widths_.empty())
        width += capSpacing * static_cast<int>(widths_.size() - 1);
    return {width, capHeight};
}

void Keycaps::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(capFont());
    int x = 0;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const QRectF cap(x, 0, widths_[i], capHeight);
        // The border is stroked inside the cap's edge.
        p.setPen(QPen(palette_.window.keycapEdge, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(palette_.window.label);
        p.drawText(cap, Qt::AlignCenter, texts_[i]);
        x += widths_[i] + capSpacing;
    }
}

} // namespace dovrane::keyboard
