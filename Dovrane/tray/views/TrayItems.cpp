#include "tray/views/TrayItems.h"

#include "tray/views/BackgroundAppsItem.h"
#include "tray/views/ClockView.h"
#include "tray/views/NotificationsItem.h"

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
    case taskbar::TraySlot::sound:
    case taskbar::TraySlot::bluetooth:
        break;
    }
    return nullptr;
}

} // namespace dovrane::tray
