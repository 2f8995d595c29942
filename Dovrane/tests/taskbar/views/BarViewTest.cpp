// The bar view and its buttons: reuse across updates, arrivals and
// departures on the clock, the drag threshold, badge and chip geometry, the
// file-drag hold, the bar menu's hit rule, and pictures of the four looks.

#include "taskbar/views/BarView.h"

#include "../../ui/FakeDesktop.h"
#include "ui/Panel.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using ui::testing::FakeDesktop;

/// Every side a bar asks, recorded; the bar asks nothing of the group list
/// or the Quick Launch strip here, and its buttons' reports for the previews
/// go nowhere.
struct FakeActions : TaskButtonActions,
                     BarButtonActions,
                     BarLayoutActions,
                     ButtonFaces,
                     GroupListActions,
                     QuickLaunchActions,
                     PreviewReports {

    // One word or phrase for each recorded request, in the order they came, so a test can check
    // both what was asked and that nothing else was.
    std::vector<std::string> calls;
    // The app order of the latest `reorder`; a further one replaces it.
    std::vector<std::optional<std::string>> reordered;
    // Badge text by app. An app that is missing has no badge, while an empty text is a badge
    // without a number.
    std::map<std::string, std::string> badges;

    void toggleStart(std::optional<std::uint32_t>) override { calls.push_back("start"); }
    void toggleDesktop() override { calls.push_back("desktop"); }
    void desktopHover(bool inside) override { calls.push_back(inside ? "peek" : "unpeek"); }
    void showOverflow(std::optional<std::uint32_t>) override { calls.push_back("overflow"); }
    void barMouseDown() override { calls.push_back("down"); }
    void click(const BarItem& item, bool, const ButtonPlace&) override {
        // `std::visit` picks the `name` overload for a single button or a group, so a click on the
        // window "One" is recorded as "click One".
        calls.push_back("click " + std::visit([](const auto& k) { return name(k); }, item.kind));
    }
    void newWindow(const BarItem::Kind&) override { calls.push_back("new window"); }
    // Recorded apart from "click", so that a file held over a button cannot pass for a press.
    void activateForDrop(const BarItem::Kind&) override { calls.push_back("drop"); }
    void reorder(const std::vector<std::optional<std::string>>& apps,
                 const std::vector<std::string>&) override {
        calls.push_back("reorder");
        reordered = apps;
    }
    std::optional<AppIcon> buttonIcon(const TaskbarButton& b) override {
        static const std::map<std::string, std::string> themeIcons{
            {"com.apple.TextEdit", "accessories-text-editor"},
            {"com.apple.Terminal", "utilities-terminal"},
            {"com.apple.Safari", "web-browser"}};
        const std::string app = b.bundleID.value_or("");
        const auto icon = themeIcons.find(app);
        // An app outside the table gets no theme icon, but still has a name and its identifier to
        // draw from.
        return AppIcon{icon == themeIcons.end() ? std::nullopt : std::optional(icon->second),
                       appNameOf(app), app};
    }
    std::string appName(const BarItem& item) override {
        return std::visit([](const auto& k) { return name(k); }, item.kind);
    }
    std::optional<std::string> badge(const std::string& app) override {
        const auto it = badges.find(app);
        // Keeps "no badge" (`nullopt`) apart from "badge without text" (an empty string), which
        // the bar shows differently.
        return it == badges.end() ? std::nullopt : std::optional(it->second);
    }

    // The same object answers for all six sides, so their requests land in one list and their
    // order across sides can be compared. It has to outlive the bar it is given to.
    BarActions record() { return {*this, *this, *this, *this, *this, *this}; }

    static std::string name(const BarItem::Single& s) { return s.button.title; }
    static std::string name(const BarItem::Group& g) { return appNameOf(g.bundleID); }
    /// "com.apple.mail" → "Mail".
    static std::string appNameOf(const std::string& bundleID) {
        // Without a dot `rfind` gives `npos`, and `npos + 1` wraps to 0, so the whole string is
        // kept: "a" becomes "A".
        std::string name = bundleID.substr(bundleID.rfind('.') + 1);
        if (!name.empty())
            name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    }
};

// The last field, minimised, stays false; a test that needs such a window sets it on the result.
TaskbarButton window(std::uint32_t id, std::string app, std::string title, bool active = false) {
    return {TaskbarButton::Window{id}, std::move(app), std::move(title), active, false};
}

