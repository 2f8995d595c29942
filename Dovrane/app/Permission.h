#pragma once

// The two privacy permissions the app needs: Accessibility, without which no
// feature module runs, and Screen Recording, for window thumbnails. Polled
// every 2 s on the main loop; a change of Accessibility trust reconciles the
// modules, and missing trust brings the setup window up.
//
// Main thread only.

#include "DovraneKit/EnumSet.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/Scheduling.h"

#include <functional>
#include <memory>
#include <string_view>

namespace dovrane::app {

class Permission {
public:
    struct Outside {
        /// `AXIsProcessTrusted`.
        std::function<bool()> accessibilityTrusted;
        /// `CGPreflightScreenCaptureAccess`, which never prompts.
        std::function<bool()> screenCaptureAllowed;
        /// The setup window exists and is visible.
        std::function<bool()> setupWindowVisible;
        /// `enabled` of the current settings record.
        std::function<EnumSet<Module>()> enabledModules;
        /// Reconciles the feature modules.
        std::function<void()> reconcileModules;
        /// Shows the setup window.
        std::function<void()> showSetup;
        /// `AXIsProcessTrustedWithOptions` with the prompt.
        std::function<void()> promptForAccessibility;
        /// Opens a URL with the workspace.
        std::function<void(std::string_view url)> openURL;
        std::function<void(std::string_view line)> log;
    };

    /// Reads both permissions once, Accessibility first.
    Permission(Scheduler& scheduler, Outside outside);
    ~Permission();
    Permission(const Permission&) = delete;
    Permission& operator=(const Permission&) = delete;

    bool trusted() const { return trusted_.get(); }
    bool screenRecording() const { return screenRecording_.get(); }
    /// Subscribers of the two values, told before each change is stored.
    [[nodiscard]] Subscription sinkTrusted(std::function<void(const bool&)> callback) {
        return trusted_.sink(std::move(callback));
    }
    [[nodiscard]] Subscription sinkScreenRecording(std::function<void(const bool&)> callback) {
        return screenRecording_.sink(std::move(callback));
    }

    /// Starts the 2-second polling and runs one forced check at once.
    void startPolling();
    /// One poll; `force` acts as if the Accessibility trust had changed.
    void check(bool force);
    /// Shows macOS's Accessibility prompt and the Accessibility settings.
    void requestAccessibility();

private:
    Scheduler& scheduler_;
    Outside outside_;
    Published<bool> trusted_;
    Published<bool> screenRecording_;
    std::shared_ptr<Timer> timer_;
};

} // namespace dovrane::app
