#pragma once

// The windows module's settings side: while the module runs, the stored
// window settings decide macOS's own settings (edge tiling, the title-bar
// double click), linear pointer scaling, the z-order snapshot, drag
// snapping and shake, and the green-button tap; stopping puts all of them
// back. A refused green-button tap gets another try when Accessibility
// trust is granted.
//
// Owned by the windows module; main thread only.

#include "DovraneKit/SavedSettings.h"
#include "DovraneKit/Subscription.h"
#include "DovraneKit/WindowsPrefs.h"

#include <functional>
#include <optional>
#include <utility>

namespace dovrane::windows {

class WindowsSettings final {
public:
    /// What it asks of the windows module's `Outside`, with the module's
    /// drag snapping switch.
    struct Outside {
        /// The stored settings' `WindowsPrefs`.
        std::function<WindowsPrefs()> prefs;
        /// Calls the block on the main queue after each later change of the
        /// settings record.
        std::function<Subscription(std::function<void()>)> prefsChanges;
        /// Calls the block on the main queue each time Accessibility trust
        /// is later published as true.
        std::function<Subscription(std::function<void()>)> trustGranted;
        /// Brings macOS's settings to those wanted, putting back the others
        /// the module changed.
        std::function<void(const SettingMap&)> systemSettings;
        /// Linear pointer scaling in the running system.
        std::function<void(bool)> linearPointer;
        /// The z-order snapshot: running (reading green buttons or not), or
        /// stopped.
        std::function<void(bool on, bool readsZooms)> zOrder;
        /// Starts the green-button tap in the stored mode, or changes its
        /// mode; false when the system refused the tap.
        std::function<bool()> startGreenButton;
        std::function<void()> stopGreenButton;
        /// The green-button tap could not be created.
        std::function<void(bool)> greenButtonRefused;
        /// Starts (true) or stops (false) drag snapping and shake.
        std::function<void(bool)> dragSnapping;
    };

    /// `running`: the module's; changes heard after it stopped are ignored.
    WindowsSettings(const bool& running, Outside outside)
        : running_(running)
        , outside_(std::move(outside)) {}
    WindowsSettings(const WindowsSettings&) = delete;
    WindowsSettings& operator=(const WindowsSettings&) = delete;

    /// Reads the stored settings, follows their changes and applies them.
    void start();
    /// Stops following the settings and undoes what they changed.
    void stop();

    /// Applies `prefs`: macOS's settings, pointer scaling, the z-order
    /// snapshot, drag snapping and the green-button tap.
    void apply();
    /// The settings record changed: applies when the window settings did.
    void prefsChanged();
    /// Accessibility trust was granted: another try at a refused tap.
    void trustChanged();
    const WindowsPrefs& prefs() const { return prefs_; }

private:
    const bool& running_;
    Outside outside_;
    WindowsPrefs prefs_;
    std::optional<Subscription> prefsSub_;
    std::optional<Subscription> trustSub_;
    /// The green-button tap is wanted but was refused.
    bool refused_ = false;
};

} // namespace dovrane::windows
