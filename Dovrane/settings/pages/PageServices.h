#pragma once

// What the settings pages reach outside themselves, each a narrow service:
// the settings record, the updater's automatic check, the Run box's
// history in the app's defaults, the Screen Recording permission, and the
// app's windows. The root fills them over the Mac (desktop/SettingsWiring);
// tests fill their own. Each page takes only the ones it uses.
//
// Main thread only.

#include "prefs/PrefsAccess.h"
#include "settings/SettingsTab.h"
#include "settings/pages/KeyboardServices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::settings {

/// The software-update framework's updater.
class UpdaterAccess {
public:
    virtual ~UpdaterAccess() = default;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    /// A check asked for by the user.
    virtual void checkNow() = 0;
};

/// "runHistory" in the app's defaults, which the Run box writes.
class RunHistory {
public:
    virtual ~RunHistory() = default;
    /// The stored list; empty when absent or not a list of strings.
    virtual std::vector<std::string> entries() const = 0;
    /// Removes the key (an empty list is not stored in its place).
    virtual void clear() = 0;
    /// `handler` runs after each change of the app's defaults, until the
    /// answer is released.
    [[nodiscard]] virtual std::shared_ptr<void> observe(std::function<void()> handler) = 0;
};

/// Whether the app may record the screen, as the app's permission model
/// last read it.
class ScreenRecording {
public:
    virtual ~ScreenRecording() = default;
    virtual bool granted() const = 0;
    [[nodiscard]] virtual std::shared_ptr<void> observe(std::function<void()> handler) = 0;
};

struct PageServices {
    prefs::PrefsAccess& prefs;
    UpdaterAccess& updater;
    RunHistory& runHistory;
    ScreenRecording& screenRecording;
    /// Shows the setup window.
    std::function<void()> showSetup;
    /// Selects a tab of the settings window.
    std::function<void(SettingsTab)> selectTab;
    /// The main bundle's "CFBundleShortVersionString" when it is a string.
    std::function<std::optional<std::string>()> version;
    /// The Keyboard page's; without them the tab shows its title alone.
    const KeyboardServices* keyboard = nullptr;
};

} // namespace dovrane::settings
