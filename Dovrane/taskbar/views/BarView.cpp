#include "taskbar/views/BarView.h"

#include "switcher/views/TaskbarPreviews.h"
#include "tray/views/ClockView.h"
#include "ui/MenuAction.h"
#include "ui/Panel.h"
#include "ui/Symbols.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace dovrane::taskbar {

using ui::Palette;

namespace {

BarView::TrayFactory& trayFactory() {
    static BarView::TrayFactory factory;
    return factory;
}

double startWidthOf(Palette::Start start) {
    switch (start) {
    case Palette::Start::avatar:
        return 36;
    case Palette::Start::orb:
        return 44;
    case Palette::Start::xp:
        return 96;
    case Palette::Start::classic:
        break;
    }
    return 64;
}

/// The user's picture, made once: the login user has none here, so the
/// person symbol in the look's text colour.
const std::optional<QImage>& userPicture() {
    static const std::optional<QImage> picture =
        ui::symbolImage("person.crop.circle.fill", 22, Palette::current().text, 2);
    return picture;
}

bool sameThing(const BarItem& a, const BarItem& b) {
    const auto* ga = std::get_if<BarItem::Group>(&a.kind);
    const auto* gb = std::get_if<BarItem::Group>(&b.kind);
    if (ga || gb)
        return ga && gb && ga->bundleID == gb->bundleID;
    const TaskbarButton& x = std::get<BarItem::Single>(a.kind).button;
    const TaskbarButton& y = std::get<BarItem::Single>(b.kind).button;
    return x.kind == y.kind;
}

const TaskbarButton& firstButton(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons.front();
    return std::get<BarItem::Single>(item.kind).button;
}

SlotKind slotKind(const TaskbarButtonView& view) {
    return view.isGroup()      ? SlotKind::group
           : view.isLauncher() ? SlotKind::launcher
                               : SlotKind::window;
}

std::size_t buttonsOf(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons.size();
    return 1;
}

/// Unflipped bar coordinates to the widget's, in whole points.
QRect qtRect(const Rect& r, double barHeight) {
    return QRect(int(std::lround(r.minX())), int(std::lround(barHeight - r.maxY())),
                 int(std::lround(r.width())), int(std::lround(r.height())));
}

Rect barRect(const QRect& q, double barHeight) {
    return {double(q.x()), barHeight - q.y() - q.height(), double(q.width()), double(q.height())};
}

} // namespace

void BarView::setTrayFactory(TrayFactory factory) {
    trayFactory() = std::move(factory);
}

std::unique_ptr<QMenu> menuOf(std::vector<MenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (MenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        auto* action = new ui::MenuAction(QString::fromStdString(item.title),
                                          std::move(item.action), menu.get());
        if (!item.keyEquivalent.empty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                             QString::fromStdString(item.keyEquivalent).toUpper()));
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        menu->addAction(action);
    }
    return menu;
}

BarView::BarView(BarActions& actions, QWidget* parent)
    : QWidget(parent)
    , actions_(actions) {
    setAttribute(Qt::WA_Hover);
    start_ = new IconButton(userPicture(), tr("Start"), true, this);
    desktop_ =
        new IconButton(ui::symbolImage("menubar.dock.rectangle", 14, Palette::current().text),
                       tr("Show desktop"), false, this);
    more_ = new OverflowButton(this);
    quickLaunch_ = new QuickLaunchView(actions_, this);
    for (std::size_t i = 0; i < tray_.size(); ++i)
        tray_[i] = trayFactory() ? trayFactory()(TraySlot(i), this) : nullptr;

    const auto pressOnBar = [this](QMouseEvent&) { actions_.barMouseDown(); };
    start_->onPressPassedOn = pressOnBar;
    desktop_->onPressPassedOn = pressOnBar;
    start_->onClick = [this] { actions_.toggleStart(displayID); };
    desktop_->onClick = [this] { actions_.toggleDesktop(); };
    desktop_->onHover = [this](bool inside) { actions_.desktopHover(inside); };
    more_->onClick = [this] { actions_.showOverflow(displayID); };
    onBarMenu = [this](QPoint at) { ui::menuPresenter()(menuOf(actions_.barMenu()), at); };

    configureClock();
    more_->hide();
    if (ui::TrayItem* notifications = tray_[std::size_t(TraySlot::notifications)])
        notifications->hide();
    for (QWidget* child : std::initializer_list<QWidget*>{start_, desktop_, more_, quickLaunch_})
        child->resize(0, 0);
}

