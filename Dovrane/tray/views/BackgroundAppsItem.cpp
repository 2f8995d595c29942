/*
 * Lays running apps out as a row of icon slots, with the surplus in a grid behind a last chevron
 * slot. refresh replaces apps_ whenever the list changes; painting, hit testing, tooltips and
 * menus derive their slots from it through visibleApps, rest and slotCount, so they agree on what
 * lies where. start subscribes and reads, notices lead back to refresh, and stop drops the
 * subscriptions. Mouse input goes through slotAt to activate, appMenu or toggleOverflow.
 */
#include "tray/views/BackgroundAppsItem.h"

#include "taskbar/views/BarView.h"
#include "tray/views/Anchor.h"
#include "ui/FlyoutControls.h"
#include "ui/MenuAction.h"
#include "ui/Symbols.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <cmath>

namespace dovrane::tray {

namespace {

// Six apps fit without a chevron. From seven on, five icons and the chevron fill the same six
// slots, so the row never grows past six.
constexpr std::size_t mostIcons = 6;
constexpr std::size_t iconsBesideChevron = 5;

/// A button of the overflow grid that also answers the right button.
class OverflowAppButton : public ui::FlyoutButton {
public:
    using ui::FlyoutButton::FlyoutButton;
    std::function<void(QPoint)> onRightClick;

protected:
    // With no handler set, a right press falls through to the base class like the other buttons.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton && onRightClick) {
            event->accept();
            onRightClick(event->globalPosition().toPoint());
            return;
        }
        ui::FlyoutButton::mousePressEvent(event);
    }
};

} // namespace

BackgroundAppsItem::BackgroundAppsItem(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent)
    : ui::TrayItem(toolkit, parent)
    , mac_(mac)
    , chevron_(ui::symbolImage("chevron.up", 14, toolkit.palette.text)) {
    setAccessibleDescription(tr("Hidden icons"));
}

BackgroundAppsItem::~BackgroundAppsItem() = default;

void BackgroundAppsItem::start() {
    if (started_)
        return;
    started_ = true;
    // apps_ may still hold the list from before a stop. Emptying it makes refresh see a difference
    // and rebuild; the hide below covers a new list that is empty too, since refresh then returns
    // at once.
    apps_.clear();
    hide();
    // The QPointer turns null with the item, so a late notice does nothing.
    const auto again = [weak = QPointer<BackgroundAppsItem>(this)] {
        if (weak)
            weak->refresh();
    };
    tokens_.push_back(mac_.observe(Change::appLaunched, again));
    tokens_.push_back(mac_.observe(Change::appQuit, again));
    prefsSub_ = mac_.observe(Change::settings, again);
    refresh();
}

void BackgroundAppsItem::stop() {
    started_ = false;
    tokens_.clear();
    prefsSub_.release();
    if (flyout_)
        flyout_->close();
}

// With 6 apps all 6 are returned; with 7 the first 5 are, and rest holds the other 2. The result
// is a copy, which stays intact if refresh replaces apps_.
std::vector<RunningAppInfo> BackgroundAppsItem::visibleApps() const {
    if (apps_.size() <= mostIcons)
        return apps_;
    return {apps_.begin(), apps_.begin() + iconsBesideChevron};
}

std::vector<RunningAppInfo> BackgroundAppsItem::rest() const {
    if (apps_.size() <= mostIcons)
        return {};
    return {apps_.begin() + iconsBesideChevron, apps_.end()};
}

std::size_t BackgroundAppsItem::slotCount() const {
    return visibleApps().size() + (rest().empty() ? 0 : 1);
}

double BackgroundAppsItem::intrinsicWidth() const {
    const std::size_t n = slotCount();
    // Slots are 26 apart and start 2 from the left, so three need 26 * 3 + 2 = 80.
    return n == 0 ? 0 : 26.0 * double(n) + 2;
}