// The app's identifier doubles as the title, which is why a launcher made here never reads like a
// window's title.
TaskbarButton launcher(std::string app) {
    return {TaskbarButton::Pinned{app}, app, app, false, false};
}

/// A bar in a panel, 1000 × 40, as the taskbar shows it.
struct BarViewTest : ::testing::Test {
    // The order of these members matters: they are destroyed from the last to the first, so the
    // panel goes while the desktop and the actions that its bar uses still exist.
    FakeDesktop desktop;
    FakeActions actions;
    ui::Panel panel{desktop.toolkit};
    // The panel is its Qt parent and deletes it, so the fixture must not.
    BarView* bar = new BarView(desktop.toolkit, {}, actions, actions.record(), &panel);

    // The panel's frame and the bar's geometry are set separately here; a test that widens the bar
    // has to set both.
    BarViewTest() {
        panel.setFrame({0, 0, 1000, 40});
        bar->setGeometry(0, 0, 1000, 40);
    }
    void settle() {
        // Has to come before the clock moves: this is what gives new buttons their frames and
        // starts their growth. One second is then well past the end of it.
        bar->layoutIfNeeded();
        desktop.advance(1);
    }
    // `x` is in the widget's own coordinates, so during a drag it counts from where the button has
    // moved to. The button argument is ignored for moves, which Qt reports with no button of their
    // own.
    void mouse(QWidget& w, QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF local(x, 20);
        const QPointF scene = w.mapTo(&panel, local);
        QMouseEvent event(type, local, scene, w.mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        // Sent straight to the widget, so positions far outside it still arrive, as they do in Qt
        // while a pressed widget holds the mouse.
        QApplication::sendEvent(&w, &event);
    }
};

TEST_F(BarViewTest, EqualItemsChangeNothingAndViewsKeepTheirIdentity) {
    bar->setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
    settle();
    // A copy of the pointers, so later updates of the bar cannot change what is compared.
    const auto first = bar->views();
    const QRect where = first[1]->geometry();

    bar->setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
    EXPECT_EQ(bar->views(), first);

    // A new window in front: the old views stay, each for its own window.
    bar->setButtons({window(3, "c", "Three"), window(1, "a", "One"), window(2, "b", "Two")},
                    CombineMode::never);
    settle();
    ASSERT_EQ(bar->views().size(), 3u);
    // Views follow their window and not their position: "One" moves from index 0 to 1 and takes
    // its view along.
    EXPECT_EQ(bar->views()[1], first[0]);
    EXPECT_EQ(bar->views()[2], first[1]);
    // The same view, one slot further right: 76 + 184 = 260 becomes 76 + 368 = 444.
    EXPECT_NE(bar->views()[2]->geometry(), where);
    // A title change reaches the same view.
    bar->setButtons({window(3, "c", "Three"), window(1, "a", "Uno"), window(2, "b", "Two")},
                    CombineMode::never);
    // Checked without settling, since a title needs neither a layout nor the clock.
    EXPECT_EQ(bar->views()[1], first[0]);
    EXPECT_EQ(bar->views()[1]->title(), "Uno");
}

TEST_F(BarViewTest, AGroupNeverTakesTheViewOfASingleButtonNorAWindowALaunchersView) {
    bar->setButtons({launcher("a"), window(1, "b", "One"), window(2, "b", "Two")},
                    CombineMode::never);
    settle();
    const auto before = bar->views();
    // The launcher and the window share the app "a", and the group stands for the two windows of
    // "b", so every old view has a plausible but wrong heir.
    bar->setButtons({window(5, "a", "A window"), window(1, "b", "One"), window(2, "b", "Two")},
                    CombineMode::always);
    // Views on their way out are no longer listed, although they are still fading on the bar. As
    // the clock stands still they have not been deleted, so a new view cannot have got an old
    // one's address.
    ASSERT_EQ(bar->views().size(), 2u);
    EXPECT_NE(bar->views()[0], before[0]);
    EXPECT_TRUE(bar->views()[1]->isGroup());
    EXPECT_NE(bar->views()[1], before[1]);
    EXPECT_NE(bar->views()[1], before[2]);
}

TEST_F(BarViewTest, ANewButtonGrowsFromNothingWhileFadingIn) {
    bar->setButtons({window(1, "a", "One")}, CombineMode::never);
    // Lays out without moving the clock, which shows the very first moment: the button has its
    // place but no width yet.
    bar->layoutIfNeeded();
    TaskbarButtonView* view = bar->views()[0];
    EXPECT_EQ(view->geometry().width(), 0);
    EXPECT_EQ(view->alpha(), 0);
    // Partway through, so the width must be strictly between 0 and the final 180.
    desktop.advance(0.08);
    EXPECT_GT(view->geometry().width(), 0);
    EXPECT_LT(view->geometry().width(), 180);
    desktop.advance(0.1);
    // Complete 0.18 s after the start. The layout's frame at y 0 with height 39 becomes y 1 here,
    // 40 − 39, as Qt counts from the top.
    EXPECT_EQ(view->geometry(), QRect(76, 1, 180, 39));
    EXPECT_EQ(view->alpha(), 1);
}

TEST_F(BarViewTest, ADepartingButtonFadesAndCollapsesOrOnlyFadesUnderReduceMotion) {
    for (const bool reduced : {false, true}) {
        // Set before the buttons change, so that both the arrival and the departure of this pass
        // run under it.
        desktop.motionReduced = reduced;
        bar->setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
        settle();
        // A `QPointer` turns null when its widget is deleted, which lets the test see the deletion
        // without touching a dead object.
        QPointer<TaskbarButtonView> leaving = bar->views()[1];
        const int width = leaving->width();
        bar->setButtons({window(1, "a", "One")}, CombineMode::never);
        // Marked at once, while the widget itself stays alive until its fade has ended.
        EXPECT_TRUE(leaving->leaving());
        desktop.advance(0.08);
        ASSERT_TRUE(leaving);
        EXPECT_LT(leaving->alpha(), 1);
        if (reduced)
            EXPECT_EQ(leaving->width(), width);
        else
            EXPECT_LT(leaving->width(), width);
        desktop.advance(0.1);
        // The view is deleted through Qt's deferred deletion. No event loop runs here, so the
        // pending event has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(leaving);
        // Empties the bar and lets the remaining button go, so the second pass starts with new
        // views.
        bar->setButtons({}, CombineMode::never);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(BarViewAlone, WithoutAWindowButtonsComeAndGoAtOnce) {
    FakeDesktop desktop;
    FakeActions actions;
    // Without a panel as parent there is no clock to wait for: the frames are final right after
    // the layout, with the second button at 76 + 180 + 4 = 260.
    BarView bar(desktop.toolkit, {}, actions, actions.record());
    bar.resize(800, 40);
    bar.setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.views()[1]->geometry(), QRect(260, 1, 180, 39));
    EXPECT_EQ(bar.views()[1]->alpha(), 1);
    QPointer<TaskbarButtonView> gone = bar.views()[1];
    bar.setButtons({window(1, "a", "One")}, CombineMode::never);
    // Already deleted when `setButtons` returns, with no deferred event to deliver.
    EXPECT_FALSE(gone);
}

TEST_F(BarViewTest, APressBecomesADragOnlyBeyondFourPointsAndStaysOnTheBar) {
    bar->setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
    settle();
    TaskbarButtonView& view = *bar->views()[0];

    // Exactly 4 pt: still a click.
    mouse(view, QEvent::MouseButtonPress, 10);
    mouse(view, QEvent::MouseMove, 14);
    // The pointer moved 14 − 10 = 4, and the threshold must be exceeded, not just reached.
    EXPECT_FALSE(view.dragging());
    mouse(view, QEvent::MouseButtonRelease, 14);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"click One"}));

    // 4.5 pt: a drag, and no click on release.
    actions.calls.clear();
    mouse(view, QEvent::MouseButtonPress, 10);
    mouse(view, QEvent::MouseMove, 14.5);
    EXPECT_TRUE(view.dragging());
    // A drag ends the press, so the release that follows cannot count as a click.
    EXPECT_FALSE(view.pressing());
    // Far to the left: clamped at the bar's edge.
    mouse(view, QEvent::MouseMove, -500);
    // Clamped to the bar itself and not to the task row, which would stop it at 76.
    EXPECT_EQ(view.x(), 0);
    // Far to the right: the button ends at the bar's right edge, after Two.
    mouse(view, QEvent::MouseMove, 5000);
    // Qt's `right()` is x + width − 1, hence the 1 added.
    EXPECT_EQ(view.geometry().right() + 1, bar->width());
    // The order of the views changes during the drag, before the button is released; the new order
    // is reported on release.
    EXPECT_EQ(bar->views()[1], &view);
    mouse(view, QEvent::MouseButtonRelease, 5000);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"reorder"}));
    EXPECT_EQ(actions.reordered, (std::vector<std::optional<std::string>>{"b", "a"}));
}

