#pragma once

// The services over the Mac, made once by the root before every part that
// uses them, and by the factories the tests build parts with over the
// simulated Mac. Logging owns one `mac::Logger` per area; settings own the
// app's defaults domain.

#include "desktop/Services.h"
#include "mac/Dispatch.h"
#include "mac/Log.h"
#include "mac/UserDefaults.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovrane::desktop {

class MacLogs final : public Logs {
public:
    MacLogs();
    void log(Area area, std::string_view line) const override;

private:
    std::array<mac::Logger, 10> loggers_;
};

class MacApps final : public Apps {
public:
    std::vector<mac::NSRunningApplication> running() const override;
    std::vector<mac::NSRunningApplication>
    withBundleIdentifier(std::string_view bundleID) const override;
    std::optional<mac::NSRunningApplication> withPid(mac::pid_t pid) const override;
    std::optional<mac::NSRunningApplication> frontmost() const override;
    bool activate(mac::pid_t pid) const override;
    std::uint64_t observe(std::string_view name, Handler handler) const override;
    void stopObserving(std::uint64_t token) const override;
    void openURL(std::string_view url) const override;
    void reveal(const std::vector<std::string>& paths) const override;
    mac::pid_t ownPid() const override;
    bool activateOwn() const override;
    void runAsAccessory() const override;
};

class MacWindowsAX final : public WindowsAX {
public:
    bool trusted() const override;
    void promptForTrust() const override;
    mac::AXUIElement application(mac::pid_t pid) const override;
    mac::AXUIElement systemWide() const override;
    mac::AXError copyAttribute(const mac::AXUIElement& element, std::string_view attribute,
                               mac::AXValue& value) const override;
    mac::AXError setAttribute(const mac::AXUIElement& element, std::string_view attribute,
                              mac::AXValue value) const override;
    mac::AXError perform(const mac::AXUIElement& element, std::string_view action) const override;
    mac::AXError pidOf(const mac::AXUIElement& element, mac::pid_t& pid) const override;
    void setMessagingTimeout(const mac::AXUIElement& element, float seconds) const override;
    mac::AXError createObserver(mac::pid_t pid, mac::AXObserverCallback callback,
                                mac::AXObserverRef& observer) const override;
    mac::AXError addNotification(const mac::AXObserverRef& observer,
                                 const mac::AXUIElement& element,
                                 std::string_view name) const override;
    mac::CFRunLoopSourceRef observerSource(const mac::AXObserverRef& observer) const override;
};

/// The app's domain. The writes of one turn of the main loop go to the
/// file together, after the turn, on a thread of their own: each write is
/// the whole file, which can hold megabytes, and start-up alone writes
/// several keys. Reads see them at once; `synchronize`, a read that the file
/// answers and the end of the owner wait until they are in the file.
///
/// Main thread only.
class MacSettings final : public Settings {
public:
    /// The app's domain, `uk.co.kestovan.dovrane`.
    MacSettings();
    ~MacSettings() override;
    MacSettings(const MacSettings&) = delete;
    MacSettings& operator=(const MacSettings&) = delete;
    std::optional<PlistValue> object(std::string_view key) const override;
    void set(std::string_view key, PlistValue value) override;
    void remove(std::string_view key) override;
    bool boolForKey(std::string_view key) const override;
    std::optional<std::string> stringForKey(std::string_view key) const override;
    PlistMap dictionary() const override;
    std::shared_ptr<void> observe(std::function<void()> handler) override;
    void synchronize() override;
    void whenWritten(std::function<void()> then) override;

private:
    using Changes = std::vector<std::pair<std::string, std::optional<PlistValue>>>;

    void change(std::string_view key, std::optional<PlistValue> value);
    /// Hands what is pending to the writer.
    void flush() const;
    /// Flushes, and waits until every change handed over is in the file.
    void finishWrites() const;
    /// The latest change of the key not yet in the file, if any.
    const std::optional<PlistValue>* changeOf(std::string_view key) const;

    mac::UserDefaults defaults_;
    /// Written and not yet handed to the writer, in order; none for a removal.
    mutable Changes pending_;
    /// Handed to the writer and not yet known to be in the file, oldest
    /// first.
    mutable std::vector<std::shared_ptr<const Changes>> writing_;
    std::shared_ptr<mac::Queue> writer_;
    /// Lets a queued step find its owner, or find it gone.
    std::shared_ptr<MacSettings*> self_;
};

class MacNetwork final : public Network {
public:
    void send(const mac::URLRequest& request) const override;
};

/// Every service over the Mac, in one owner.
struct MacServices {
    MacLogs logs;
    MacApps apps;
    MacWindowsAX ax;
    MacSettings settings;
    MacNetwork network;

    Services services() { return {logs, apps, ax, settings, network}; }
};

/// Services of their own for a part the tests build over the simulated Mac,
/// kept alive by the closures that hold them.
std::shared_ptr<MacServices> ownServices();

} // namespace dovrane::desktop
