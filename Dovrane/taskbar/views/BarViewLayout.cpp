// The bar view's geometry: how many buttons fit and where everything goes
// (BarLayout.h measures, this places), the arrivals' and departures'
// animations, live reordering while a button is dragged, frames on screen
// for the pop-ups, and the bar's drawing.

#include "taskbar/views/BarView.h"
#include "ui/Panel.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace dovrane::taskbar {

using ui::Palette;

namespace {

// The classic look leaves the switch and takes the width at the end.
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

SlotKind slotKind(const BarItem& item) {
    if (std::holds_alternative<BarItem::Group>(item.kind))
        return SlotKind::group;
    return std::holds_alternative<TaskbarButton::Pinned>(
               std::get<BarItem::Single>(item.kind).button.kind)
               ? SlotKind::launcher
               : SlotKind::window;
}

// The counterpart of a view's `appID` for items that have no view; a button without a bundle
// identifier gives none.
std::optional<std::string> appOf(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->bundleID;
    return std::get<BarItem::Single>(item.kind).button.bundleID;
}

std::size_t buttonsOf(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons.size();
    return 1;
}

/// Unflipped bar coordinates to the widget's, in whole points.
QRect qtRect(const Rect& r, double barHeight) {
    // Qt counts y from the top, the layout from the bottom. In a bar 40 high, a rectangle at y 2
    // with height 30 has its top at 32 and so lands at Qt's y 8. `barRect` is the way back: 40 − 8
    // − 30 = 2.
    return QRect(int(std::lround(r.minX())), int(std::lround(barHeight - r.maxY())),
                 int(std::lround(r.width())), int(std::lround(r.height())));
}

Rect barRect(const QRect& q, double barHeight) {
    return {double(q.x()), barHeight - q.y() - q.height(), double(q.width()), double(q.height())};
}

} // namespace

// Handed to `barItems` by `setButtons`, which updates `pinnedCount_` first.
bool BarView::fits(std::size_t n) const {
    const double perButton = prefs_.showLabels ? prefs_.minButtonWidth + 4 : 36;
    const double p = double(pinnedCount_);
    // The comparison also prevents the unsigned subtraction from wrapping round when `n` is below
    // the number of launchers.
    const double others = n > pinnedCount_ ? double(n - pinnedCount_) : 0;
    // Each slot includes a gap of 4, and the last one needs none, hence the − 4. With 3 launchers,
    // `n` = 8, labels on and a minimum width of 100, the room must be at least 3 × 36 + 5 × 104 −
    // 4 = 624.
    return measure().room >= 36 * p + others * perButton - 4;
}

// Takes over a view that `makeViews` has already removed from `views_`. One that nobody sees is
// deleted at once; otherwise it fades, and unless motion is reduced also shrinks towards its left
// edge, and is deleted at the end.
void BarView::depart(TaskbarButtonView* view) {
    if (!hasWindow() || view->isHidden()) {
        delete view;
        return;
    }
    view->setLeaving();
    // The fading view is still above the bar, so without this it would go on catching presses
    // meant for what lies beneath it.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect from = view->geometry();
    std::vector<ui::AnimationGroup::Step> steps;
    // The view is a child of the bar and dies with it, possibly while the animation still runs.
    // The guarded pointer turns null then, and the steps do nothing.
    QPointer<TaskbarButtonView> guard(view);
    steps.push_back({[guard](double t) {
                         if (guard)
                             guard->setAlpha(ui::lerp(1, 0, t));
                     },
                     false});
    if (!toolkit_.desktop.reduceMotion())
        steps.push_back({[guard, from](double t) {
                             if (guard)
                                 guard->setGeometry(from.x(), from.y(),
                                                    int(std::lround(ui::lerp(from.width(), 0, t))),
                                                    from.height());
                         },
                         true});
    ui::AnimationGroup::run(toolkit_.desktop, animationDuration,
                            ui::AnimationGroup::Timing::easeInEaseOut, std::move(steps), [guard] {
                                // `deleteLater` leaves the deletion to the event loop, so the view
                                // is not destroyed in the middle of the animation's own callback.
                                if (guard)
                                    guard->deleteLater();
                            });
}

