// Adding and closing desktops through Mission Control's tree, on the manual
// clock: the bounded searches, the presses, refusals, one request at a time
// and what happens when more than one thumbnail goes.

#include "taskbar/Desktops.h"

#include "desktop/MacScreens.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using DesktopElement = Desktops::Element;

/// Mission Control of the fake Dock (pid 1): one Spaces bar per display.
struct FakeMissionControl {
    // One simulated display with its desktops in the order of their thumbnails. A Space without an
    // entry in types is listed without a "type" key.
    struct Display {
        Rect frame; // Accessibility space
        std::string uuid;
        std::vector<std::int64_t> spaces;
        std::int64_t current;
        std::map<std::int64_t, std::int64_t> types{};
    };
    std::vector<Display> displays;
    bool shown = false;
    int opened = 0;
    /// Seconds after opening before the tree is there.
    double appearsAfter = 0.2;
    // Uptime at the last call to openMissionControl; children() measures appearsAfter from here.
    double openedAt = 0;
    /// Seconds before the list shows an added or removed desktop; how many
    /// thumbnails a removal takes away; whether the Dock acts at all.
    double changeAfter = 0.1;
    int vanishing = 1;
    bool refuses = false;
    std::vector<std::string> acts;
    std::vector<std::string> logged;
    Point pointer{100, 100};
    // Must be set before any callback runs, because now() and act() go through it.
    mac::ManualLoop* loop = nullptr;

    static DesktopElement at(std::uint64_t id) { return {1, id}; }
    double now() const { return loop->clock().uptime(); }

    // Builds the callbacks through which Desktops sees the Dock, the screens and the Spaces. Most
    // of them capture this, so the fake must stay in place for as long as the Desktops made from
    // them.
    Desktops::Outside outside() {
        Desktops::Outside o;
        o.dock = [] { return std::optional<DesktopElement>(DesktopElement{1, 0}); };
        // Opening is a toggle: a second call while Mission Control shows closes it again. That is
        // why the tests count calls in opened and reset shown between runs.
        o.openMissionControl = [this] {
            ++opened;
            shown = !shown;
            openedAt = now();
        };
        // The tree is encoded in the ids, with k as the display's index: 0 is the Dock, 1 is
        // Mission Control, 10+k a display, 20+k its Spaces bar, 30+k the list, 40+k the add
        // button, and 1000+s the thumbnail of Space s. The ranges leave room for ten displays.
        o.children = [this](const DesktopElement& e) {
            std::vector<DesktopElement> list;
            // The small tolerance absorbs rounding, so that a clock advanced by exactly
            // appearsAfter counts as having reached it.
            const bool there = shown && now() - openedAt >= appearsAfter - 1e-9;
            if (e.id == 0 && there)
                list.push_back(at(1));
            else if (e.id == 1)
                for (std::size_t k = 0; k < displays.size(); ++k)
                    list.push_back(at(10 + k));
            else if (e.id >= 10 && e.id < 20)
                list.push_back(at(e.id + 10));
            else if (e.id >= 20 && e.id < 30)
                list = {at(e.id + 10), at(e.id + 20)};
            else if (e.id >= 30 && e.id < 40)
                for (std::int64_t s : displays[e.id - 30].spaces)
                    list.push_back(at(1000 + std::uint64_t(s)));
            return list;
        };
        o.identifier = [](const DesktopElement& e) -> std::optional<std::string> {
            static const char* names[] = {"mc.display", "mc.spaces", "mc.spaces.list",
                                          "mc.spaces.add"};
            if (e.id == 1)
                return "mc";
            // The tens digit picks the name: 10 to 19 give names[0], 40 to 49 give names[3].
            // Thumbnails, from 1000 up, have no identifier and can be told apart only by their
            // place in the list.
            if (e.id >= 10 && e.id < 50)
                return names[e.id / 10 - 1];
            return std::nullopt;
        };
        o.frame = [this](const DesktopElement& e) -> std::optional<Rect> {
            if (e.id >= 10 && e.id < 20)
                return displays[e.id - 10].frame;
            return std::nullopt;
        };
        o.perform = [this](const DesktopElement& e, const std::string& action) { act(e, action); };
        o.pointer = [this] { return pointer; };
        o.screens = [this] {
            // Screen space: the first display's top is the origin's height.
            std::vector<Desktops::Screen> screens;
            const double top = displays.front().frame.height();
            for (std::size_t k = 0; k < displays.size(); ++k) {
                const Rect f = displays[k].frame;
                // Accessibility frames count y down from the top of the first display, Screen
                // space counts up from its bottom. With a first display 900 high, a second one at
                // y 0 and 1080 high starts at 900 - 1080 = -180. Screen numbers start at 1, which
                // displayUUID undoes.
                screens.push_back(
                    {{f.minX(), top - f.maxY(), f.width(), f.height()}, std::uint32_t(k + 1)});
            }
            return screens;
        };
        o.displayUUID = [this](std::uint32_t n) { return displays[n - 1].uuid; };
        // Rebuilt from the displays on each call, so an added or removed Space shows here as soon
        // as the delayed change has run.
        o.managedSpaces = [this] {
            std::vector<PlistMap> list;
            for (const Display& d : displays) {
                PlistValue::Array spaces;
                for (std::int64_t s : d.spaces) {
                    PlistMap space{{"ManagedSpaceID", PlistValue(s)}};
                    if (d.types.contains(s))
                        space.emplace("type", PlistValue(d.types.at(s)));
                    spaces.emplace_back(std::move(space));
                }
                list.push_back({{"Display Identifier", PlistValue(d.uuid)},
                                {"Spaces", PlistValue(std::move(spaces))},
                                {"Current Space",
                                 PlistValue(PlistMap{{"ManagedSpaceID", PlistValue(d.current)}})}});
            }
            return list;
        };
        o.log = [this](const std::string& line) { logged.push_back(line); };
        return o;
    }

