// The Show desktop button's peek on the test's clock: shown after half a
// second's rest, ended by leaving, by a click and by the settings.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

TEST_F(TaskbarModuleTest, ThePeekShowsAfterHalfASecondOnTheButtonAndEndsAtOnce) {
    module->start();
    log.clear();
    // Away after 0.4 s: nothing.
    actions->buttons.desktopHover(true);
    loop.advance(0.4);
    actions->buttons.desktopHover(false);
    loop.advance(1);
    EXPECT_TRUE(log.empty());

    // Resting 0.5 s: the cover; leaving: gone.
    actions->buttons.desktopHover(true);
    loop.advance(0.5);
    actions->buttons.desktopHover(false);
    EXPECT_EQ(log, (std::vector<std::string>{"peek", "unpeek"}));

    // A click while it shows ends it and asks the Dock.
    log.clear();
    actions->buttons.desktopHover(true);
    loop.advance(0.5);
    module->toggleDesktop();
    EXPECT_EQ(log, (std::vector<std::string>{"peek", "unpeek", "dock shows desktop"}));

    // Turning the peek off ends a cover that shows, and hovering does nothing.
    actions->buttons.desktopHover(true);
    loop.advance(0.5);
    log.clear();
    change([](TaskbarPrefs& p) { p.peek = false; });
    EXPECT_EQ(log, (std::vector<std::string>{"unpeek", "prefs 1", "prefs 2"}));
    log.clear();
    actions->buttons.desktopHover(true);
    loop.advance(1);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(peek->isShown());
}

} // namespace
} // namespace dovrane::taskbar::testing
