#pragma once

// The power commands of the Start menu's power card and of Win+X's "Shut
// down or sign out": lock through the login framework, log out, sleep,
// restart and shut down by telling System Events through `osascript`;
// restart and shut down only once the user confirms, the app in front for
// the question and the app that was in front given its focus back after.
//
// Main thread only; an `osascript` end is heard on its own thread, which
// only logs.

#include "DovraneKit/PowerUserMenu.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::start {

class PowerActions {
public:
    struct Outside {
        /// Closes the taskbar's Start menu, whichever part asked.
        std::function<void()> closeStartMenu;
        /// `SACLockScreenImmediate`; false when the call could not be made.
        std::function<bool()> lockScreen;
        /// The modal alert: the question, the action's button then
        /// "Cancel"; true for the action's button.
        std::function<bool(const std::string& question, const std::string& button)> confirm;
        /// Sets AXFrontmost on an app, and this app's process id.
        std::function<void(std::int32_t pid)> makeFrontmost;
        std::function<std::int32_t()> ownPid;
        /// Starts "/usr/bin/osascript" with the arguments: `ended` hears the
        /// exit status, or the tool could not start and the answer is why.
        std::function<std::optional<std::string>(const std::vector<std::string>& arguments,
                                                 std::function<void(int status)> ended)>
            osascript;
        std::function<void(std::string_view)> log;
    };

    explicit PowerActions(Outside outside)
        : outside_(std::move(outside)) {}

    /// Carries the command out; `frontmost` is the app that had the focus.
    void perform(PowerAction action, std::optional<std::int32_t> frontmost);
    /// Tells System Events to do `verb` ("log out", "sleep", ...).
    void systemEvents(const std::string& verb);

private:
    void confirmed(const std::string& question, const std::string& button, const std::string& verb,
                   std::optional<std::int32_t> frontmost);

    Outside outside_;
};

} // namespace dovrane::start