void BarView::moveButton(TaskbarButtonView& dragged, bool commit, double x) {
    // Comes before the early return, so a dragged button without an app is still put back in its
    // place by the queued pass. It also makes `layoutIfNeeded` at the end do its work.
    setNeedsLayout();
    const auto app = dragged.appID();
    if (!app)
        return;
    // Slots that are not on the bar are placed to the right of any possible pointer position, so
    // they take part in the order but the drag cannot pass them.
    constexpr double offBar = std::numeric_limits<double>::max();
    std::vector<dovrane::BarSlot> among;
    for (TaskbarButtonView* view : views_)
        if (view != &dragged)
            among.push_back(
                {view->appID() ? std::optional(*view->appID()) : std::nullopt,
                 view->isHidden() ? offBar : barRect(view->geometry(), height()).midX()});
    for (std::size_t i = views_.size(); i < items_.size(); ++i)
        among.push_back({appOf(items_[i]), offBar});
    const AppDrop drop = dropApp(*app, x, among, prefs_.pinned);
    // Each app's place in the new order, found once: the sort below asks
    // for it at every comparison.
    std::unordered_map<std::string, std::size_t> ranks;
    // The first place of an app counts, as `try_emplace` keeps an existing entry: the order A, B,
    // A, none gives A rank 0, B rank 1 and all buttons without an app rank 3. An app that is not
    // in the order ranks last.
    ranks.reserve(drop.apps.size());
    std::size_t noApp = drop.apps.size();
    for (std::size_t i = 0; i < drop.apps.size(); ++i)
        if (drop.apps[i])
            ranks.try_emplace(*drop.apps[i], i);
        else
            noApp = std::min(noApp, i);
    const auto rank = [&](const TaskbarButtonView* view) {
        const auto id = view->appID();
        if (!id)
            return noApp;
        const auto it = ranks.find(*id);
        return it == ranks.end() ? drop.apps.size() : it->second;
    };
    // The sort must be stable: several windows of one app have the same rank and keep their order
    // among themselves. `items_` stays as it is until `setButtons` brings a new list.
    std::stable_sort(views_.begin(), views_.end(),
                     [&](const auto* a, const auto* b) { return rank(a) < rank(b); });
    // During the drag the change stays within this bar's views; the new order is reported on
    // release.
    if (commit)
        actions_.layout.reorder(drop.apps, drop.pinned);
    // Laid out now so the other buttons follow the pointer; the pass queued above then finds
    // nothing to do.
    layoutIfNeeded();
}

bool BarView::hasWindow() const {
    // A bar in an ordinary window, or without a parent, counts as having no window here, so its
    // buttons get their frames at once and without fading.
    return qobject_cast<const ui::Panel*>(window()) != nullptr;
}

BarLayout BarView::measure() const {
    BarLayoutInput in;
    in.bounds = {double(width()), double(height())};
    in.startWidth = prefs_.startButton ? startWidthOf(toolkit_.palette.start) : 0;
    in.showDesktop = prefs_.showDesktopButton;
    in.quickLaunch = prefs_.quickLaunch.size();
    for (ui::TrayItem* item : shownTray())
        in.tray.push_back(item->intrinsicWidth());
    in.row.reserve(items_.size());
    // The row is read from the views first, because a drag reorders them before `items_` changes.
    // `layoutNow` depends on this order: index j of the layout's buttons belongs to `views_[j]`.
    for (const TaskbarButtonView* view : views_)
        in.row.push_back({slotKind(view->item()), buttonsOf(view->item()), view->dragging()});
    for (std::size_t i = views_.size(); i < items_.size(); ++i)
        in.row.push_back({slotKind(items_[i]), buttonsOf(items_[i]), false});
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
    // Many requests before control returns to the event loop lead to one pass. With `this` as the
    // context, Qt drops the queued call if the bar is destroyed first.
    layoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout runs, so a request made during it, as by `makeViews`, can
            // queue another pass.
            layoutQueued_ = false;
            layoutIfNeeded();
        },
        Qt::QueuedConnection);
}

void BarView::layoutIfNeeded() {
    if (!needsLayout_)
        return;
    // Cleared first for the same reason: a request raised inside `layoutNow` sets it again and is
    // not lost.
    needsLayout_ = false;
    layoutNow();
}

void BarView::resizeEvent(QResizeEvent*) {
    // A resize is laid out within its own event, so the children are not seen at their old places
    // in a bar of the new size.
    needsLayout_ = true;
    layoutIfNeeded();
}

