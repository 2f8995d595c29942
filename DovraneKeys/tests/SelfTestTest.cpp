// The self-test on an in-process simulated Mac: every block of its checks
// passes against the real engine and taps (a failing check shows up under
// its own name), and the run's ways out: no trust, a failing check that
// stops it before the copies, a copy that hangs, and the key probe.

#include "SelfTest.h"

#include "DovraneKit/WindowsDefaults.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace dovrane;
using namespace dovrane::keys;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// Every hook set here captures `this` where it needs state, so a test can change `launched`,
// `clock` or a whole hook after construction. It has to do so before handing `outside` to a
// SelfTest, as the tests below do.
class SelfTestTest : public testing::Test {
protected:
    SelfTestTest() {
        // Accessibility is granted to "DovraneKeysTests", the same name the `session` member runs
        // under. Under another name the grant would not cover this process, and runs would end at
        // the trust line.
        world.load(sim::Json{{"trust", {{"DovraneKeysTests", {{"accessibility", true}}}}},
                             {"apps",
                              {{{"bundleID", "com.apple.finder"}, {"name", "Finder"}},
                               {{"bundleID", "com.apple.Safari"}, {"name", "Safari"}}}},
                             {"frontmost", "Safari"}});
        // Starting from the system hooks means that a hook not replaced below keeps its normal
        // implementation, here running against the simulated Mac.
        outside = SelfTest::Outside::system();
        outside.print = [this](std::string_view line) { lines.emplace_back(line); };
        outside.engine.mainQueue = &loop.mainQueue();
        // The PC-style layout is what the checks of the user's own settings need: with the Mac
        // layout Win+L is not swallowed and does not lock.
        outside.loadPrefs = [] {
            Prefs prefs;
            prefs.enabled.insert(Module::keyboard);
            prefs.keyboard.layout = KeyboardLayout::pcStyle;
            return prefs;
        };
        // Menu lookups go through the fixture's own MenuPress, which is built on the same manual
        // loop as the engine's main queue.
        outside.menuBarTarget = [this](mac::pid_t pid) { return menus.menuBarTarget(pid); };
        // Only the pointer tap is waited for here, and it is switched on the
        // tap thread: give that thread the slice.
        outside.runMainLoop = [](double) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Starts no process: it keeps the environment for the test to look at and returns whatever
        // `launched` holds at the moment of the call.
        outside.launchCopy = [this](const mac::Environment& environment) {
            launches.push_back(environment);
            return launched;
        };
        outside.registerApplication = [] {};
    }

    /// Every block in order against the self-test's own engine; false when
    /// the engine did not start.
    static bool runEveryBlock(SelfTest& test) {
        // An empty result has to be caught before the blocks run, since each of them is given the
        // engine by reference.
        auto engine = test.startEngine();
        if (!engine)
            return false;
        for (const auto& block : SelfTest::blocks())
            block.run(test, *engine);
        // One engine serves the whole sequence, so state that one block leaves behind is met by
        // the next. It is stopped after the last block, before the caller reads `lines`.
        engine->stop();
        return true;
    }

    /// What a copy does: runs until told to stop, then ends by SIGTERM.
    void copyHangs() {
        // The three callables answer whether the copy still runs, terminate it, and give its
        // result. They share `terminated`, so the copy counts as running until the second one has
        // been called, and a wait without a time limit would not end.
        launched.copy =
            SelfTest::Copy{[this] { return !terminated; }, [this] { terminated = true; },
                           [this] {
                               mac::ProcessResult result;
                               result.reason = mac::ProcessResult::Reason::uncaughtSignal;
                               result.status = 15;
                               result.standardError = "still starting\n";
                               return result;
                           }};
        // A clock that moves only while the self-test waits.
        outside.now = [this] { return clock; };
        // Takes the place of the constructor's one-millisecond sleep, which leaves `clock` where
        // it is. Each wait now adds exactly the seconds asked for, so a limit of three seconds
        // passes without real waiting.
        outside.runMainLoop = [this](double seconds) { clock += seconds; };
    }