    // Records each action at once but applies additions and removals only after changeAfter, as a
    // Dock that animates would. With refuses set, the action is still recorded and the list stays
    // as it was.
    void act(const DesktopElement& e, const std::string& action) {
        if (e.id >= 40 && e.id < 50) {
            acts.push_back("add");
            if (!refuses)
                loop->mainQueue().asyncAfter(changeAfter, [this, k = e.id - 40] {
                    auto& spaces = displays[k].spaces;
                    // The new Space takes the highest id plus one and goes last: {1, 2, 3, 4}
                    // gains 5.
                    spaces.push_back(*std::ranges::max_element(spaces) + 1);
                });
            return;
        }
        // Whatever is not an add button is taken for a thumbnail, so id 1003 means Space 3, and an
        // action other than AXPress counts as removing it.
        const std::int64_t space = std::int64_t(e.id) - 1000;
        acts.push_back((action == "AXPress" ? "press " : "remove ") + std::to_string(space));
        // Pressing a thumbnail closes Mission Control but leaves current alone, so a test that
        // needs another current Space must set it.
        if (action == "AXPress") {
            shown = false;
            return;
        }
        if (!refuses)
            loop->mainQueue().asyncAfter(changeAfter, [this, space] {
                for (Display& d : displays) {
                    auto at = std::ranges::find(d.spaces, space);
                    if (at == d.spaces.end())
                        continue;
                    // A removal may take its neighbours along (a second
                    // thumbnail vanishing at the same time).
                    const auto from = std::max(d.spaces.begin(), at - (vanishing - 1));
                    // With vanishing at 2, removing Space 3 from {1, 2, 3} erases from Space 2
                    // through 3 and leaves {1}; with 1 only the Space itself goes.
                    d.spaces.erase(from, at + 1);
                }
            });
    }
};

// The members' order matters: desktops is destroyed first, while the loop and the fake it works
// with still exist.
struct DesktopsTest : ::testing::Test {
    mac::ManualLoop loop;
    FakeMissionControl mc;
    std::unique_ptr<Desktops> desktops;

    DesktopsTest() {
        mc.loop = &loop;
        mc.displays = {{{0, 0, 1440, 900}, "A", {1, 2, 3, 4}, 3}};
        desktops = std::make_unique<Desktops>(loop, mc.outside());
    }
};

