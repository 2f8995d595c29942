#pragma once

// What stands behind the setup window: it follows the permissions, the
// keyboard helper and the settings, hands the window a fresh model after
// every change (on the main queue, once the change is stored), and carries
// out the window's buttons.
//
// Main thread only.

#include "DovraneKit/Observable.h"
#include "DovraneKit/Scheduling.h"
#include "app/SetupModel.h"

#include <functional>
#include <string_view>
#include <vector>

namespace dovrane::keyboard {
class KeyboardModule;
}
namespace dovrane::prefs {
class PrefsStore;
}

namespace dovrane::app {

class Permission;

class SetupController {
public:
    struct Outside {
        /// `Permission.requestAccessibility`: macOS's prompt and the pane.
        std::function<void()> requestAccessibility;
        /// `SMAppService.openSystemSettingsLoginItems`.
        std::function<void()> openLoginItems;
        std::function<void(std::string_view url)> openURL;
        /// `CGRequestScreenCaptureAccess`.
        std::function<void()> requestScreenCapture;
        /// Selects a file in a Finder window.
        std::function<void(const std::string& path)> reveal;
        /// The app's own bundle, where the helper lives.
        std::function<std::string()> bundlePath;
        std::function<void()> showSettings;
        std::function<void()> closeSetup;
    };

    SetupController(Scheduler& scheduler, Permission& permission,
                    keyboard::KeyboardModule& keyboard, prefs::PrefsStore& store, Outside outside);

    /// The model as things stand now.
    SetupModel model() const;
    /// Called with the model at once and after every change.
    void setSink(std::function<void(const SetupModel&)> sink);
    void perform(SetupAction action);

private:
    void changed();

    Scheduler& scheduler_;
    Permission& permission_;
    keyboard::KeyboardModule& keyboard_;
    prefs::PrefsStore& store_;
    Outside outside_;
    std::function<void(const SetupModel&)> sink_;
    std::vector<Subscription> subscriptions_;
    bool pending_ = false;
};

} // namespace dovrane::app
