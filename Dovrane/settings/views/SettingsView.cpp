#include "settings/views/SettingsView.h"

#include "ui/AppWindow.h"
#include "ui/Control.h"
#include "ui/Palettes.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace dovrane::app {

namespace {

constexpr double rowHeight = 32;
constexpr double sidebarTop = 52; // below the title bar's toolbar band

QColor tintOf(const ui::Palette& palette, SettingsTab tab) {
    const auto& window = palette.window;
    return tab == SettingsTab::general ? window.generalTabTile : window.tabTile;
}

/// One sidebar row: the tab's tile and title.
class SidebarRow : public ui::Control {
public:
    SidebarRow(SettingsTab tab, SettingsView* view)
        : Control(Release::whenInside, view)
        , tab_(tab)
        , view_(view) {
        setFixedSize(SettingsView::sidebarWidth - 20, static_cast<int>(rowHeight));
        setAccessibleName(QString::fromUtf8(settingsTabTitle(tab).data(),
                                            static_cast<int>(settingsTabTitle(tab).size())));
        onClick = [this] { view_->onSelect(tab_); };
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& window = view_->look().window;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = view_->tab() == tab_;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(window.sidebarSelection);
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 6, 6);
        }
        // The tile: a rounded square of the tab's tint with its symbol in white.
        const QRectF tile(8, (rowHeight - 22) / 2, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(tintOf(view_->look(), tab_));
        p.drawRoundedRect(tile, 5, 5);
        const auto symbol = ui::symbolImage(std::string(settingsTabSymbol(tab_)), 14,
                                            window.tabSymbol, devicePixelRatioF());
        if (symbol) {
            const QSizeF size = QSizeF(symbol->size()) / symbol->devicePixelRatio();
            p.drawImage(QRectF(tile.center() - QPointF(size.width(), size.height()) / 2, size),
                        *symbol);
        }
        p.setPen(window.label);
        p.setFont(ui::systemFont(13));
        const auto title = settingsTabTitle(tab_);
        p.drawText(QRectF(38, 0, width() - 42, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    }

private:
    SettingsTab tab_;
    SettingsView* view_;
};

} // namespace

SettingsView::SettingsView(const ui::Palette& palette, QWidget* parent)
    : QWidget(parent)
    , palette_(palette) {
    setFixedSize(sizeHint());
    double y = sidebarTop;
    for (SettingsTab tab : allSettingsTabs) {
        auto* row = new SidebarRow(tab, this);
        row->move(10, static_cast<int>(y));
        y += rowHeight;
    }
}

void SettingsView::setTab(SettingsTab tab) {
    tab_ = tab;
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void SettingsView::paintEvent(QPaintEvent*) {
    const auto& window = palette_.window;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inside the window's rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    p.setClipPath(shape);
    // The sidebar: a lighter column inset from the window's edge, as macOS
    // draws a sidebar that runs under the title bar.
    p.setPen(Qt::NoPen);
    p.setBrush(window.sidebar);
    p.drawRoundedRect(QRectF(6, 6, sidebarWidth - 8, height() - 12), 10, 10);
    // The detail: the page's background and its title in the toolbar band.
    p.fillRect(QRectF(sidebarWidth, 0, width() - sidebarWidth, height()), window.page);
    p.fillRect(QRectF(sidebarWidth, ui::AppWindow::titleBarHeight + 24, width() - sidebarWidth, 1),
               window.separator);
    p.setPen(window.label);
    p.setFont(ui::systemFont(15, ui::Weight::semibold));
    const auto title = settingsTabTitle(tab_);
    p.drawText(QRectF(sidebarWidth + 20, 0, 400, ui::AppWindow::titleBarHeight + 24),
               Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(title.data(), static_cast<int>(title.size())));
}

} // namespace dovrane::app