// The second request is dropped and not queued: no removal turns up in acts, and Mission Control
// is opened only once.
TEST_F(DesktopsTest, AddingPressesTheNewThumbnailAndASecondRequestMeanwhileIsIgnored) {
    desktops->run(Desktops::Action::add);
    EXPECT_TRUE(desktops->busy());
    desktops->run(Desktops::Action::remove);
    // The fake needs 0.2 s to show the tree and 0.1 s to grow the list, and a wait of 0.5 s
    // follows each, which makes 1.3 s. One hundredth before that the new thumbnail must not have
    // been pressed yet.
    loop.advance(0.2 + 0.5 + 0.1 + 0.5 - 0.01);
    EXPECT_EQ(mc.acts, (std::vector<std::string>{"add"}));
    EXPECT_TRUE(desktops->busy());
    loop.advance(0.01);
    EXPECT_EQ(mc.acts, (std::vector<std::string>{"add", "press 5"}));
    EXPECT_FALSE(desktops->busy());
    EXPECT_EQ(mc.opened, 1);
    EXPECT_FALSE(mc.shown);
    EXPECT_TRUE(mc.logged.empty());
}

// Runs every case through the same Desktops object and clock, so a case that left it busy or half
// finished would also upset the next one.
TEST_F(DesktopsTest, ClosingPressesTheNeighbourOrRefusesAndReopensMissionControl) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> spaces;
        std::int64_t current;
        std::map<std::int64_t, std::int64_t> types;
        int vanishing;
        bool refuses;
        std::vector<std::string> acts;
    };
    // The neighbour is the Space before the closed one, or the one after it when the first is
    // closed: 3 goes to 2, and 1 goes to 2 as well. Three cases stop before any action, and the
    // last two do remove but never press, because the list did not shrink by exactly one.
    const Case cases[] = {
        {"the third of four", {1, 2, 3, 4}, 3, {}, 1, false, {"remove 3", "press 2"}},
        {"the first", {1, 2, 3, 4}, 1, {}, 1, false, {"remove 1", "press 2"}},
        {"the only one", {1}, 1, {}, 1, false, {}},
        {"a full-screen Space", {1, 2}, 2, {{2, 4}}, 1, false, {}},
        {"no current Space in the list", {1, 2}, 9, {}, 1, false, {}},
        {"the Dock refuses", {1, 2}, 2, {}, 1, true, {"remove 2"}},
        {"two thumbnails gone at once", {1, 2, 3}, 3, {}, 2, false, {"remove 3"}},
    };
    for (const Case& c : cases) {
        mc.displays[0].spaces = c.spaces;
        mc.displays[0].current = c.current;
        mc.displays[0].types = c.types;
        mc.vanishing = c.vanishing;
        mc.refuses = c.refuses;
        mc.acts.clear();
        mc.logged.clear();
        mc.opened = 0;
        // Needed because opening toggles: starting from a shown state, the next run would close
        // Mission Control instead.
        mc.shown = false;
        desktops->run(Desktops::Action::remove);
        // Long enough to outlast the waits and both 2 s searches, so each case has come to its
        // end, whether in success or failure.
        loop.advance(10);
        EXPECT_EQ(mc.acts, c.acts) << c.what;
        EXPECT_FALSE(desktops->busy()) << c.what;
        const bool pressed = !c.acts.empty() && c.acts.back().starts_with("press");
        // A failed run calls openMissionControl a second time, which in this fake puts it away
        // again; after a success the thumbnail's press has already closed it.
        EXPECT_EQ(mc.opened, pressed ? 1 : 2) << c.what;
        EXPECT_EQ(mc.logged, pressed
                                 ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Dovrane: desktop action didn't apply"})
            << c.what;
    }
}