BarView::~BarView() = default;

bool BarView::event(QEvent* event) {
    // Posted by Qt when a child's size hint changes (a tray item's text).
    if (event->type() == QEvent::LayoutRequest)
        setNeedsLayout();
    return QWidget::event(event);
}

void BarView::configureClock() {
    if (auto* clock = qobject_cast<tray::ClockView*>(tray_[std::size_t(TraySlot::clock)]))
        clock->configure(prefs_.clockStyle, prefs_.use24Hour, prefs_.calendarOnClick);
}

std::vector<std::pair<ui::TrayItem*, bool>> BarView::trayItems(const TaskbarPrefs& p) const {
    return {{tray_[0], p.trayApps},  {tray_[1], p.battery}, {tray_[2], p.sound},
            {tray_[3], p.bluetooth}, {tray_[4], p.clock},   {tray_[5], p.notifications}};
}

std::vector<ui::TrayItem*> BarView::shownTray() const {
    std::vector<ui::TrayItem*> shown;
    for (ui::TrayItem* item : tray_)
        if (item && !item->isHidden())
            shown.push_back(item);
    return shown;
}

void BarView::setPrefs(const TaskbarPrefs& prefs) {
    if (prefs == prefs_)
        return;
    const TaskbarPrefs old = std::exchange(prefs_, prefs);
    start_->setVisible(prefs_.startButton);
    desktop_->setVisible(prefs_.showDesktopButton);
    const auto before = trayItems(old);
    const auto now = trayItems(prefs_);
    for (std::size_t i = 0; i < now.size(); ++i) {
        ui::TrayItem* item = now[i].first;
        if (!item || now[i].second == before[i].second)
            continue;
        if (now[i].second) {
            item->show();
            if (trayRunning_)
                item->start();
        } else {
            item->stop();
            item->hide();
        }
    }
    configureClock();
    for (TaskbarButtonView* view : views_) {
        style(*view);
        if (prefs_.badges && !old.badges)
            if (const auto app = view->appID()) {
                const auto badge = actions_.badge(*app);
                view->setBadge(badge ? std::optional(QString::fromStdString(*badge))
                                     : std::nullopt);
            }
    }
    quickLaunch_->setPaths(prefs_.quickLaunch);
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->update();
    update();
    setNeedsLayout();
}

void BarView::style(TaskbarButtonView& view) {
    view.setShowLabel(prefs_.showLabels);
    view.setIconSide(prefs_.smallIcons ? 16 : 18);
    if (!prefs_.badges)
        view.setBadge(std::nullopt);
}

bool BarView::fits(std::size_t n) const {
    const double perButton = prefs_.showLabels ? prefs_.minButtonWidth + 4 : 36;
    const double p = double(pinnedCount_);
    const double others = n > pinnedCount_ ? double(n - pinnedCount_) : 0;
    return measure().room >= 36 * p + others * perButton - 4;
}

void BarView::setButtons(const std::vector<TaskbarButton>& buttons, CombineMode mode) {
    pinnedCount_ = std::size_t(std::count_if(buttons.begin(), buttons.end(), [](const auto& b) {
        return std::holds_alternative<TaskbarButton::Pinned>(b.kind);
    }));
    const bool wasCombined = mode == mode_ ? combined_ : false;
    BarItems result = barItems(
        buttons, mode, [this](std::size_t n) { return fits(n); }, wasCombined);
    mode_ = mode;
    combined_ = result.combined;
    if (result.items == items_)
        return;
    items_ = std::move(result.items);

    std::vector<TaskbarButtonView*> old = views_;
    std::vector<TaskbarButtonView*> fresh;
    fresh.reserve(items_.size());
    for (const BarItem& item : items_)
        fresh.push_back(buttonView(item, old));
    views_ = std::move(fresh);
    for (TaskbarButtonView* view : old)
        depart(view);
    setOpenList(openList_);
    for (TaskbarButtonView* view : views_)
        view->setOpen(openList_ && view->isGroup() &&
                      std::holds_alternative<std::string>(*openList_) &&
                      view->appID() == std::get<std::string>(*openList_));
    setNeedsLayout();
}

