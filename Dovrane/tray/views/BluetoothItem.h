#pragma once

// The Bluetooth entry of every bar's notification area: a fixed Bluetooth
// rune, and on a click a flyout listing the paired devices (sorted as Finder
// sorts names) with their connection state. A click on a device connects or
// disconnects it off the main thread; a device being connected or
// disconnected shows a spinner and ignores further clicks. Nothing is
// watched in the background: the list is read at every click and after each
// connection change while the flyout is open.
//
// Main thread only.

#include "tray/TrayDevices.h"
#include "ui/Desktop.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"
#include "ui/TrayItem.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dovrane::tray {

class BluetoothItem : public ui::TrayItem {
    Q_OBJECT

public:
    /// One row of the flyout.
    struct Paired {
        std::string name;
        std::string address;
        std::string symbol;
        bool connected = false;
        bool busy = false;
        friend bool operator==(const Paired&, const Paired&) = default;
    };

    BluetoothItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent = nullptr);
    ~BluetoothItem() override;

    void stop() override;
    /// Reads the paired devices and renders them.
    void reload();
    void toggleConnection(const std::string& address);
    void openSettings();
    void toggleFlyout();

    const std::vector<Paired>& rows() const { return rows_; }
    const std::set<std::string>& busy() const { return busy_; }
    ui::FlippedView& list() const { return *list_; }
    /// None until the first click.
    ui::Flyout* flyout() const { return flyout_.get(); }

    /// The rune drawn on the bar, 10 × 16 pt, in the palette's text colour.
    static QImage glyph(const QColor& colour);

private:
    void render();

    TrayDevices& devices_;
    ui::Desktop& desktop_;
    std::unique_ptr<ui::FlippedView> ownedList_;
    ui::FlippedView* list_;
    std::unique_ptr<ui::Flyout> flyout_;
    std::set<std::string> busy_;
    std::vector<Paired> rows_;
};

} // namespace dovrane::tray
