// The Dock while the taskbar runs: its hiding and its badges follow the
// settings and end at stop, and badge changes reach every bar.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

TEST_F(TaskbarModuleTest, DockHidingAndBadgesFollowTheSettingsAndEndAtStop) {
    module->start();
    change([](TaskbarPrefs& p) { p.maxButtonWidth = 150; });
    change([](TaskbarPrefs& p) { p.hideDock = false; });
    change([](TaskbarPrefs& p) { p.badges = false; });
    change([](TaskbarPrefs& p) { p.hideDock = true; });
    module->stop();
    EXPECT_EQ(dock, (std::vector<std::string>{"hide", "badges", "restore", "no badges", "hide",
                                              "no badges", "restore"}));
    // Off at start: a Dock an earlier run left hidden comes back.
    prefs.hideDock = false;
    dock.clear();
    module->start();
    EXPECT_EQ(dock, (std::vector<std::string>{"restore", "no badges"}));
}

TEST_F(TaskbarModuleTest, BadgeChangesReachEveryBar) {
    module->start();
    badgesChanged({"com.apple.mail"});
    EXPECT_EQ(made[1]->badgeChanges, (std::vector<std::string>{"com.apple.mail"}));
    EXPECT_EQ(made[2]->badgeChanges, (std::vector<std::string>{"com.apple.mail"}));
}

} // namespace
} // namespace dovrane::taskbar::testing
