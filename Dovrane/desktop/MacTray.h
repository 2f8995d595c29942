#pragma once

// The tray items' Mac over the platform: the Mac's clock, region and time
// zone, the system's and the workspace's notifications and the settings
// store delivered on the main queue, the running apps, the window model and
// the app actions, and Notification Centre through Control Centre's
// menu-bar clock. Every registration it hands out is an owning handle: once
// released, nothing queued for it runs.
//
// Main thread only.

#include "DovraneKit/Scheduling.h"
#include "mac/Observable.h"
#include "tray/Tray.h"

#include <functional>
#include <string_view>

namespace dovrane::tray {

class MacTray final : public TrayMac {
public:
    /// What the tray reads of the rest of the app.
    struct App {
        std::function<const TaskbarPrefs&()> taskbarPrefs = []() -> const TaskbarPrefs& {
            static const TaskbarPrefs none;
            return none;
        };
        /// Calls the block on the main queue after each later settings change.
        std::function<mac::Subscription(std::function<void()>)> settingsChanges =
            [](std::function<void()>) { return mac::Subscription(); };
        std::function<std::optional<taskbar::AppIcon>(const std::string& bundleID,
                                                      std::int32_t pid)>
            appIcon = [](const std::string&, std::int32_t) { return std::nullopt; };
        /// The window model lists a window of the process.
        std::function<bool(std::int32_t pid)> listsWindowOf = [](std::int32_t) { return false; };
    };

    /// Without the rest of the app: its settings are the defaults and it
    /// lists no windows.
    explicit MacTray(Scheduler& scheduler);
    MacTray(Scheduler& scheduler, App app);

    double currentDate() override;
    std::string localeIdentifier() override;
    std::string timeZoneIdentifier() override;
    Registration observe(Change change, std::function<void()> handler) override;
    std::vector<RunningAppInfo> runningApps() override;
    const TaskbarPrefs& taskbarPrefs() override;
    std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID, std::int32_t pid) override;
    bool bringForward(std::int32_t pid) override;
    void activateApp(const std::string& bundleID) override;
    void quit(std::int32_t pid) override;
    void openNotificationCentre() override;

    /// Presses the clock among Control Centre's menu-bar extras; logs a line
    /// through `log` when there is none to press.
    static void pressMenuBarClock(const std::function<void(std::string_view)>& log);

private:
    Scheduler& scheduler_;
    App app_;
};

} // namespace dovrane::tray