void BarView::layoutNow() {
    // A bar that grew may now show items it made no views for.
    if (const std::size_t viewed = std::min(items_.size(), viewCap()); views_.size() < viewed)
        makeViews(viewed);
    const double H = height();
    const BarLayout layout = measure();
    start_->setGeometry(qtRect(layout.start, H));
    desktop_->setGeometry(qtRect(layout.desktop, H));
    quickLaunch_->setGeometry(qtRect(layout.quickLaunch, H));
    // `measure` built its tray widths from the same list, and nothing in between shows or hides a
    // tray item, so the indexes agree.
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
        // A shown button for which the layout has no frame keeps the one it has.
        if (layout.buttons[j])
            targets.emplace_back(view, qtRect(*layout.buttons[j], H));
    }
    more_->setCount(int(layout.hiddenButtons));
    more_->setVisible(layout.overflow.has_value());
    if (layout.overflow)
        more_->setGeometry(qtRect(*layout.overflow, H));

    const bool window = hasWindow();
    const bool animate = window && !toolkit_.desktop.reduceMotion();
    std::vector<ui::AnimationGroup::Step> steps;
    for (auto& [view, target] : targets) {
        // A view without a size has not been placed yet. It starts at its target with zero width,
        // or at full size when nothing may move, and in a panel it also starts transparent to be
        // faded in below.
        if (view->geometry().isNull() || view->geometry() == QRect(0, 0, 0, 0)) {
            view->setGeometry(animate ? QRect(target.x(), target.y(), 0, target.height()) : target);
            if (window)
                view->setAlpha(0);
        }
        QPointer<TaskbarButtonView> guard(view);
        if (view->geometry() != target) {
            if (animate) {
                // The start is where the view stands now, perhaps halfway through an earlier move,
                // so an interrupted move goes on without a jump. Just x and width glide; y and
                // height take their targets at the first step. The target is copied because
                // `targets` is gone when the steps run.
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
        // Also picks up views whose fade-in is cut short by the stop below, from the opacity they
        // had reached; otherwise they would stay half transparent.
        if (view->alpha() < 1) {
            const double from = view->alpha();
            steps.push_back({[guard, from](double t) {
                                 if (guard)
                                     guard->setAlpha(ui::lerp(from, 1, t));
                             },
                             false});
        }
    }
    // The former group is stopped before the new one starts, or both would set the frames of the
    // same views. With no steps, none is left running.
    if (arrivals_)
        arrivals_->stop();
    arrivals_.reset();
    if (!steps.empty())
        arrivals_ =
            ui::AnimationGroup::run(toolkit_.desktop, animationDuration,
                                    ui::AnimationGroup::Timing::easeInEaseOut, std::move(steps));
    update();
    actions_.layout.reanchorList(displayID);
    // An open preview follows its button's windows.
    previews_.refresh(*this);
}

// Outside a panel the anchor stays the zero rectangle, though the display is still given.
ButtonPlace BarView::placeOf(const QWidget& view) const {
    ButtonPlace place{displayID, {}};
    if (const auto* panel = qobject_cast<const ui::Panel*>(window())) {
        const QPoint at = view.mapTo(panel, QPoint(0, 0));
        const Rect f = panel->frame();
        // The panel's frame counts y from the bottom, while the mapped point counts from the top.
        // In a panel 40 high whose frame starts at 0, a view 30 high at Qt's y 2 gets 40 − 2 − 30
        // = 8.
        place.anchor = {f.minX() + at.x(), f.minY() + (panel->height() - at.y() - view.height()),
                        double(view.width()), double(view.height())};
    }
    return place;
}

std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
BarView::shownGroup(const std::string& bundleID) const {
    for (const TaskbarButtonView* view : views_) {
        // A group behind the overflow button is passed over, as it has no place on the bar to hang
        // a list from.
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
    // With glass on no background is filled, so the bar stays clear apart from the tray well and
    // the edge line.
    if (!prefs_.glass)
        ui::drawBarBackground(c, toolkit_.palette, bounds);
    for (ui::TrayItem* item : shownTray())
        if (item->width() > 0) {
            ui::drawTrayWell(c, toolkit_.palette, barRect(item->geometry(), height()).minX() - 4,
                             bounds);
            break;
        }
    // The canvas counts y from the bottom, so a bar at the bottom of the screen gets its line
    // along its top edge, at 39 in a bar 40 high, and other bars along their lower edge.
    const double edgeY = prefs_.position == BarPosition::bottom ? bounds.maxY() - 1 : 0;
    c.fill({0, edgeY, bounds.width(), 1}, toolkit_.palette.barEdge);
}

} // namespace dovrane::taskbar
