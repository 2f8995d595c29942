#pragma once

// What the settings pages reach outside themselves, each a narrow service:
// the settings record, the updater's automatic check, the Run box's
// history in the app's defaults, the Screen Recording permission, other
// apps' settings and names, what the modules publish for their pages, and
// the app's windows. The root fills them over the Mac (desktop/SettingsWiring);
// tests fill their own. Each page takes only the ones it uses.
//
// Main thread only.

#include "DovraneKit/PropertyList.h"
#include "prefs/PrefsAccess.h"
#include "settings/SettingsTab.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

/// A value that a module publishes for its page, followed while the page
/// is open.
template <class T>
class Watched {
public:
    virtual ~Watched() = default;
    virtual T value() const = 0;
    /// `handler` runs after each change, with `value()` the new one, until
    /// the answer is released.
    [[nodiscard]] virtual std::shared_ptr<void> observe(std::function<void()> handler) = 0;
};

/// Other apps as the import rows see them.
class OtherApps {
public:
    virtual ~OtherApps() = default;
    /// Another app's defaults domain as `defaults export` gives it: none
    /// when the domain is missing or empty or the export unreadable. Runs
    /// the tool and waits for it.
    virtual std::optional<PlistMap> exportDefaults(std::string_view domain) const = 0;
    /// The name of the installed app with that bundle identifier, every
    /// ".app" removed; the identifier itself when none is installed.
    virtual std::string appName(const std::string& bundleID) const = 0;
    /// The region format the user chose ("en_GB"), for lists of names.
    virtual std::string locale() const = 0;
    /// Asks the workspace to open a URL; nothing happens when it cannot.
    virtual void openURL(std::string_view url) const = 0;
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
    OtherApps& otherApps;
    /// `GreenButtonStatus.refused`: macOS refuses the app its mouse tap.
    Watched<bool>& greenButtonRefused;
    /// The menu-bar module's names of the items behind the notch.
    Watched<std::vector<std::string>>& behindNotchNames;
};

} // namespace dovrane::settings
