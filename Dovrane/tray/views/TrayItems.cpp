#include "tray/views/TrayItems.h"

#include "tray/views/BackgroundAppsItem.h"
#include "tray/views/BatteryItem.h"
#include "tray/views/BluetoothItem.h"
#include "tray/views/ClockView.h"
#include "tray/views/NotificationsItem.h"
#include "tray/views/SoundItem.h"

namespace dovrane::tray {

ui::TrayItem* makeTrayItem(taskbar::TraySlot slot, QWidget* parent) {
    switch (slot) {
    case taskbar::TraySlot::background:
        return new BackgroundAppsItem(parent);
    case taskbar::TraySlot::clock:
        return new ClockView(parent);
    case taskbar::TraySlot::notifications:
        return new NotificationsItem(parent);
    case taskbar::TraySlot::battery:
        return new BatteryItem(parent);
    case taskbar::TraySlot::sound:
        return new SoundItem(parent);
    case taskbar::TraySlot::bluetooth:
        return new BluetoothItem(parent);
    }
    return nullptr;
}

} // namespace dovrane::tray
