#pragma once

// What the setup window shows, as data: its four rows with their states,
// notes, status texts and buttons, the progress and the footer. The window
// redraws from `setupModel` on every change of the permissions, the helper
// or the settings, so everything it shows is decided here and tested
// without widgets. Pure; any thread.

#include "DovraneKit/SetupSteps.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

/// What the window observes.
struct SetupInputs {
    bool dovraneTrusted = false;   ///< the app's own Accessibility
    bool screenRecording = false;  ///< Screen Recording granted
    bool keyboardOn = false;       ///< `keyboard` in the enabled modules
    bool keyboardRunning = false;  ///< the keyboard module runs its helper
    bool needsApproval = false;    ///< the helper waits for approval in Login Items
    bool helperTrusted = false;    ///< the helper reports Accessibility
    bool thumbnailsWanted = false; ///< `switcher` or `previews` in the enabled modules
    bool paused = false;
};

/// What a button of the window does.
enum class SetupAction {
    requestAccessibility,    ///< macOS's prompt and the Accessibility pane
    openLoginItems,          ///< the Login Items pane
    openHelperAccessibility, ///< the Accessibility pane, without a prompt
    revealHelper,            ///< the helper's bundle selected in Finder
    openScreenRecording,     ///< ask for screen capture, then its pane
    turnOnKeyboard,          ///< `keyboard` added to the enabled modules
    openSettings,            ///< the settings window, the setup window left open
    close,                   ///< the setup window closed
};

struct SetupButton {
    std::string title;
    SetupAction action;
    bool prominent = false;
    friend bool operator==(const SetupButton&, const SetupButton&) = default;
};

struct SetupRow {
    std::string number{}; ///< "1", "2", "3" or "+"
    std::string title{};
    SetupStep state{};
    std::optional<std::string> note{};
    /// Shown beside the title: "Done", the note, or "After step <n>".
    std::optional<std::string> status{};
    /// The explanation, shown while the row is current.
    std::string sentence{};
    std::string path{}; ///< where the switch lives in System Settings
    std::vector<SetupButton> buttons{};
    std::optional<SetupButton> trailing{};

    bool current() const { return state == SetupStep::current; }
    /// Badge and title are drawn faded unless done or current.
    double opacity() const {
        return state == SetupStep::done || state == SetupStep::current ? 1.0 : 0.5;
    }
    /// The badge's circle is dashed for the optional row and rows that don't apply.
    bool dashedBadge() const { return number == "+" || state == SetupStep::notNeeded; }
    std::string accessibilityLabel() const { return "Step " + number + ", " + title; }
    std::string accessibilityValue() const {
        if (status)
            return *status;
        return current() ? "To do" : "";
    }
};

struct SetupModel {
    std::string heading;
    SetupProgress progress;
    std::string progressText; ///< "<done> of <needed> done"
    std::vector<SetupRow> rows;
    SetupButton openSettings;
    /// "Start using <product>" (the default button) once every needed row
    /// is done, else "Finish later"; both close the window.
    SetupButton finish;
    bool finishIsDefault = false;
};

SetupModel setupModel(const SetupInputs& in, std::string_view product);

/// The status text of a row in `state` with `note`; `number` counts the rows.
std::optional<std::string> setupStatus(SetupStep state, const std::optional<std::string>& note,
                                       std::string_view number);

} // namespace dovrane::app
