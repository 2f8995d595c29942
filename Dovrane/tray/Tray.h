#pragma once

// What the tray items ask of the Mac, as one plain interface, so the items
// are views that never reach the platform: the clock's time, region and time
// zone and the changes it follows, the running apps and the settings the
// hidden tray apps follow, bringing an app forward or quitting it, and
// Notification Centre. The app hands in one over the simulated Mac; tests
// hand in their own.
//
// Every registration is an owning handle: the item that holds it releases
// it when it stops or when it is destroyed, so an item torn down while
// started leaves nothing behind that could call it.
//
// Main thread only.

#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/Tray.h"
#include "taskbar/Bar.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovrane::tray {

/// One registration with the Mac, removed when the handle is released or
/// destroyed. Move-only.
class Registration {
public:
    Registration() = default;
    explicit Registration(std::function<void()> release)
        : release_(std::move(release)) {}
    Registration(Registration&& other) noexcept
        : release_(std::exchange(other.release_, nullptr)) {}
    Registration& operator=(Registration&& other) noexcept {
        if (this != &other) {
            release();
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { release(); }

    explicit operator bool() const { return bool(release_); }
    void release() {
        if (auto r = std::exchange(release_, nullptr))
            r();
    }

private:
    std::function<void()> release_;
};

/// What a tray item can watch.
enum class Change {
    wake,        ///< the machine woke from sleep (the workspace's notice)
    clock,       ///< the user or the network set the clock
    timeZone,    ///< the system's time zone changed
    locale,      ///< the region format changed
    appLaunched, ///< an app launched (the workspace's notice)
    appQuit,     ///< an app quit
    settings,    ///< the settings changed; heard once they are stored
};

class TrayMac {
public:
    virtual ~TrayMac() = default;

    /// The Mac's wall clock, in seconds since 1970.
    virtual double currentDate() = 0;
    /// The region format ("en_GB") and the time zone ("Europe/London").
    virtual std::string localeIdentifier() = 0;
    virtual std::string timeZoneIdentifier() = 0;
    /// Calls `handler` on the main queue after each change of that kind,
    /// until the registration goes.
    virtual Registration observe(Change change, std::function<void()> handler) = 0;

    /// The running apps with a bundle identifier, in the workspace's order.
    virtual std::vector<RunningAppInfo> runningApps() = 0;
    virtual const TaskbarPrefs& taskbarPrefs() = 0;
    virtual std::optional<taskbar::AppIcon> appIcon(const std::string& bundleID,
                                                    std::int32_t pid) = 0;
    /// Brings the app of the process forward with all its windows when the
    /// window model lists a window of it and the process runs; false
    /// otherwise, having done nothing.
    virtual bool bringForward(std::int32_t pid) = 0;
    /// Brings the app forward or launches it; beeps when none has the id.
    virtual void activateApp(const std::string& bundleID) = 0;
    /// An ordinary quit request; nothing when the process is gone.
    virtual void quit(std::int32_t pid) = 0;

    /// Opens Notification Centre by pressing the menu-bar clock.
    virtual void openNotificationCentre() = 0;
};

} // namespace dovrane::tray