TEST_F(BarViewTest, AReleaseOutsideTheButtonSendsNoClickAndAMiddleClickAsksForAWindow) {
    bar->setButtons({window(1, "a", "One")}, CombineMode::never);
    settle();
    TaskbarButtonView& view = *bar->views()[0];
    mouse(view, QEvent::MouseButtonPress, 10);
    // The release below is at a point inside the button, so it is this event alone that cancels
    // the click.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    mouse(view, QEvent::MouseButtonRelease, 10);
    // The middle button acts on its release, here even without a press before it.
    mouse(view, QEvent::MouseButtonRelease, 10, Qt::MiddleButton);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"new window"}));
}

TEST_F(BarViewTest, AFileRestingOneSecondOnAButtonBringsItsAppForward) {
    bar->setButtons({window(1, "a", "One")}, CombineMode::never);
    settle();
    TaskbarButtonView& view = *bar->views()[0];
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/Users/me/report.pdf")});
    // Builds a new event for each entry, as a drag event carries whether it was accepted.
    const auto enter = [&] {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    enter();
    desktop.advance(0.9);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    // Far beyond the one second, so a timer that kept running after the file left would show up.
    desktop.advance(2);
    EXPECT_TRUE(actions.calls.empty());

    enter();
    // The second entry counts from zero: the 0.9 s of the first visit are lost. Nothing happens at
    // 0.99 s, and the app comes forward by 1.01 s.
    desktop.advance(0.99);
    EXPECT_TRUE(actions.calls.empty());
    desktop.advance(0.02);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"drop"}));
}

