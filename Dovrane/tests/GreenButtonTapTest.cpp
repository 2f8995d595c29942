// The green-button tap on the simulated Mac: clicks on another app's green
// button through a real tap on its own thread, in both modes, with
// modifiers, posted clicks, an open menu and a maximise still on its way;
// and the tap's thread coming and going with start and stop.

#include "windows/GreenButtonTap.h"

#include "mac/EventTaps.h"
#include "mac/UserDefaults.h"
#include "sim/World.h"

#include <dirent.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using Mode = GreenButtonTap::Mode;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// How many threads of this process carry the tap thread's name.
int greenButtonThreads() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "Dovrane green b")
                ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

class GreenButtonTapTest : public testing::Test {
protected:
    void SetUp() override {
        world.load(sim::Json::parse(R"({
          "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true}],
          "trust": {"Dovrane": {"accessibility": true}},
          "apps": [{"bundleID": "com.example.Notes", "name": "Notes",
                    "windows": [{"title": "Notes", "frame": [100, 100, 600, 400]}]}],
          "frontmost": "Notes"
        })"));
        world.setClock([this] { return now(); });
        // A tap thread slowed down by the sanitizers must not be timed out.
        world.setTapTimeout(30);
        window = world.windows().front();
        // The snapshot as the z-order would publish it: the green button
        // where Accessibility puts it.
        targets = {{window.number, window.frame, Rect{148, 106, 14, 16}}};
    }

    void TearDown() override { tap.stop(); }

    double now() {
        std::lock_guard guard(mutex);
        return clock;
    }
    void advance(double seconds) {
        std::lock_guard guard(mutex);
        clock += seconds;
    }

    GreenButtonTap::Outside outside() {
        GreenButtonTap::Outside o = GreenButtonTap::Outside::live();
        o.targets = [this] {
            std::lock_guard guard(mutex);
            return targets;
        };
        o.fire = [this](std::uint32_t id, std::function<void()> done) {
            std::lock_guard guard(mutex);
            fired.push_back(id);
            completions.push_back(std::move(done));
        };
        o.uptime = [this] { return now(); };
        o.observe = [this](std::string_view name, std::function<void()> handler) {
            std::lock_guard guard(mutex);
            menuNotices[std::string(name)] = handler;
            return Subscription([this, name = std::string(name)] {
                std::lock_guard guard(mutex);
                menuNotices.erase(name);
            });
        };
        o.log = [this](std::string_view line) {
            std::lock_guard guard(mutex);
            logged.emplace_back(line);
        };
        return o;
    }

    void menu(const std::string& which) {
        std::function<void()> handler;
        {
            std::lock_guard guard(mutex);
            handler = menuNotices.at("com.apple.HIToolbox." + which + "MenuTrackingNotification");
        }
        handler();
    }

    /// The left-button events the app got since the last call, as "down",
    /// "up", with " opt" when Option was added.
    std::vector<std::string> appGot() {
        world.waitUntilIdle();
        std::vector<std::string> lines;
        const auto events = world.receivedEvents(window.pid);
        for (std::size_t i = seen; i < events.size(); ++i) {
            const mac::CGEvent& e = events[i];
            if (e.type != mac::CGEventType::leftMouseDown &&
                e.type != mac::CGEventType::leftMouseUp)
                continue;
            lines.push_back(std::string(e.type == mac::CGEventType::leftMouseDown ? "down" : "up") +
                            (e.flags & mac::flags::alternate ? " opt" : ""));
        }
        seen = events.size();
        return lines;
    }

    std::vector<std::uint32_t> firedSoFar() {
        world.waitUntilIdle();
        std::lock_guard guard(mutex);
        return fired;
    }

