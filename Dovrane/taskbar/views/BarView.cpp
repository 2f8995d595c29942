// The bar view's buttons, tray and settings; its geometry, animations and
// drawing are in BarViewLayout.cpp.

#include "taskbar/views/BarView.h"

#include "tray/views/ClockView.h"
#include "ui/MenuAction.h"
#include "ui/Symbols.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace dovrane::taskbar {

using ui::Palette;

namespace {

/// The user's picture, made once: the login user has none here, so the
/// person symbol in the text colour of the look the first bar was made in.
const std::optional<QImage>& userPicture(const QColor& text) {
    static const std::optional<QImage> picture =
        ui::symbolImage("person.crop.circle.fill", 22, text, 2);
    return picture;
}

/// What a button view stands for across updates: a group by its app, a
/// single button by its window or its launcher's app. Two items are the
/// same thing when their identities are equal.
std::string viewIdentity(const BarItem& item) {
    // The prefix letter keeps the kinds apart, so a group and a launcher of the same app never
    // share a view: for `a.b` they give `ga.b` and `pa.b`. A window goes by its id alone, so it
    // keeps its view when its title changes.
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return "g" + group->bundleID;
    const TaskbarButton& button = std::get<BarItem::Single>(item.kind).button;
    if (const auto* window = std::get_if<TaskbarButton::Window>(&button.kind))
        return "w" + std::to_string(window->id);
    return "p" + std::get<TaskbarButton::Pinned>(button.kind).bundleID;
}

// The pairwise test for an update in place. A group matches a group of the same app whatever its
// members; two single buttons match by `kind`, so a change in the button's other fields still
// leaves the same thing. A group and a single button never match.
bool sameThing(const BarItem& a, const BarItem& b) {
    const auto* ga = std::get_if<BarItem::Group>(&a.kind);
    const auto* gb = std::get_if<BarItem::Group>(&b.kind);
    if (ga || gb)
        return ga && gb && ga->bundleID == gb->bundleID;
    return std::get<BarItem::Single>(a.kind).button.kind ==
           std::get<BarItem::Single>(b.kind).button.kind;
}

// `setButtons` compares this number before and after an update: a group going from 2 to 3 buttons
// asks for a new layout, a changed title does not.
std::size_t membersOf(const BarItem& item) {
    const auto* group = std::get_if<BarItem::Group>(&item.kind);
    return group ? group->buttons.size() : 1;
}

/// The glyph on an app's coloured tile, the same in every look.
QColor glyphOnTile() {
    return Palette::windows10().glyphOnColour;
}

// A group must hold at least one button, since `front()` of an empty list is undefined. Its first
// button supplies the icon for the whole group.
const TaskbarButton& firstButton(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons.front();
    return std::get<BarItem::Single>(item.kind).button;
}

} // namespace

// Takes the items by value so that each action can be moved into the menu. The caller owns the
// result.
std::unique_ptr<QMenu> menuOf(std::vector<MenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (MenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        auto* action = new ui::MenuAction(QString::fromStdString(item.title),
                                          std::move(item.action), menu.get());
        // A key equivalent of `q` becomes the shortcut Ctrl+Q; an empty one sets no shortcut.
        if (!item.keyEquivalent.empty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                             QString::fromStdString(item.keyEquivalent).toUpper()));
        // An item is made checkable just when it is checked, so an unchecked item is a plain entry
        // without a check state.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        menu->addAction(action);
    }
    return menu;
}

