#include "settings/views/SettingsView.h"

#include "settings/pages/PageControls.h"
#include "ui/Accessible.h"
#include "ui/AppWindow.h"
#include "ui/Control.h"
#include "ui/Palettes.h"

#include <QPainter>
#include <QPainterPath>

namespace dovrane::settings {

namespace {

constexpr double rowHeight = 32;
constexpr double sidebarTop = 52; // below the title bar's toolbar band

/// One sidebar row: the tab's tile and title. Accessibility presses it to
/// select the tab and reads "1" as its value while it is selected.
class SidebarRow : public ui::Control, public ui::Accessible {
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

    std::string accessibleRole() const override { return "AXRow"; }
    std::string accessibleTitle() const override { return std::string(settingsTabTitle(tab_)); }
    std::string accessibleValue() const override { return view_->tab() == tab_ ? "1" : "0"; }
    void accessiblePress() override { onClick(); }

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
        drawSettingsTile(p, QRectF(8, (rowHeight - 22) / 2, 22, 22), tab_, view_->look());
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

SettingsView::SettingsView(const ui::Palette& palette, PageMaker makePage, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , makePage_(std::move(makePage)) {
    setFixedSize(sizeHint());
    double y = sidebarTop;
    for (SettingsTab tab : allSettingsTabs) {
        auto* row = new SidebarRow(tab, this);
        row->move(10, static_cast<int>(y));
        y += rowHeight;
    }
    showPage();
}

void SettingsView::setTab(SettingsTab tab) {
    const bool another = tab != tab_;
    tab_ = tab;
    if (another)
        showPage();
    // The whole view: the sidebar rows and the title band change, and every
    // child in the region is drawn again with it.
    update();
}

void SettingsView::showPage() {
    // The old page may be the one whose button selected this tab: it goes
    // once that press has returned.
    if (page_) {
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    std::unique_ptr<QWidget> page = makePage_ ? makePage_(tab_) : nullptr;
    if (!page)
        return;
    page_ = page.release();
    page_->setParent(this);
    page_->setGeometry(sidebarWidth, pageTop, width() - sidebarWidth, height() - pageTop);
    page_->show();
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

} // namespace dovrane::settings
