#pragma once

// The settings pages' services over the root's parts: the settings store,
// the updater, the Run box's history in the app's defaults and the Screen
// Recording permission. Owned by the root; the settings window's pages hold
// the services it hands out for as long as they live.
//
// Main thread only.

#include "settings/pages/PageServices.h"

#include <memory>

namespace dovrane::app {
class AppRoot;
}

namespace dovrane::desktop {

class SettingsPages {
public:
    explicit SettingsPages(app::AppRoot& root);
    ~SettingsPages();
    SettingsPages(const SettingsPages&) = delete;
    SettingsPages& operator=(const SettingsPages&) = delete;

    const settings::PageServices& services() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dovrane::desktop
