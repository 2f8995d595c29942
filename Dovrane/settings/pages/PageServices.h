#pragma once

// What the settings pages reach outside themselves, each a narrow service:
// the settings record, the updater's automatic check, the Run box's
// history in the app's defaults, the Screen Recording permission, the
// workspace's apps and files with the open panel, other apps' settings,
// what the modules publish for their pages, and the app's windows. The
// root fills them over the Mac (desktop/SettingsWiring); tests fill their
// own. Each page takes only the ones it uses.
//
// Main thread only.

#include "DovraneKit/PropertyList.h"
#include "prefs/PrefsAccess.h"
#include "settings/SettingsTab.h"
#include "settings/pages/KeyboardServices.h"
#include "taskbar/views/BarView.h"

#include <functional>
#include <map>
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

/// Other apps' settings, and the workspace's other errands, as the import
/// rows and the Menu bar page use them.
class OtherApps {
public:
    virtual ~OtherApps() = default;
    /// Another app's defaults domain as `defaults export` gives it: none
    /// when the domain is missing or empty or the export unreadable. Runs
    /// the tool and waits for it.
    virtual std::optional<PlistMap> exportDefaults(std::string_view domain) const = 0;
    /// The region format the user chose ("en_GB"), for lists of names.
    virtual std::string locale() const = 0;
    /// Asks the workspace to open a URL; nothing happens when it cannot.
    virtual void openURL(std::string_view url) const = 0;
};

/// The system's open panel, run modally: what it may choose and where it
/// starts.
struct OpenPanelRequest {
    bool directories = true;
    bool multiple = true;
    /// Applications only (an app bundle chosen as one item either way).
    bool applicationsOnly = false;
    std::string folder = "/Applications";
    std::string prompt = "Add";
    friend bool operator==(const OpenPanelRequest&, const OpenPanelRequest&) = default;
};

/// The open panel as the Keyboard page chooses apps: bundles in
/// /Applications.
inline OpenPanelRequest appsPanel(bool multiple, std::string prompt) {
    return {.directories = false,
            .multiple = multiple,
            .applicationsOnly = false,
            .folder = "/Applications",
            .prompt = std::move(prompt)};
}

/// An app that runs now, as the workspace lists it.
struct RunningApp {
    std::optional<std::string> bundleID;
    /// Its localised name; empty without one.
    std::string name;
    /// An ordinary app (the regular activation policy), not an agent or a
    /// background-only process.
    bool regular = true;
};

/// The workspace and the file manager as the pages show apps and files,
/// and the open panel.
class Workspace {
public:
    virtual ~Workspace() = default;
    /// The running apps in the workspace's order.
    virtual std::vector<RunningApp> runningApps() const = 0;
    /// The path of the installed app with this identifier, if any.
    virtual std::optional<std::string> appPath(const std::string& bundleID) const = 0;
    /// The file manager's display name of the item at `path`.
    virtual std::string displayName(const std::string& path) const = 0;
    /// The workspace's icon of the file at `path`.
    virtual taskbar::AppIcon icon(const std::string& path) const = 0;
    /// The identifier of the bundle at `path`; none when it does not load
    /// or has none.
    virtual std::optional<std::string> bundleIdentifier(const std::string& path) const = 0;
    /// Runs the open panel modally: the chosen paths in the panel's order,
    /// none when the user cancels.
    virtual std::optional<std::vector<std::string>> openPanel(const OpenPanelRequest& request) = 0;

    /// The display name of the installed app with this identifier, as the
    /// file manager shows its bundle; none when no app has it.
    std::optional<std::string> appName(std::string_view bundleID) const {
        const auto path = appPath(std::string(bundleID));
        return path ? std::optional(displayName(*path)) : std::nullopt;
    }
    /// `appName` as the rule texts ask for names. A list of rules names the
    /// same apps again and again, and each name is two round trips to the
    /// Mac: the function answers a name it was asked for before from its
    /// first answer, for as long as it lives (a page, a sheet).
    std::function<std::optional<std::string>(std::string_view)> appNames() const {
        auto known =
            std::make_shared<std::map<std::string, std::optional<std::string>, std::less<>>>();
        return [this, known](std::string_view bundleID) {
            if (const auto it = known->find(bundleID); it != known->end())
                return it->second;
            return known->emplace(std::string(bundleID), appName(bundleID)).first->second;
        };
    }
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
    Workspace& workspace;
    OtherApps& otherApps;
    /// `GreenButtonStatus.refused`: macOS refuses the app its mouse tap.
    Watched<bool>& greenButtonRefused;
    /// The menu-bar module's names of the items behind the notch.
    Watched<std::vector<std::string>>& behindNotchNames;
    /// The tray items of the Taskbar page's preview; none leaves its tray
    /// empty.
    taskbar::BarView::TrayFactory trayItems = {};
    /// The Keyboard page's; without them the tab shows its title alone.
    const KeyboardServices* keyboard = nullptr;
};

} // namespace dovrane::settings