BarView::BarView(ui::Toolkit& toolkit, const TrayFactory& trayItems, PreviewReports& previews,
                 const BarActions& actions, QWidget* parent)
    : QWidget(parent)
    , toolkit_(toolkit)
    , previews_(previews)
    , actions_(actions) {
    setAttribute(Qt::WA_Hover);
    const Palette& palette = toolkit_.palette;
    start_ = new IconButton(palette, userPicture(palette.text), tr("Start"), true, this);
    desktop_ = new IconButton(palette, ui::symbolImage("menubar.dock.rectangle", 14, palette.text),
                              tr("Show desktop"), false, this);
    more_ = new OverflowButton(palette, this);
    quickLaunch_ = new QuickLaunchView(toolkit_, actions_.quickLaunch, this);
    // The slot's number is its index in `tray_`, which `trayItems` relies on as well. With no
    // factory, or when the factory returns none, the entry stays null, so code that walks the tray
    // has to test for null.
    for (std::size_t i = 0; i < tray_.size(); ++i)
        tray_[i] = trayItems ? trayItems(TraySlot(i), this) : nullptr;

    // Presses that these children pass on reach the same `barMouseDown` that `mousePressEvent`
    // reports for a press on the bar itself.
    const auto pressOnBar = [this](QMouseEvent&) { actions_.buttons.barMouseDown(); };
    start_->onPressPassedOn = pressOnBar;
    desktop_->onPressPassedOn = pressOnBar;
    quickLaunch_->onPressOnBar = [this] { actions_.buttons.barMouseDown(); };
    // `displayID` is read at the click, not here: it is still unset while the bar is being
    // constructed and may be assigned later.
    start_->onClick = [this] { actions_.buttons.toggleStart(displayID); };
    desktop_->onClick = [this] { actions_.buttons.toggleDesktop(); };
    desktop_->onHover = [this](bool inside) { actions_.buttons.desktopHover(inside); };
    more_->onClick = [this] { actions_.buttons.showOverflow(displayID); };
    // The menu is built anew at each opening, so it shows the items as they are at that moment.
    // The member is public and can be replaced or emptied, which is why `mousePressEvent` tests it
    // before the call.
    onBarMenu = [this](QPoint at) { toolkit_.presentMenu(menuOf(actions_.buttons.barMenu()), at); };

    configureClock();
    more_->hide();
    // `setPrefs` shows or hides a tray item just when its setting differs from the held one. The
    // notifications item therefore starts hidden here and appears when its setting turns from off
    // to on.
    if (ui::TrayItem* notifications = tray_[std::size_t(TraySlot::notifications)])
        notifications->hide();
    // Qt gives a new child widget a default size that is not empty. At zero size these children
    // cover nothing until the first `layoutNow` gives them their frames.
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
    // The cast gives null both for an empty slot and for a tray item that is no clock, and the
    // settings are then dropped.
    if (auto* clock = qobject_cast<tray::ClockView*>(tray_[std::size_t(TraySlot::clock)]))
        clock->configure(prefs_.clockStyle, prefs_.use24Hour, prefs_.calendarOnClick);
}

std::vector<std::pair<ui::TrayItem*, bool>> BarView::trayItems(const TaskbarPrefs& p) const {
    // The pairs follow the order of `TraySlot`, whatever the settings are. `setPrefs` walks the
    // lists for the old and the new settings side by side by index, so this order must not depend
    // on `p`.
    return {{tray_[0], p.trayApps},  {tray_[1], p.battery}, {tray_[2], p.sound},
            {tray_[3], p.bluetooth}, {tray_[4], p.clock},   {tray_[5], p.notifications}};
}

std::vector<ui::TrayItem*> BarView::shownTray() const {
    std::vector<ui::TrayItem*> shown;
    // `isHidden` tells whether the item itself was hidden, while `isVisible` would also be false
    // whenever the bar is not on screen. With the latter, a bar measured before it is shown would
    // reserve no room for its tray.
    for (ui::TrayItem* item : tray_)
        if (item && !item->isHidden())
            shown.push_back(item);
    return shown;
}

