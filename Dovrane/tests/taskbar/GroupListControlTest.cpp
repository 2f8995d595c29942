// The group list as the taskbar drives it: opened, switched, moved and
// closed by the clicks on group and overflow buttons, following its button,
// and keeping the window previews shut while open.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

TEST_F(TaskbarModuleTest, GroupAndOverflowClicksOpenSwitchMoveAndCloseTheList) {
    module->start();
    ASSERT_NE(groupList, nullptr);
    made[1]->hidden = {windowButton(20, "z"), pinnedButton("y")};
    made[1]->overflow = Rect{900, 0, 40, 32};
    const taskbar::ButtonPlace one{1, {100, 0, 160, 32}}, two{2, {1500, -180, 160, 32}};
    const auto step = [&](const std::function<void()>& act) {
        log.clear();
        act();
        return log;
    };
    using L = std::vector<std::string>;
    const taskbar::ListSource mail{std::string("mail")};

    // Opens at the button, the button marked open on its bar only.
    EXPECT_EQ(step([&] {
                  actions->tasks.click(groupItem("mail", {1, 2}), false, one);
              }),
              (L{"show 2", "open"}));
    EXPECT_EQ(groupList->display, 1u);
    EXPECT_EQ(groupList->anchor, one.anchor);
    EXPECT_EQ(made[1]->openList, mail);
    EXPECT_EQ(made[2]->openList, std::nullopt);
    // Another group switches the open list without closing it.
    EXPECT_EQ(step([&] {
                  actions->tasks.click(groupItem("notes", {3, 4, 5}), false, one);
              }),
              (L{"show 3"}));
    EXPECT_EQ(made[1]->openList, taskbar::ListSource(std::string("notes")));
    // The same group on another display moves it there.
    EXPECT_EQ(step([&] {
                  actions->tasks.click(groupItem("notes", {6, 7}), false, two);
              }),
              (L{"show 2"}));
    EXPECT_EQ(made[1]->openList, std::nullopt);
    EXPECT_EQ(made[2]->openList, taskbar::ListSource(std::string("notes")));
    // The overflow of the first bar takes it over.
    EXPECT_EQ(step([&] { actions->buttons.showOverflow(1); }), (L{"show 2"}));
    EXPECT_EQ(groupList->anchor, (Rect{900, 0, 40, 32}));
    EXPECT_EQ(made[1]->openList, taskbar::ListSource(taskbar::OverflowList{}));
    // Its button again closes it.
    EXPECT_EQ(step([&] { actions->buttons.showOverflow(1); }), (L{"show 2", "close"}));
    EXPECT_EQ(made[1]->openList, std::nullopt);
    // A single button's click closes an open list; a group outside a panel
    // does nothing.
    actions->tasks.click(groupItem("mail", {1, 2}), false, one);
    EXPECT_EQ(step([&] { actions->tasks.click(singleItem(windowButton(9, "a")), false, one); }),
              (L{"close", "focus 9"}));
    EXPECT_EQ(step([&] {
                  actions->tasks.click(groupItem("mail", {1, 2}), false, {std::nullopt, {}});
              }),
              L{});
}

TEST_F(TaskbarModuleTest, TheGroupListClosesTheWindowPreviewsAndKeepsThemShutWhileOpen) {
    module->start();
    EXPECT_FALSE(module->popupOpen());
    actions->tasks.click(groupItem("mail", {1, 2}), false, {1, {100, 0, 160, 32}});
    ASSERT_TRUE(groupList->open);
    EXPECT_EQ(previewDismissals, 1);
    EXPECT_TRUE(module->popupOpen());
    // Switched to another group while open: told again, as it opens anew there.
    actions->tasks.click(groupItem("notes", {3, 4}), false, {1, {300, 0, 160, 32}});
    EXPECT_EQ(previewDismissals, 2);

    groupList->close();
    EXPECT_EQ(previewDismissals, 2) << "closing is no reason to dismiss";
    EXPECT_FALSE(module->popupOpen());
}

TEST_F(TaskbarModuleTest, TheOpenListFollowsItsButtonAndClosesWhenItIsGone) {
    module->start();
    made[1]->groups["mail"] = {Rect{100, 0, 160, 32}, {windowButton(1, "mail")}};
    actions->tasks.click(groupItem("mail", {1, 2}), false, {1, {100, 0, 160, 32}});
    ASSERT_TRUE(groupList->open);

    // The bar laid out again: the list moves with the button and lists what
    // the button now holds; a bar of another display is not its business.
    made[1]->groups["mail"] = {
        Rect{260, 0, 160, 32},
        {windowButton(1, "mail"), windowButton(2, "mail"), windowButton(3, "mail")}};
    actions->layout.reanchorList(2);
    EXPECT_EQ(groupList->anchor, (Rect{100, 0, 160, 32}));
    actions->layout.reanchorList(1);
    EXPECT_EQ(groupList->anchor, (Rect{260, 0, 160, 32}));
    EXPECT_EQ(groupList->buttons.size(), 3u);
    EXPECT_EQ(groupList->shownSource, taskbar::ListSource(std::string("mail")));
    // A refresh lays the list's bar out at once.
    windowsChanged();
    EXPECT_EQ(made[1]->layouts, 1);

    made[1]->groups.clear();
    actions->layout.reanchorList(1);
    EXPECT_FALSE(groupList->open);

    // The overflow shrinks to nothing while its list is open.
    made[1]->overflow = Rect{900, 0, 40, 32};
    actions->buttons.showOverflow(1);
    ASSERT_TRUE(groupList->open);
    made[1]->overflow.reset();
    actions->layout.reanchorList(1);
    EXPECT_FALSE(groupList->open);

    // Its display goes: the next refresh closes it.
    actions->tasks.click(groupItem("mail", {1, 2}), false, {2, {1500, -180, 160, 32}});
    ASSERT_TRUE(groupList->open);
    screens.pop_back();
    screensHeard();
    EXPECT_FALSE(groupList->open);
}

} // namespace
} // namespace dovrane::taskbar::testing
