// The group list: its heading and rows for a group and for the overflow,
// its height against the room above the bar, the keyboard selection, the
// rows' close buttons, and when it builds its rows again.

#include "taskbar/views/GroupListFlyout.h"

#include "../../ui/FakeDesktop.h"
#include "ui/FlyoutControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using ui::testing::FakeDesktop;

// Drives a real list over a fake desktop, with one recorder serving as both its action interfaces,
// so a test can read back in order which calls a press or key caused. A test hands show() the
// buttons, a source and an anchor, then checks heading, rows and sizes; toggle() comes after
// show() where the list has to be open. The recorded calls pile up for the whole test, so a later
// expectation repeats the earlier entries.
struct ListActions : GroupListActions, ButtonFaces {
    std::vector<std::string> calls;

    void newWindow(const BarItem::Kind& kind) override {
        // std::get throws if the kind is not a group, so a new-window request for another kind of
        // item fails the test.
        calls.push_back("new window " + std::get<BarItem::Group>(kind).bundleID);
    }
    std::optional<AppIcon> buttonIcon(const TaskbarButton& b) override {
        return AppIcon{b.bundleID == "com.apple.Safari" ? std::optional<std::string>("web-browser")
                                                        : std::nullopt,
                       b.title, b.bundleID.value_or("")};
    }
    std::string appName(const BarItem&) override { return "Safari"; }
    std::optional<std::string> badge(const std::string&) override { return std::nullopt; }
    void activate(const TaskbarButton& b) override { calls.push_back("activate " + b.title); }
    void closeWindow(std::uint32_t id) override { calls.push_back("close " + std::to_string(id)); }
};

// The app is Safari whatever the title, so windows called "News" and "Mail" still share one bundle
// ID.
TaskbarButton listedWindow(std::uint32_t id, std::string title, bool active = false,
                           bool minimised = false) {
    return {TaskbarButton::Window{id}, "com.apple.Safari", std::move(title), active, minimised};
}

// Carries an app but no window ID, which is what sets it apart from listedWindow(); the title is
// "Notes" for whichever app is passed.
TaskbarButton listedPinned(const std::string& app) {
    return {TaskbarButton::Pinned{app}, app, "Notes", false, false};
}

struct GroupListFlyoutTest : ::testing::Test {
    FakeDesktop desktop;
    ListActions actions;
    GroupListFlyout list{desktop.toolkit, actions, actions};
    // Starts at the bottom of the main screen and is 32 high, the height that the room
    // calculations below take off.
    const Rect anchor{200, 0, 160, 32};
    const ListSource safari{std::string("com.apple.Safari")};

    // sendEvent delivers straight to the list and returns once it is handled, so no focus is
    // needed and the result can be checked on the next line.
    void key(int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(&list, &event);
    }
};

TEST_F(GroupListFlyoutTest, AGroupListsItsWindowsUnderItsHeadingWithANewWindowEntry) {
    desktop.visibleList = {{0, 0, 1440, 876}, {1440, 0, 1920, 1080}};
    list.show({listedWindow(1, "Start Page", true), listedWindow(2, "News")}, safari, anchor);
    EXPECT_EQ(list.heading(), "Safari · 2 windows");
    ASSERT_EQ(list.rows().size(), 2u);
    // Rows start under a 26-pt heading and are 34 high each, so the second one begins at 26 + 34 =
    // 60.
    EXPECT_EQ(list.rows()[0]->geometry(), QRect(0, 26, 288, 34));
    EXPECT_EQ(list.rows()[1]->geometry(), QRect(0, 60, 288, 34));
    ASSERT_NE(list.newWindowEntry(), nullptr);
    EXPECT_EQ(list.newWindowEntry()->title(), "New window");
    EXPECT_EQ(list.newWindowEntry()->caption(), "Middle-click");
    // Heading and two rows make 26 + 2 * 34 = 94; the other 41 come with the new window entry. The
    // content is 12 larger each way: 288 + 12 = 300 and 135 + 12 = 147.
    EXPECT_EQ(list.list().height(), 135);
    EXPECT_EQ(list.content()->size(), QSize(300, 147));

    list.newWindowEntry()->accessibilityPress();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"new window com.apple.Safari"});

    list.toggle(anchor);
    desktop.advance(1);
    ui::testing::keepPicture(list.picture(), "group-list");
}

TEST_F(GroupListFlyoutTest, TheOverflowCountsItsWindowsAndHasNoNewWindowEntry) {
    struct Case {
        std::vector<TaskbarButton> buttons;
        const char* heading;
    };
    // Only windows are counted: the last case has four rows but says 3, because one is a pinned
    // app. A single window takes the singular, and with no window at all the heading has no
    // number.
    const Case cases[] = {
        {{listedPinned("com.apple.Notes")}, "Pinned apps"},
        {{listedPinned("com.apple.Notes"), listedWindow(3, "News")}, "1 more window"},
        {{listedWindow(3, "News"), listedWindow(4, "Mail"), listedPinned("com.apple.Notes"),
          listedWindow(5, "Maps")},
         "3 more windows"},
    };
    for (const Case& c : cases) {
        // One list serves all the cases, so each call also has to replace the rows and heading of
        // the case before.
        list.show(c.buttons, OverflowList{}, anchor);
        EXPECT_EQ(list.heading(), c.heading);
        EXPECT_EQ(list.rows().size(), c.buttons.size());
        EXPECT_EQ(list.newWindowEntry(), nullptr);
        // Without the new window entry nothing follows the rows: four buttons give 26 + 34 * 4 =
        // 162.
        EXPECT_EQ(list.list().height(), int(26 + 34 * c.buttons.size()));
    }
}

