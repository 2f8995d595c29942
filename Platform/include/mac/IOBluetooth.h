#pragma once

// IOBluetooth's paired devices, as far as the programs use them: the list of
// paired devices, a device by its address, its name, class and connection
// state, and opening or closing its connection. Opening and closing block the
// calling thread until the connection is made, fails or is closed, which
// takes a while: call them off the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mac {

using IOReturn = std::int32_t;
inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnNotFound = std::int32_t(0xe00002f0);
inline constexpr IOReturn kIOReturnTimeout = std::int32_t(0xe00002d6);

class IOBluetoothDevice {
public:
    /// The paired devices; none when Bluetooth cannot be asked.
    static std::optional<std::vector<std::shared_ptr<IOBluetoothDevice>>> pairedDevices();
    /// The device with that address ("aa-bb-cc-dd-ee-ff"); null when no
    /// paired device has it.
    static std::shared_ptr<IOBluetoothDevice> deviceWithAddressString(const std::string& address);

    std::optional<std::string> addressString() const { return address_; }
    std::optional<std::string> name() const { return name_; }
    std::uint32_t deviceClassMajor() const { return major_; }
    std::uint32_t deviceClassMinor() const { return minor_; }
    /// Asks afresh.
    bool isConnected() const;
    /// Block until the connection is open, or fails (out of range: timeout).
    IOReturn openConnection();
    IOReturn closeConnection();

    IOBluetoothDevice(std::string address, std::optional<std::string> name, std::uint32_t major,
                      std::uint32_t minor, double delay)
        : address_(std::move(address))
        , name_(std::move(name))
        , major_(major)
        , minor_(minor)
        , delay_(delay) {}

private:
    IOReturn finish(const char* verb);

    std::string address_;
    std::optional<std::string> name_;
    std::uint32_t major_ = 0;
    std::uint32_t minor_ = 0;
    /// Seconds an opening or closing takes.
    double delay_ = 0;
};

} // namespace mac
