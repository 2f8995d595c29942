// The switcher module without widgets, on a manual clock: the session's
// order and selection, the 0.12 s rule and the 0.1 s poll, the helper's
// events, windows going while it is open, and the thumbnail requests.

#include "switcher/SwitcherModule.h"

#include "mac/ManualLoop.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace dovrane::switcher {
namespace {

using E = KeyRouter::SwitcherEvent;
using switcher::SwitcherTile;

// Stands in for the panel: it keeps the last state it was given for the tests to read, and logs
// the calls whose order or number matters.
struct FakeSwitcherPanel : switcher::SwitcherPanelHandle {
    // Points at the fixture's log, which is declared before the module that owns the panel and so
    // outlives it.
    std::vector<std::string>* log;
    std::vector<SwitcherTile> tiles;
    int selected = -1;
    Rect screen;
    bool onScreen = false;
    std::map<std::uint32_t, Image> thumbnails;

    explicit FakeSwitcherPanel(std::vector<std::string>* l)
        : log(l) {}
    void warm() override { log->push_back("warm"); }
    // Logs one line for each icon, so a test can tell an icon drawn twice from one drawn once.
    void warmIcons(const std::vector<SwitcherTile>& t) override {
        for (const SwitcherTile& tile : t)
            log->push_back("warm icon " + (tile.icon ? tile.icon->seed : "none"));
    }
    // Also called for a panel already on screen when its windows change, so the whole state is
    // replaced.
    void show(const std::vector<SwitcherTile>& t, int s, const Rect& r) override {
        tiles = t;
        selected = s;
        screen = r;
        onScreen = true;
        log->push_back("show " + std::to_string(t.size()));
    }
    void select(int s) override { selected = s; }
    void setThumbnail(const Image& image, std::uint32_t id) override { thumbnails[id] = image; }
    void orderOut() override {
        onScreen = false;
        log->push_back("orderOut");
    }
};

// The bundle identifier follows from the pid, so windows with the same pid belong to one app. By
// default all are of app 100.
WindowInfo window(std::uint32_t id, std::string title, bool minimised = false,
                  std::int32_t pid = 100) {
    WindowInfo w;
    w.id = id;
    w.pid = pid;
    w.bundleID = "com.example.app" + std::to_string(pid);
    w.title = std::move(title);
    w.isMinimised = minimised;
    return w;
}

// Runs the module against plain fields: a test changes windows or option, sends a notice, moves
// the clock and reads what was focused or shown.
struct SwitcherModuleTest : ::testing::Test {
    mac::ManualLoop loop;
    std::vector<WindowInfo> windows{window(1, "One"), window(2, "Two"), window(3, "Three"),
                                    window(4, "Four")};
    std::vector<std::uint32_t> focusOrder{1, 2, 3, 4};
    bool option = true;
    std::vector<std::uint32_t> focused;
    std::vector<std::string> log;
    // Borrowed: the module owns the panel, and this is null until it has asked makePanel for one.
    FakeSwitcherPanel* panel = nullptr;
    std::function<void(const KeysBridge::Switcher&)> notices;
    std::function<void(const std::vector<WindowInfo>&)> listener;
    // A balance of uses and releases: 1 while the module runs, 0 once it has let go.
    int storeUsers = 0;
    int previewDismissals = 0;
    std::set<std::int32_t> hiddenApps;
    /// Thumbnail requests in order, and their pending answers.
    std::vector<std::uint32_t> asked;
    // Answers are held back so that a test decides when each one arrives. Entry i answers the
    // request in asked[i].
    std::vector<std::function<void(std::optional<Image>)>> pending;
    // Last, so that it is destroyed first: the functions it holds reach into the fields above.
    std::unique_ptr<SwitcherModule> module;

