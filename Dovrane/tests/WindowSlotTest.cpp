/*
 * Checks when a window slot builds its window, where it puts it and in what order it brings it
 * forward. The slot reaches the outside through callbacks, and those for windows and activation
 * write into one list, so the tests can compare their order. A first show runs in three steps
 * through nextTurn, which the fixture either runs at once or hands to the test to play turn by
 * turn. Later shows reuse the same window without those turns.
 */
#include "app/WindowSlot.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace dovrane;
using namespace dovrane::app;
using dovrane::settings::SettingsNav;
using dovrane::settings::SettingsTab;

namespace {

// Notes the calls whose order matters in a list owned by the test; moving and closing leave no
// entry. The list must outlive the window.
struct FakeWindow : SlotWindow {
    Rect frame_{0, 0, 520, 400};
    bool visible = false, key = false, floating = false;
    std::function<void()> becameKey;
    std::vector<std::string>* calls;

    explicit FakeWindow(std::vector<std::string>* c)
        : calls(c) {}
    Rect frame() const override { return frame_; }
    // Only the origin moves: the size stays 520 by 400, hence the 260 and 200 taken off when
    // centring.
    void setFrameOrigin(Point o) override { frame_.origin = o; }
    bool isVisible() const override { return visible; }
    bool isKeyWindow() const override { return key; }
    void setFloating(bool f) override {
        floating = f;
        calls->push_back(f ? "float" : "normal");
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        calls->push_back("front");
    }
    void drawAhead() override { calls->push_back("draw ahead"); }
    void close() override { visible = key = false; }
    void setDidBecomeKey(std::function<void()> h) override { becameKey = std::move(h); }

    void becomeKey() {
        // key is set first, so the handler sees a window that is already key. The slot must have
        // installed the handler, as calling an empty std::function throws.
        key = true;
        becameKey();
    }
};

struct WindowSlotFixture : ::testing::Test {
    std::vector<std::string> calls;
    std::vector<std::string> log;
    int builds = 0;
    FakeWindow* built = nullptr;
    bool activates = true;
    /// Blocks for a later turn of the main loop; run at once when empty.
    std::vector<std::function<void()>>* turns = nullptr;
    Point pointer{100, 100};
    // Two screens side by side; the right one has no menu bar.
    std::vector<WindowSlot::Screen> screens{{{0, 0, 1440, 900}, {0, 70, 1440, 805}},
                                            {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};

    // The callbacks read the fixture's members when called, so a test can change the pointer,
    // screens, turns or activates after the slot is made.
    WindowSlot::Outside outside() {
        WindowSlot::Outside o;
        o.build = [this](const std::string& title, bool) {
            ++builds;
            calls.push_back("build " + title);
            auto w = std::make_unique<FakeWindow>(&calls);
            // Ownership goes to the slot; built is only a view that stays good while the slot
            // keeps its window.
            built = w.get();
            return w;
        };
        o.screens = [this] { return screens; };
        o.pointer = [this] { return pointer; };
        o.activate = [this] {
            calls.push_back("activate");
            return activates;
        };
        o.activateAllWindows = [this] { calls.push_back("activate all"); };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        o.nextTurn = [this](std::function<void()> block) {
            if (turns)
                turns->push_back(std::move(block));
            else
                block();
        };
        return o;
    }
};

TEST_F(WindowSlotFixture, TheFirstShowBuildsCentresFloatsAndLogsOnce) {
    WindowSlot slot("Set up Dovrane", false, outside());
    // A refused activation is what adds "activate all" to the list; when it succeeds, as in the
    // next test, that step is left out.
    activates = false;
    slot.show();
    EXPECT_EQ(calls, (std::vector<std::string>{"build Set up Dovrane", "draw ahead", "activate",
                                               "activate all", "float", "front"}));
    // Centred on the visible frame of the screen under the pointer, unrounded.
    EXPECT_EQ(built->frame().origin, (Point{1440 * 0.5 - 260, 70 + 805 * 0.5 - 200}));
    EXPECT_EQ(log, (std::vector<std::string>{"Dovrane: showing Set up Dovrane window"}));

    // Becoming key puts it back to the normal level.
    calls.clear();
    built->becomeKey();
    EXPECT_EQ(calls, (std::vector<std::string>{"normal"}));
}

// Built in one turn, drawn ahead in the next, brought forward in a third;
// asked again meanwhile it comes forward once, and a close meanwhile keeps
// it hidden.
TEST_F(WindowSlotFixture, TheFirstShowBringsTheWindowForwardTwoTurnsLater) {
    std::vector<std::function<void()>> later;
    turns = &later;
    WindowSlot slot("Set up Dovrane", false, outside());
    slot.show();
    slot.show();
    EXPECT_EQ(calls, std::vector<std::string>{"build Set up Dovrane"});
    EXPECT_FALSE(slot.isVisible());
    ASSERT_EQ(later.size(), 1u);
    // exchange empties later before the block runs, because the block queues the next step into
    // the same list.
    std::exchange(later, {}).front()();
    EXPECT_EQ(calls, (std::vector<std::string>{"build Set up Dovrane", "draw ahead"}));
    EXPECT_FALSE(slot.isVisible());
    slot.show();
    ASSERT_EQ(later.size(), 1u);
    std::exchange(later, {}).front()();
    EXPECT_EQ(calls, (std::vector<std::string>{"build Set up Dovrane", "draw ahead", "activate",
                                               "float", "front"}));
    EXPECT_TRUE(slot.isVisible());
    // Three shows, one line: calls made while the first is under way are not logged again.
    EXPECT_EQ(log.size(), 1u);

    WindowSlot settings(WindowSlot::settingsTitle(), true, outside());
    settings.show();
    settings.close();
    calls.clear();
    // close() called off the pending first show, so its block does not even draw ahead.
    for (auto& block : std::exchange(later, {}))
        block();
    EXPECT_EQ(calls, std::vector<std::string>{});
    EXPECT_FALSE(settings.isVisible());
    // The window is there already, so it comes forward within the call, without building or
    // drawing ahead.
    settings.show();
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "float", "front"}));
}

