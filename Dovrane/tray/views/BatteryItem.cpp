/*
 * Turns the list of power sources into a symbol, a percentage and an accessible name for the bar.
 * start registers for notices and reads once; each notice calls read, which goes through the list
 * afresh, and stop drops the registration. source_ doubles as the started flag, so a failed
 * registration leaves the item stopped and a later start can try again.
 */
#include "tray/views/BatteryItem.h"

#include "DovraneKit/Tray.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace dovrane::tray {

BatteryItem::BatteryItem(ui::Toolkit& toolkit, TrayDevices& devices, QWidget* parent)
    : ui::TrayItem(toolkit, parent)
    , devices_(devices) {
    // Qt keeps an explicitly hidden child hidden when its parent is shown, so nothing appears
    // until read finds a battery.
    hide();
    setAccessibleName(tr("Battery"));
}

BatteryItem::~BatteryItem() = default;

void BatteryItem::start() {
    if (source_)
        return;
    source_ = devices_.observePowerSources([weak = QPointer<BatteryItem>(this)] {
        if (weak)
            weak->read();
    });
    if (!source_)
        return;
    read();
}

void BatteryItem::stop() {
    source_.release();
}

bool BatteryItem::isInternal(const PlistValue::Dictionary& description) {
    const auto type = description.find("Type");
    return type != description.end() && type->second.asString() &&
           *type->second.asString() == "InternalBattery";
}

void BatteryItem::read() {
    // Hidden, an item asks for no layout by itself: the bar is told.
    const auto relayout = [this] {
        updateGeometry();
        update();
        if (parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
    };
    for (const PlistValue& source : devices_.powerSources()) {
        const auto* description = source.asDictionary();
        if (!description || !isInternal(*description))
            continue;
        const auto integer = [description](const char* key) -> std::optional<std::int64_t> {
            const auto it = description->find(key);
            if (it == description->end() || !it->second.asInteger())
                return std::nullopt;
            return *it->second.asInteger();
        };
        // A missing maximum counts as 100, which makes the current value the percentage. 4050 of
        // 5000 gives 81; with a maximum of zero or less there is no division and the current value
        // is used as it is.
        const std::int64_t current = integer("Current Capacity").value_or(0);
        const std::int64_t max = integer("Max Capacity").value_or(100);
        const std::int64_t percent =
            max > 0 ? std::llround(double(current) / double(max) * 100) : current;
        bool charging = false;
        if (const auto it = description->find("Is Charging");
            it != description->end() && it->second.asBool())
            charging = *it->second.asBool();
        // On mains power a battery that is not charging, such as a full one, still gets the
        // charging symbol.
        if (!charging)
            if (const auto it = description->find("Power Source State");
                it != description->end() && it->second.asString())
                charging = *it->second.asString() == "AC Power";
        // Clamped first, as an extreme value would not survive the cast to int.
        setSymbol(std::string(
            batterySymbol(int(std::clamp<std::int64_t>(percent, INT32_MIN, INT32_MAX)), charging)));
        setText(QString::number(percent) + "%");
        setAccessibleName(tr("Battery %1%").arg(percent));
        if (isHidden()) {
            show();
            relayout();
        }
        return;
    }
    if (!isHidden()) {
        hide();
        relayout();
    }
}

} // namespace dovrane::tray
