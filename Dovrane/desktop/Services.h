#pragma once

// The narrow services the app's parts reach the Mac through, each answering
// one kind of question: the log of each area, the running apps and the
// workspace, other apps' windows through Accessibility, the app's own
// settings, and the network. Scheduling and time come from `mac::Scheduler`, the screens from
// their own model. Each is implemented once over `mac::` (MacServices.h);
// a test fills a part's seam or a fake of the service it uses.
//
// Thread-safe, unless a member says otherwise: each call passes straight to
// the Mac, whose calls may come from any thread, so the window store's
// per-app queues and the green button's tap thread call them in place.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PropertyList.h"
#include "mac/Accessibility.h"
#include "mac/URLSession.h"
#include "mac/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::desktop {

/// The areas of the app, one logging category each.
enum class Area {
    app,
    modules,
    prefs,
    keyboard,
    windows,
    taskbar,
    tray,
    switcher,
    start,
    settings
};

/// One logging category per area, as the system log's subsystems do: each
/// line of an area goes out as "[uk.co.kestovan.dovrane:<area>] <line>".
class Logs {
public:
    virtual ~Logs() = default;
    virtual void log(Area area, std::string_view line) const = 0;

    /// What a part's `log` closure is given: the lines of its area.
    std::function<void(std::string_view)> to(Area area) const {
        return [this, area](std::string_view line) { log(area, line); };
    }
};

/// The running apps and the workspace.
class Apps {
public:
    using Handler = std::function<void(const std::optional<mac::NSRunningApplication>&)>;

    virtual ~Apps() = default;
    virtual std::vector<mac::NSRunningApplication> running() const = 0;
    virtual std::vector<mac::NSRunningApplication>
    withBundleIdentifier(std::string_view bundleID) const = 0;
    virtual std::optional<mac::NSRunningApplication> withPid(mac::pid_t pid) const = 0;
    virtual std::optional<mac::NSRunningApplication> frontmost() const = 0;
    /// Brings the app forward; false when there is no such app.
    virtual bool activate(mac::pid_t pid) const = 0;
    /// Observes a workspace notification; the handler may run on any thread.
    virtual std::uint64_t observe(std::string_view name, Handler handler) const = 0;
    virtual void stopObserving(std::uint64_t token) const = 0;
    virtual void openURL(std::string_view url) const = 0;
    /// Shows the files selected in the Finder.
    virtual void reveal(const std::vector<std::string>& paths) const = 0;
    /// This process.
    virtual mac::pid_t ownPid() const = 0;
    /// Brings this app forward; whether it is the active app then.
    virtual bool activateOwn() const = 0;
    /// Makes this app an agent: no Dock icon and no menu bar of its own.
    virtual void runAsAccessory() const = 0;
};

/// Requests sent out, whose answers go unheard.
class Network {
public:
    virtual ~Network() = default;
    virtual void send(const mac::URLRequest& request) const = 0;
};

/// Other apps' windows through Accessibility: the element calls, by the
/// names of the Accessibility API.
class WindowsAX {
public:
    virtual ~WindowsAX() = default;
    /// `AXIsProcessTrusted`.
    virtual bool trusted() const = 0;
    /// `AXIsProcessTrustedWithOptions` asking the user.
    virtual void promptForTrust() const = 0;
    virtual mac::AXUIElement application(mac::pid_t pid) const = 0;
    virtual mac::AXUIElement systemWide() const = 0;
    virtual mac::AXError copyAttribute(const mac::AXUIElement& element, std::string_view attribute,
                                       mac::AXValue& value) const = 0;
    virtual mac::AXError setAttribute(const mac::AXUIElement& element, std::string_view attribute,
                                      mac::AXValue value) const = 0;
    virtual mac::AXError perform(const mac::AXUIElement& element,
                                 std::string_view action) const = 0;
    virtual mac::AXError pidOf(const mac::AXUIElement& element, mac::pid_t& pid) const = 0;
    virtual void setMessagingTimeout(const mac::AXUIElement& element, float seconds) const = 0;
    virtual mac::AXError createObserver(mac::pid_t pid, mac::AXObserverCallback callback,
                                        mac::AXObserverRef& observer) const = 0;
    virtual mac::AXError addNotification(const mac::AXObserverRef& observer,
                                         const mac::AXUIElement& element,
                                         std::string_view name) const = 0;
    virtual mac::CFRunLoopSourceRef observerSource(const mac::AXObserverRef& observer) const = 0;
};

/// The app's own settings, the `uk.co.kestovan.dovrane` defaults domain.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<PlistValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, PlistValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    virtual bool boolForKey(std::string_view key) const = 0;
    virtual std::optional<std::string> stringForKey(std::string_view key) const = 0;
    virtual PlistMap dictionary() const = 0;
    /// `NSUserDefaultsDidChangeNotification` of this process: `handler`
    /// runs after each change until the answer is released.
    virtual std::shared_ptr<void> observe(std::function<void()> handler) = 0;
    /// Puts what was written in the file now, before another process is
    /// told to read it.
    virtual void synchronize() {}
    /// Runs `then` once what was written so far is in the file: on the
    /// main thread, later, when the writes take the main thread's turns.
    virtual void whenWritten(std::function<void()> then) {
        synchronize();
        then();
    }
};

/// Every service, as the root hands them out.
struct Services {
    const Logs& logs;
    const Apps& apps;
    const WindowsAX& ax;
    Settings& settings;
    const Network& network;
};

} // namespace dovrane::desktop
