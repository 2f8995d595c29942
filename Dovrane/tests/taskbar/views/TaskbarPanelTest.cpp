// A display's bar panel: where it sits, its level, glass, and the auto-hide
// timeline on the manual clock.

#include "taskbar/views/TaskbarPanel.h"

#include "../../ui/FakeDesktop.h"
#include "ui/Flyout.h"

#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using ui::testing::FakeDesktop;

// Makes a panel with actions that do nothing and reads its window's frame, level and visibility
// back from the fake desktop. Preferences reach a panel when make() builds it, or later through
// place(). Auto-hide depends on the pointer position, open flyouts and reduced motion, which the
// tests set up between calls to advance(), so that each step of the timeline can be checked at a
// chosen moment.
struct NoActions : TaskButtonActions,
                   BarButtonActions,
                   BarLayoutActions,
                   ButtonFaces,
                   GroupListActions,
                   QuickLaunchActions,
                   PreviewReports {
    void toggleStart(std::optional<std::uint32_t>) override {}
    void toggleDesktop() override {}
    void desktopHover(bool) override {}
    void showOverflow(std::optional<std::uint32_t>) override {}
    void barMouseDown() override {}
    void click(const BarItem&, bool, const ButtonPlace&) override {}
    void newWindow(const BarItem::Kind&) override {}
    void activateForDrop(const BarItem::Kind&) override {}
    void reorder(const std::vector<std::optional<std::string>>&,
                 const std::vector<std::string>&) override {}
    std::optional<AppIcon> buttonIcon(const TaskbarButton&) override { return std::nullopt; }
    std::string appName(const BarItem&) override { return {}; }
    std::optional<std::string> badge(const std::string&) override { return std::nullopt; }
    // One object fills all six places, so it has to outlive the panel; a panel local to a test
    // goes before the fixture's members do.
    BarActions record() { return {*this, *this, *this, *this, *this, *this}; }
};

// The usable area ends at 876, 24 below the top of the display, and y counts upwards from the
// bottom edge.
const BarScreen mainScreen{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1};

struct TaskbarPanelTest : ::testing::Test {
    FakeDesktop desktop;
    NoActions actions;
    TaskbarPrefs prefs;

    // Takes prefs as they are at the call, so a test sets them first; later changes need place().
    std::unique_ptr<TaskbarPanel> make() {
        return std::make_unique<TaskbarPanel>(desktop.toolkit, BarView::TrayFactory{}, actions,
                                              mainScreen, 1, prefs, actions.record());
    }
    // Looks in the desktop's own record, not the panel's; at() throws if the panel has no window
    // there.
    const FakeDesktop::Window& window(const TaskbarPanel& panel) {
        return desktop.windows.at(panel.windowNumber());
    }
};

TEST_F(TaskbarPanelTest, WhereTheBarSitsAndAtWhichLevel) {
    struct Case {
        BarPosition position;
        bool autoHide;
        Rect frame;
        int level;
    };
    // A shown top bar starts at 876 - 32 = 844. Hidden, it starts at 876 - 2 = 874 and reaches
    // 906, across the menu bar's strip, and this is the one case with level 23 instead of 25. At
    // the bottom, -30 + 32 leaves the 2 pt.
    const Case cases[] = {
        {BarPosition::bottom, false, {0, 0, 1440, 32}, 25},
        {BarPosition::top, false, {0, 844, 1440, 32}, 25},
        // Hidden: 2 pt stay at the bottom edge, or under the menu bar.
        {BarPosition::bottom, true, {0, -30, 1440, 32}, 25},
        {BarPosition::top, true, {0, 874, 1440, 32}, 23},
    };
    for (const Case& c : cases) {
        prefs.position = c.position;
        prefs.autoHide = c.autoHide;
        const auto panel = make();
        EXPECT_EQ(window(*panel).frame, c.frame);
        EXPECT_EQ(window(*panel).level, c.level);
        EXPECT_TRUE(window(*panel).onScreen);
        EXPECT_EQ(panel->bar().prefs(), prefs);
    }
}

