#include "tray/views/NotificationsItem.h"

namespace dovrane::tray {

NotificationsItem::NotificationsItem(QWidget* parent, TrayMac& mac)
    : ui::TrayItem(parent) {
    setSymbol("text.bubble");
    setAccessibleName(tr("Notifications"));
    setToolTip(tr("Notifications"));
    onClick = [&mac] { mac.openNotificationCentre(); };
}

} // namespace dovrane::tray