TaskbarButtonView* BarView::buttonView(const BarItem& item, std::vector<TaskbarButtonView*>& old) {
    TaskbarButtonView* view = nullptr;
    const auto match = std::find_if(old.begin(), old.end(), [&](TaskbarButtonView* candidate) {
        return sameThing(candidate->item(), item);
    });
    if (match != old.end()) {
        view = *match;
        old.erase(match);
        // An unchanged item keeps its name, icon and badge (badges change
        // through `updateBadges`): most refreshes change one button.
        if (view->item() == item) {
            style(*view);
            return view;
        }
    } else {
        view = new TaskbarButtonView(item, actions_, this);
    }
    refreshView(*view, item);
    if (!view->parentWidget())
        view->setParent(this);
    return view;
}

void BarView::refreshView(TaskbarButtonView& view, const BarItem& item) {
    view.setItem(item);
    view.setIcon(iconImage(actions_.buttonIcon(firstButton(item)), 18));
    view.setTitle(QString::fromStdString(actions_.appName(item)));
    const auto app = view.appID();
    const auto badge = app && prefs_.badges ? actions_.badge(*app) : std::nullopt;
    view.setBadge(badge ? std::optional(QString::fromStdString(*badge)) : std::nullopt);
    style(view);
}

void BarView::depart(TaskbarButtonView* view) {
    if (!hasWindow() || view->isHidden()) {
        delete view;
        return;
    }
    view->setLeaving();
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect from = view->geometry();
    std::vector<ui::AnimationGroup::Step> steps;
    QPointer<TaskbarButtonView> guard(view);
    steps.push_back({[guard](double t) {
                         if (guard)
                             guard->setAlpha(ui::lerp(1, 0, t));
                     },
                     false});
    if (!ui::Desktop::current().reduceMotion())
        steps.push_back({[guard, from](double t) {
                             if (guard)
                                 guard->setGeometry(from.x(), from.y(),
                                                    int(std::lround(ui::lerp(from.width(), 0, t))),
                                                    from.height());
                         },
                         true});
    ui::AnimationGroup::run(ui::Desktop::current(), animationDuration,
                            ui::AnimationGroup::Timing::easeInEaseOut, std::move(steps), [guard] {
                                if (guard)
                                    guard->deleteLater();
                            });
}

void BarView::setOpenList(std::optional<ListSource> source) {
    openList_ = std::move(source);
    const std::string* group = openList_ ? std::get_if<std::string>(&*openList_) : nullptr;
    for (TaskbarButtonView* view : views_)
        view->setOpen(group && view->isGroup() && view->appID() == *group);
    more_->setOpen(openList_ && std::holds_alternative<OverflowList>(*openList_));
}

void BarView::updateBadges(const std::vector<std::string>& changed) {
    for (TaskbarButtonView* view : views_) {
        const auto app = view->appID();
        if (!app || std::find(changed.begin(), changed.end(), *app) == changed.end())
            continue;
        const auto badge = actions_.badge(*app);
        view->setBadge(badge ? std::optional(QString::fromStdString(*badge)) : std::nullopt);
    }
}

TaskbarButtonView* BarView::visibleButton(std::size_t n) const {
    if (n < 1)
        return nullptr;
    std::size_t seen = 0;
    for (TaskbarButtonView* view : views_)
        if (!view->isHidden() && ++seen == n)
            return view;
    return nullptr;
}

std::vector<TaskbarButton> BarView::hiddenButtons() const {
    std::vector<TaskbarButton> hidden;
    for (TaskbarButtonView* view : views_) {
        if (!view->isHidden())
            continue;
        if (const auto* group = std::get_if<BarItem::Group>(&view->item().kind))
            hidden.insert(hidden.end(), group->buttons.begin(), group->buttons.end());
        else
            hidden.push_back(std::get<BarItem::Single>(view->item().kind).button);
    }
    return hidden;
}

void BarView::startTray() {
    if (trayRunning_)
        return;
    trayRunning_ = true;
    for (const auto& [item, on] : trayItems(prefs_))
        if (item && on)
            item->start();
}

