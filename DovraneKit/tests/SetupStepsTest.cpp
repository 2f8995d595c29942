/*
 * Checks the rules that turn permission and keyboard facts into setup rows, a progress count and a
 * single keyboard status, along with the hand-over decision and the product name. The rows from
 * setupSteps are the kind of list that screenRecordingStep and setupProgress take, so a change to
 * how one state is treated can affect all three. Most cases set several facts at once to show
 * which one takes precedence.
 */
#include "DovraneKit/SetupSteps.h"

#include "DovraneKit/Product.h"

#include <gtest/gtest.h>
#include <thread>

using namespace dovrane;

namespace {

using S = SetupStep;

// The five flags stand in the order of setupSteps' parameters. The expected rows are the app's own
// access, the approval and the helper's access.
struct StepsCase {
    const char* name;
    bool trusted, keyboardOn, running, needsApproval, helperTrusted;
    std::array<S, 3> want;
};

} // namespace

TEST(SetupSteps, RowsFromTheFiveFacts) {
    // With the keyboard off, the last two rows are not needed whatever the other facts say. With
    // it on but not running, both show stopped even if the helper is trusted. Once it runs, a
    // trusted helper outranks a pending approval and completes both rows.
    const std::vector<StepsCase> cases{
        {"nothing", false, false, false, false, false, {S::current, S::notNeeded, S::notNeeded}},
        {"keyboard on only",
         false,
         true,
         false,
         false,
         false,
         {S::current, S::waiting, S::waiting}},
        {"keyboard not running",
         true,
         true,
         false,
         true,
         true,
         {S::done, S::keyboardStopped, S::keyboardStopped}},
        {"keyboard not running, nothing else",
         true,
         true,
         false,
         false,
         false,
         {S::done, S::keyboardStopped, S::keyboardStopped}},
        {"waiting for approval", true, true, true, true, false, {S::done, S::current, S::waiting}},
        {"approved, helper untrusted",
         true,
         true,
         true,
         false,
         false,
         {S::done, S::done, S::current}},
        {"helper trusted", true, true, true, false, true, {S::done, S::done, S::done}},
        {"helper trusted, approval pending",
         true,
         true,
         true,
         true,
         true,
         {S::done, S::done, S::done}},
        {"keyboard off, app trusted",
         true,
         false,
         true,
         true,
         true,
         {S::done, S::notNeeded, S::notNeeded}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setupSteps(c.trusted, c.keyboardOn, c.running, c.needsApproval, c.helperTrusted),
                  c.want)
            << c.name;
}

TEST(SetupSteps, ScreenRecordingAndProgress) {
    // The first flag wins outright: done, even though the second is false and another row is still
    // current.
    EXPECT_EQ(screenRecordingStep(true, false, {S::current}), S::done);
    EXPECT_EQ(screenRecordingStep(false, false, {}), S::notNeeded);
    // An unfinished row ahead holds this step back, so that the user has one current step at a
    // time.
    EXPECT_EQ(screenRecordingStep(false, true, {S::done, S::current, S::waiting}), S::waiting);
    EXPECT_EQ(screenRecordingStep(false, true, {S::done, S::done, S::done}), S::current);
    // A stopped keyboard does not hold the step back, unlike a current or waiting row.
    EXPECT_EQ(screenRecordingStep(false, true, {S::done, S::keyboardStopped}), S::current);

    // Rows not needed are left out of the total, while a stopped keyboard still counts: four rows
    // less one gives 1 of 3.
    EXPECT_EQ(setupProgress({S::done, S::notNeeded, S::keyboardStopped, S::current}),
              (SetupProgress{1, 3}));
    EXPECT_EQ(setupProgress({}), (SetupProgress{0, 0}));
    EXPECT_EQ(setupProgress({S::done, S::waiting, S::done, S::notNeeded}), (SetupProgress{2, 3}));
}

TEST(SetupSteps, KeyboardStatusFirstMatchWins) {
    using K = KeyboardStatus;
    // Counts through all 16 combinations of the other four flags; a nonzero masked bit converts to
    // true. Missing access for the app must win in each of them.
    for (int bits = 0; bits < 16; ++bits)
        EXPECT_EQ(keyboardStatus(false, bits & 1, bits & 2, bits & 4, bits & 8),
                  K::dovraneNeedsAccessibility);
    // From here each line clears the flag that decided the one before, so the order of precedence
    // shows: paused, starting, approval, then the helper's access.
    EXPECT_EQ(keyboardStatus(true, true, true, true, true), K::paused);
    EXPECT_EQ(keyboardStatus(true, false, false, true, true), K::starting);
    // Pending approval wins here even with the helper trusted, whereas setupSteps marks its rows
    // done for the same facts.
    EXPECT_EQ(keyboardStatus(true, false, true, true, true), K::needsApproval);
    EXPECT_EQ(keyboardStatus(true, false, true, false, true), K::running);
    EXPECT_EQ(keyboardStatus(true, false, true, false, false), K::needsAccessibility);
}

TEST(Supervision, HandOverUnlessLaunchdStartedThisService) {
    const std::string label = "uk.co.kestovan.dovrane";
    EXPECT_TRUE(Supervision::shouldHandOver({}, label));
    EXPECT_TRUE(Supervision::shouldHandOver({{"HOME", "/Users/a"}}, label));
    EXPECT_FALSE(Supervision::shouldHandOver({{"XPC_SERVICE_NAME", label}}, label));
    // The comparison is case-sensitive, so a label differing only in its capitals still hands
    // over.
    EXPECT_TRUE(
        Supervision::shouldHandOver({{"XPC_SERVICE_NAME", "UK.co.kestovan.dovrane"}}, label));
    EXPECT_TRUE(Supervision::shouldHandOver({{"XPC_SERVICE_NAME", "0"}}, label));
}

TEST(Product, NameFromTheInformationDictionary) {
    EXPECT_EQ(Product::nameFrom({{"ProductDisplayName", "Dovrane"}}), "Dovrane");
    // An empty name is kept as it is; the fallback is for a missing key or a value that is not a
    // string.
    EXPECT_EQ(Product::nameFrom({{"ProductDisplayName", ""}}), "");
    EXPECT_EQ(Product::nameFrom({}), "This app");
    EXPECT_EQ(Product::nameFrom({{"ProductDisplayName", 3}}), "This app");
    EXPECT_EQ(Product::nameFrom({{"CFBundleName", "Dovrane"}}), "This app");
}

TEST(Product, NameIsReadOnceForAllThreads) {
    // No program installed a dictionary source here.
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes to its own element, and the vector already has its full size, so no
    // element moves while the threads hold references.
    for (auto& s : seen)
        threads.emplace_back([&s] { s = &Product::name(); });
    // Joining comes before the reads below; without it they would race with the threads' writes.
    for (auto& t : threads)
        t.join();
    // Compares addresses, not text: each thread must have received the same string object.
    for (const auto* s : seen)
        EXPECT_EQ(s, &Product::name());
    EXPECT_EQ(Product::name(), "This app");
}
