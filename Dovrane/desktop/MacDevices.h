#pragma once

// The tray items' devices over the platform: Core Audio with listener blocks
// on the main queue, IOKit's power sources with their run-loop source on the
// main run loop, IOBluetooth with connections opened and closed on a global
// queue. Every registration it hands out is an owning handle: released, it
// removes the platform's registration with the very block or source it
// added, and nothing already queued for it runs.
//
// Main thread only.

#include "mac/Dispatch.h"
#include "tray/TrayDevices.h"

namespace dovrane::tray {

class MacDevices final : public TrayDevices {
public:
    explicit MacDevices(mac::Scheduler& scheduler);

    bool audioHasProperty(std::uint32_t object, const AudioAddress& address) override;
    std::optional<std::uint32_t> audioRead(std::uint32_t object,
                                           const AudioAddress& address) override;
    void audioWrite(std::uint32_t object, const AudioAddress& address,
                    std::uint32_t value) override;
    Registration audioListen(std::uint32_t object, const AudioAddress& address,
                             std::function<void()> changed) override;
    void
    loadOutputDevices(std::function<void(std::vector<OutputDevice>, std::uint32_t)> done) override;
    void setDefaultOutputDevice(std::uint32_t id) override;
    std::vector<PlistValue> powerSources() override;
    Registration observePowerSources(std::function<void()> changed) override;
    std::optional<std::vector<PairedDevice>> pairedDevices() override;
    bool toggleConnection(const std::string& address, std::function<void()> done) override;
    void openURL(const std::string& url) override;

    /// The devices that can play output, in Core Audio's order: a readable,
    /// non-empty set of output streams, can be the default device, and a
    /// name. Empty when the device list cannot be read.
    static std::vector<OutputDevice> outputDevices();

private:
    mac::Scheduler& scheduler_;
};

} // namespace dovrane::tray
