// Built only into the copy of the app that the program tests run: a test
// stands in for the settings pages, which the app does not have yet, by
// posting the settings record that a page would write.

#include "mac/DistributedNotificationCenter.h"
#include "prefs/PrefsStore.h"

/// Observes "uk.co.kestovan.dovrane.test.setPrefs" with the record's JSON
/// text under "prefs" and writes it to the settings store.
void installTestDriver() {
    static mac::Subscription subscription =
        mac::DistributedNotificationCenter::defaultCenter().addObserver(
            "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt, nullptr,
            [](const mac::Notification& n) {
                const auto it = n.userInfo.find("prefs");
                if (it == n.userInfo.end() || !it->second.asString())
                    return;
                dovrane::app::PrefsStore::shared().set(
                    dovrane::Prefs::load(*it->second.asString()).prefs);
            });
}
