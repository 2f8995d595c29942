/*
 * Asks the simulated world over the link about paired Bluetooth devices, and has it open or close
 * their connections. Listing, lookup by address and the connected state each fetch the paired list
 * afresh through one helper, so nothing is cached between calls. A device object holds what the
 * answer said when it was built, and its address is the key for every later request.
 */
#include "mac/IOBluetooth.h"

#include "sim/client/Link.h"

#include <chrono>
#include <thread>

namespace mac {

namespace {

std::shared_ptr<IOBluetoothDevice> bluetoothDeviceOf(const sim::Json& j) {
    std::optional<std::string> name;
    if (const auto it = j.find("name"); it != j.end() && it->is_string())
        name = it->get<std::string>();
    return std::make_shared<IOBluetoothDevice>(
        j.value("address", ""), std::move(name), j.value("major", std::uint32_t{0}),
        j.value("minor", std::uint32_t{0}), j.value("delay", 0.0));
}

// None when the call fails or the answer has no "devices"; an empty list is still an answer, which
// pairedDevices passes on as an empty vector.
std::optional<sim::Json> pairedJson() {
    const auto answer = sim::callOrNone("bluetooth", sim::Json::object());
    if (!answer || !answer->is_object() || !answer->contains("devices"))
        return std::nullopt;
    return answer->at("devices");
}

} // namespace

std::optional<std::vector<std::shared_ptr<IOBluetoothDevice>>> IOBluetoothDevice::pairedDevices() {
    const auto devices = pairedJson();
    if (!devices)
        return std::nullopt;
    std::vector<std::shared_ptr<IOBluetoothDevice>> paired;
    for (const sim::Json& j : *devices)
        paired.push_back(bluetoothDeviceOf(j));
    return paired;
}

std::shared_ptr<IOBluetoothDevice>
IOBluetoothDevice::deviceWithAddressString(const std::string& address) {
    if (const auto devices = pairedJson())
        for (const sim::Json& j : *devices)
            if (j.value("address", "") == address)
                return bluetoothDeviceOf(j);
    return nullptr;
}

// Asks again instead of using stored state; a device no longer in the list, or a failed call,
// counts as not connected.
bool IOBluetoothDevice::isConnected() const {
    if (const auto devices = pairedJson())
        for (const sim::Json& j : *devices)
            if (j.value("address", "") == address_)
                return j.value("connected", false);
    return false;
}

IOReturn IOBluetoothDevice::finish(const char* verb) {
    // The radio takes its time; the caller's thread waits for it.
    if (delay_ > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay_));
    const auto answer = sim::callOrNone(verb, sim::Json{{"address", address_}});
    // A missing or malformed answer becomes -1, which the mapping below turns into
    // kIOReturnNotFound; only -2 gives kIOReturnTimeout.
    const int status = answer && answer->is_object() ? answer->value("status", -1) : -1;
    return status == 0 ? kIOReturnSuccess : status == -2 ? kIOReturnTimeout : kIOReturnNotFound;
}

IOReturn IOBluetoothDevice::openConnection() {
    return finish("bluetooth.open");
}

IOReturn IOBluetoothDevice::closeConnection() {
    return finish("bluetooth.close");
}

} // namespace mac