void BarView::setPrefs(const TaskbarPrefs& prefs) {
    if (prefs == prefs_)
        return;
    // The old settings are kept for the comparisons below; from here on `prefs_`, and every method
    // that reads it, has the new ones.
    const TaskbarPrefs old = std::exchange(prefs_, prefs);
    start_->setVisible(prefs_.startButton);
    desktop_->setVisible(prefs_.showDesktopButton);
    const auto before = trayItems(old);
    const auto now = trayItems(prefs_);
    // An item whose setting did not change is left alone, so a running one is not restarted. A
    // newly enabled item is started here just when the tray runs; otherwise `startTray` does it
    // later. Items are shown before they start and stopped before they are hidden.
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
        // `style` can remove a badge but not supply one, so turning badges on has to fetch them
        // here. Turning them off needs nothing more than the `style` call above.
        if (prefs_.badges && !old.badges)
            if (const auto app = view->appID()) {
                const auto badge = actions_.faces.badge(*app);
                view->setBadge(badge ? std::optional(QString::fromStdString(*badge))
                                     : std::nullopt);
            }
    }
    quickLaunch_->setPaths(prefs_.quickLaunch);
    // `children()` can hold objects that are not widgets, hence the cast.
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->update();
    update();
    setNeedsLayout();
}

// Applies the settings that concern a single view. It must run on reused views too, since the
// settings may have changed while the view's item did not.
void BarView::style(TaskbarButtonView& view) {
    view.setShowLabel(prefs_.showLabels);
    view.setIconSide(prefs_.smallIcons ? 16 : 18);
    if (!prefs_.badges)
        view.setBadge(std::nullopt);
}

// Goes from the cheapest outcome to the dearest: an equal list ends the call, the same things in
// the same places refresh single views, and anything else goes through `makeViews`, which still
// reuses the views it can match.
void BarView::setButtons(std::vector<TaskbarButton> buttons, CombineMode mode) {
    // Counted before `barItems` runs, for two reasons: the `fits` callback reads `pinnedCount_`,
    // and the list is moved away in that call.
    pinnedCount_ = std::size_t(std::count_if(buttons.begin(), buttons.end(), [](const auto& b) {
        return std::holds_alternative<TaskbarButton::Pinned>(b.kind);
    }));
    // The former combined state counts only while the mode stays the same; a change of mode starts
    // from not combined.
    const bool wasCombined = mode == mode_ ? combined_ : false;
    BarItems result = barItems(
        std::move(buttons), mode, [this](std::size_t n) { return fits(n); }, wasCombined);
    mode_ = mode;
    combined_ = result.combined;
    if (result.items == items_)
        return;
    // The same buttons in the same places (a title, the focus or a window
    // of a group changed): only the views whose items changed are told, and
    // the bar is laid out again only when a group's count changed or an
    // item without a view changed.
    const std::size_t viewed = std::min(result.items.size(), viewCap());
    // The comparison asks the views for their items instead of reading `items_`, because
    // `moveButton` sorts `views_` during a drag and leaves `items_` in its old order.
    if (result.items.size() == items_.size() && views_.size() == viewed &&
        std::equal(views_.begin(), views_.end(), result.items.begin(),
                   [](const TaskbarButtonView* view, const BarItem& item) {
                       return sameThing(view->item(), item);
                   })) {
        // The condition above makes both lists equally long, and `viewed` is no more than that
        // length, so both offsets are in range. These items have no view to refresh, but they
        // count in the layout.
        bool relayout = !std::equal(items_.begin() + std::ptrdiff_t(viewed), items_.end(),
                                    result.items.begin() + std::ptrdiff_t(viewed));
        for (std::size_t i = 0; i < views_.size(); ++i) {
            if (views_[i]->item() == result.items[i])
                continue;
            // The counts are compared before `refreshView`, which replaces the view's item and
            // with it the old count.
            relayout = relayout || membersOf(views_[i]->item()) != membersOf(result.items[i]);
            refreshView(*views_[i], result.items[i]);
        }
        items_ = std::move(result.items);
        if (relayout)
            setNeedsLayout();
        return;
    }
    // `makeViews` reads `items_`, so the new list has to be in place first.
    items_ = std::move(result.items);
    makeViews(viewed);
}