    // Declared ahead of `session`, which is built from it, so the world exists first and is
    // destroyed after it.
    sim::World world;
    sim::InProcess session{world, "DovraneKeysTests"};
    mac::ManualLoop loop;
    MenuPress menus{loop};
    SelfTest::Outside outside;
    std::vector<std::string> lines;
    std::vector<mac::Environment> launches;
    // By default there is no copy, just a reason. The reason ends up in the failure line, as in
    // "(couldn't launch: no such file)".
    SelfTest::Launched launched{std::nullopt, "no such file"};
    bool terminated = false;
    // An arbitrary start for the fake clock; tests that install it count from here, so three
    // seconds later is 103.
    double clock = 100;
};

// MARK: - The checks, a block at a time

class SelfTestBlock : public SelfTestTest, public testing::WithParamInterface<std::size_t> {};

// Gives the block a fresh engine, so a block that passes only because of what an earlier one left
// behind fails here. The test of all blocks in order covers the opposite case.
TEST_P(SelfTestBlock, Passes) {
    SelfTest test(outside);
    auto engine = test.startEngine();
    ASSERT_TRUE(engine);
    const SelfTest::Block& block = SelfTest::blocks().at(GetParam());
    block.run(test, *engine);
    engine->stop();
    // Without this, a block that made no checks would pass, because the loop below would have
    // nothing to look at.
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_THAT(line, StartsWith("ok   ")) << "in block \"" << block.name << "\"";
    EXPECT_EQ(test.failures(), 0);
}