void BackgroundAppsItem::refresh() {
    auto fresh = trayApps(mac_.runningApps(), mac_.taskbarPrefs());
    // An equal list ends the work here, so a notice that changes nothing leaves an open flyout
    // alone.
    if (fresh == apps_)
        return;
    apps_ = std::move(fresh);
    // The grid's buttons hold copies of the old apps, so the flyout is dropped and toggleOverflow
    // builds a new one when next asked.
    closeFlyout();
    flyout_.reset();
    flyoutIDs_.clear();
    setVisible(!apps_.empty());
    QStringList names;
    for (const RunningAppInfo& app : apps_)
        names << QString::fromStdString(app.name);
    setAccessibleName(names.join(", "));
    // A shorter list can leave the hovered index past the last slot.
    if (hovered_ && *hovered_ >= slotCount())
        hovered_.reset();
    updateGeometry();
    update();
    if (parentWidget())
        QMetaObject::invokeMethod(parentWidget(), "update");
}

void BackgroundAppsItem::closeFlyout() {
    if (flyout_)
        flyout_->close();
}

// Slot 1 starts at x = 2 + 26 = 28. In an item 48 high, bottom is 4 + 20.5 - 12 = 12.5, so y is 48
// - 12.5 - 24 = 11.5, rounded to 12.
QRect BackgroundAppsItem::slotRect(std::size_t i) const {
    // y up: 4 + (h - 7) / 2 - 12 from the bottom, 24 high.
    const double bottom = 4 + (height() - 7) / 2.0 - 12;
    return QRect(int(2 + 26 * i), int(std::lround(height() - bottom - 24)), 24, 24);
}

std::optional<std::size_t> BackgroundAppsItem::slotAt(QPoint point) const {
    if (!rect().contains(point))
        return std::nullopt;
    // Reaching 13 to either side of the centre closes the gaps between slots. Slot 0 covers 1 to
    // 27 and slot 1 covers 27 to 53; at the shared 27 the lower slot wins.
    for (std::size_t i = 0; i < slotCount(); ++i)
        if (std::abs(double(point.x()) - (26.0 * double(i) + 14)) <= 13)
            return i;
    return std::nullopt;
}

void BackgroundAppsItem::setHovered(std::optional<std::size_t> slot) {
    if (slot == hovered_)
        return;
    hovered_ = slot;
    ui::fadeRedraw(this);
}

void BackgroundAppsItem::mouseMoveEvent(QMouseEvent* event) {
    setHovered(slotAt(event->position().toPoint()));
    ui::TrayItem::mouseMoveEvent(event);
}

void BackgroundAppsItem::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    ui::TrayItem::leaveEvent(event);
}

void BackgroundAppsItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const auto slot = slotAt(event->position().toPoint());
        const auto shown = visibleApps();
        event->accept();
        // The chevron's index equals shown.size(), so it gets no menu; the press is accepted all
        // the same and goes no further.
        if (slot && *slot < shown.size()) {
            const auto menu = appMenu(shown[*slot]);
            toolkit().trackMenu(*menu, event->globalPosition().toPoint());
        }
        return;
    }
    ui::TrayItem::mousePressEvent(event);
}

void BackgroundAppsItem::mouseReleaseEvent(QMouseEvent* event) {
    ui::TrayItem::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The slot is taken from where the button is let go, so a release outside the item does
    // nothing.
    const auto slot = slotAt(event->position().toPoint());
    if (!slot)
        return;
    const auto shown = visibleApps();
    if (*slot < shown.size())
        activate(shown[*slot]);
    else
        toggleOverflow();
}

bool BackgroundAppsItem::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto slot = slotAt(help->pos());
        const auto shown = visibleApps();
        // Given the slot's rectangle, Qt takes the tip down once the pointer leaves that slot.
        if (slot && *slot < shown.size())
            QToolTip::showText(help->globalPos(), QString::fromStdString(shown[*slot].name), this,
                               slotRect(*slot));
        else
            QToolTip::hideText();
        return true;
    }
    return ui::TrayItem::event(event);
}

void BackgroundAppsItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::Canvas c{painter, double(height())};
    const auto shown = visibleApps();
    const std::size_t n = slotCount();
    const bool chevronOpen = flyout_ && flyout_->isOpen();
    for (std::size_t i = 0; i < n; ++i) {
        const QRect q = slotRect(i);
        // The canvas counts y from the bottom, slotRect from the top: in an item 48 high, a slot
        // at y 10 becomes 48 - 10 - 24 = 14.
        const Rect r{double(q.x()), height() - double(q.y()) - q.height(), double(q.width()),
                     double(q.height())};
        drawBackground(c, hovered_ == i, i == shown.size() && chevronOpen, r);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (const auto icon =
                taskbar::BarView::iconImage(mac_.appIcon(shown[i].bundleID, shown[i].pid), 16))
            painter.drawImage(QRectF(slotRect(i).adjusted(4, 4, -4, -4)), *icon);
    if (!rest().empty() && chevron_) {
        const QPointF centre = QRectF(slotRect(shown.size())).center();
        const QSizeF size = chevron_->deviceIndependentSize();
        // Rounded to whole coordinates, so that an odd size does not put the image on half points.
        const QPointF origin(std::round(centre.x() - size.width() / 2),
                             std::round(centre.y() - size.height() / 2));
        painter.drawImage(QRectF(origin, size), *chevron_);
    }
}

void BackgroundAppsItem::activate(const RunningAppInfo& app) {
    closeFlyout();
    // The pid picks this very process when several share a bundle identifier; the identifier is
    // the fallback when that fails.
    if (!mac_.bringForward(app.pid))
        mac_.activateApp(app.bundleID);
}

// The caller owns the menu, and the menu its actions. These carry copies of the app or its pid, so
// a refresh in the meantime does not change what they act on.
std::unique_ptr<QMenu> BackgroundAppsItem::appMenu(const RunningAppInfo& app) {
    auto menu = std::make_unique<QMenu>();
    const QString name = QString::fromStdString(app.name);
    menu->addAction(new ui::MenuAction(
        tr("Show ") + name,
        [weak = QPointer<BackgroundAppsItem>(this), app] {
            if (weak)
                weak->activate(app);
        },
        menu.get()));
    menu->addAction(new ui::MenuAction(
        tr("Quit ") + name,
        [weak = QPointer<BackgroundAppsItem>(this), pid = app.pid] {
            if (weak)
                weak->mac_.quit(pid);
        },
        menu.get()));
    return menu;
}

void BackgroundAppsItem::toggleOverflow() {
    const auto others = rest();
    std::vector<std::string> ids;
    for (const RunningAppInfo& app : others)
        ids.push_back(app.bundleID);
    // The flyout is reused while the same bundle identifiers overflow in the same order; refresh
    // resets flyout_, so a changed app list forces a rebuild too.
    if (!flyout_ || ids != flyoutIDs_) {
        closeFlyout();
        flyoutIDs_ = ids;
        const int n = int(others.size());
        auto* grid = new QWidget;
        // Cells of 32 inside a margin of 12, at most five across. Seven apps give a width of 5 *
        // 32 + 24 = 184 and, with (7 + 4) / 5 = 2 rows, a height of 88.
        const int width = std::min(n, 5) * 32 + 24;
        const int height = (n + 4) / 5 * 32 + 24;
        grid->resize(width, height);
        for (int i = 0; i < n; ++i) {
            const RunningAppInfo app = others[std::size_t(i)];
            auto* button = new OverflowAppButton(
                look(), taskbar::BarView::iconImage(mac_.appIcon(app.bundleID, app.pid), 16),
                QString(), QString::fromStdString(app.name),
                [weak = QPointer<BackgroundAppsItem>(this), app] {
                    if (weak)
                        weak->activate(app);
                },
                grid);
            button->imageSize = QSizeF(16, 16);
            button->onRightClick = [weak = QPointer<BackgroundAppsItem>(this), app](QPoint at) {
                if (!weak)
                    return;
                const auto menu = weak->appMenu(app);
                weak->toolkit().trackMenu(*menu, at);
            };
            // Rows of five from the top.
            button->setGeometry(12 + 32 * (i % 5), 12 + 32 * (i / 5), 32, 32);
        }
        flyout_ = std::make_unique<ui::Flyout>(grid, toolkit());
        // Repaints the item because the chevron's background depends on whether the flyout is
        // open.
        flyout_->onOpenChange = [weak = QPointer<BackgroundAppsItem>(this)] {
            if (weak)
                weak->update();
        };
    }
    flyout_->toggle(screenAnchor(*this, slotRect(visibleApps().size())), true);
}

} // namespace dovrane::tray
