/*
 * Carries out power commands through the callbacks in Outside: lock is a direct call, log out and
 * sleep go straight to systemEvents, and restart and shut down pass through confirmed first.
 */
#include "start/PowerActions.h"

namespace dovrane::start {

void PowerActions::perform(PowerAction action, std::optional<std::int32_t> frontmost) {
    outside_.closeStartMenu();
    switch (action) {
    case PowerAction::lock:
        if (!outside_.lockScreen())
            outside_.log("Dovrane: SACLockScreenImmediate is gone; can't lock");
        break;
    case PowerAction::logOut:
        systemEvents("log out");
        break;
    case PowerAction::sleep:
        systemEvents("sleep");
        break;
    case PowerAction::restart:
        confirmed("Restart now?", "Restart", "restart", frontmost);
        break;
    case PowerAction::shutDown:
        confirmed("Shut down now?", "Shut Down", "shut down", frontmost);
        break;
    }
}

void PowerActions::confirmed(const std::string& question, const std::string& button,
                             const std::string& verb, std::optional<std::int32_t> frontmost) {
    // The question comes up in front; the focus goes back whatever the answer.
    outside_.makeFrontmost(outside_.ownPid());
    // The answer is kept until the focus has been given back, so System Events is told only
    // afterwards.
    const bool yes = outside_.confirm(question, button);
    if (frontmost)
        outside_.makeFrontmost(*frontmost);
    if (yes)
        systemEvents(verb);
}

void PowerActions::systemEvents(const std::string& verb) {
    // Copied for the exit handler, which runs on another thread and may do so after this object is
    // gone.
    const auto log = outside_.log;
    const std::optional<std::string> failed = outside_.osascript(
        {"-e", "tell application \"System Events\" to " + verb}, [log, verb](int status) {
            if (status != 0)
                log("Dovrane: System Events " + verb + " failed (" + std::to_string(status) + ")");
        });
    // Covers a tool that did not start; one that ran and failed is logged by the handler above.
    if (failed)
        outside_.log("Dovrane: couldn't run osascript: " + *failed);
}

} // namespace dovrane::start
