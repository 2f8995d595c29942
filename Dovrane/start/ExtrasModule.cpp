/*
 * Turns keyboard notices into calls on the app's panels and menus: start subscribes, actionOf
 * reads the action out of a notice and perform passes it to one of the callbacks in Outside.
 */
#include "start/ExtrasModule.h"

namespace dovrane::start {

void ExtrasModule::start() {
    if (running_)
        return;
    running_ = true;
    observer_ = outside_.observe([this](const std::optional<PlistMap>& userInfo) {
        if (const std::optional<KeyAction> action = actionOf(userInfo))
            perform(*action);
    });
}

void ExtrasModule::stop() {
    observer_.cancel();
    running_ = false;
    // Stop has no running check, so this closes the box even when the module was not started.
    outside_.closeRunBox();
}

std::optional<KeyAction> ExtrasModule::actionOf(const std::optional<PlistMap>& userInfo) {
    if (!userInfo)
        return std::nullopt;
    const auto it = userInfo->find("action");
    if (it == userInfo->end())
        return std::nullopt;
    const std::string* name = it->second.asString();
    return name ? fromRaw<KeyAction>(*name) : std::nullopt;
}

void ExtrasModule::perform(KeyAction action) {
    switch (action) {
    case KeyAction::runBox:
        outside_.toggleRunBox();
        break;
    case KeyAction::powerMenu:
        // The one callback here that may be left unset; calling an empty std::function throws.
        if (outside_.powerMenu)
            outside_.powerMenu();
        break;
    case KeyAction::newDesktop:
        outside_.addDesktop();
        break;
    case KeyAction::closeDesktop:
        outside_.removeDesktop();
        break;
    default:
        // The helper performs these itself and never posts them.
        break;
    }
}

} // namespace dovrane::start
