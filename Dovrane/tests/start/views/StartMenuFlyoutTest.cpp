// The Start menu's panel: where its parts sit, how tall each row is, the
// power card over the content, the keys it hands the menu, and the app's
// modal question answered by a key or a click.

#include "start/views/StartMenuFlyout.h"

#include "../../ui/FakeDesktop.h"
#include "DovraneKit/Product.h"
#include "start/views/SearchField.h"
#include "ui/Alert.h"
#include "ui/PushButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace dovrane::start {
namespace {

using ui::testing::FakeDesktop;

/// The menu's side: records what the panel hands it.
struct StartActions final : StartMenuActions {
    std::vector<std::string> calls;
    void willOpen() override { calls.push_back("willOpen"); }
    void textChanged() override { calls.push_back("textChanged"); }
    bool keyCommand(StartKey key) override {
        calls.push_back("key " + std::to_string(int(key)));
        // Always taken, so the panel never has a refused key to deal with in these tests.
        return true;
    }
    void openRow(std::size_t row) override { calls.push_back("open " + std::to_string(row)); }
    void userButton() override { calls.push_back("user"); }
    void settingsButton() override { calls.push_back("settings"); }
    void systemSettingsButton() override { calls.push_back("system settings"); }
    void powerButton() override { calls.push_back("power"); }
    void hidePowerMenu() override { calls.push_back("hide power"); }
    void power(PowerAction action) override {
        // Logged by the action's raw string, not its number, so the expectation reads "power
        // shutDown".
        calls.push_back("power " + std::string(rawValue(action)));
    }
};

/// A rectangle of the 360 x 540 content, measured from its bottom as the
/// menu's own layout is.
QRect fromBottom(const QWidget& widget, const QWidget& in) {
    // rectIn measures from the top, so the distance to the bottom is what remains under the
    // widget. A field 32 high at y 12 in a 540 high content gives 540 - 12 - 32 = 496.
    const QRect r = ui::testing::rectIn(widget, in);
    return {r.x(), in.height() - r.y() - r.height(), r.width(), r.height()};
}

// One header and then the apps, so the result has apps + 1 rows and "App 0" is row 1. Tests that
// select or open by index count the header too.
std::vector<StartMenuRow> sampleRows(int apps) {
    std::vector<StartMenuRow> rows{{true, "A", std::nullopt}};
    for (int i = 0; i < apps; ++i)
        rows.push_back({false, "App " + std::to_string(i), std::nullopt});
    return rows;
}

// The menu keeps company with desktop and actions for its whole life, so it is declared after them
// and goes first.
struct StartMenuFlyoutFixture : testing::Test {
    StartMenuFlyoutFixture() { desktop.motionReduced = true; }
    FakeDesktop desktop;
    StartActions actions;
    StartMenuFlyout menu{desktop.toolkit, actions, StartMenuUser{"Alex Morgan", std::nullopt}};