std::size_t BarView::viewCap() const {
    // No slot is narrower than a launcher's, so a bar never shows more than
    // this many: items past it stay data and count behind the overflow
    // button, and thousands of pinned apps cost a handful of widgets. Never
    // fewer than a few dozen, so a bar not yet sized has views to lay out.
    const double narrowest = std::min(
        launcherSlot, (prefs_.showLabels ? prefs_.minButtonWidth : unlabelledWidth) + buttonGap);
    // With a narrowest slot of 36, a bar 3600 wide gives 100 + 2 = 102 views, and one 1440 wide
    // gives 42, raised to 64. The 2 covers the fraction cut off by the conversion and leaves one
    // spare. The lower limit of 1 keeps a zero or negative width setting from breaking the
    // division.
    return std::max<std::size_t>(64, std::size_t(double(width()) / std::max(narrowest, 1.0)) + 2);
}

void BarView::makeViews(std::size_t count) {
    // The old views by what they stand for, each list in bar order: a bar
    // of thousands of launchers matches each item in one look-up.
    std::unordered_map<std::string, std::deque<TaskbarButtonView*>> old;
    // `count` must not exceed the length of `items_`, which is indexed without a check below; both
    // callers pass the smaller of that length and `viewCap()`.
    old.reserve(views_.size());
    for (TaskbarButtonView* view : views_)
        old[viewIdentity(view->item())].push_back(view);
    std::vector<TaskbarButtonView*> fresh;
    fresh.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        fresh.push_back(buttonView(items_[i], old));
    // Views that no item claimed are collected before `views_` is replaced, since afterwards the
    // old list is gone.
    const std::unordered_set<TaskbarButtonView*> kept(fresh.begin(), fresh.end());
    std::vector<TaskbarButtonView*> leaving;
    for (TaskbarButtonView* view : views_)
        if (!kept.contains(view))
            leaving.push_back(view);
    // The new list goes in before `depart`, which may delete a view at once: `views_` must not
    // hold a deleted pointer. A view that fades out instead stays a child of the bar, but layout,
    // counting and badge updates no longer see it.
    views_ = std::move(fresh);
    for (TaskbarButtonView* view : leaving)
        depart(view);
    // New views do not know about an open list yet, so the held source is applied again to all of
    // them.
    setOpenList(openList_);
    // When `layoutNow` is the caller, it goes on to place the views itself, and this queues one
    // more pass. That pass finds enough views unless the bar grew again, so the two do not call
    // each other endlessly.
    setNeedsLayout();
}

TaskbarButtonView* BarView::buttonView(const BarItem& item, OldViews& old) {
    TaskbarButtonView* view = nullptr;
    // The matched view is taken off its list, so no view is given to two items. If two items share
    // an identity, the first gets the leftmost old view, the second the next, and a third a new
    // one.
    const auto match = old.find(viewIdentity(item));
    if (match != old.end() && !match->second.empty()) {
        view = match->second.front();
        match->second.pop_front();
        // An unchanged item keeps its name, icon and badge (badges change
        // through `updateBadges`): most refreshes change one button.
        if (view->item() == item) {
            style(*view);
            return view;
        }
    } else {
        view = new TaskbarButtonView(toolkit_, previews_, item, actions_.tasks, this);
    }
    refreshView(*view, item);
    if (!view->parentWidget())
        view->setParent(this);
    return view;
}

// Brings a view fully in line with an item, whether the view is new or reused for a changed item.
void BarView::refreshView(TaskbarButtonView& view, const BarItem& item) {
    view.setItem(item);
    // The picture is made at 18 points even when `style` sets an icon side of 16, so changing the
    // icon size needs no new picture.
    view.setIcon(iconImage(actions_.faces.buttonIcon(firstButton(item)), 18));
    view.setTitle(QString::fromStdString(actions_.faces.appName(item)));
    const auto app = view.appID();
    // Without an app, or with badges off, the result is none, which also clears a badge the reused
    // view still carries.
    const auto badge = app && prefs_.badges ? actions_.faces.badge(*app) : std::nullopt;
    view.setBadge(badge ? std::optional(QString::fromStdString(*badge)) : std::nullopt);
    style(view);
}

