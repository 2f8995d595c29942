#pragma once

// Which page the settings window shows. One object for the process; the
// window slot selects a page before showing the window, the sidebar
// follows it.
//
// Main thread only.

#include "mac/Observable.h"
#include "settings/SettingsTab.h"

namespace dovrane::app {

class SettingsNav {
public:
    static SettingsNav& shared() {
        static SettingsNav nav;
        return nav;
    }

    SettingsTab tab() const { return tab_.get(); }
    void setTab(SettingsTab tab) { tab_.set(tab); }
    [[nodiscard]] mac::Subscription sinkTab(std::function<void(const SettingsTab&)> callback) {
        return tab_.sink(std::move(callback));
    }

private:
    mac::Published<SettingsTab> tab_{SettingsTab::general};
};

} // namespace dovrane::app
