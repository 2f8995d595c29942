/*
 * Gathers the permissions, the keyboard module's state and the settings into one model for a
 * single sink, and turns button actions into calls on the outside or an edit of the store. Each
 * source's subscription leads to `changed`, which queues one redraw; the queued block builds the
 * model afresh, so no change has to carry its own data. An action hands nothing to the sink
 * itself: its effect shows when a source reports a change.
 */
#include "app/SetupController.h"

#include "DovraneKit/Product.h"
#include "app/Permission.h"
#include "keyboard/KeyboardModule.h"
#include "prefs/PrefsStore.h"

namespace dovrane::app {

SetupController::SetupController(Scheduler& scheduler, Permission& permission,
                                 keyboard::KeyboardModule& keyboard, prefs::PrefsStore& store,
                                 Outside outside)
    : scheduler_(scheduler)
    , permission_(permission)
    , keyboard_(keyboard)
    , store_(store)
    , outside_(std::move(outside)) {
    // Published values tell their subscribers before they store the new
    // value: the model is made on the main queue, after the store.
    auto later = [this](const auto&) { changed(); };
    subscriptions_.push_back(permission_.sinkTrusted(later));
    subscriptions_.push_back(permission_.sinkScreenRecording(later));
    subscriptions_.push_back(keyboard_.running.sink(later));
    subscriptions_.push_back(keyboard_.needsApproval.sink(later));
    subscriptions_.push_back(keyboard_.helperTrusted.sink(later));
    subscriptions_.push_back(store_.sink(later));
}

// Reads each source at the moment of the call and keeps no copy. Called inside a subscriber's
// callback it would still see the old value of what is changing, hence the detour through the
// queue.
SetupModel SetupController::model() const {
    const Prefs& prefs = store_.prefs();
    const SetupInputs in{.dovraneTrusted = permission_.trusted(),
                         .screenRecording = permission_.screenRecording(),
                         .keyboardOn = prefs.enabled.contains(Module::keyboard),
                         .keyboardRunning = keyboard_.running.get(),
                         .needsApproval = keyboard_.needsApproval.get(),
                         .helperTrusted = keyboard_.helperTrusted.get(),
                         .thumbnailsWanted = prefs.enabled.contains(Module::switcher) ||
                                             prefs.enabled.contains(Module::previews),
                         .paused = prefs.paused};
    return setupModel(in, Product::name());
}

// Replaces the earlier sink; an empty one stops the redraws. Changes that came while there was no
// sink need no replay, as the new sink gets the current model here.
void SetupController::setSink(std::function<void(const SetupModel&)> sink) {
    sink_ = std::move(sink);
    if (sink_)
        sink_(model());
}

void SetupController::changed() {
    // One redraw for a burst of changes.
    if (pending_ || !sink_)
        return;
    // Three changes before the queue runs give one block: the first sets the flag, the other two
    // return above.
    pending_ = true;
    scheduler_.mainQueue().async([this] {
        // Cleared before the sink runs, so a change made during the redraw queues another one. The
        // sink is tested again because it may have been emptied since the block was queued.
        pending_ = false;
        if (sink_)
            sink_(model());
    });
}

void SetupController::perform(SetupAction action) {
    switch (action) {
    case SetupAction::requestAccessibility:
        outside_.requestAccessibility();
        break;
    case SetupAction::openLoginItems:
        outside_.openLoginItems();
        break;
    case SetupAction::openHelperAccessibility:
        // The helper needs its own switch, and macOS's prompt would speak for this app, so only
        // the pane is opened.
        outside_.openURL(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
        break;
    case SetupAction::revealHelper:
        // The bundle path must come without a trailing slash: "/Applications/Dovrane.app" gives
        // "/Applications/Dovrane.app/Contents/Library/LoginItems/DovraneKeys.app".
        outside_.reveal(outside_.bundlePath() + "/Contents/Library/LoginItems/DovraneKeys.app");
        break;
    case SetupAction::openScreenRecording:
        outside_.requestScreenCapture();
        outside_.openURL(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
        break;
    case SetupAction::turnOnKeyboard:
        store_.modify([](Prefs& p) { p.enabled.insert(Module::keyboard); });
        break;
    case SetupAction::openSettings:
        outside_.showSettings();
        break;
    case SetupAction::close:
        outside_.closeSetup();
        break;
    }
}

} // namespace dovrane::app
