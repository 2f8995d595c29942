// The battery item: the charge table (symbol, "N%" text, charging on mains),
// a Mac without an internal battery, the first of two batteries, its
// power-source registration while started, and an item torn down while
// started whose notice fires afterwards.

#include "tray/views/BatteryItem.h"

#include "../../ui/FakeDesktop.h"
#include "FakeDevices.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

using testing::FakeDevices;

PlistValue battery(std::optional<std::int64_t> current, std::optional<std::int64_t> max,
                   std::optional<bool> charging, const char* state = "Battery Power",
                   const char* type = "InternalBattery") {
    PlistValue::Dictionary d{{"Type", PlistValue(type)}, {"Power Source State", PlistValue(state)}};
    if (current)
        d["Current Capacity"] = PlistValue(*current);
    if (max)
        d["Max Capacity"] = PlistValue(*max);
    if (charging)
        d["Is Charging"] = PlistValue(*charging);
    return PlistValue(std::move(d));
}

struct BatteryTest : ::testing::Test {
    ui::testing::FakeDesktop desktop;
    FakeDevices devices;
    QWidget bar;
};

TEST_F(BatteryTest, ChargeSymbolAndText) {
    const struct {
        PlistValue source;
        const char* symbol;
        const char* text;
    } cases[] = {
        {battery(80, 100, false), "battery.75percent", "80%"},
        {battery(88, 100, false), "battery.100percent", "88%"},
        {battery(87, 100, false), "battery.75percent", "87%"},
        {battery(13, 100, false), "battery.25percent", "13%"},
        {battery(12, 100, false), "battery.0percent", "12%"},
        {battery(100, 100, false, "AC Power"), "battery.100percent.bolt", "100%"},
        {battery(40, 100, true), "battery.100percent.bolt", "40%"},
        {battery(4500, 5000, false), "battery.100percent", "90%"},
        {battery(45, 0, false), "battery.50percent", "45%"},            // the raw capacity
        {battery(45, std::nullopt, false), "battery.50percent", "45%"}, // out of 100
        {battery(std::nullopt, 100, false), "battery.0percent", "0%"},
        {battery(1, 200, false), "battery.0percent", "1%"}, // 0.5 rounds away from zero
    };
    BatteryItem item(desktop.toolkit, devices, &bar);
    item.start();
    for (const auto& c : cases) {
        devices.sources = {c.source};
        devices.powerChanged();
        EXPECT_FALSE(item.isHidden()) << c.text;
        EXPECT_EQ(item.symbolName(), c.symbol) << c.text;
        EXPECT_EQ(item.text().toStdString(), c.text);
        EXPECT_EQ(item.accessibleName().toStdString(), std::string("Battery ") + c.text);
    }
}

TEST_F(BatteryTest, ShowsOnlyTheFirstInternalBattery) {
    BatteryItem item(desktop.toolkit, devices, &bar);
    EXPECT_TRUE(item.isHidden()) << "hidden until a read finds a battery";
    // A desktop Mac with a UPS, and descriptions that are not dictionaries.
    devices.sources = {PlistValue(std::int64_t{3}), battery(50, 100, false, "AC Power", "UPS")};
    item.start();
    EXPECT_TRUE(item.isHidden());

    devices.sources.push_back(battery(30, 100, false));
    devices.sources.push_back(battery(90, 100, false));
    devices.powerChanged();
    EXPECT_FALSE(item.isHidden());
    EXPECT_EQ(item.text(), "30%");

    devices.sources.clear();
    devices.powerChanged();
    EXPECT_TRUE(item.isHidden()) << "the battery was removed";
}

TEST_F(BatteryTest, OneRegistrationWhileStarted) {
    devices.sources = {battery(80, 100, false)};
    BatteryItem item(desktop.toolkit, devices, &bar);
    item.start();
    item.start();
    EXPECT_EQ(devices.powerWatchers.size(), 1u);
    item.stop();
    item.stop();
    EXPECT_TRUE(devices.powerWatchers.empty());
    devices.sources = {battery(20, 100, false)};
    EXPECT_EQ(item.text(), "80%") << "stopped, it keeps what it showed";

    // No notification source: nothing is read.
    devices.sourceRefused = true;
    BatteryItem other(desktop.toolkit, devices, &bar);
    other.start();
    EXPECT_TRUE(other.isHidden());
    EXPECT_FALSE(other.isStarted());
}

TEST_F(BatteryTest, AnItemTornDownWhileStartedIsNotCalledBack) {
    devices.sources = {battery(80, 100, false)};
    auto* item = new BatteryItem(desktop.toolkit, devices, &bar);
    item->start();
    delete item; // the bar or the settings preview goes while the tray runs
    EXPECT_TRUE(devices.powerWatchers.empty());
    devices.sources = {battery(60, 100, true)};
    devices.powerChanged();
}

} // namespace
} // namespace dovrane::tray
