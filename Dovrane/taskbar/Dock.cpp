#include "Dock.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/Process.h"
#include "mac/UserDefaults.h"

namespace dovrane::app {

namespace {

constexpr std::string_view dockDomain = "com.apple.dock";
constexpr std::string_view savedKey = "dockAutohideBefore";

} // namespace

mac::Queue& dockQueue() {
    static const std::shared_ptr<mac::Queue> queue =
        mac::makeSerialQueue("uk.co.kestovan.dovrane.dock");
    return *queue;
}

void restoreDock() {
    dockQueue().async([] {
        namespace prefs = mac::preferences;
        prefs::appSynchronize(KeysBridge::appID);
        const auto before = prefs::appBooleanValue(savedKey, KeysBridge::appID);
        if (!before)
            return;
        prefs::appSynchronize(dockDomain);
        if (prefs::appBooleanValue("autohide", dockDomain).value_or(false) != *before) {
            prefs::setAppValue("autohide", PlistValue(*before), dockDomain);
            prefs::appSynchronize(dockDomain);
            mac::LaunchSpec killall("/usr/bin/killall", {"Dock"});
            killall.standardOutput = mac::stream::NullDevice{};
            killall.standardError = mac::stream::NullDevice{};
            mac::run(killall);
        }
        prefs::setAppValue(savedKey, std::nullopt, KeysBridge::appID);
    });
}

} // namespace dovrane::app