    void complete() {
        std::vector<std::function<void()>> done;
        {
            std::lock_guard guard(mutex);
            done.swap(completions);
        }
        for (auto& d : done)
            d();
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    sim::Window window;
    const Point green{155, 114};

    std::mutex mutex; // guards what the tap thread touches below
    double clock = 1000;
    std::vector<ClickTarget> targets;
    std::vector<std::uint32_t> fired;
    std::vector<std::function<void()>> completions;
    std::map<std::string, std::function<void()>> menuNotices;
    std::vector<std::string> logged;
    std::size_t seen = 0;

    GreenButtonTap tap{outside()};
};

TEST_F(GreenButtonTapTest, SwallowModeKeepsAPlainClickFromTheAppAndMaximisesOnce) {
    ASSERT_TRUE(tap.start(Mode::swallow));
    world.click(green);
    EXPECT_THAT(appGot(), IsEmpty());
    EXPECT_THAT(firedSoFar(), ElementsAre(window.number));
    EXPECT_FALSE(world.window(window.number)->fullScreen) << "macOS never saw the click";

    // A second press while that maximise is still being handed over passes.
    world.click(green);
    EXPECT_THAT(appGot(), ElementsAre("down", "up"));
    complete();
    EXPECT_EQ(firedSoFar().size(), 1u);

    // Once it is handed over, the next click is taken again; pressed on the
    // button and released off it, both are dropped and nothing fires.
    world.mouseDown(green);
    world.mouseUp({400, 300});
    EXPECT_THAT(appGot(), IsEmpty());
    EXPECT_EQ(firedSoFar().size(), 1u);
    world.click(green);
    EXPECT_EQ(firedSoFar().size(), 2u);
}

TEST_F(GreenButtonTapTest, ClicksThatAreNotPlainOrNotOnAButtonPassUnchanged) {
    ASSERT_TRUE(tap.start(Mode::swallow));
    // Shift, Control, Option and Command clicks.
    for (Mods mods : {Mods::leftShift, Mods::leftControl, Mods::leftOption, Mods::leftCommand}) {
        world.mouseDown(green, 0, mods);
        world.mouseUp({400, 300}, 0, mods);
        const bool option = mods == Mods::leftOption;
        EXPECT_THAT(appGot(), ElementsAre(option ? "down opt" : "down", option ? "up opt" : "up"))
            << mods.rawValue();
    }
    // A click posted by a process, even on the button.
    auto down =
        mac::CGEventCreateMouseEvent(std::nullopt, mac::CGEventType::leftMouseDown, green, 0);
    auto up = mac::CGEventCreateMouseEvent(std::nullopt, mac::CGEventType::leftMouseUp, green, 0);
    mac::CGEventPost(mac::kCGHIDEventTap, *down);
    mac::CGEventPost(mac::kCGHIDEventTap, *up);
    world.waitUntilIdle();
    // Posted events reach the frontmost app (Notes).
    EXPECT_THAT(appGot(), ElementsAre("down", "up"));
    // The window's title bar beside the button.
    world.click({300, 110});
    EXPECT_THAT(appGot(), ElementsAre("down", "up"));
    EXPECT_THAT(firedSoFar(), IsEmpty());
}

TEST_F(GreenButtonTapTest, AddOptionModeLetsTheClickThroughWithOptionSoMacOSZooms) {
    ASSERT_TRUE(tap.start(Mode::addOption));
    world.click(green);
    EXPECT_THAT(appGot(), ElementsAre("down opt", "up opt"));
    EXPECT_THAT(firedSoFar(), IsEmpty());
    EXPECT_EQ(world.window(window.number)->frame, (Rect{0, 24, 1440, 876}));
    EXPECT_FALSE(world.window(window.number)->fullScreen);
}

TEST_F(GreenButtonTapTest, ChangingTheModeWhileRunningForgetsAPressInProgress) {
    ASSERT_TRUE(tap.start(Mode::swallow));
    world.mouseDown(green);
    EXPECT_THAT(appGot(), IsEmpty());
    EXPECT_TRUE(tap.start(Mode::addOption));
    EXPECT_EQ(tap.mode(), Mode::addOption);
    world.mouseUp(green);
    EXPECT_THAT(appGot(), ElementsAre("up")) << "no press is remembered, so the release passes";
    EXPECT_THAT(firedSoFar(), IsEmpty());
}

TEST_F(GreenButtonTapTest, ClicksWithinFiveSecondsOfAMenuOpeningPass) {
    ASSERT_TRUE(tap.start(Mode::swallow));
    menu("begin");
    advance(4.9);
    world.click(green);
    EXPECT_THAT(appGot(), ElementsAre("down", "up")) << "the menu's click, and its release";
    // The release closed the menu's window: the next click is the button's.
    world.click(green);
    EXPECT_THAT(appGot(), IsEmpty());
    complete();

    // A begin without an end counts for 5 s only.
    menu("begin");
    advance(5.0);
    world.click(green);
    EXPECT_THAT(appGot(), IsEmpty());
    complete();

    // An end notice ends it at once.
    menu("begin");
    menu("end");
    world.click(green);
    EXPECT_THAT(appGot(), IsEmpty());
    EXPECT_EQ(firedSoFar().size(), 3u);
}

TEST_F(GreenButtonTapTest, StopEndsTheThreadAndStartMakesANewTap) {
    ASSERT_TRUE(tap.start(Mode::swallow));
    EXPECT_EQ(greenButtonThreads(), 1);
    EXPECT_EQ(world.taps().size(), 1u);
    EXPECT_TRUE(tap.start(Mode::swallow)) << "already running";
    EXPECT_EQ(world.taps().size(), 1u);

    tap.stop();
    EXPECT_EQ(greenButtonThreads(), 0);
    EXPECT_THAT(world.taps(), IsEmpty());
    EXPECT_THAT(menuNotices, IsEmpty());
    tap.stop(); // safe when stopped
    world.click(green);
    EXPECT_THAT(appGot(), ElementsAre("down", "up"));

    ASSERT_TRUE(tap.start(Mode::swallow));
    EXPECT_EQ(greenButtonThreads(), 1);
    world.click(green);
    EXPECT_THAT(appGot(), IsEmpty());
}

TEST_F(GreenButtonTapTest, ARefusedTapIsLoggedAndLeavesNothingRunning) {
    world.setTrust("Dovrane", {});
    EXPECT_FALSE(tap.start(Mode::swallow));
    EXPECT_FALSE(tap.running());
    EXPECT_THAT(logged, ElementsAre("Dovrane: green button tap refused"));
    EXPECT_EQ(greenButtonThreads(), 0);
    EXPECT_THAT(menuNotices, IsEmpty());

    world.setTrust("Dovrane", {true, false});
    EXPECT_TRUE(tap.start(Mode::swallow));
}

TEST(GreenButtonTapMode, OnlyTheExactStringAddOptionChoosesIt) {
    auto& defaults = mac::UserDefaults::standard();
    defaults.removeObject("greenButtonMode");
    EXPECT_EQ(GreenButtonTap::storedMode(defaults.object("greenButtonMode")), Mode::swallow);
    for (const auto& [stored, mode] :
         std::vector<std::pair<PlistValue, Mode>>{{PlistValue("addOption"), Mode::addOption},
                                                  {PlistValue("AddOption"), Mode::swallow},
                                                  {PlistValue("swallow"), Mode::swallow},
                                                  {PlistValue(1), Mode::swallow}}) {
        defaults.set("greenButtonMode", stored);
        EXPECT_EQ(GreenButtonTap::storedMode(defaults.object("greenButtonMode")), mode);
    }
    defaults.removeObject("greenButtonMode");
}

} // namespace