TEST_F(TaskbarPanelTest, AutoHideRevealsOnEntryAndHidesHalfASecondAfterThePointerLeft) {
    prefs.autoHide = true;
    const auto panel = make();
    EXPECT_FALSE(panel->revealed());

    // Put on the bar before the reveal, since the hide check armed by it goes by where the pointer
    // is.
    desktop.where = {700, 1};
    panel->reveal(true);
    EXPECT_TRUE(panel->hideCheckArmed());
    // Caught in mid-slide, strictly between -30 and 0; 0.1 s later the bar has arrived.
    desktop.advance(0.08);
    EXPECT_GT(window(*panel).frame.minY(), -30);
    EXPECT_LT(window(*panel).frame.minY(), 0);
    desktop.advance(0.1);
    EXPECT_EQ(window(*panel).frame, (Rect{0, 0, 1440, 32}));

    // The pointer stays on the bar: it stays.
    desktop.advance(2);
    EXPECT_TRUE(panel->revealed());

    // A flyout of the app is open: it stays though the pointer left.
    auto* content = new QWidget;
    content->resize(100, 50);
    ui::Flyout flyout(content, desktop.toolkit);
    flyout.open({600, 40, 40, 30});
    // Off the bar for 2 s, four times the usual delay, so only the open flyout can be holding the
    // bar.
    desktop.where = {700, 500};
    desktop.advance(2);
    EXPECT_TRUE(panel->revealed());

    flyout.close();
    desktop.advance(0.5);
    // revealed() is false as soon as hiding is decided, while the frame gets another 0.2 s to
    // slide down to -30.
    EXPECT_FALSE(panel->revealed());
    EXPECT_FALSE(panel->hideCheckArmed());
    desktop.advance(0.2);
    EXPECT_EQ(window(*panel).frame, (Rect{0, -30, 1440, 32}));
}

TEST_F(TaskbarPanelTest, UnderReduceMotionOrFromTheKeysTheBarJumps) {
    prefs.autoHide = true;
    const auto panel = make();
    // The clock does not move between this call and the check, so the bar must already be in
    // place.
    panel->reveal(false);
    EXPECT_EQ(window(*panel).frame, (Rect{0, 0, 1440, 32}));
    // Set only after the reveal, so it bears on the hiding alone: at 0.5 s the frame is at -30
    // already, with no time for a slide.
    desktop.motionReduced = true;
    desktop.where = {700, 500};
    desktop.advance(0.5);
    EXPECT_EQ(window(*panel).frame, (Rect{0, -30, 1440, 32}));
}

TEST_F(TaskbarPanelTest, TurningAutoHideOffShowsTheBarAndOnAgainLeavesItShownUntilVisited) {
    prefs.autoHide = true;
    const auto panel = make();
    prefs.autoHide = false;
    panel->place(prefs, mainScreen);
    EXPECT_EQ(window(*panel).frame, (Rect{0, 0, 1440, 32}));
    // Turning auto-hide on arms no check by itself, and reveal() is not called here, so even 5 s
    // with the pointer elsewhere leave the bar shown.
    prefs.autoHide = true;
    panel->place(prefs, mainScreen);
    desktop.where = {700, 500};
    desktop.advance(5);
    EXPECT_TRUE(panel->revealed());
    EXPECT_FALSE(panel->hideCheckArmed());
}

TEST_F(TaskbarPanelTest, GlassOnAndOffKeepsOneBarView) {
    const auto panel = make();
    BarView* bar = &panel->bar();
    // Both states come round twice, so switching back is covered as well as the first change.
    for (const bool glass : {true, false, true, false}) {
        prefs.glass = glass;
        panel->place(prefs, mainScreen);
        EXPECT_EQ(panel->hasGlass(), glass);
        EXPECT_EQ(&panel->bar(), bar);
        // findChildren searches all levels, so it finds the bar inside the glass too and would
        // count a second one left behind. The next check says that the panel is the bar's direct
        // parent exactly when glass is off.
        EXPECT_EQ(panel->findChildren<BarView*>().size(), 1u);
        EXPECT_EQ(bar->parentWidget() == panel.get(), !glass);
    }
}

TEST_F(TaskbarPanelTest, ClosingStopsTheHideCheckAndTakesTheWindowOff) {
    prefs.autoHide = true;
    const auto panel = make();
    // Arms the hide check, without which finding it unarmed after close() would prove nothing.
    panel->reveal(false);
    panel->close();
    EXPECT_FALSE(panel->hideCheckArmed());
    // The panel object still exists, so its window remains in the desktop's record and is merely
    // off screen.
    EXPECT_FALSE(window(*panel).onScreen);
}

} // namespace
} // namespace dovrane::taskbar