    void press(int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(menu.field()->text(), &event);
    }
};

TEST_F(StartMenuFlyoutFixture, ItsPartsSitWhereTheMenuLaysThemOut) {
    QWidget& box = *menu.content();
    EXPECT_EQ(box.size(), QSize(360, 540));
    EXPECT_EQ(fromBottom(*menu.field(), box), QRect(12, 496, 336, 32));
    // The list runs from 48 to 492, between the button row and the field, with 4 points free under
    // the field at 496.
    EXPECT_EQ(fromBottom(*menu.scroll(), box), QRect(6, 48, 348, 444));
    EXPECT_EQ(fromBottom(*menu.userButton(), box), QRect(8, 8, 240, 32));
    // The three square buttons are 2 points apart: 252 + 32 = 284, then 286 to 318, then 320 to
    // 352, which leaves 8 points at the right edge.
    EXPECT_EQ(fromBottom(*menu.settingsButton(), box), QRect(252, 8, 32, 32));
    EXPECT_EQ(fromBottom(*menu.systemSettingsButton(), box), QRect(286, 8, 32, 32));
    EXPECT_EQ(fromBottom(*menu.powerButton(), box), QRect(320, 8, 32, 32));
    EXPECT_EQ(menu.userButton()->title(), "Alex Morgan");
    EXPECT_EQ(menu.powerButton()->accessibleName(), "Power");
    EXPECT_EQ(menu.settingsButton()->accessibleName(),
              QString::fromStdString(Product::name() + " Settings"));

    // The card's list, in the card, over the power button.
    PowerCard& card = *menu.powerCard();
    // The card is laid out while hidden, so its geometry can be checked without showing it.
    EXPECT_FALSE(card.isVisible());
    // The card's rectangle includes a margin round its list and so reaches past the content: 160 +
    // 218 = 378, wider than 360. The list itself starts at 160 + 24 = 184, ends at 354, and its
    // lower edge at 14 + 32 = 46 clears the power button's top at 40.
    EXPECT_EQ(fromBottom(*card.card(), box), QRect(160, 14, 218, 169));
    EXPECT_EQ(fromBottom(*card.list(), *card.card()), QRect(24, 32, 170, 121));
    // Inset by 6 on both sides of the 170 point list: 6 + 158 + 6.
    EXPECT_EQ(card.hairline()->geometry(), QRect(6, 60, 158, 1));
    std::vector<QString> titles;
    for (const ui::FlyoutButton* entry : card.entries())
        titles.push_back(entry->title());
    // The order counts as well as the titles, since entries are reached by index: number 3 is the
    // shut down entry.
    EXPECT_EQ(titles, (std::vector<QString>{"Sleep", "Lock Screen", "Restart…", "Shut Down…"}));
}

TEST_F(StartMenuFlyoutFixture, HeadersTakeTwentyTwoPointsAppsThirtyTwoAndNoMatchIsALoneLine) {
    menu.showRows({{true, "Best match", std::nullopt},
                   {false, "Safari", std::nullopt},
                   {true, "Apps", std::nullopt},
                   {false, "Sketch", std::nullopt}});
    std::vector<QRect> frames;
    for (const QWidget* row : menu.rowViews())
        frames.push_back(row->geometry());
    // Each row starts where the one before ends: 0, 22, 54 and 76. A header's view is only its
    // label, 8 points down and 14 high, so the second one sits at 54 + 8 = 62. An app's view fills
    // its whole row.
    EXPECT_EQ(frames, (std::vector<QRect>{
                          {8, 8, 332, 14}, {0, 22, 348, 32}, {8, 62, 332, 14}, {0, 76, 348, 32}}));
    EXPECT_EQ(menu.emptyLabel(), nullptr);

    menu.showRows({});
    EXPECT_TRUE(menu.rowViews().empty());
    ASSERT_NE(menu.emptyLabel(), nullptr);
    EXPECT_EQ(menu.emptyLabel()->text(), "No apps match");
    EXPECT_EQ(menu.emptyLabel()->geometry(), QRect(8, 8, 332, 14));
    // With nothing to list, the list still fills the 444 points of the scroll view.
    EXPECT_EQ(menu.list()->height(), 444);
}

// A first opening draws the icons of the rows on screen; those below the
// fold come on the next turns of the loop, and rows let go of meanwhile
// are skipped. Icons drawn before come at once.
TEST_F(StartMenuFlyoutFixture, RowsBelowTheFoldGetTheirIconsOnLaterTurns) {
    // Name and seed differ from row to row, so no two of these rows can share an icon.
    std::vector<StartMenuRow> rows{{true, "A", std::nullopt}};
    for (int i = 0; i < 30; ++i)
        rows.push_back({false, "Folded " + std::to_string(i),
                        taskbar::AppIcon{std::nullopt, "Folded " + std::to_string(i),
                                         "folded-seed-" + std::to_string(i)}});
    // Counts only the rows now in the list. The header carries no image, and a view that is no
    // FlyoutButton casts to null and is passed over.
    const auto withImages = [&] {
        std::size_t n = 0;
        for (QWidget* row : menu.rowViews())
            if (const auto* button = qobject_cast<ui::FlyoutButton*>(row); button && button->image)
                ++n;
        return n;
    };
    // A fixed number of turns, since the drawing is spread over several and one pass may not
    // finish it.
    const auto settle = [] {
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents();
    };

    menu.showRows(rows);
    // A 22 pt header and 32 pt rows in a 444 pt list: 14 rows begin on screen.
    EXPECT_EQ(withImages(), 14u);
    // A header and two apps replace the list while sixteen icons are still to come, so the turns
    // that follow meet rows that no longer exist.
    menu.showRows({rows.begin(), rows.begin() + 3});
    settle();
    EXPECT_EQ(withImages(), 2u);

    menu.showRows(rows);
    settle();
    EXPECT_EQ(withImages(), 30u);
    // No settling this time: all thirty were drawn before, so they must be there when showRows
    // returns.
    menu.showRows(rows);
    EXPECT_EQ(withImages(), 30u);
}

TEST_F(StartMenuFlyoutFixture, SelectingARowMarksItAloneAndBringsItsHeaderIntoView) {
    menu.toggle({100, 0, 48, 40});
    menu.showRows(sampleRows(30));
    // Row 30 is the last app, as the header is row 0.
    menu.selectRow(30);
    // Valid only until the next showRows, which builds new views; it is last used before that
    // call.
    const auto* last = qobject_cast<ui::FlyoutButton*>(menu.rowViews()[30]);
    EXPECT_TRUE(last->isSelected());
    EXPECT_EQ(menu.list()->height(), 22 + 30 * 32);
    const int scrolled = menu.scroll()->verticalScrollBar()->value();
    // As far down as it goes: the list is 22 + 960 = 982 high and 444 are visible, which gives
    // 538.
    EXPECT_EQ(scrolled, 22 + 30 * 32 - 444);
    // Back to the first app: the "A" above it (its label 8 points down its
    // header) comes into view with it.
    menu.selectRow(1);
    EXPECT_FALSE(last->isSelected());
    EXPECT_EQ(menu.scroll()->verticalScrollBar()->value(), 8);
    // A new list starts at its top.
    menu.selectRow(30);
    menu.showRows(sampleRows(30));
    EXPECT_EQ(menu.scroll()->verticalScrollBar()->value(), 0);
}

TEST_F(StartMenuFlyoutFixture, OpensFromTheStartButtonsLeftEdgeAndHandsOnKeysAndClicks) {
    menu.toggle({100, 0, 48, 40});
    EXPECT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.frame().minX(), 100 - 24);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"willOpen"});
    actions.calls.clear();
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_S, "s");
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"key 0", "key 1", "key 2", "key 3", "textChanged"}));

    actions.calls.clear();
    menu.showRows(sampleRows(2));
    // Row 2 is "App 1". The index handed on counts the header, so the menu can look it up in the
    // rows it gave.
    qobject_cast<ui::FlyoutButton*>(menu.rowViews()[2])->accessibilityPress();
    menu.powerButton()->accessibilityPress();
    // The button's press is only reported. Showing the card is left to the menu's side, which the
    // test plays here.
    menu.setPowerShown(true);
    EXPECT_TRUE(menu.powerCard()->isVisible());
    EXPECT_TRUE(menu.powerButton()->isOpen());
    menu.powerCard()->entries()[3]->accessibilityPress();
    // A press beside the card, or in its margin, hides it.
    QMouseEvent beside(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // Sent to the layer that holds the card, at a point outside the card's own rectangle.
    QApplication::sendEvent(menu.powerCard(), &beside);
    QMouseEvent margin(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // Inside the card but short of its list, which starts 24 points in and 16 down.
    QApplication::sendEvent(menu.powerCard()->card(), &margin);
    // Both presses were requests too: the card is put away, and the button's open state cleared,
    // by this call.
    menu.setPowerShown(false);
    EXPECT_FALSE(menu.powerButton()->isOpen());
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"open 2", "power", "power shutDown",
                                                       "hide power", "hide power"}));
    ui::testing::keepPicture(menu.picture(), "start-menu-view");
}