TEST_F(GroupListFlyoutTest, LittleRoomAboveTheBarScrollsTheListButKeeps72Points) {
    std::vector<TaskbarButton> many;
    // Eight rows and the heading need 26 + 8 * 34 = 298 even before the new window entry, so in
    // both cases below the room sets the height. It works out as visible height less bar less 12:
    // 120 - 32 - 12 = 76.
    for (std::uint32_t i = 1; i <= 8; ++i)
        many.push_back(listedWindow(i, "Tab " + std::to_string(i)));
    // 120 pt of visible frame above a 32-pt bar: room 76.
    desktop.visibleList = {{0, 0, 1440, 120}, {1440, 0, 1920, 1080}};
    list.show(many, safari, anchor);
    EXPECT_EQ(list.content()->height(), 76);
    // 90 pt: room 46, the list still 72 high.
    desktop.visibleList = {{0, 0, 1440, 90}, {1440, 0, 1920, 1080}};
    // Buttons and source equal those of the last call, so the height has to follow the screen even
    // when the rows need no rebuilding.
    list.show(many, safari, anchor);
    EXPECT_EQ(list.content()->height(), 72);
    EXPECT_GT(list.list().height(), list.scroll().viewport()->height());
    // A very short list stays shorter than 72.
    list.show({}, OverflowList{}, anchor);
    // The heading alone needs 38, so 72 limits how far a long list is squeezed and is no minimum
    // for a short one.
    EXPECT_EQ(list.content()->height(), 26 + 12);
}

TEST_F(GroupListFlyoutTest, ArrowKeysChooseARowAndReturnBringsItForward) {
    list.show({listedWindow(1, "One"), listedWindow(2, "Two"), listedWindow(3, "Three")}, safari,
              anchor);
    // Opened first, so that finding it closed after Return further down means something.
    list.toggle(anchor);
    key(Qt::Key_Return);
    EXPECT_TRUE(actions.calls.empty()) << "nothing chosen yet";
    // With nothing chosen, Up starts from the end: index 2 of three rows.
    key(Qt::Key_Up);
    EXPECT_EQ(list.selected(), 2u);
    EXPECT_TRUE(list.rows()[2]->isSelected());
    EXPECT_FALSE(list.rows()[2]->closeButton().isHidden()) << "a chosen row offers its close";
    key(Qt::Key_Down);
    EXPECT_EQ(list.selected(), 2u) << "no wrapping";
    // From row 2 the first two presses reach 1 and 0; the third shows that the top does not wrap
    // either.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(list.selected(), 0u);
    EXPECT_TRUE(list.rows()[2]->closeButton().isHidden());
    key(Qt::Key_Return);
    EXPECT_FALSE(list.isOpen());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"activate One"});

    // Down with nothing chosen starts at the first row.
    list.show({listedWindow(1, "One"), listedWindow(4, "Four")}, safari, anchor);
    EXPECT_EQ(list.selected(), std::nullopt) << "a rebuild clears the choice";
    key(Qt::Key_Down);
    EXPECT_EQ(list.selected(), 0u);
}

TEST_F(GroupListFlyoutTest, CloseButtonsBelongToWindowRowsOnly) {
    list.show({listedPinned("com.apple.Notes"), listedWindow(7, "News", false, true)},
              OverflowList{}, anchor);
    GroupRow& notes = *list.rows()[0];
    GroupRow& news = *list.rows()[1];
    // On a window's row either hovering or selection brings out the close button; a pinned row
    // gets both here and still has none, and closeWindow() reports false.
    notes.setHovering(true);
    notes.setSelected(true);
    EXPECT_TRUE(notes.closeButton().isHidden());
    EXPECT_FALSE(notes.closeWindow());
    EXPECT_EQ(news.accessibleName(), "News, minimised");

    // Hovering a minimised window's row puts the close button where
    // "Minimised" was; closing leaves the list as it is.
    list.toggle(anchor);
    desktop.advance(1);
    ui::testing::keepPicture(ui::testing::pixelsOf(list.list()), "group-list-overflow-before");
    news.setHovering(true);
    EXPECT_FALSE(news.closeButton().isHidden());
    ui::testing::keepPicture(ui::testing::pixelsOf(list.list()), "group-list-overflow-hover");
    // The button sits in a row that can itself be pressed, so the exact list of calls also proves
    // that closing does not activate the window.
    news.closeButton().accessibilityPress();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"close 7"});
    EXPECT_TRUE(list.isOpen());

    news.accessibilityPress();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"close 7", "activate News"}));
    EXPECT_FALSE(list.isOpen());
}

TEST_F(GroupListFlyoutTest, EqualButtonsKeepTheRowsAndAnyChangeBuildsThemAgain) {
    list.show({listedWindow(1, "One"), listedWindow(2, "Two")}, safari, anchor);
    // Leaving out the source does not count as a change, so the count stays at the 1 from the
    // first call.
    list.show({listedWindow(1, "One"), listedWindow(2, "Two")}, std::nullopt, anchor);
    EXPECT_EQ(list.rebuilds(), 1);
    // Each call from here on changes one thing: the minimised flag, then a title, then the source
    // alone with equal buttons.
    list.show({listedWindow(1, "One"), listedWindow(2, "Two", false, true)}, std::nullopt, anchor);
    EXPECT_EQ(list.rebuilds(), 2);
    list.show({listedWindow(1, "Uno"), listedWindow(2, "Two", false, true)}, std::nullopt, anchor);
    EXPECT_EQ(list.rebuilds(), 3);
    list.show({listedWindow(1, "Uno"), listedWindow(2, "Two", false, true)}, OverflowList{},
              anchor);
    EXPECT_EQ(list.rebuilds(), 4);
    EXPECT_EQ(list.source(), ListSource(OverflowList{}));
}

} // namespace
} // namespace dovrane::taskbar
