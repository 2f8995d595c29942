#pragma once

// Which page the settings window shows. The app owns one; the settings
// window's slot selects a page before showing the window, the sidebar
// follows it.
//
// Main thread only.

#include "DovraneKit/Observable.h"
#include "settings/SettingsTab.h"

namespace dovrane::settings {

class SettingsNav {
public:
    SettingsTab tab() const { return tab_.get(); }
    void setTab(SettingsTab tab) { tab_.set(tab); }
    [[nodiscard]] Subscription sinkTab(std::function<void(const SettingsTab&)> callback) {
        return tab_.sink(std::move(callback));
    }

private:
    Published<SettingsTab> tab_{SettingsTab::general};
};

} // namespace dovrane::settings