    SwitcherModuleTest() {
        SwitcherModule::Outside o;
        o.windows = [this] { return windows; };
        o.focusOrder = [this] { return focusOrder; };
        o.optionHeld = [this] { return option; };
        o.focus = [this](std::uint32_t id) { focused.push_back(id); };
        o.thumbnail = [this](std::uint32_t id, std::function<void(std::optional<Image>)> done) {
            asked.push_back(id);
            pending.push_back(std::move(done));
        };
        o.screen = [] { return Rect{0, 0, 1920, 1055}; };
        o.observe = [this](std::function<void(const KeysBridge::Switcher&)> handler) {
            notices = std::move(handler);
            // Ending the subscription empties notices, which lets a test see that the module has
            // stopped observing.
            return dovrane::Subscription([this] { notices = nullptr; });
        };
        o.addWindowListener = [this](auto l) { listener = std::move(l); };
        o.useWindows = [this](bool use) { storeUsers += use ? 1 : -1; };
        o.dismissPreviews = [this] { ++previewDismissals; };
        o.runningApp = [this](std::int32_t pid) {
            return std::optional(SwitcherModule::RunningApp{
                hiddenApps.contains(pid),
                taskbar::AppIcon{std::nullopt, "App", "seed" + std::to_string(pid)}});
        };
        // The identifier is read without a check, so each test window needs one; window() sets it.
        o.appDisplayName = [](const std::optional<std::string>& bundleID,
                              std::optional<std::int32_t>) { return "Name of " + *bundleID; };
        o.makePanel = [this] {
            auto made = std::make_unique<FakeSwitcherPanel>(&log);
            panel = made.get();
            return made;
        };
        module = std::make_unique<SwitcherModule>(loop, std::move(o));
        module->start();
        // Lets the work queued by start() finish, and the log is then cleared so that tests see
        // only what they cause themselves.
        loop.runUntilIdle();
        log.clear();
    }

    // Calls the module's handler directly. After stop() the handler is empty and calling it would
    // throw, so send notices only while the module runs.
    void notice(E event, bool backwards = false) {
        notices(KeysBridge::Switcher{event, backwards});
    }
    std::vector<std::uint32_t> items() const {
        return module->state() ? module->state()->items : std::vector<std::uint32_t>{};
    }
    // No session reads as -1, which no valid index can equal.
    int selected() const { return module->state() ? module->state()->selected : -1; }
};

TEST_F(SwitcherModuleTest, ShowOpensInUseOrderWithMinimisedLastAndTheWindowBeforeSelected) {
    windows[0].isFocused = true;
    windows[1].isMinimised = true;
    notice(E::show);
    // Window 2 is second in the focus order but minimised, so it moves behind 3 and 4. Index 1 is
    // therefore window 3, the one used before the focused window 1.
    EXPECT_EQ(items(), (std::vector<std::uint32_t>{1, 3, 4, 2}));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(previewDismissals, 1) << "opening the switcher closes the previews";

    // Sent with a session already open: it starts afresh and does not step the old selection.
    notice(E::show, true);
    EXPECT_EQ(selected(), 3) << "backwards starts on the last";

    windows.clear();
    notice(E::show);
    EXPECT_FALSE(module->state()) << "no windows, no session";
    // Well past the 0.12 s delay, so a timer left from the earlier sessions would have shown
    // itself by focusing something.
    loop.advance(1);
    EXPECT_TRUE(focused.empty());
}

TEST_F(SwitcherModuleTest, DrawsEachAppsIconAheadOnceWhileNoSessionIsOpen) {
    windows.push_back(window(5, "Other", false, 200));
    listener(windows);
    listener(windows);
    loop.runUntilIdle();
    // Four windows share pid 100 and yield one icon, and the second identical change adds none.
    EXPECT_EQ(log, (std::vector<std::string>{"warm icon seed100", "warm icon seed200"}));

    // A new app's icon is drawn too; none while the switcher is open.
    log.clear();
    windows.push_back(window(6, "Third", false, 300));
    notice(E::show);
    listener(windows);
    loop.runUntilIdle();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "warm icon seed300") == log.end());
    notice(E::cancel);
    // The change seen during the session must not have marked the icon as drawn, or it would be
    // missed here.
    listener(windows);
    loop.runUntilIdle();
    EXPECT_EQ(std::count(log.begin(), log.end(), "warm icon seed300"), 1)
        << "drawn at the first change once the switcher has closed";
}