void BarView::stopTray() {
    if (!trayRunning_)
        return;
    trayRunning_ = false;
    for (ui::TrayItem* item : tray_)
        if (item)
            item->stop();
}

void BarView::moveButton(TaskbarButtonView& dragged, bool commit, double x) {
    setNeedsLayout();
    const auto app = dragged.appID();
    if (!app)
        return;
    std::vector<dovrane::BarSlot> among;
    for (TaskbarButtonView* view : views_)
        if (view != &dragged)
            among.push_back({view->appID(), view->isHidden()
                                                ? std::numeric_limits<double>::max()
                                                : barRect(view->geometry(), height()).midX()});
    const AppDrop drop = dropApp(*app, x, among, prefs_.pinned);
    const auto rank = [&](const TaskbarButtonView* view) {
        const auto it = std::find(drop.apps.begin(), drop.apps.end(), view->appID());
        return std::size_t(it - drop.apps.begin());
    };
    std::stable_sort(views_.begin(), views_.end(),
                     [&](const auto* a, const auto* b) { return rank(a) < rank(b); });
    if (commit)
        actions_.reorder(drop.apps, drop.pinned);
    layoutIfNeeded();
}

bool BarView::hasWindow() const {
    return qobject_cast<const ui::Panel*>(window()) != nullptr;
}

BarLayout BarView::measure() const {
    BarLayoutInput in;
    in.bounds = {double(width()), double(height())};
    in.startWidth = prefs_.startButton ? startWidthOf(Palette::current().start) : 0;
    in.showDesktop = prefs_.showDesktopButton;
    in.quickLaunch = prefs_.quickLaunch.size();
    for (ui::TrayItem* item : shownTray())
        in.tray.push_back(item->intrinsicWidth());
    for (const TaskbarButtonView* view : views_)
        in.row.push_back({slotKind(*view), buttonsOf(view->item()), view->dragging()});
    in.showLabels = prefs_.showLabels;
    in.minButtonWidth = prefs_.minButtonWidth;
    in.maxButtonWidth = prefs_.maxButtonWidth;
    in.overflowWidth = [this](std::size_t n) { return more_->fittingWidth(n); };
    return layoutBar(in);
}

