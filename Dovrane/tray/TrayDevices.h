#pragma once

// What the sound, battery and Bluetooth items ask of the Mac's devices:
// Core Audio's properties of the system and of output devices, with
// listeners; IOKit's power sources and the notice of their changes; the
// paired Bluetooth devices and their connections. The app hands in one over
// the simulated Mac (MacDevices); tests hand in their own.
//
// Every registration is an owning handle (Tray.h): the item that holds it
// releases it when it stops or when it is destroyed, and nothing queued for a
// released registration runs.
//
// Main thread only; the jobs that leave it come back on the main queue.

#include "DovraneKit/PropertyList.h"
#include "tray/Tray.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::tray {

/// A Core Audio property: selector, scope and element.
struct AudioAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = 0;
    std::uint32_t element = 0;
    friend bool operator==(const AudioAddress&, const AudioAddress&) = default;
};

namespace audio {

constexpr std::uint32_t code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

inline constexpr std::uint32_t unknownObject = 0;
inline constexpr std::uint32_t systemObject = 1;
inline constexpr std::uint32_t globalScope = code("glob");
inline constexpr std::uint32_t outputScope = code("outp");
inline constexpr AudioAddress defaultOutput{code("dOut"), globalScope, 0};
inline constexpr AudioAddress devices{code("dev#"), globalScope, 0};
inline constexpr AudioAddress volume{code("vmvc"), outputScope, 0};
inline constexpr AudioAddress mute{code("mute"), outputScope, 0};

} // namespace audio

/// A device that can play output: its Core Audio id and name.
struct OutputDevice {
    std::uint32_t id = 0;
    std::string name;
    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

/// A paired Bluetooth device as IOBluetooth describes it.
struct PairedDevice {
    std::optional<std::string> address;
    std::optional<std::string> name;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool connected = false;
};

class TrayDevices {
public:
    virtual ~TrayDevices() = default;

    // Core Audio
    virtual bool audioHasProperty(std::uint32_t object, const AudioAddress& address) = 0;
    /// A 4-byte property; none when the read fails.
    virtual std::optional<std::uint32_t> audioRead(std::uint32_t object,
                                                   const AudioAddress& address) = 0;
    /// A 4-byte write; its status is not reported.
    virtual void audioWrite(std::uint32_t object, const AudioAddress& address,
                            std::uint32_t value) = 0;
    /// `changed` on the main queue after each change of the property, until
    /// the registration goes; a registration Core Audio refused is still one.
    virtual Registration audioListen(std::uint32_t object, const AudioAddress& address,
                                     std::function<void()> changed) = 0;
    /// Off the main thread: the devices that can play output, in Core
    /// Audio's order, and the default output device (0 when unreadable);
    /// `done` gets them on the main queue.
    virtual void
    loadOutputDevices(std::function<void(std::vector<OutputDevice>, std::uint32_t)> done) = 0;
    /// Off the main thread, writes the system's default output device.
    virtual void setDefaultOutputDevice(std::uint32_t id) = 0;

    // IOKit power sources
    /// Each power source's description in IOKit's order (as IOKit gives it,
    /// dictionary or not); empty when IOKit gives no information or list.
    virtual std::vector<PlistValue> powerSources() = 0;
    /// `changed` on the main run loop after any change of the power sources;
    /// an empty registration when the notification source cannot be made.
    virtual Registration observePowerSources(std::function<void()> changed) = 0;

    // IOBluetooth
    /// The paired devices; none when Bluetooth gives nothing.
    virtual std::optional<std::vector<PairedDevice>> pairedDevices() = 0;
    /// False, having done nothing, when no paired device has the address.
    /// Otherwise, off the main thread, closes the device's connection when
    /// it is connected and opens it when not; `done` runs on the main queue
    /// once that call returned.
    virtual bool toggleConnection(const std::string& address, std::function<void()> done) = 0;

    /// Opens a URL with the shared workspace.
    virtual void openURL(const std::string& url) = 0;
};

} // namespace dovrane::tray