TEST_F(SwitcherModuleTest, AQuickSwitchFocusesWithoutAPanelAndAHeldOneShowsItAfterTheDelay) {
    windows[0].isFocused = true;
    notice(E::show);
    loop.advance(0.119);
    // Option goes up one millisecond before the delay ends. At 0.12 s the module finds it released
    // and focuses index 1, window 2, without a panel.
    option = false;
    loop.advance(0.001);
    EXPECT_EQ(focused, (std::vector<std::uint32_t>{2}));
    EXPECT_FALSE(panel->onScreen);
    EXPECT_TRUE(std::find(log.begin(), log.end(), "show 4") == log.end());
    EXPECT_FALSE(module->state());

    // Held: shown at 0.12 s on the screen under the pointer, then polled.
    option = true;
    focused.clear();
    notice(E::show);
    loop.advance(0.12);
    ASSERT_TRUE(panel->onScreen);
    EXPECT_EQ(panel->screen, (Rect{0, 0, 1920, 1055}));
    EXPECT_EQ(panel->selected, 1);
    EXPECT_EQ(panel->tiles.size(), 4u);
    // Long enough for several polls at 0.1 s, each of which finds Option down.
    loop.advance(0.5);
    EXPECT_TRUE(panel->onScreen) << "still held at every poll";
    notice(E::next);
    notice(E::next);
    // The panel opened on 1, and two steps forward reach 3; one back gives 2, which is window 3.
    EXPECT_EQ(panel->selected, 3);
    notice(E::previous);
    EXPECT_EQ(panel->selected, 2);
    option = false;
    loop.advance(0.1);
    EXPECT_FALSE(panel->onScreen) << "Option up at a poll ends it even without the helper's commit";
    EXPECT_EQ(focused, (std::vector<std::uint32_t>{3}));
    // A poll timer still running would keep the loop busy after the session has ended.
    EXPECT_FALSE(loop.step()) << "no timer left";
}

TEST_F(SwitcherModuleTest, NextAndPreviousOpenASessionOnlyWithOptionHeld) {
    option = false;
    // Without Option there would be no release to end the session, so the notice is ignored.
    notice(E::next);
    EXPECT_FALSE(module->state());
    option = true;
    notice(E::previous, false);
    ASSERT_TRUE(module->state());
    EXPECT_EQ(selected(), 3) << "previous opens backwards whatever the flag says";
    notice(E::cancel);
    EXPECT_FALSE(module->state());
    // The backwards flag is set on purpose and must not count: the event alone gives the
    // direction.
    notice(E::next, true);
    EXPECT_EQ(selected(), 0) << "next opens forwards; nothing focused, so on the first";
    // Focuses at once, without waiting for the delay or a poll.
    notice(E::commit);
    EXPECT_EQ(focused, (std::vector<std::uint32_t>{1}));
}

TEST_F(SwitcherModuleTest, CancelAndStopCloseWithoutFocusing) {
    notice(E::show);
    loop.advance(0.12);
    ASSERT_TRUE(panel->onScreen);
    notice(E::cancel);
    EXPECT_FALSE(panel->onScreen);

    notice(E::show);
    // Past the 0.12 s delay, so stop() finds the panel on screen and has to take it down itself.
    loop.advance(0.2);
    module->stop();
    EXPECT_FALSE(panel->onScreen);
    EXPECT_EQ(storeUsers, 0);
    EXPECT_FALSE(notices) << "no longer observed";
    module->stop();
    EXPECT_EQ(storeUsers, 0) << "a second stop does nothing";
    // Time for a leftover delay or poll to fire; none may focus a window after the stop.
    loop.advance(1);
    EXPECT_TRUE(focused.empty());

    module->start();
    module->start();
    EXPECT_EQ(storeUsers, 1) << "a second start does nothing";
}

TEST_F(SwitcherModuleTest, ClosedWindowsLeaveTheOpenPanelAndTheLastOneClosesIt) {
    windows[0].isFocused = true;
    notice(E::show);
    loop.advance(0.12);
    notice(E::next);
    notice(E::next);
    ASSERT_EQ(selected(), 3);
    ASSERT_EQ(items(), (std::vector<std::uint32_t>{1, 2, 3, 4}));

    // The selected last window goes: the selection wraps to the first.
    windows.erase(windows.begin() + 3);
    listener(windows);
    EXPECT_EQ(selected(), 0);
    ASSERT_EQ(panel->tiles.size(), 3u);
    EXPECT_EQ(panel->screen, (Rect{0, 0, 1920, 1055})) << "laid out again on the same screen";

    // An earlier window goes: the selection stays on the same window.
    notice(E::next);
    notice(E::next);
    // Two steps from 0 reach index 2. Once window 1 is gone the same window is at index 1, so the
    // check goes by window id and not by index.
    ASSERT_EQ(module->state()->target(), 3u);
    windows.erase(windows.begin());
    listener(windows);
    EXPECT_EQ(module->state()->target(), 3u);
    EXPECT_EQ(panel->tiles.front().id, 2u);

    // With no window left to choose, the session ends as a cancel does: nothing is focused later.
    windows.clear();
    listener(windows);
    EXPECT_FALSE(module->state());
    EXPECT_FALSE(panel->onScreen);
    loop.advance(1);
    EXPECT_TRUE(focused.empty());
}

