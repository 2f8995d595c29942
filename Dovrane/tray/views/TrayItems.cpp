/*
 * Turns a tray slot into a new item, giving system-facing items the Mac object and hardware items
 * the devices object. The item is not started here, and its lifetime is left to the Qt parent, or
 * to the caller when there is none.
 */
#include "tray/views/TrayItems.h"

#include "tray/views/BackgroundAppsItem.h"
#include "tray/views/BatteryItem.h"
#include "tray/views/BluetoothItem.h"
#include "tray/views/ClockView.h"
#include "tray/views/NotificationsItem.h"
#include "tray/views/SoundItem.h"

namespace dovrane::tray {

ui::TrayItem* makeTrayItem(ui::Toolkit& toolkit, TrayMac& mac, TrayDevices& devices,
                           taskbar::TraySlot slot, QWidget* parent) {
    switch (slot) {
    case taskbar::TraySlot::background:
        return new BackgroundAppsItem(toolkit, mac, parent);
    case taskbar::TraySlot::clock:
        return new ClockView(toolkit, mac, parent);
    case taskbar::TraySlot::notifications:
        return new NotificationsItem(toolkit, mac, parent);
    case taskbar::TraySlot::battery:
        return new BatteryItem(toolkit, devices, parent);
    case taskbar::TraySlot::sound:
        return new SoundItem(toolkit, devices, parent);
    case taskbar::TraySlot::bluetooth:
        return new BluetoothItem(toolkit, devices, parent);
    }
    // Reached only by a value outside the cases above, so callers must allow for null.
    return nullptr;
}

} // namespace dovrane::tray