// The range comes from the block list itself, so a block added there gets its own test without a
// change here.
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestBlock,
                         testing::Range<std::size_t>(0, SelfTest::blocks().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique. "lone Alt and PrtScn" becomes
                             // "lone_Alt_and_PrtScn"; two block names that differ only in
                             // punctuation would collide.
                             std::string name(SelfTest::blocks().at(info.param).name);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The first and last lines pin the order of the blocks, and the total pins the number of checks.
// The test of the built program counts the same 68 lines before its copies, so a check added or
// removed changes both tests.
TEST_F(SelfTestTest, TheBlocksRunInOrderAndMakeEveryCheckOnce) {
    SelfTest test(outside);
    ASSERT_TRUE(runEveryBlock(test));
    ASSERT_EQ(lines.size(), 68u) << "one line per check, Finder's included";
    EXPECT_EQ(lines.front(),
              "ok   Dovrane's own Ctrl+Q passes untouched (so lock screen stays Ctrl+Cmd+Q)");
    EXPECT_EQ(lines.back(), "ok   the late key-up passes as it is");
}

// The layout decides that the checks fail, and `prefsSaved` decides only which explanation
// follows. Both rounds therefore expect the same first four lines and differ in the last.
TEST_F(SelfTestTest, OnlyTheWinLChecksDependOnTheUsersSettingsAndTheyNameTheSetting) {
    // A fresh install keeps the Mac layout, where Win+L is plain Control+L;
    // so does the helper when nothing is saved.
    outside.loadPrefs = [] { return Prefs::fresh(); };
    for (const bool saved : {true, false}) {
        // The fixture's lines outlive each SelfTest, so the first round's output would otherwise
        // be counted again in the second.
        lines.clear();
        outside.prefsSaved = [saved] { return saved; };
        SelfTest test(outside);
        ASSERT_TRUE(runEveryBlock(test));
        std::vector<std::string> failing;
        // Collects the indented detail lines as well as the "FAIL" lines, which is why two failed
        // checks give five entries here while `failures()` is 2.
        for (const std::string& line : lines)
            if (!line.starts_with("ok   "))
                failing.push_back(line);
        const std::string why =
            saved ? "     the saved keyboard layout is \"mac\": these checks need \"pcStyle\" "
                    "(\"prefs\" of uk.co.kestovan.dovrane, saved by Dovrane's settings)"
                  : "     no settings are saved: these checks need the keyboard layout "
                    "\"pcStyle\" in \"prefs\" of uk.co.kestovan.dovrane, saved by Dovrane's "
                    "settings";
        EXPECT_THAT(failing, ElementsAre("FAIL your prefs: Win+L is swallowed",
                                         "     want [swallowed, swallowed]",
                                         "     got  [down 37 mods 0x1, up 37 mods 0x1]",
                                         "FAIL Win+L locks (got [])", why));
        EXPECT_EQ(test.failures(), 2);
    }
}

// A missing Finder must leave its check out rather than fail it: the block still makes its eight
// other checks, and no line mentions Finder.
TEST_F(SelfTestTest, WithoutFinderItsMenuCheckIsLeftOut) {
    for (const sim::App& app : world.apps())
        if (app.bundleID == "com.apple.finder")
            world.quit(app.pid);
    SelfTest test(outside);
    auto engine = test.startEngine();
    ASSERT_TRUE(engine);
    const auto& blocks = SelfTest::blocks();
    // The block is looked up by its name through a projection, so reordering the list does no
    // harm, but renaming the block trips the assertion below before the iterator is used.
    const auto lonelyAlt = std::ranges::find(blocks, "lone Alt and PrtScn", &SelfTest::Block::name);
    ASSERT_NE(lonelyAlt, blocks.end());
    lonelyAlt->run(test, *engine);
    engine->stop();
    EXPECT_EQ(lines.size(), 8u);
    for (const std::string& line : lines)
        EXPECT_THAT(line, Not(HasSubstr("Finder")));
    EXPECT_EQ(test.failures(), 0);
}

// MARK: - The run's ways out

TEST_F(SelfTestTest, WithoutAccessibilityItSaysSoAlone) {
    // Replaces the constructor's grant with an empty one. The run must then print its single line,
    // return 1 and leave no tap in the world.
    world.setTrust("DovraneKeysTests", {});
    EXPECT_EQ(SelfTest(outside).run(0), 1);
    EXPECT_THAT(lines, ElementsAre("FAIL: not trusted for Accessibility, can't create the tap"));
    EXPECT_TRUE(world.taps().empty());
}

TEST_F(SelfTestTest, ARefusedTapIsItsOneLine) {
    // Trust is still granted here, so the run gets as far as making the tap. The empty port stands
    // for the system's refusal, which has its own message, distinct from the one about trust.
    outside.engine.createTap = [](auto...) { return mac::CFMachPortRef(); };
    EXPECT_EQ(SelfTest(outside).run(0), 1);
    EXPECT_THAT(lines, ElementsAre("FAIL: macOS refused the event tap"));
}

TEST_F(SelfTestTest, OneFailingCheckStopsTheRunBeforeTheCopies) {
    // A layout on which key 12 types "x".
    const auto translate = outside.engine.translate;
    // The old function is captured by value before the hook is overwritten, so other keys keep
    // their normal translation and the replacement does not call itself.
    outside.engine.translate = [translate](const auto& layout, std::uint16_t code,
                                           std::uint32_t modifiers, std::uint32_t type) {
        // The explicit optional gives both branches of the conditional one type; a bare string
        // literal would not fit the optional that `translate` returns.
        return code == KeyCode::q ? std::optional<std::u16string>(u"x")
                                  : translate(layout, code, modifiers, type);
    };
    EXPECT_EQ(SelfTest(outside).run(5), 1);
    const auto failing =
        std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("FAIL"); });
    // Guards the lines below, which read `failing[0]` to `failing[2]` as consecutive output lines:
    // the check's name, what it wanted and what it got.
    ASSERT_NE(failing, lines.end());
    EXPECT_EQ(*failing, "FAIL keyboard Ctrl+Q becomes Cmd+Q; its key-up follows the press");
    EXPECT_EQ(failing[1], "     want [down 12 mods 0x8 \"q\", up 12 mods 0x8 \"q\"]");
    EXPECT_EQ(failing[2], "     got  [down 12 mods 0x8 \"x\", up 12 mods 0x8 \"x\"]");
    EXPECT_EQ(lines.back(), "FAIL: 1 check(s); stopped before launching copies of itself");
    EXPECT_TRUE(launches.empty());
    for (const std::string& line : lines)
        EXPECT_THAT(line, Not(StartsWith("info")));
}