TEST_F(SwitcherModuleTest, TilesShowTheStatusAndTheAppNameForAnUntitledWindow) {
    // One window for each case: untitled, minimised, and one whose app, pid 300, is hidden.
    windows = {window(1, ""), window(2, "Min", true), window(3, "Hid", false, 300)};
    hiddenApps = {300};
    notice(E::show);
    loop.advance(0.12);
    ASSERT_EQ(panel->tiles.size(), 3u);
    // The title falls back to the app's name, which the fixture builds from the bundle identifier.
    EXPECT_EQ(panel->tiles[0].title, "Name of com.example.app100");
    EXPECT_EQ(panel->tiles[0].status, std::nullopt);
    EXPECT_EQ(panel->tiles[1].id, 3u) << "minimised last";
    EXPECT_EQ(panel->tiles[1].status, "Hidden");
    EXPECT_EQ(panel->tiles[2].status, "Minimised");
    EXPECT_EQ(panel->tiles[2].icon->seed, "seed100");
}

TEST_F(SwitcherModuleTest, AtMostFourThumbnailsAreAskedForAtOnceAndStaleOnesAreDropped) {
    windows.clear();
    // With no focus order the windows keep the order they are listed in, so ids 1 to 12 are also
    // the order of the requests.
    focusOrder.clear();
    for (std::uint32_t id = 1; id <= 12; ++id)
        windows.push_back(window(id, "W" + std::to_string(id)));
    notice(E::show);
    loop.runUntilIdle();
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // Eight wanted at opening less the four already out leaves 5 to 8 waiting.
    EXPECT_EQ(module->toAsk(), (std::vector<std::uint32_t>{5, 6, 7, 8}))
        << "only the first eight at opening";

    // One answer frees one slot for the next.
    pending[0](Image::filled(4, 4, 0));
    loop.runUntilIdle();
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked.back(), 5u);
    // Window 1 was answered and window 5 took its slot, so 2, 3, 4 and 5 are out.
    EXPECT_EQ(module->asking(), 4);

    // Shown: every window is asked for again (the cache answers those it
    // has at once), still four at a time.
    loop.advance(0.12);
    // All twelve wait again, though four requests from before are still out and their slots stay
    // taken.
    EXPECT_EQ(module->toAsk().size(), 12u);
    pending[1](Image::filled(4, 4, 0));
    // The failed capture of window 3 must free its slot just as a good answer does.
    pending[2](std::nullopt);
    loop.runUntilIdle();
    // Windows 1 and 2 have images. The two slots freed here go to the front of the new queue,
    // windows 1 and 2 again, which makes seven requests.
    EXPECT_EQ(panel->thumbnails.size(), 2u) << "a failed capture gives the tile nothing";
    EXPECT_TRUE(panel->thumbnails.contains(2));
    EXPECT_EQ(module->asking(), 4);
    EXPECT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[5], 1u);

    // The session closes: answers still out are never applied.
    notice(E::cancel);
    // Entries 3 to 6 are still unanswered: windows 4 and 5 from the opening, then 1 and 2 from the
    // second round.
    for (std::size_t i = 3; i < pending.size(); ++i)
        pending[i](Image::filled(4, 4, 0));
    loop.runUntilIdle();
    EXPECT_EQ(panel->thumbnails.size(), 2u);
    EXPECT_EQ(module->asking(), 0);
    // Late answers free their slots, but with the session closed nothing new is asked for.
    EXPECT_EQ(asked.size(), 7u);
}

TEST_F(SwitcherModuleTest, TheMouseSelectsAndPicks) {
    notice(E::show);
    loop.advance(0.12);
    panel->onHover(2);
    EXPECT_EQ(panel->selected, 2);
    // Four tiles have the indexes 0 to 3, so 9 names none and the selection stays at 2.
    panel->onHover(9);
    EXPECT_EQ(selected(), 2) << "out of range changes nothing";
    // A click picks index 3, window 4, at once, though Option is still held.
    panel->onClick(3);
    EXPECT_EQ(focused, (std::vector<std::uint32_t>{4}));
    EXPECT_FALSE(panel->onScreen);
}

} // namespace
} // namespace dovrane::switcher