void BarView::setNeedsLayout() {
    needsLayout_ = true;
    if (layoutQueued_)
        return;
    layoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            layoutQueued_ = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void BarView::layoutIfNeeded() {
    if (!needsLayout_)
        return;
    needsLayout_ = false;
    layoutNow();
}

void BarView::resizeEvent(QResizeEvent*) {
    needsLayout_ = true;
    layoutIfNeeded();
}

void BarView::layoutNow() {
    const double H = height();
    const BarLayout layout = measure();
    start_->setGeometry(qtRect(layout.start, H));
    desktop_->setGeometry(qtRect(layout.desktop, H));
    quickLaunch_->setGeometry(qtRect(layout.quickLaunch, H));
    const auto shown = shownTray();
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(qtRect(layout.tray[i], H));

    std::vector<std::pair<TaskbarButtonView*, QRect>> targets;
    for (std::size_t j = 0; j < views_.size(); ++j) {
        TaskbarButtonView* view = views_[j];
        if (j >= layout.shown) {
            view->hide();
            continue;
        }
        view->show();
        if (layout.buttons[j])
            targets.emplace_back(view, qtRect(*layout.buttons[j], H));
    }
    more_->setCount(int(layout.hiddenButtons));
    more_->setVisible(layout.overflow.has_value());
    if (layout.overflow)
        more_->setGeometry(qtRect(*layout.overflow, H));

    const bool window = hasWindow();
    const bool animate = window && !ui::Desktop::current().reduceMotion();
    std::vector<ui::AnimationGroup::Step> steps;
    for (auto& [view, target] : targets) {
        if (view->geometry().isNull() || view->geometry() == QRect(0, 0, 0, 0)) {
            view->setGeometry(animate ? QRect(target.x(), target.y(), 0, target.height()) : target);
            if (window)
                view->setAlpha(0);
        }
        QPointer<TaskbarButtonView> guard(view);
        if (view->geometry() != target) {
            if (animate) {
                const QRect from = view->geometry();
                steps.push_back(
                    {[guard, from, target = target](double t) {
                         if (guard)
                             guard->setGeometry(
                                 int(std::lround(ui::lerp(from.x(), target.x(), t))), target.y(),
                                 int(std::lround(ui::lerp(from.width(), target.width(), t))),
                                 target.height());
                     },
                     true});
            } else {
                view->setGeometry(target);
            }
        }
        if (view->alpha() < 1) {
            const double from = view->alpha();
            steps.push_back({[guard, from](double t) {
                                 if (guard)
                                     guard->setAlpha(ui::lerp(from, 1, t));
                             },
                             false});
        }
    }
    if (arrivals_)
        arrivals_->stop();
    arrivals_.reset();
    if (!steps.empty())
        arrivals_ =
            ui::AnimationGroup::run(ui::Desktop::current(), animationDuration,
                                    ui::AnimationGroup::Timing::easeInEaseOut, std::move(steps));
    update();
    actions_.reanchorList(displayID);
    // An open preview follows its button's windows.
    switcher::TaskbarPreviews::shared().refresh(*this);
}

ButtonPlace BarView::placeOf(const QWidget& view) const {
    ButtonPlace place{displayID, {}};
    if (const auto* panel = qobject_cast<const ui::Panel*>(window())) {
        const QPoint at = view.mapTo(panel, QPoint(0, 0));
        const Rect f = panel->frame();
        place.anchor = {f.minX() + at.x(), f.minY() + (panel->height() - at.y() - view.height()),
                        double(view.width()), double(view.height())};
    }
    return place;
}

std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
BarView::shownGroup(const std::string& bundleID) const {
    for (const TaskbarButtonView* view : views_) {
        if (view->isHidden())
            continue;
        if (const auto* group = std::get_if<BarItem::Group>(&view->item().kind);
            group && group->bundleID == bundleID)
            return std::pair{placeOf(*view).anchor, group->buttons};
    }
    return std::nullopt;
}

void BarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::Canvas c{painter, double(height())};
    const Rect bounds{0, 0, double(width()), double(height())};
    if (!prefs_.glass)
        ui::drawBarBackground(c, bounds);
    for (ui::TrayItem* item : shownTray())
        if (item->width() > 0) {
            ui::drawTrayWell(c, barRect(item->geometry(), height()).minX() - 4, bounds);
            break;
        }
    const double edgeY = prefs_.position == BarPosition::bottom ? bounds.maxY() - 1 : 0;
    c.fill({0, edgeY, bounds.width(), 1}, Palette::current().barEdge);
}

void BarView::enterEvent(QEnterEvent*) {
    onPointerEntered();
}

void BarView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    switcher::TaskbarPreviews::shared().dismiss();
    if (event->button() == Qt::LeftButton) {
        actions_.barMouseDown();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    actions_.barMouseDown();
    QWidget* hit = childAt(event->position().toPoint());
    if ((!hit || hit == start_) && onBarMenu)
        onBarMenu(event->globalPosition().toPoint());
}

std::optional<QImage> BarView::iconImage(const std::optional<AppIcon>& icon, double side) {
    if (!icon)
        return std::nullopt;
    static std::map<std::tuple<std::optional<std::string>, std::string, std::string, double>,
                    QImage>
        made;
    const auto key = std::make_tuple(icon->themeIcon, icon->name, icon->seed, side);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    constexpr double scale = 2;
    QImage image(int(side * scale), int(side * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tile =
        QColor::fromHsv(int(qHash(QString::fromStdString(icon->seed)) % 360), 150, 200);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, tile.lighter(115));
    fill.setColorAt(1, tile.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.22, side * 0.22);
    std::optional<QImage> glyph;
    if (icon->themeIcon)
        glyph = ui::themeIconImage(*icon->themeIcon, side * 0.62,
                                   ui::Palette::current().glyphOnColour, scale);
    if (glyph) {
        const QSizeF size = glyph->deviceIndependentSize();
        p.drawImage(QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(),
                           size.height()),
                    *glyph);
    } else {
        QFont font = ui::systemFont(side * 0.58, ui::Weight::semibold);
        p.setFont(font);
        p.setPen(ui::Palette::current().glyphOnColour);
        const QString initial = QString::fromStdString(icon->name).left(1).toUpper();
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, initial);
    }
    p.end();
    made.emplace(key, image);
    return image;
}

} // namespace dovrane::taskbar
