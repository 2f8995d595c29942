#pragma once

// The tray items a bar is made with, by slot: hidden tray apps, battery,
// sound, Bluetooth, clock and notifications.

#include "taskbar/views/BarView.h"

namespace dovrane::tray {

class TrayDevices;
class TrayMac;

/// Over the Mac's tray services and its devices.
ui::TrayItem* makeTrayItem(ui::Toolkit& toolkit, TrayMac& mac, TrayDevices& devices,
                           taskbar::TraySlot slot, QWidget* parent);

} // namespace dovrane::tray
