// The hidden tray apps and the notifications item: slots and widths, the
// overflow grid's sizes, hit zones, the refresh that changes nothing when
// the apps are the same, the activate fallbacks, the menus, and following
// launches, quits and settings while started.

#include "tray/views/BackgroundAppsItem.h"

#include "FakeTray.h"
#include "tray/views/NotificationsItem.h"
#include "ui/FlyoutControls.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

using testing::FakeTray;
using ui::testing::FakeDesktop;

// The fixture drives one item on a fake desktop and a fake tray. Its tests fill the fake's running
// and excluded lists, let the item read them through start, refresh or a posted change, then check
// its slots, its flyout or the calls the fake recorded. Mouse tests go through startAt, because
// slot positions need the item's size as well as its apps. The item belongs to bar, which is
// declared after desktop and mac and so deletes it while both still exist.
struct BackgroundAppsTest : ::testing::Test {
    FakeDesktop desktop;
    FakeTray mac{desktop};
    QWidget bar;
    BackgroundAppsItem* item = new BackgroundAppsItem(desktop.toolkit, mac, &bar);

    /// `n` excluded apps, all running, pids from 101.
    void hide(int n) {
        // Only the fake changes here; the item learns of it at its next start, refresh or posted
        // change. App 2, for example, runs as pid 103.
        mac.running.clear();
        mac.prefs.excluded.clear();
        for (int i = 0; i < n; ++i) {
            const std::string id = "com.example.app" + std::to_string(i);
            mac.running.push_back({101 + i, id, "App " + std::to_string(i)});
            mac.prefs.excluded.push_back(id);
        }
    }
    void startAt(int height = 40) {
        // Starting reads the apps, so the width to resize to is known only afterwards: 80 for
        // three apps.
        item->start();
        item->resize(int(item->intrinsicWidth()), height);
    }
    void press(Qt::MouseButton button, QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, item->mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(item, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, item->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(item, &up);
    }
    QPoint centreOf(std::size_t slot) { return item->slotRect(slot).center(); }
};

// With n slots the width is 26n + 2, and 0 without apps. Six apps fill six slots; a seventh brings
// the chevron, which takes a slot itself, so 7 apps leave 5 icons on the bar and 2 in the grid.
// The grid has 5 columns of 32 inside a margin of 12: 7 buttons need 2 rows, hence 12 + 5 * 32 +
// 12 = 184 by 12 + 2 * 32 + 12 = 88.
TEST_F(BackgroundAppsTest, SlotsWidthsAndOverflowGrid) {
    const struct {
        int apps;
        std::size_t icons;
        bool chevron;
        double width;
        QSize grid; ///< the overflow flyout's content; empty without one
        int buttons;
    } cases[] = {
        {0, 0, false, 0, {}, 0},          {1, 1, false, 28, {}, 0},
        {6, 6, false, 158, {}, 0},        {7, 5, true, 158, {88, 56}, 2},
        {12, 5, true, 158, {184, 88}, 7}, {15, 5, true, 158, {184, 88}, 10},
    };
    item->start();
    for (const auto& c : cases) {
        hide(c.apps);
        item->refresh();
        SCOPED_TRACE(c.apps);
        EXPECT_EQ(item->visibleApps().size(), c.icons);
        EXPECT_EQ(item->slotCount(), c.icons + (c.chevron ? 1 : 0));
        EXPECT_EQ(item->intrinsicWidth(), c.width);
        EXPECT_EQ(item->isHidden(), c.apps == 0);
        if (!c.chevron)
            continue;
        item->resize(int(c.width), 40);
        item->toggleOverflow();
        ASSERT_TRUE(item->flyout());
        QWidget* grid = item->flyout()->content();
        EXPECT_EQ(grid->size(), c.grid);
        const auto buttons = grid->findChildren<ui::FlyoutButton*>();
        ASSERT_EQ(int(buttons.size()), c.buttons);
        EXPECT_EQ(buttons.front()->geometry(), QRect(12, 12, 32, 32)) << "first row at the top";
        // The grid fills row by row. The last of 7 buttons has index 6, so column 1 of row 1, at
        // (44, 44).
        EXPECT_EQ(buttons.back()->geometry().topLeft(),
                  QPoint(12 + 32 * ((c.buttons - 1) % 5), 12 + 32 * ((c.buttons - 1) / 5)));
        // Apps 0 to 4 sit on the bar, so the grid begins with App 5.
        EXPECT_EQ(buttons.front()->toolTip().toStdString(), "App 5");
        item->flyout()->close();
        desktop.advance(1);
    }
}

TEST_F(BackgroundAppsTest, HitZonesTileTheItemWhateverTheHeight) {
    hide(3);
    startAt(40);
    const struct {
        int x, y;
        std::optional<std::size_t> slot;
    } cases[] = {
        {0, 20, std::nullopt}, // outside the zones, inside the bounds
        {1, 20, 0},
        {27, 2, 0},
        {28, 38, 1},
        {53, 20, 1},
        {54, 20, 2},
        {79, 20, 2},
        {80, 20, std::nullopt}, // past the bounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(item->slotAt({c.x, c.y}), c.slot) << c.x;
    // The left edge is 2 + 26 * 1 = 28 and the top (40 - 24) / 2 = 8. The icon's last column is
    // 51, yet x 53 above still hits slot 1, and y 2 and 38 hit too: zones cover the gaps around
    // the icons.
    EXPECT_EQ(item->slotRect(1), QRect(28, 8, 24, 24)) << "centred on the band";
}

// Eight apps put three in the overflow, so one can quit and leave a chevron behind. The flyout
// then goes because the list changed, not because the overflow ended.
TEST_F(BackgroundAppsTest, RefreshKeepsEverythingWhenTheAppsAreTheSame) {
    hide(8);
    startAt();
    item->toggleOverflow();
    ui::Flyout* flyout = item->flyout();
    ASSERT_TRUE(flyout && flyout->isOpen());
    mac.prefs.showLabels = !mac.prefs.showLabels; // a change beside the excluded list
    mac.post(Change::settings);
    EXPECT_EQ(item->flyout(), flyout);
    EXPECT_TRUE(flyout->isOpen());

    // Only the running list shrinks; the app stays excluded. An app must be in both lists to
    // count, so 8 becomes 7.
    mac.running.pop_back(); // an overflow app quits
    mac.post(Change::appQuit);
    EXPECT_FALSE(item->flyout()) << "closed and dropped";
    EXPECT_EQ(item->apps().size(), 7u);

    hide(0);
    mac.post(Change::appQuit);
    EXPECT_TRUE(item->isHidden());
    EXPECT_EQ(item->intrinsicWidth(), 0);
}

TEST_F(BackgroundAppsTest, FollowsLaunchesAndSettingsOnlyWhileStarted) {
    hide(2);
    item->start();
    EXPECT_EQ(mac.observers(Change::appLaunched), 1u);
    EXPECT_EQ(mac.observers(Change::appQuit), 1u);
    EXPECT_EQ(mac.observers(Change::settings), 1u);
    mac.running.push_back({200, "com.example.late", "Late"});
    mac.prefs.excluded.push_back("com.example.late");
    // The launch notice alone makes the item read both lists again; no settings change is posted
    // for the new exclusion.
    mac.post(Change::appLaunched);
    EXPECT_EQ(item->apps().size(), 3u);

    item->stop();
    for (const Change c : {Change::appLaunched, Change::appQuit, Change::settings})
        EXPECT_EQ(mac.observers(c), 0u);
    // Started again so that the deletion below meets live registrations and has to release them
    // itself.
    item->start();
    EXPECT_EQ(mac.observers(Change::appLaunched), 1u);
    // A deleted QWidget leaves its parent's child list, so bar does not delete the item a second
    // time.
    delete item;
    for (const Change c : {Change::appLaunched, Change::appQuit, Change::settings})
        EXPECT_EQ(mac.observers(c), 0u) << "released by the item's end";
}

TEST_F(BackgroundAppsTest, ClicksActivateWithTheirFallbacks) {
    hide(7);
    // Only pid 101, App 0, has a listed window; App 1 and App 6 must take the fallback.
    mac.listed = {101};
    startAt();
    press(Qt::LeftButton, centreOf(0));
    press(Qt::LeftButton, centreOf(1)); // no window listed: by bundle identifier
    EXPECT_EQ(mac.calls, (std::vector<std::string>{"forward 101", "open com.example.app1"}));

    press(Qt::LeftButton, centreOf(5)); // the chevron
    ASSERT_TRUE(item->flyout());
    EXPECT_TRUE(item->flyout()->isOpen());
    const auto buttons = item->flyout()->content()->findChildren<ui::FlyoutButton*>();
    buttons.back()->accessibilityPress();
    EXPECT_EQ(mac.calls.back(), "open com.example.app6");
    // The flyout is closed but still there to ask, unlike after a changed app list, which drops
    // it.
    EXPECT_FALSE(item->flyout()->isOpen()) << "activating closes the flyout";
}

TEST_F(BackgroundAppsTest, RightClickMenusOnIconsOnly) {
    hide(7);
    startAt();
    std::vector<QString> shown;
    // Stands in for the real menu: it notes the entries and picks the last one, Quit, before the
    // press returns.
    desktop.toolkit.trackMenu = [&](QMenu& menu, QPoint) {
        for (QAction* action : menu.actions())
            shown.push_back(action->text());
        menu.actions().back()->trigger();
    };
    press(Qt::RightButton, centreOf(5)); // the chevron: nothing
    EXPECT_TRUE(shown.empty());
    press(Qt::RightButton, centreOf(2));
    EXPECT_EQ(shown, (std::vector<QString>{"Show App 2", "Quit App 2"}));
    EXPECT_EQ(mac.calls, (std::vector<std::string>{"quit 103"}));
}

// Needs neither a bar nor a size, since the press comes through accessibility instead of a mouse
// position.
TEST(NotificationsItem, ASpeechBubbleThatOpensNotificationCentre) {
    FakeDesktop desktop;
    FakeTray mac{desktop};
    NotificationsItem item(desktop.toolkit, mac);
    EXPECT_EQ(item.symbolName(), "text.bubble");
    EXPECT_EQ(item.toolTip(), "Notifications");
    item.accessibilityPress();
    EXPECT_EQ(mac.calls, (std::vector<std::string>{"notification centre"}));
}

} // namespace
} // namespace dovrane::tray
