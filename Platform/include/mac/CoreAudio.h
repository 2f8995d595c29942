#pragma once

// Core Audio's property interface, as far as the programs use it: objects by
// id (the system object, audio devices), properties by address (selector,
// scope, element), reading and writing their data, and listener blocks that
// run on a dispatch queue whenever a property changes.
//
// As on a Mac, data travels through a buffer of a stated size: 32-bit
// unsigned integers (ids, mute, can-be-default), 32-bit floats (volume),
// arrays of ids (the device list, a device's streams) and, for the name, a
// `CFStringRef` written into the buffer (null when the device has none).
//
// Listener blocks are matched by identity: a removal passes the very block
// that was added, with the same object, address and queue.

#include "DovraneKit/Scheduling.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mac {

using AudioObjectID = std::uint32_t;
using OSStatus = std::int32_t;

struct AudioObjectPropertyAddress {
    std::uint32_t mSelector = 0;
    std::uint32_t mScope = 0;
    std::uint32_t mElement = 0;
    friend bool operator==(const AudioObjectPropertyAddress&,
                           const AudioObjectPropertyAddress&) = default;
};

/// A four-character code, as Core Audio's constants are made.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

inline constexpr std::uint32_t kAudioHardwarePropertyDefaultOutputDevice = fourCharCode("dOut");
inline constexpr std::uint32_t kAudioHardwarePropertyDevices = fourCharCode("dev#");
inline constexpr std::uint32_t kAudioHardwareServiceDeviceProperty_VirtualMainVolume =
    fourCharCode("vmvc");
inline constexpr std::uint32_t kAudioDevicePropertyMute = fourCharCode("mute");
inline constexpr std::uint32_t kAudioDevicePropertyStreams = fourCharCode("stm#");
inline constexpr std::uint32_t kAudioDevicePropertyDeviceCanBeDefaultDevice = fourCharCode("dflt");
inline constexpr std::uint32_t kAudioObjectPropertyName = fourCharCode("lnam");

inline constexpr std::uint32_t kAudioObjectPropertyScopeGlobal = fourCharCode("glob");
inline constexpr std::uint32_t kAudioDevicePropertyScopeOutput = fourCharCode("outp");
inline constexpr std::uint32_t kAudioObjectPropertyElementMain = 0;

inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(fourCharCode("what"));
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(fourCharCode("who?"));
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = OSStatus(fourCharCode("!siz"));
inline constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(fourCharCode("nope"));
inline constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(fourCharCode("!obj"));

/// A Core Foundation string as Core Audio hands it out; null for none.
using CFStringRef = std::shared_ptr<const std::string>;

bool AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address);
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object,
                                        const AudioObjectPropertyAddress& address,
                                        std::uint32_t& size);
/// Reads into `data`, which holds `size` bytes; `size` becomes the bytes
/// written. A buffer too small for one value fails with
/// kAudioHardwareBadPropertySizeError; an array fills as many whole ids as fit.
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    std::uint32_t& size, void* data);
OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    std::uint32_t size, const void* data);

/// Told the number of addresses that changed and the addresses.
using AudioObjectPropertyListenerBlock =
    std::shared_ptr<std::function<void(std::uint32_t count, const AudioObjectPropertyAddress*)>>;

/// Runs `listener` on `queue` after each change of the property. The same
/// block may be added for many properties; each addition needs its removal.
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object,
                                             const AudioObjectPropertyAddress& address,
                                             dovrane::Queue* queue,
                                             AudioObjectPropertyListenerBlock listener);
/// Removes the registration made with these very arguments;
/// kAudioHardwareUnknownPropertyError when there is none.
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object,
                                                const AudioObjectPropertyAddress& address,
                                                dovrane::Queue* queue,
                                                const AudioObjectPropertyListenerBlock& listener);

} // namespace mac