void BarView::setOpenList(std::optional<ListSource> source) {
    openList_ = std::move(source);
    // A source that holds a string names the app whose group has its list open; `OverflowList`
    // stands for the overflow button. With any other source, or none, `group` is null.
    const std::string* group = openList_ ? std::get_if<std::string>(&*openList_) : nullptr;
    // All views are told, not just the matching one, so the button that was open before is closed
    // by the same pass.
    for (TaskbarButtonView* view : views_)
        view->setOpen(group && view->isGroup() && view->appID() && *view->appID() == *group);
    more_->setOpen(openList_ && std::holds_alternative<OverflowList>(*openList_));
}

void BarView::updateBadges(const std::vector<std::string>& changed) {
    for (TaskbarButtonView* view : views_) {
        const auto app = view->appID();
        // An item without a view needs nothing here, since `refreshView` asks for the badge when a
        // view is made for it.
        if (!app || std::find(changed.begin(), changed.end(), *app) == changed.end())
            continue;
        const auto badge = actions_.faces.badge(*app);
        view->setBadge(badge ? std::optional(QString::fromStdString(*badge)) : std::nullopt);
    }
}

void BarView::refreshFaces(const ArrivedFaces& faces) {
    for (TaskbarButtonView* view : views_) {
        const auto app = view->appID();
        // A face without a bundle identifier is kept by pid, which the
        // view does not know: those few ask again whenever any arrive.
        if (app ? !faces.apps.contains(*app) : faces.pids.empty())
            continue;
        view->setIcon(iconImage(actions_.faces.buttonIcon(firstButton(view->item())), 18));
        view->setTitle(QString::fromStdString(actions_.faces.appName(view->item())));
    }
    if (!faces.files.empty())
        quickLaunch_->refreshIcons(faces.files);
}

TaskbarButtonView* BarView::visibleButton(std::size_t n) const {
    if (n < 1)
        return nullptr;
    std::size_t seen = 0;
    // The count goes up for shown views alone: with the second of three views hidden, `n` = 2
    // gives the third.
    for (TaskbarButtonView* view : views_)
        if (!view->isHidden() && ++seen == n)
            return view;
    return nullptr;
}

std::vector<TaskbarButton> BarView::hiddenButtons() const {
    std::vector<TaskbarButton> hidden;
    // A group is taken apart into its buttons, so the result counts windows and launchers rather
    // than bar items: a hidden group of 3 and two launchers give 5 entries.
    const auto add = [&](const BarItem& item) {
        if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
            hidden.insert(hidden.end(), group->buttons.begin(), group->buttons.end());
        else
            hidden.push_back(std::get<BarItem::Single>(item.kind).button);
    };
    // Hidden views come first and the items without views after them, which keeps bar order, since
    // `layoutNow` hides views from the end of the row. The answer reflects the last layout, not
    // one still queued.
    for (TaskbarButtonView* view : views_)
        if (view->isHidden())
            add(view->item());
    for (std::size_t i = views_.size(); i < items_.size(); ++i)
        add(items_[i]);
    return hidden;
}

void BarView::startTray() {
    if (trayRunning_)
        return;
    // Set before the items start; from now on `setPrefs` starts an item as soon as its setting
    // turns on.
    trayRunning_ = true;
    for (const auto& [item, on] : trayItems(prefs_))
        if (item && on)
            item->start();
}

void BarView::stopTray() {
    if (!trayRunning_)
        return;
    trayRunning_ = false;
    // Goes over the whole tray, not just the enabled items, so `stop` also reaches items that
    // never started or that `setPrefs` already stopped, and has to allow that.
    for (ui::TrayItem* item : tray_)
        if (item)
            item->stop();
}

void BarView::enterEvent(QEnterEvent*) {
    // Called without a test because the header gives it a default that does nothing. Assigning an
    // empty function would make this call throw.
    onPointerEntered();
}

