/*
 * Builds the whole setup window as a value from eight flags and the product name. The flags first
 * become four step states, in row order, and the progress is counted from those; each row then
 * takes its state, note and buttons by its index. Status texts come last, in one pass over the
 * finished rows, because they depend on a row's state, note and number together. Nothing is kept
 * between calls, so equal inputs give equal models.
 */
#include "app/SetupModel.h"

#include "keyboard/StatusLine.h"

#include <charconv>

namespace dovrane::app {

namespace {

using S = SetupStep;

// Only a stopped keyboard puts the caption on a row; in other states the helper rows carry no note
// from here.
std::optional<std::string> keyboardNote(S state, const std::string& caption) {
    if (state == S::keyboardStopped)
        return caption;
    return std::nullopt;
}

} // namespace

// A waiting row's own note wins over the counted text. Without one, row "3" reads "After step 2".
// An empty result means the row shows no status, as for the current row or one not needed that has
// no note.
std::optional<std::string> setupStatus(SetupStep state, const std::optional<std::string>& note,
                                       std::string_view number) {
    switch (state) {
    case S::done:
        return "Done";
    case S::current:
        return std::nullopt;
    case S::waiting: {
        if (note)
            return note;
        // The row before this one; "+" is not a number and counts as 2.
        int n = 2;
        // A failed parse is reset to 2, which gives "After step 1".
        if (std::from_chars(number.data(), number.data() + number.size(), n).ec != std::errc{})
            n = 2;
        return "After step " + std::to_string(n - 1);
    }
    case S::notNeeded:
    case S::keyboardStopped:
        return note;
    }
    return std::nullopt;
}

SetupModel setupModel(const SetupInputs& in, std::string_view productName) {
    const std::string p(productName);
    const auto first = setupSteps(in.dovraneTrusted, in.keyboardOn, in.keyboardRunning,
                                  in.needsApproval, in.helperTrusted);
    std::vector<S> states(first.begin(), first.end());
    // The last step is worked out from the three before it, so they must already be in `states`.
    // The rows below rely on this order: 0 the app, 1 the helper's approval, 2 the helper's
    // Accessibility, 3 Screen Recording.
    states.push_back(screenRecordingStep(in.screenRecording, in.thumbnailsWanted, states));

    // Pausing enters only here: it can change the caption's wording but no step's state, and so
    // not the progress.
    const std::string caption = keyboard::keyboardStatusCaption(keyboardStatus(
        in.dovraneTrusted, in.paused, in.keyboardRunning, in.needsApproval, in.helperTrusted));

    SetupModel m;
    m.heading = "Set up " + p;
    m.progress = setupProgress(states);
    m.progressText =
        std::to_string(m.progress.done) + " of " + std::to_string(m.progress.needed) + " done";

    SetupRow app{
        .number = "1",
        .title = "Accessibility for " + p,
        .state = states[0],
        .sentence = "Lets " + p + " see your windows and bring them forward.",
        .path = "System Settings › Privacy & Security › Accessibility › " + p,
        .buttons = {{"Open Accessibility Settings", SetupAction::requestAccessibility, true}}};

    SetupRow approval{.number = "2",
                      .title = "Let " + p + " Keys run",
                      .state = states[1],
                      .note = keyboardNote(states[1], caption),
                      .sentence = "macOS asks before a helper app can start.",
                      .path =
                          "System Settings › General › Login Items & Extensions › " + p + " Keys",
                      .buttons = {{"Open Login Items", SetupAction::openLoginItems, true}}};
    // With no note in this state the row has no status text either; it offers the button that
    // would make the step needed.
    if (states[1] == S::notNeeded)
        approval.trailing = SetupButton{"Turn On Windows Keyboard", SetupAction::turnOnKeyboard};

    SetupRow helper{
        .number = "3",
        .title = "Accessibility for " + p + " Keys",
        .state = states[2],
        .note = states[2] == S::notNeeded
                    ? std::optional<std::string>("Only for the Windows keyboard")
                    : keyboardNote(states[2], caption),
        .sentence = "The Windows keyboard runs in a helper app, which needs its own switch.",
        .path = "System Settings › Privacy & Security › Accessibility › " + p + " Keys",
        .buttons = {{"Open Accessibility Settings", SetupAction::openHelperAccessibility, true},
                    {"Show " + p + " Keys in Finder", SetupAction::revealHelper}}};

    // Set for waiting too, so this row never falls back to a counted text, for which its "+" has
    // no number.
    std::optional<std::string> recordingNote;
    if (states[3] == S::notNeeded)
        recordingNote = "Only for the switcher and previews";
    else if (states[3] == S::waiting)
        recordingNote = "After the steps above";
    SetupRow recording{
        .number = "+",
        .title = "Allow " + p + " in Screen Recording",
        .state = states[3],
        .note = recordingNote,
        .sentence = "Shows window thumbnails in the switcher and taskbar previews. macOS then "
                    "asks to reopen " +
                    p + ".",
        .path = "System Settings › Privacy & Security › Screen & System Audio Recording › " + p,
        .buttons = {{"Open Screen Recording Settings", SetupAction::openScreenRecording, true}}};

    m.rows = {std::move(app), std::move(approval), std::move(helper), std::move(recording)};
    // Runs over the rows in the model, since the locals above have been moved from.
    for (SetupRow& row : m.rows)
        row.status = setupStatus(row.state, row.note, row.number);

    m.openSettings = {"Open Settings", SetupAction::openSettings};
    // With 2 of 3 done the button reads "Finish later" and is not the default; with 3 of 3 it
    // becomes "Start using" and the default. Its action is the same in both cases.
    m.finishIsDefault = m.progress.done == m.progress.needed;
    m.finish = {m.finishIsDefault ? "Start using " + p : "Finish later", SetupAction::close};
    return m;
}

} // namespace dovrane::app