TEST(TaskButtonGeometry, BadgesAndCountChips) {
    const Rect icon{10, 10, 18, 18};
    // The icon ends at 28 in both directions, so a badge without text, from 23 to 31 and from 22
    // to 30, sticks out by 3 and 2.
    EXPECT_EQ(badgeRect("", icon), (Rect{23, 22, 8, 8}));
    // One digit gives the smallest size, 14 by 14, from x 21 to 35 and from y 6 to 20. Longer text
    // widens the badge from there.
    const Rect three = badgeRect("3", icon);
    EXPECT_EQ(three.width(), 14);
    EXPECT_EQ(three.height(), 14);
    EXPECT_EQ(three.maxX(), icon.maxX() + 7);
    EXPECT_EQ(three.minY(), icon.minY() - 4);
    EXPECT_GT(badgeRect("1000", icon).width(), 14);
    EXPECT_EQ(countChipWidth(3), 16);
    EXPECT_GT(countChipWidth(1000), 16);
}

TEST_F(BarViewTest, TheBarMenuOpensOnEmptySpaceAndTheStartButtonOnly) {
    int menus = 0;
    bar->onBarMenu = [&](QPoint) { ++menus; };
    bar->setButtons({window(1, "a", "One")}, CombineMode::never);
    settle();
    // Empty space: the one button ends at 76 + 180 = 256.
    mouse(*bar, QEvent::MouseButtonPress, 600, Qt::RightButton);
    EXPECT_EQ(menus, 1);
    mouse(bar->start(), QEvent::MouseButtonPress, 5, Qt::RightButton);
    EXPECT_EQ(menus, 2);
    mouse(bar->desktop(), QEvent::MouseButtonPress, 5, Qt::RightButton);
    mouse(*bar->views()[0], QEvent::MouseButtonPress, 5, Qt::RightButton);
    // Still 2, so neither the desktop button nor the task button lets the right press through to
    // the bar's menu.
    EXPECT_EQ(menus, 2);
    // A right click on Show desktop is no click of it.
    mouse(bar->desktop(), QEvent::MouseButtonRelease, 5, Qt::RightButton);
    EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "desktop"), 0);
}

