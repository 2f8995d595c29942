// Built only into the copy of the app that the program tests run: a test
// stands in for the settings pages, which the app does not have yet, by
// posting the settings record that a page would write, and asks for the
// window dump that the status item's menu will offer.

#include "app/AppRoot.h"
#include "keyboard/KeyboardModule.h"
#include "mac/DistributedNotificationCenter.h"
#include "prefs/PrefsStore.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"
#include "ui/Symbols.h"
#include "ui/Toolkit.h"
#include "windows/WindowStore.h"

#include <cstdlib>
#include <sstream>

namespace {

/// A sample flyout: two rows, as a tray item's would be.
dovrane::ui::Flyout& sampleFlyout(dovrane::ui::Toolkit& toolkit) {
    using namespace dovrane::ui;
    static Flyout* flyout = [&toolkit] {
        const Palette& palette = toolkit.palette;
        auto* content = new QWidget;
        content->resize(240, 88);
        auto* sound = new FlyoutButton(
            palette, symbolImage("speaker.wave.2.fill", 14, palette.text), "Speakers", std::nullopt,
            [] {}, content);
        sound->setGeometry(8, 8, 224, 32);
        sound->setSelected(true);
        auto* line = new Hairline(palette, content);
        line->setGeometry(8, 44, 224, 1);
        auto* other = new FlyoutButton(
            palette, std::nullopt, "Headphones", std::nullopt, [] {}, content);
        other->setCaption("Bluetooth");
        other->setGeometry(8, 48, 224, 32);
        return new Flyout(content, toolkit);
    }();
    return *flyout;
}

} // namespace

/// Observes "uk.co.kestovan.dovrane.test.setPrefs" with the record's JSON
/// text under "prefs" and writes it to the settings store, and
/// "uk.co.kestovan.dovrane.test.dumpWindows", which writes the window dump.
void installTestDriver(dovrane::app::AppRoot& root, dovrane::ui::Toolkit& toolkit) {
    // "$DOVRANE_TEST_KEYS_TIMING" = "<ping> <liveness>" in seconds: the
    // keyboard module's pings come that much sooner, so that a test sees a
    // helper noticed and started again in seconds.
    if (const char* timing = std::getenv("DOVRANE_TEST_KEYS_TIMING")) {
        dovrane::keyboard::KeyboardModule::Timing t;
        std::istringstream(timing) >> t.ping >> t.liveness;
        root.keyboard.setTiming(t);
    }
    static dovrane::Subscription dump =
        mac::DistributedNotificationCenter::defaultCenter().addObserver(
            "uk.co.kestovan.dovrane.test.dumpWindows", std::nullopt, nullptr,
            [&root](const mac::Notification&) { root.windowStore.dumpToLog(); });
    static dovrane::Subscription subscription =
        mac::DistributedNotificationCenter::defaultCenter().addObserver(
            "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt, nullptr,
            [&root](const mac::Notification& n) {
                const auto it = n.userInfo.find("prefs");
                if (it == n.userInfo.end() || !it->second.asString())
                    return;
                root.prefs.set(dovrane::Prefs::load(*it->second.asString()).prefs);
            });
    // "uk.co.kestovan.dovrane.test.openFlyout" with "anchor" "x y w h"
    // (screen space) opens the sample flyout there.
    static dovrane::Subscription flyouts =
        mac::DistributedNotificationCenter::defaultCenter().addObserver(
            "uk.co.kestovan.dovrane.test.openFlyout", std::nullopt, nullptr,
            [&toolkit](const mac::Notification& n) {
                const auto it = n.userInfo.find("anchor");
                if (it == n.userInfo.end() || !it->second.asString())
                    return;
                std::istringstream in(*it->second.asString());
                double x = 0, y = 0, w = 0, h = 0;
                in >> x >> y >> w >> h;
                sampleFlyout(toolkit).open({x, y, w, h});
            });
}
