#pragma once

// The macOS settings that the windows module changes while it runs (edge
// tiling, the title-bar double-click action, linear pointer scaling): each
// one's earlier value is remembered in the app's defaults before it is
// changed and put back when the module no longer wants the change, unless
// the user changed it in the meantime. Linear pointer scaling is also
// switched in the running pointer driver with hidutil.
//
// One thread at a time: the app writes them on a queue of their own.

#include "DovraneKit/SavedSettings.h"
#include "mac/Log.h"
#include "mac/Process.h"
#include "mac/UserDefaults.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::desktop {

using SettingWriter = std::function<void(const SystemSetting&, const SettingValue&)>;

/// Brings the macOS settings to `wanted`, remembering originals and putting
/// back those no longer wanted. The list is stored before and after the
/// writes, so a crash between them keeps every original known.
void applySystemSettings(const SettingMap& wanted, mac::UserDefaults& defaults,
                         const SettingWriter& write,
                         const std::function<void(std::string_view)>& log = mac::NSLog);
SettingValue readSystemSetting(const SystemSetting& setting);
void writeSystemSetting(const SystemSetting& setting, const SettingValue& value);
std::vector<SavedSetting> loadSavedSettings(mac::UserDefaults& defaults);
void storeSavedSettings(const std::vector<SavedSetting>& list, mac::UserDefaults& defaults);
/// macOS's own drag-to-edge tiling is on: false only when both tiling
/// settings are stored as false.
bool systemTilingOn();

/// Runs hidutil with these arguments and waits for it.
using HidutilRunner = std::function<mac::ProcessResult(const std::vector<std::string>& arguments)>;
mac::ProcessResult runHidutil(const std::vector<std::string>& arguments);

/// Switches linear pointer scaling in the running system: on when `on`,
/// else as the user's own "com.apple.mouse.linear" says (read after
/// `applySystemSettings` has put it back). hidutil runs only when that
/// differs from "linearPointerApplied", which records what it last accepted.
void setLinearPointer(bool on, mac::UserDefaults& defaults, const HidutilRunner& run = runHidutil,
                      const std::function<void(std::string_view)>& log = mac::NSLog);

/// The windows module's takeover, with the app's own record of originals
/// in its defaults domain. One thread at a time.
class SettingsTakeover {
public:
    SettingsTakeover();
    /// Brings the macOS settings to `wanted`.
    void apply(const SettingMap& wanted) {
        applySystemSettings(wanted, defaults_, writeSystemSetting);
    }
    /// Puts back every macOS setting the windows module changed (start-up,
    /// when the module will not run).
    void restore() { apply({}); }
    void linearPointer(bool on) { setLinearPointer(on, defaults_); }

private:
    mac::UserDefaults defaults_;
};

} // namespace dovrane::desktop