TEST_F(SelfTestTest, ACopyIsStartedWithTheGuardsEnvironment) {
    // This copy has ended before anyone asks, so no waiting is needed. Its message contains
    // "already running" but not "not started by launchd", so one and the same result passes the
    // first check and fails the second.
    launched.copy = SelfTest::Copy{[] { return false; }, [] {},
                                   [] {
                                       mac::ProcessResult result;
                                       result.standardError = "…; already running; exiting\n";
                                       return result;
                                   }};
    SelfTest test(outside);
    test.checkCopy("second copy", "uk.co.kestovan.dovrane.keys", "already running");
    test.checkCopy("first copy", std::nullopt, "not started by launchd");
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].at("XPC_SERVICE_NAME"), "uk.co.kestovan.dovrane.keys");
    // With `std::nullopt` as the service name the variable must be absent from the copy's
    // environment, not merely empty.
    EXPECT_FALSE(launches[1].contains("XPC_SERVICE_NAME"));
    for (const auto& environment : launches) {
        EXPECT_EQ(environment.at("DOVRANE_SELF_TEST_CHILD"), "1");
        EXPECT_EQ(environment.at("OS_ACTIVITY_DT_MODE"), "1");
    }
    // The status is the default 0 of an untouched result, and the newline the copy wrote is
    // printed as a backslash and an "n", which keeps the report on one line.
    EXPECT_THAT(lines, ElementsAre("ok   second copy",
                                   "FAIL first copy (status 0, said \"…; already running; "
                                   "exiting\\n\")"));
    EXPECT_EQ(test.failures(), 1);
}

TEST_F(SelfTestTest, ACopyThatHangsIsTerminatedAfterThreeSeconds) {
    // Has to come before the SelfTest is built, because it swaps hooks in `outside`.
    copyHangs();
    SelfTest test(outside);
    test.checkCopy("a copy not started by launchd exits", std::nullopt, "not started by launchd");
    EXPECT_TRUE(terminated);
    // The clock starts at 100, so the limit falls at 103. The upper bound demands that the
    // self-test waits in short steps: one long wait past the limit would land beyond 103.1.
    EXPECT_GE(clock, 103.0);
    EXPECT_LT(clock, 103.1);
    EXPECT_THAT(lines, ElementsAre("FAIL a copy not started by launchd exits (status 15, said "
                                   "\"still starting\\n\")"));
    EXPECT_EQ(test.failures(), 1);
}

// Uses the fixture's default `launched`, which holds no copy. The check must count as failed with
// the launch error, with no status or output to quote.
TEST_F(SelfTestTest, ACopyThatCannotStartFailsItsCheck) {
    SelfTest test(outside);
    test.checkCopy("a copy not started by launchd exits", std::nullopt, "not started by launchd");
    EXPECT_THAT(lines, ElementsAre("FAIL a copy not started by launchd exits (couldn't launch: "
                                   "no such file)"));
    EXPECT_EQ(test.failures(), 1);
}

TEST_F(SelfTestTest, TheProbeReportsWhatAnUntaggedKeyCarries) {
    bool pressed = false;
    outside.now = [this] { return clock; };
    // The key goes down in the first wait that ends after 101, well inside the probe's window from
    // 100 to 102.9. `waitUntilIdle` lets the event reach the tap before the probe looks again.
    outside.runMainLoop = [&](double seconds) {
        clock += seconds;
        if (!pressed && clock > 101) {
            pressed = true;
            world.keyDown(KeyCode::a);
            world.waitUntilIdle();
        }
    };
    outside.addToMainRunLoop = [](const mac::CFMachPortRef&) {};
    // The fraction shows how the prompt rounds: 2.9 seconds are announced as "within 2 s".
    SelfTest(outside).probePhysicalKey(2.9);
    EXPECT_THAT(lines, ElementsAre("info press any key within 2 s to log what a physical key "
                                   "event carries\u2026",
                                   "info physical key event: source pid 0, source state 1 "
                                   "(hidSystemState = 1)"));
    EXPECT_TRUE(world.taps().empty()) << "the probe's tap is gone afterwards";

    // `pressed` is still true, so no key arrives this time although the clock is already past 101,
    // and the probe has to run out its second.
    lines.clear();
    SelfTest(outside).probePhysicalKey(1);
    EXPECT_THAT(lines, ElementsAre(StartsWith("info press any key within 1 s"),
                                   "info no physical key pressed"));
}

} // namespace