TEST_F(DesktopsTest, WithoutASpacesBarTheSearchGivesUpAfterTwoSeconds) {
    // Far beyond the search's limit, so the tree never appears during this part.
    mc.appearsAfter = 100;
    desktops->run(Desktops::Action::add);
    loop.advance(1.99);
    EXPECT_TRUE(desktops->busy());
    loop.advance(0.01);
    EXPECT_FALSE(desktops->busy());
    EXPECT_EQ(mc.logged, (std::vector<std::string>{"Dovrane: no Spaces bar in Mission Control"}));
    // Mission Control stays open.
    EXPECT_EQ(mc.opened, 1);
    EXPECT_TRUE(mc.acts.empty());

    // A list that never grows fails after its own 2 s.
    mc.appearsAfter = 0;
    mc.refuses = true;
    mc.logged.clear();
    // The failed search above left Mission Control open, and without this reset the next opening
    // would toggle it shut.
    mc.shown = false;
    desktops->run(Desktops::Action::add);
    // The tree is there at once, so the add button is pressed after the 0.5 s wait and the search
    // for a longer list runs for 2 s from then: it ends at 2.5 s, not at 2 s.
    loop.advance(0.5 + 1.99);
    EXPECT_TRUE(desktops->busy());
    loop.advance(0.01);
    EXPECT_FALSE(desktops->busy());
    EXPECT_EQ(mc.logged, (std::vector<std::string>{"Dovrane: desktop action didn't apply"}));
}

TEST_F(DesktopsTest, TheDisplayUnderThePointerIsTheOneWorkedOn) {
    // In Screen space the second display spans x 1440 to 3360 and y -180 to 900, so the pointer
    // set below lies on it.
    mc.displays = {{{0, 0, 1440, 900}, "A", {1, 2}, 1}, {{1440, 0, 1920, 1080}, "B", {7, 8, 9}, 9}};
    // Screen space: y up from the bottom of the first display.
    mc.pointer = {2000, 500};
    desktops->run(Desktops::Action::remove);
    loop.advance(10);
    // Space 9 is current on the second display and last in its list, so 8 is its neighbour.
    // Display A keeps both its Spaces for the next part.
    EXPECT_EQ(mc.acts, (std::vector<std::string>{"remove 9", "press 8"}));

    // Outside every display: Mission Control's first display, and the Space
    // list's first display.
    mc.pointer = {-500, -500};
    mc.acts.clear();
    desktops->run(Desktops::Action::remove);
    loop.advance(10);
    // Space 1 is both current and first on display A, which makes the following Space the one to
    // press.
    EXPECT_EQ(mc.acts, (std::vector<std::string>{"remove 1", "press 2"}));
}

} // namespace
} // namespace dovrane::taskbar

namespace dovrane::taskbar {
namespace {

// Runs the same adding and closing through the system's own callbacks against the simulated Mac,
// so the tree's identifiers, the actions and the Space list are tested together and not as the
// fake above supplies them.
TEST(DesktopsOnTheMacTest, MissionControlOfTheSimulatedDockAddsAndClosesDesktops) {
    sim::World world;
    world.load(sim::Json::parse(R"({
      "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "spaces": [1, 2], "currentSpace": 1}],
      "trust": {"Dovrane": {"accessibility": true}},
      "apps": [{"bundleID": "com.apple.dock", "name": "Dock", "policy": "prohibited"}]
    })"));
    // The session's name has to match the one given Accessibility trust in the world above.
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
    Desktops desktops(loop,
                      Desktops::Outside::system([] { return dovrane::desktop::readScreens(); }));

    desktops.run(Desktops::Action::add);
    // Checked before the clock moves: run() itself opens Mission Control, and only the later steps
    // wait for the loop.
    EXPECT_TRUE(world.call("dock", {}, {}).value("missionControl", false));
    loop.advance(5);
    EXPECT_FALSE(desktops.busy());
    auto display = world.displays().front();
    EXPECT_EQ(display.spaces, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(display.currentSpace, 3u);
    // The default here is true, so a reply without the key would fail the check; where an open
    // Mission Control is expected the default is false for the same reason.
    EXPECT_FALSE(world.call("dock", {}, {}).value("missionControl", true));

    desktops.run(Desktops::Action::remove);
    loop.advance(5);
    // The earlier display is a copy taken before the removal, so it has to be read again.
    display = world.displays().front();
    EXPECT_EQ(display.spaces, (std::vector<std::uint64_t>{1, 2}));
    // Adding left the new Space 3 current, so this removal closes 3 and moves to its left
    // neighbour, 2.
    EXPECT_EQ(display.currentSpace, 2u);
    EXPECT_FALSE(world.call("dock", {}, {}).value("missionControl", true));
}

} // namespace
} // namespace dovrane::taskbar
