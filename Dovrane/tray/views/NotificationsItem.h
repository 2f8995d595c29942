#pragma once

// The tray item that opens Notification Centre: a speech bubble that, when
// clicked, presses the clock of the Mac's menu bar, as a person would.
//
// Main thread only.

#include "tray/Tray.h"
#include "ui/TrayItem.h"

namespace dovrane::tray {

class NotificationsItem : public ui::TrayItem {
    Q_OBJECT

public:
    NotificationsItem(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent = nullptr);
};

} // namespace dovrane::tray
