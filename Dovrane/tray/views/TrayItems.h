#pragma once

// The tray items a bar is made with, by slot: hidden tray apps, battery,
// sound, Bluetooth, clock and notifications.

#include "taskbar/views/BarView.h"

namespace dovrane::tray {

ui::TrayItem* makeTrayItem(taskbar::TraySlot slot, QWidget* parent);

} // namespace dovrane::tray
