/*
 * Checks that setupModel turns a set of permission and keyboard inputs into the right four-row
 * setup window. A table pairs inputs with the expected row states, status texts, progress line and
 * footer button, and one loop runs each entry through the model. The two remaining tests use a
 * single sample for the wording and look of rows, and call setupStatus directly for its fallback
 * rules. The tests share only the constant table, so they can run in any order.
 */
#include "app/SetupModel.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;

namespace {

using S = SetupStep;

// Replaces a missing status with a dash, so the table can hold plain strings and a failure prints
// readable text on both sides.
std::string text(const std::optional<std::string>& s) {
    return s.value_or("—");
}

// Entries are filled by position, so reordering these fields means reordering every entry below.
struct Case {
    const char* name;
    // Entries name only the inputs they switch on; the others keep the defaults of SetupInputs.
    SetupInputs in;
    std::array<S, 4> states;
    std::array<const char*, 4> statuses; // "—" for none
    // Done rows out of needed rows. With done, keyboardStopped, keyboardStopped and notNeeded, one
    // of three needed rows is done, giving "1 of 3 done".
    const char* progress;
    // Changes from "Finish later" only when every needed row is done, which can be as few as one
    // row.
    const char* finish;
    bool keyboardButton; // "Turn On Windows Keyboard" beside row 2
};

// Every combination that changes what the window shows.
const Case cases[] = {
    {"nothing granted, taskbar only",
     {},
     {S::current, S::notNeeded, S::notNeeded, S::notNeeded},
     {"—", "—", "Only for the Windows keyboard", "Only for the switcher and previews"},
     "0 of 1 done",
     "Finish later",
     true},
    {"thumbnails wanted while the app's row is current",
     {.thumbnailsWanted = true},
     {S::current, S::notNeeded, S::notNeeded, S::waiting},
     {"—", "—", "Only for the Windows keyboard", "After the steps above"},
     "0 of 2 done",
     "Finish later",
     true},
    {"thumbnails wanted, nothing else current",
     {.dovraneTrusted = true, .thumbnailsWanted = true},
     {S::done, S::notNeeded, S::notNeeded, S::current},
     {"Done", "—", "Only for the Windows keyboard", "—"},
     "1 of 2 done",
     "Finish later",
     true},
    {"keyboard on before the app is trusted",
     {.keyboardOn = true},
     {S::current, S::waiting, S::waiting, S::notNeeded},
     {"—", "After step 1", "After step 2", "Only for the switcher and previews"},
     "0 of 3 done",
     "Finish later",
     false},
    {"keyboard on, helper not running yet",
     {.dovraneTrusted = true, .keyboardOn = true},
     {S::done, S::keyboardStopped, S::keyboardStopped, S::notNeeded},
     {"Done", "Starting…", "Starting…", "Only for the switcher and previews"},
     "1 of 3 done",
     "Finish later",
     false},
    {"keyboard on, paused",
     {.dovraneTrusted = true, .keyboardOn = true, .paused = true},
     {S::done, S::keyboardStopped, S::keyboardStopped, S::notNeeded},
     {"Done", "Paused", "Paused", "Only for the switcher and previews"},
     "1 of 3 done",
     "Finish later",
     false},
    {"helper waits for approval",
     {.dovraneTrusted = true, .keyboardOn = true, .keyboardRunning = true, .needsApproval = true},
     {S::done, S::current, S::waiting, S::notNeeded},
     {"Done", "—", "After step 2", "Only for the switcher and previews"},
     "1 of 3 done",
     "Finish later",
     false},
    {"helper approved, not trusted",
     {.dovraneTrusted = true, .keyboardOn = true, .keyboardRunning = true},
     {S::done, S::done, S::current, S::notNeeded},
     {"Done", "Done", "—", "Only for the switcher and previews"},
     "2 of 3 done",
     "Finish later",
     false},
    {"all done",
     {.dovraneTrusted = true,
      .screenRecording = true,
      .keyboardOn = true,
      .keyboardRunning = true,
      .helperTrusted = true,
      .thumbnailsWanted = true},
     {S::done, S::done, S::done, S::done},
     {"Done", "Done", "Done", "Done"},
     "4 of 4 done",
     "Start using Dovrane",
     false},
    {"trusted, taskbar only: done with nothing else needed",
     {.dovraneTrusted = true},
     {S::done, S::notNeeded, S::notNeeded, S::notNeeded},
     {"Done", "—", "Only for the Windows keyboard", "Only for the switcher and previews"},
     "1 of 1 done",
     "Start using Dovrane",
     true},
};

TEST(SetupModel, RowsProgressAndFooterFollowEveryInput) {
    for (const Case& c : cases) {
        // Names the failing entry, since all entries share the same assertions.
        SCOPED_TRACE(c.name);
        const SetupModel m = setupModel(c.in, "Dovrane");
        // Must be an ASSERT: it leaves the test before the loop below could index past the end of
        // a shorter list.
        ASSERT_EQ(m.rows.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(m.rows[i].number);
            EXPECT_EQ(m.rows[i].state, c.states[i]);
            EXPECT_EQ(text(m.rows[i].status), c.statuses[i]);
        }
        EXPECT_EQ(m.progressText, c.progress);
        EXPECT_EQ(m.finish.title, c.finish);
        EXPECT_EQ(m.finish.action, SetupAction::close);
        // The std::string makes this compare characters; two bare const char* would compare
        // addresses.
        EXPECT_EQ(m.finishIsDefault, std::string(c.finish) != "Finish later");
        EXPECT_EQ(m.rows[1].trailing.has_value(), c.keyboardButton);
        // One capsule per needed row.
        int needed = 0;
        // The comparison adds 0 or 1, so waiting and stopped rows count as needed just like
        // current and done ones.
        for (const SetupRow& row : m.rows)
            needed += row.state != S::notNeeded;
        EXPECT_EQ(m.progress.needed, needed);
    }
}

// Turning on just the keyboard gives one current row, two waiting rows and one that is not needed,
// so a single model covers the full, dimmed and dashed looks.
TEST(SetupModel, RowsReadAsTheWindowShowsThem) {
    const SetupModel m = setupModel({.keyboardOn = true}, "Dovrane");
    EXPECT_EQ(m.heading, "Set up Dovrane");
    EXPECT_EQ(m.openSettings, (SetupButton{"Open Settings", SetupAction::openSettings}));

    const SetupRow& app = m.rows[0];
    EXPECT_EQ(app.title, "Accessibility for Dovrane");
    EXPECT_EQ(app.path, "System Settings › Privacy & Security › Accessibility › Dovrane");
    EXPECT_EQ(app.buttons, (std::vector<SetupButton>{{"Open Accessibility Settings",
                                                      SetupAction::requestAccessibility, true}}));
    EXPECT_EQ(app.opacity(), 1.0);
    EXPECT_FALSE(app.dashedBadge());
    EXPECT_EQ(app.accessibilityLabel(), "Step 1, Accessibility for Dovrane");
    // A current row has no status text, so the spoken value falls back to "To do"; the waiting row
    // below speaks its status instead.
    EXPECT_EQ(app.accessibilityValue(), "To do");

    const SetupRow& helper = m.rows[2];
    EXPECT_EQ(helper.title, "Accessibility for Dovrane Keys");
    EXPECT_EQ(helper.buttons,
              (std::vector<SetupButton>{
                  {"Open Accessibility Settings", SetupAction::openHelperAccessibility, true},
                  {"Show Dovrane Keys in Finder", SetupAction::revealHelper, false}}));
    EXPECT_EQ(helper.opacity(), 0.5);
    // Waiting only dims a row; the dashed badge goes with notNeeded, as on the recording row.
    EXPECT_FALSE(helper.dashedBadge());
    EXPECT_EQ(helper.accessibilityValue(), "After step 2");

    const SetupRow& recording = m.rows[3];
    EXPECT_EQ(recording.title, "Allow Dovrane in Screen Recording");
    EXPECT_EQ(recording.sentence, "Shows window thumbnails in the switcher and taskbar previews. "
                                  "macOS then asks to reopen Dovrane.");
    EXPECT_TRUE(recording.dashedBadge());
}

// Without a text of its own, a waiting row names its number minus one, so "3" gives "After step
// 2".
TEST(SetupModel, AWaitingRowNamesTheRowBeforeIt) {
    EXPECT_EQ(setupStatus(S::waiting, std::nullopt, "2"), "After step 1");
    EXPECT_EQ(setupStatus(S::waiting, std::nullopt, "3"), "After step 2");
    // "+" is not a number to subtract from, and the result is step 1.
    EXPECT_EQ(setupStatus(S::waiting, std::nullopt, "+"), "After step 1");
    // A supplied text wins over the computed one while waiting.
    EXPECT_EQ(setupStatus(S::waiting, "After the steps above", "+"), "After the steps above");
    // The supplied text is dropped here, because a current row shows no status.
    EXPECT_EQ(setupStatus(S::current, "ignored", "1"), std::nullopt);
    EXPECT_EQ(setupStatus(S::notNeeded, std::nullopt, "2"), std::nullopt);
}

} // namespace
