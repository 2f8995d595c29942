#pragma once

// The page of each settings tab, made afresh each time its tab is
// selected. Tabs whose pages are not built yet have none: the window shows
// their title alone.
//
// Main thread only.

#include "settings/pages/PageServices.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <memory>

namespace dovrane::settings {

std::unique_ptr<QWidget> makePage(SettingsTab tab, ui::Toolkit& toolkit,
                                  const PageServices& services);

} // namespace dovrane::settings
