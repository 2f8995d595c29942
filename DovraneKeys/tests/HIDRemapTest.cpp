/*
 * Checks when the modifier mapping is handed to hidutil, and when it is left alone. The closures
 * from outside() record each launch and answer with a result the test can change, and they keep
 * the keyboard callback so that a test can connect a keyboard by calling it. Queued and delayed
 * work waits until the test runs or advances the manual loop, or until clearing the swaps drains
 * the queue, so a run that is queued can be told from one that is done.
 */
#include "HIDRemap.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::keys;

namespace {

/// Records every hidutil run (by the mapping it sets) and the queue it ran
/// on; keyboards are connected by the test.
class HIDRemapTest : public ::testing::Test {
protected:
    HIDRemap::Outside outside() {
        HIDRemap::Outside o;
        o.run = [this](const mac::LaunchSpec& launch) {
            runs.push_back(launch.arguments);
            executables.push_back(launch.executable);
            nullOutput = std::holds_alternative<mac::stream::NullDevice>(launch.standardOutput);
            // Read at each run, so changing the field between two calls makes just the later run
            // fail.
            return result;
        };
        o.watchKeyboards = [this](const std::vector<PlistMap>& matchers, std::function<void()> f) {
            matcherCount = matchers.size();
            appeared = std::move(f);
            return true;
        };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    mac::ManualLoop loop;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> executables;
    bool nullOutput = false;
    mac::ProcessResult result;
    std::size_t matcherCount = 0;
    std::function<void()> appeared;
    std::vector<std::string> log;
    // Declared after the fields its closures write to, so they exist before it is built and
    // outlive it.
    HIDRemap remap{loop, outside()};

    const std::vector<ModifierSwap>& pc = swaps(KeyboardLayout::pcStyle);
};

} // namespace

TEST_F(HIDRemapTest, RunsOnItsSerialQueueOnlyWhenTheSwapsChange) {
    remap.applySwaps({});
    EXPECT_TRUE(runs.empty()) << "queued, not run in the caller";
    loop.runUntilIdle();
    ASSERT_EQ(runs.size(), 1u) << "the first apply runs even with no swaps";
    EXPECT_EQ(runs[0], hidutilArguments({}));
    EXPECT_EQ(executables[0], "/usr/bin/hidutil");
    EXPECT_TRUE(nullOutput);
    EXPECT_EQ(loop.serialQueueLabels(),
              std::vector<std::string>{"uk.co.kestovan.dovrane.keys.hidutil"});

    // The empty mapping is already applied, so the first call adds no run. The second sets the PC
    // swaps, and the third repeats them and adds none: two runs in total.
    remap.applySwaps({});
    remap.applySwaps(pc);
    remap.applySwaps(pc);
    loop.runUntilIdle();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], hidutilArguments(pc));
}

// Re-applying does nothing until swaps have been applied, and nothing again once they are cleared.
TEST_F(HIDRemapTest, ReapplyNeedsSwapsAndClearingWaitsForTheQueue) {
    remap.reapplySwaps();
    loop.runUntilIdle();
    EXPECT_TRUE(runs.empty()) << "nothing applied yet";

    remap.applySwaps(pc);
    remap.reapplySwaps();
    // The third run, after the apply and the re-apply, sets the empty mapping. The loop is not run
    // here, so clearing has to wait for the queue itself.
    remap.clearSwaps();
    // clearSwaps returned: the earlier runs and the clearing one are done.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2], hidutilArguments({}));
    EXPECT_FALSE(remap.appliedSwaps());

    remap.reapplySwaps();
    loop.runUntilIdle();
    EXPECT_EQ(runs.size(), 3u) << "nothing to re-apply after clearing";
}

TEST_F(HIDRemapTest, ConnectedKeyboardsReapplyOnceASecondLater) {
    remap.watchKeyboards();
    EXPECT_EQ(matcherCount, AppleKeyboards::matchers().size());
    remap.applySwaps(pc);
    loop.runUntilIdle();
    runs.clear();

    // The first keyboard starts the one-second wait. The second comes at 0.5 s and does not
    // restart it, so the single run falls at 1.0 s, just half a second after the second keyboard.
    appeared();
    loop.advance(0.5);
    appeared();
    EXPECT_TRUE(runs.empty());
    loop.advance(0.5);
    EXPECT_EQ(runs, std::vector<std::vector<std::string>>{hidutilArguments(pc)})
        << "two keyboards within the second: one run";

    remap.clearSwaps();
    runs.clear();
    appeared();
    loop.advance(2);
    EXPECT_TRUE(runs.empty()) << "no mapping to restore";
}

// Covers both ways to fail: hidutil could not be launched, or it ran and exited with a status
// other than 0.
TEST_F(HIDRemapTest, FailuresAreLoggedAndTheSwapsKept) {
    result.launchError = "No such file or directory";
    remap.applySwaps(pc);
    loop.runUntilIdle();
    // Clears the launch error, so the second run fails by its exit status alone.
    result = {};
    result.status = 3;
    remap.reapplySwaps();
    loop.runUntilIdle();
    EXPECT_EQ(log,
              (std::vector<std::string>{"DovraneKeys: hidutil failed: No such file or directory",
                                        "DovraneKeys: hidutil exited 3"}));
    // Kept although both runs failed, which is what lets a later re-apply try the same swaps
    // again.
    EXPECT_EQ(remap.appliedSwaps(), pc);
}