TEST_F(WindowSlotFixture, AReshowKeepsTheWindowMovesItOnlyWhenHidden) {
    WindowSlot slot("Set up Dovrane", false, outside());
    slot.show();
    FakeWindow* first = built;
    first->becomeKey();

    // Visible: stays where it is, even with the pointer elsewhere; key
    // already, so it does not float.
    pointer = {2000, 500};
    calls.clear();
    slot.show();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(first->frame().origin.x, 1440 * 0.5 - 260);
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "front"}));

    // Closed: the same window comes back, centred under the pointer.
    slot.close();
    slot.show();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(slot.window(), first);
    // The right screen's visible frame starts at x 1440 and is 1920 wide: 1440 + 960 - 260 = 2140,
    // and 540 - 200 = 340.
    EXPECT_EQ(first->frame().origin, (Point{1440 + 960 - 260, 540 - 200}));
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(WindowSlotFixture, OffEveryScreenTheMainScreenAndWithoutScreensWhereItIs) {
    WindowSlot slot("Set up Dovrane", false, outside());
    pointer = {-300, -300};
    slot.show();
    EXPECT_EQ(built->frame().origin, (Point{460, 70 + 805 * 0.5 - 200}));

    slot.close();
    screens.clear();
    // With no screen to centre on, the origin from the first show stays.
    slot.show();
    EXPECT_EQ(built->frame().origin, (Point{460, 70 + 805 * 0.5 - 200}));
}

TEST(WindowSlotTab, OnlyTheSettingsSlotSelectsAPage) {
    SettingsNav nav;
    WindowSlot::Outside o;
    o.build = [](const std::string&, bool) {
        // static, since the lambda captures nothing and each window keeps a pointer to this list
        // beyond the call.
        static std::vector<std::string> ignored;
        return std::make_unique<FakeWindow>(&ignored);
    };
    o.screens = [] { return std::vector<WindowSlot::Screen>{}; };
    o.pointer = [] { return Point{}; };
    o.activate = [] { return true; };
    o.activateAllWindows = [] {};
    o.log = [](std::string_view) {};
    o.nextTurn = [](std::function<void()> block) { block(); };

    WindowSlot setup("Set up This app", false, o);
    // This slot was given no nav, so the tab has nothing to act on and nav keeps its starting
    // page.
    setup.show(SettingsTab::keyboard);
    EXPECT_EQ(nav.tab(), SettingsTab::general);

    WindowSlot settings(WindowSlot::settingsTitle(), true, o, &nav);
    settings.show(SettingsTab::taskbar);
    EXPECT_EQ(nav.tab(), SettingsTab::taskbar);
    // Already open: a tab still selects its page; none keeps the page.
    settings.show(SettingsTab::keyboard);
    settings.show();
    EXPECT_EQ(nav.tab(), SettingsTab::keyboard);
}

} // namespace
