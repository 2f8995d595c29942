#pragma once

// Private to the simulation: the Mac's devices (WorldDevices.cpp). Audio
// output devices as Core Audio shows them, the power sources IOKit reports,
// and the paired Bluetooth devices. Guarded by the world's lock.

#include "DovraneKit/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct AudioDevice {
    std::uint32_t id = 0;
    /// None: Core Audio answers the name as a null string.
    std::optional<std::string> name;
    /// None: the device offers no virtual main volume (or no mute).
    std::optional<float> volume = 0.5f;
    std::optional<bool> mute = false;
    /// Output streams; 0 for a device that only records.
    int outputStreams = 1;
    bool canBeDefault = true;
};

struct PowerSource {
    /// "InternalBattery", or "UPS" for an uninterruptible power supply.
    std::string type = "InternalBattery";
    std::string name = "InternalBattery-0";
    std::int64_t current = 100;
    /// None: the description has no "Max Capacity".
    std::optional<std::int64_t> max = 100;
    bool charging = false;
    /// On mains: "Power Source State" is "AC Power", else "Battery Power".
    bool ac = true;
};

struct BluetoothDevice {
    std::string address;
    std::optional<std::string> name;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool connected = false;
    /// Seconds an opening or closing of its connection takes.
    double delay = 1.0;
    /// Out of range, an opening fails and leaves it unconnected.
    bool inRange = true;
};

struct Devices {
    std::vector<AudioDevice> audio;
    /// The default output device; 0 when there is none.
    std::uint32_t defaultOutput = 0;
    std::uint32_t nextAudioID = 100;
    std::vector<PowerSource> power;
    std::vector<BluetoothDevice> bluetooth;
};

/// The scenario's "audio", "power" and "bluetooth" members, read and checked
/// before the world changes; throws std::runtime_error naming what it could
/// not read. Members the scenario leaves out leave no such devices.
Devices readDevices(const dovrane::Json& scenario);

} // namespace sim
