/*
 * Compares the system's answers with the stored ones on each timer tick and passes a change of
 * trust on to the modules and the setup window. Construction only takes the first readings;
 * nothing is followed until `startPolling` runs.
 */
#include "Permission.h"

namespace dovrane::app {

Permission::Permission(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {
    trusted_.set(outside_.accessibilityTrusted());
    screenRecording_.set(outside_.screenCaptureAllowed());
}

Permission::~Permission() {
    // The timer's block holds `this`, so it must not fire after destruction.
    if (timer_)
        timer_->invalidate();
}

void Permission::startPolling() {
    // A second call replaces the timer, so two never poll side by side.
    if (timer_)
        timer_->invalidate();
    timer_ = scheduler_.scheduleDefaultModeTimer(2.0, true, [this](Timer&) { check(false); });
    check(true);
}

void Permission::check(bool force) {
    // Asking for Screen Recording costs; only the setup window and the two
    // modules that show thumbnails need to see it change.
    const EnumSet<Module> enabled = outside_.enabledModules();
    if (outside_.setupWindowVisible() || enabled.contains(Module::switcher) ||
        enabled.contains(Module::previews)) {
        const bool allowed = outside_.screenCaptureAllowed();
        if (allowed != screenRecording_.get())
            screenRecording_.set(allowed);
    }

    // Runs after the Screen Recording part because an unchanged trust returns early below.
    const bool trusted = outside_.accessibilityTrusted();
    if (trusted == trusted_.get() && !force)
        return;
    // Stored before the reconcile, so that anything reading `trusted()` during it gets the new
    // value.
    trusted_.set(trusted);
    outside_.log(std::string("Dovrane: accessibility trusted = ") + (trusted ? "true" : "false"));
    outside_.reconcileModules();
    if (!trusted)
        outside_.showSetup();
}

void Permission::requestAccessibility() {
    outside_.promptForAccessibility();
    outside_.openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

} // namespace dovrane::app
