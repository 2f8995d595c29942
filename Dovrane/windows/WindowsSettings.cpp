/*
 * Turns the stored window settings into calls on the system and the mouse features. `start` loads
 * them, subscribes and applies; later changes and trust grants lead back to `apply`, and `stop`
 * unsubscribes before switching everything off.
 */
#include "windows/WindowsSettings.h"

namespace dovrane::windows {

void WindowsSettings::start() {
    prefs_ = outside_.prefs();
    prefsSub_ = outside_.prefsChanges([this] { prefsChanged(); });
    trustSub_ = outside_.trustGranted([this] { trustChanged(); });
    apply();
}

void WindowsSettings::stop() {
    prefsSub_.reset();
    trustSub_.reset();
    outside_.dragSnapping(false);
    outside_.stopGreenButton();
    refused_ = false;
    outside_.greenButtonRefused(false);
    outside_.zOrder(false, false);
    outside_.systemSettings({});
    outside_.linearPointer(false);
}

void WindowsSettings::apply() {
    outside_.systemSettings(wantedSettings(prefs_));
    outside_.linearPointer(prefs_.linearPointer);
    // Both features share one switch and need the snapshot: with only `shake` on, this gives
    // `zOrder(true, false)` and `dragSnapping(true)`.
    const bool mouse = prefs_.dragSnap || prefs_.shake;
    outside_.zOrder(mouse || prefs_.greenButton, prefs_.greenButton);
    outside_.dragSnapping(mouse);
    if (prefs_.greenButton)
        refused_ = !outside_.startGreenButton();
    else {
        outside_.stopGreenButton();
        refused_ = false;
    }
    outside_.greenButtonRefused(refused_);
}

void WindowsSettings::prefsChanged() {
    if (!running_)
        return;
    WindowsPrefs stored = outside_.prefs();
    // The record can change without touching the window settings; equal values end here, so
    // nothing is restarted.
    if (stored == prefs_)
        return;
    prefs_ = std::move(stored);
    apply();
}

void WindowsSettings::trustChanged() {
    if (refused_ && running_)
        apply();
}

} // namespace dovrane::windows
