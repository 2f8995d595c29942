#pragma once

// The battery entry of every bar's notification area: the first internal
// battery's charge as a symbol and a per-cent text, following every change
// IOKit reports; hidden, taking no room, on a Mac without one. No flyout.
//
// The power-source notice is an owning registration: stop or the item's
// destruction removes it, so an item torn down while started (a bar, the
// settings preview) leaves no callback behind.
//
// Main thread only.

#include "tray/TrayDevices.h"
#include "ui/TrayItem.h"

namespace dovrane::tray {

class BatteryItem : public ui::TrayItem {
    Q_OBJECT

public:
    BatteryItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent = nullptr);
    ~BatteryItem() override;

    void start() override;
    void stop() override;
    /// Shows the first internal battery, or hides the item.
    void read();

    bool isStarted() const { return bool(source_); }
    /// The description's "Type" is the string "InternalBattery".
    static bool isInternal(const PlistValue::Dictionary& description);

private:
    TrayDevices& devices_;
    Registration source_;
};

} // namespace dovrane::tray