// Thousands of pinned apps once made a widget each, and every paint and
// layout walked them all: only what the bar can show gets a view, the rest
// count behind the overflow button and come to views when the bar widens.
TEST_F(BarViewTest, ThousandsOfLaunchersMakeViewsOnlyForWhatTheBarCanShow) {
    std::vector<TaskbarButton> buttons;
    for (int i = 0; i < 3000; ++i)
        buttons.push_back(launcher("com.example.app" + std::to_string(i)));
    // Placed last, behind 3000 launchers, so it is sure to be among the hidden ones and gives the
    // checks below a known entry at the end.
    buttons.push_back(window(1, "com.apple.TextEdit", "Untitled", true));
    bar->setButtons(buttons, CombineMode::never);
    settle();
    // A launcher takes 32 and a gap of 4, so the row of about 900 holds some two dozen. The bound
    // leaves space for spare views.
    EXPECT_LE(bar->views().size(), 64u);
    // Hidden views are left out, as the bar may hold more views than currently fit.
    const auto shown = std::size_t(std::count_if(bar->views().begin(), bar->views().end(),
                                                 [](const auto* v) { return !v->isHidden(); }));
    EXPECT_GT(shown, 10u);
    // Nothing is lost or counted twice: the visible views and the hidden buttons add up to the
    // 3001 given.
    EXPECT_EQ(shown + bar->hiddenButtons().size(), buttons.size());
    EXPECT_EQ(bar->more().count(), int(bar->hiddenButtons().size()));
    EXPECT_EQ(bar->hiddenButtons().back().title, "Untitled");

    // A title change past the views relays the bar out without new views.
    const auto before = bar->views();
    buttons.back().title = "Notes";
    bar->setButtons(buttons, CombineMode::never);
    EXPECT_EQ(bar->views(), before);
    EXPECT_EQ(bar->hiddenButtons().back().title, "Notes");

    panel.setFrame({0, 0, 4000, 40});
    // At 36 for each launcher, a row of about 3900 holds more than 100, so views must be added.
    bar->setGeometry(0, 0, 4000, 40);
    settle();
    EXPECT_GT(bar->views().size(), 100u);
    // Widening adds views behind the existing ones and does not make those anew.
    EXPECT_EQ(bar->views().front(), before.front());
}

TEST_F(BarViewTest, TheOverflowButtonShowsAfterTheLastButtonThatFits) {
    std::vector<TaskbarButton> buttons;
    for (std::uint32_t i = 1; i <= 12; ++i)
        buttons.push_back(window(i, "app" + std::to_string(i), "Window " + std::to_string(i)));
    bar->setButtons(buttons, CombineMode::never);
    settle();
    EXPECT_FALSE(bar->more().isHidden());
    EXPECT_EQ(bar->more().count(), int(bar->hiddenButtons().size()));
    EXPECT_GT(bar->more().count(), 0);
    // `visibleButton` counts from 1, so the number of buttons that fit is also the number of the
    // last one.
    const auto* last = bar->visibleButton(12 - std::size_t(bar->more().count()));
    ASSERT_TRUE(last);
    // The 1 turns Qt's inclusive `right()` into the edge, and the 4 is the usual gap.
    EXPECT_EQ(bar->more().x(), last->geometry().right() + 1 + 4);
    // One past the last visible button gives null although that window exists behind the overflow,
    // and so does 0.
    EXPECT_EQ(bar->visibleButton(12 - std::size_t(bar->more().count()) + 1), nullptr);
    EXPECT_EQ(bar->visibleButton(0), nullptr);
    ui::testing::keepPicture(ui::testing::pixelsOf(*bar), "bar-overflow");
}

TEST_F(BarViewTest, BadgesFollowTheSettingAndTheDocksChanges) {
    actions.badges["a"] = "3";
    bar->setButtons({window(1, "a", "One"), window(2, "b", "Two")}, CombineMode::never);
    EXPECT_EQ(bar->views()[0]->badge(), QString("3"));
    actions.badges["b"] = "";
    // Names the apps whose badge changed; the bar then asks for the text again, so the map has to
    // be edited first.
    bar->updateBadges({"b"});
    // A badge that is present but empty, unlike the missing one checked further down.
    EXPECT_EQ(bar->views()[1]->badge(), QString(""));
    TaskbarPrefs prefs;
    prefs.badges = false;
    bar->setPrefs(prefs);
    EXPECT_FALSE(bar->views()[0]->badge());
    EXPECT_FALSE(bar->views()[1]->badge());
    prefs.badges = true;
    // The texts were not given again, so turning the setting on makes the bar ask for them anew.
    bar->setPrefs(prefs);
    EXPECT_EQ(bar->views()[0]->badge(), QString("3"));
}