TEST(Alert, ReturnAnswersTheActionEscAndCancelDoNot) {
    FakeDesktop desktop;
    // Each case gives a way to answer and what runModal must return for it: true for the action,
    // false for anything that cancels.
    const struct {
        const char* how;
        std::function<void(ui::Alert&)> answer;
        bool yes;
    } cases[] = {
        {"Return",
         [](ui::Alert& a) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
             QApplication::sendEvent(&a, &key);
         },
         true},
        {"Esc",
         [](ui::Alert& a) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&a, &key);
         },
         false},
        {"a click on Restart", [](ui::Alert& a) { a.actionButton()->accessibilityPress(); }, true},
        {"a click on Cancel", [](ui::Alert& a) { a.cancelButton()->accessibilityPress(); }, false},
    };
    for (const auto& c : cases) {
        // A new alert for each case, as the former one has been answered and has left the screen.
        ui::Alert alert(desktop.toolkit, "Restart now?", "Restart", "Cancel");
        // Must be queued before runModal, which blocks until there is an answer: the timer fires
        // inside its loop. Captures by reference hold, because alert and c outlive that call.
        QTimer::singleShot(0, &alert, [&] {
            EXPECT_TRUE(alert.isOnScreen()) << c.how;
            EXPECT_TRUE(alert.isKeyWindow()) << c.how;
            ui::testing::keepPicture(alert.picture(), "alert");
            c.answer(alert);
        });
        // Returns only once the lambda has answered. An answer that did not end the loop would
        // hang here rather than fail.
        EXPECT_EQ(alert.runModal(), c.yes) << c.how;
        EXPECT_FALSE(alert.isOnScreen()) << c.how;
    }
}

} // namespace
} // namespace dovrane::start
