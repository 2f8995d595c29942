/*
 * Gives a tray button its fixed symbol and name, and forwards clicks to the Mac object, which must
 * outlive it.
 */
#include "tray/views/NotificationsItem.h"

namespace dovrane::tray {

NotificationsItem::NotificationsItem(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent)
    : ui::TrayItem(toolkit, parent) {
    setSymbol("text.bubble");
    setAccessibleName(tr("Notifications"));
    setToolTip(tr("Notifications"));
    onClick = [&mac] { mac.openNotificationCentre(); };
}

} // namespace dovrane::tray