/// The sample bar of the pictures: a launcher, an active window, a group
/// with a badge, a minimised window.
void drawLooks(const QString& name, const TaskbarPrefs& base) {
    for (const BarTheme theme :
         {BarTheme::windows10, BarTheme::windows7, BarTheme::xp, BarTheme::classic}) {
        FakeDesktop desktop;
        // The colours come from the toolkit and the rest from the settings, so both have to name
        // the same theme. The palette is set before the bar is made.
        desktop.toolkit.palette = ui::Palette::of(theme);
        FakeActions actions;
        actions.badges["com.apple.mail"] = "3";
        BarView bar(desktop.toolkit, {}, actions, actions.record());
        TaskbarPrefs prefs = base;
        prefs.theme = theme;
        bar.setPrefs(prefs);
        // The height follows the settings, so a base with another height gives a picture of that
        // size.
        bar.resize(900, int(prefs.height));
        TaskbarButton minimised = window(6, "com.apple.Notes", "Shopping list");
        minimised.isMinimised = true;
        bar.setButtons({launcher("com.apple.Safari"),
                        window(1, "com.apple.TextEdit", "Untitled", true),
                        window(2, "com.apple.mail", "Inbox"), window(3, "com.apple.mail", "Drafts"),
                        window(4, "com.apple.Terminal", "zsh — 80×24"), minimised},
                       CombineMode::always);
        // This bar stands alone, without a panel, so the buttons reach their final frames here and
        // the clock need not move before the picture.
        bar.layoutIfNeeded();
        ui::testing::keepPicture(ui::testing::pixelsOf(bar),
                                 name + "-" + QString::fromUtf8(rawValue(theme).data()));
        // Six buttons make five views: the two mail windows are combined into one group.
        EXPECT_EQ(bar.views().size(), 5u);
    }
}

TEST(BarPictures, TheFourLooks) {
    drawLooks("bar", TaskbarPrefs{});
    TaskbarPrefs unlabelled;
    unlabelled.showLabels = false;
    // A name of its own keeps these four pictures from replacing the first four.
    drawLooks("bar-no-labels", unlabelled);
}

} // namespace
} // namespace dovrane::taskbar

namespace dovrane::taskbar {
namespace {

TEST(BarViewTray, AnItemWhoseTextChangesIsLaidOutAgain) {
    FakeDesktop desktop;
    FakeActions actions;
    // Returning null leaves a slot empty, so the clock is the only tray item and stands at the
    // right edge.
    const BarView::TrayFactory clockOnly = [&](TraySlot slot, QWidget* parent) -> ui::TrayItem* {
        return slot == TraySlot::clock ? new ui::TrayItem(desktop.toolkit, parent) : nullptr;
    };
    ui::Panel panel{desktop.toolkit};
    auto* bar = new BarView(desktop.toolkit, clockOnly, actions, actions.record(), &panel);
    panel.setFrame({0, 0, 1000, 40});
    bar->setGeometry(0, 0, 1000, 40);
    panel.orderFront();
    bar->show();
    bar->layoutIfNeeded();
    ui::TrayItem* clock = bar->trayItem(TraySlot::clock);
    // The width without any text.
    EXPECT_EQ(clock->width(), 16);
    clock->setText("Wed 16, 21:15");
    QCoreApplication::processEvents(); // the item's request, then the bar's queued layout
    QCoreApplication::processEvents();
    // Rounded up to whole pixels, as rounding down could cut off the end of the text.
    EXPECT_EQ(clock->width(), int(std::ceil(clock->intrinsicWidth())));
    // The right edge stays 4 from the end of the bar while the item grows to the left; the last 1
    // is for Qt's inclusive `right()`.
    EXPECT_EQ(clock->geometry().right(), 1000 - 4 - 1);
}

} // namespace
} // namespace dovrane::taskbar