void BarView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps Qt from passing it on to the bar's parent. Any button closes an
    // open preview; a left or right press is also reported, and just the right one can open the
    // menu.
    event->accept();
    previews_.dismiss();
    if (event->button() == Qt::LeftButton) {
        actions_.buttons.barMouseDown();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    actions_.buttons.barMouseDown();
    // A press that a child ignores also arrives here, as Qt passes it up to the parent. The point
    // is therefore looked up again, so that the menu opens over the bare bar or the Start button
    // but not over another child.
    QWidget* hit = childAt(event->position().toPoint());
    if ((!hit || hit == start_) && onBarMenu)
        onBarMenu(event->globalPosition().toPoint());
}

namespace {

using IconKey = std::tuple<std::optional<std::string>, std::string, std::string, double>;

// One cache for all bars, kept until the program ends; entries are never dropped. It has no lock,
// which fits the main-thread rule in the header.
std::map<IconKey, QImage>& madeIcons() {
    static std::map<IconKey, QImage> made;
    return made;
}

} // namespace

bool BarView::iconImageMade(const std::optional<AppIcon>& icon, double side) {
    // A missing icon counts as made, since `iconImage` then returns at once. The key must be built
    // just as it is there, side included: a picture made at 18 says nothing about one at 16.
    return !icon ||
           madeIcons().contains(std::make_tuple(icon->themeIcon, icon->name, icon->seed, side));
}

std::optional<QImage> BarView::iconImage(const std::optional<AppIcon>& icon, double side) {
    if (!icon)
        return std::nullopt;
    auto& made = madeIcons();
    // Everything that shapes the picture is in the key: the theme glyph, the name that gives the
    // initial, the seed that gives the colour, and the side.
    const auto key = std::make_tuple(icon->themeIcon, icon->name, icon->seed, side);
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    constexpr double scale = 2;
    // A side of 18 makes an image of 36 by 36 pixels. With the pixel ratio set before the painter
    // opens, all drawing below is in points from 0 to 18.
    QImage image(int(side * scale), int(side * scale), QImage::Format_ARGB32_Premultiplied);
    // Qt leaves the pixels of a new image uninitialised, so without this the corners outside the
    // tile would show leftovers.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hash is unsigned, so the remainder lies in 0 to 359, the range of hues Qt accepts; a
    // hash of 1000 gives 280. Saturation and value are fixed, so tiles differ by hue alone.
    const QColor tile =
        QColor::fromHsv(int(qHash(QString::fromStdString(icon->seed)) % 360), 150, 200);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, tile.lighter(115));
    fill.setColorAt(1, tile.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The tile is inset by half a point on all sides: at 18 it runs from 0.5 to 17.5, with corners
    // of 18 × 0.22 = 3.96.
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.22, side * 0.22);
    std::optional<QImage> glyph;
    if (icon->themeIcon)
        glyph = ui::themeIconImage(*icon->themeIcon, side * 0.62, glyphOnTile(), scale);
    // The glyph is rendered at the same scale of 2, so its size in points is used for centring,
    // not its pixel size: one 11 points wide starts at (18 − 11) / 2 = 3.5.
    if (glyph) {
        const QSizeF size = glyph->deviceIndependentSize();
        p.drawImage(QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(),
                           size.height()),
                    *glyph);
    } else {
        // Without a theme glyph the name's first letter stands in; an empty name draws nothing and
        // leaves the bare tile. The pen has to be set again, as text is drawn with it and the tile
        // turned it off.
        QFont font = ui::systemFont(side * 0.58, ui::Weight::semibold);
        p.setFont(font);
        p.setPen(glyphOnTile());
        const QString initial = QString::fromStdString(icon->name).left(1).toUpper();
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, initial);
    }
    // Ended before the image is stored: copying an image that is still being painted on makes Qt
    // copy all its pixels, while afterwards the cache and the caller share them.
    p.end();
    made.emplace(key, image);
    return image;
}

} // namespace dovrane::taskbar
