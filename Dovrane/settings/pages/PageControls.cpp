/*
 * Draws and assembles the small parts that pages share. The tile has one drawing function, which
 * the widget calls from its paint event and which derives corner and symbol from the square it is
 * given, so the proportions hold when the size changes. The header puts that tile at a fixed 32
 * points beside its texts and takes in the control passed to it.
 */
#include "settings/pages/PageControls.h"

#include "DovraneKit/Product.h"
#include "ui/Form.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace dovrane::settings {

std::string settingsAppName(std::string_view displayName) {
    std::string name(displayName);
    // The search restarts from the front after each cut, so a ".app" formed by the cut goes too:
    // ".a.apppp" becomes ".app", then empty. Each pass removes four characters, so the loop ends.
    for (std::size_t at; (at = name.find(".app")) != std::string::npos;)
        name.erase(at, 4);
    return name;
}

void drawSettingsTile(QPainter& p, const QRectF& square, SettingsTab tab,
                      const ui::Palette& palette) {
    const auto& window = palette.window;
    // Paired with the restore at the end, so the caller's pen, brush and render hints survive the
    // call.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tab == SettingsTab::general ? window.generalTabTile : window.tabTile);
    const double radius = 0.27 * square.width();
    p.drawRoundedRect(square, radius, radius);
    const auto symbol = ui::symbolImage(std::string(settingsTabSymbol(tab)), 0.55 * square.width(),
                                        window.tabSymbol, p.device()->devicePixelRatioF());
    if (symbol) {
        // The image is measured in device pixels and the square in points: 36 pixels at ratio 2
        // make 18 points, which leaves 7 on each side of a 32-point tile.
        const QSizeF size = QSizeF(symbol->size()) / symbol->devicePixelRatio();
        p.drawImage(QRectF(square.center() - QPointF(size.width(), size.height()) / 2, size),
                    *symbol);
    }
    p.restore();
}

SettingsTile::SettingsTile(const ui::Palette& palette, SettingsTab tab, int side, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , tab_(tab) {
    setFixedSize(side, side);
}

void SettingsTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawSettingsTile(p, QRectF(rect()), tab_, palette_);
}

PageHeader::PageHeader(const ui::Palette& palette, SettingsTab tab,
                       const std::optional<std::string>& title, const std::string& detail,
                       QWidget* accessory, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4 + 6, 10, 4 + 6);
    row->setSpacing(12);
    row->addWidget(new SettingsTile(palette, tab, 32, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading =
        ui::formLabel(palette, title.value_or(std::string(settingsTabTitle(tab))), 13);
    heading->setFont(ui::systemFont(13, ui::Weight::semibold));
    texts->addWidget(heading);
    texts->addWidget(ui::formLabel(palette, detail, 11, true));
    row->addLayout(texts, 1);
    row->addSpacing(12);
    if (accessory) {
        accessory->setParent(this);
        row->addWidget(accessory, 0, Qt::AlignVCenter);
    }
}

QWidget* pausedNote(const ui::Palette& palette) {
    QLabel* note = ui::formLabel(
        palette, Product::name() + " is paused. Resume it from the menu-bar icon or General.", 11,
        true);
    note->setContentsMargins(10, 2, 10, 8);
    return note;
}

ui::Switch* masterSwitch(const ui::Palette& palette, const std::string& label) {
    return new ui::Switch(palette, label);
}

} // namespace dovrane::settings
