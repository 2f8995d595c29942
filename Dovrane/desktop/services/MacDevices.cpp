/*
 * Gives the tray its access to sound devices, power sources and Bluetooth devices through the
 * system's C interfaces. Failed reads come back as an empty optional, an empty list or zero, while
 * writes report nothing. Loading the output devices, choosing the default one and toggling a
 * connection run on a background queue, and any completion returns on the main queue. Change
 * notices also arrive on the main queue or main run loop, and last as long as the Registration
 * handed to the caller.
 */
#include "desktop/MacDevices.h"

#include "mac/CoreAudio.h"
#include "mac/IOBluetooth.h"
#include "mac/IOKit.h"
#include "mac/Workspace.h"

#include <atomic>
#include <memory>

namespace dovrane::tray {

namespace {

mac::AudioObjectPropertyAddress coreAudioAddress(const AudioAddress& a) {
    return {a.selector, a.scope, a.element};
}

// Zero stands for a failed read; it is also Core Audio's own identifier for an unknown object, so
// it matches no real device.
std::uint32_t readDefaultOutput() {
    std::uint32_t id = 0;
    std::uint32_t size = sizeof id;
    if (mac::AudioObjectGetPropertyData(mac::kAudioObjectSystemObject,
                                        coreAudioAddress(audio::defaultOutput), size, &id) != 0)
        return 0;
    return id;
}

/// The main run loop as a run-loop source's owner sees it; the loop lives
/// for the process (or the test), so the reference owns nothing.
std::shared_ptr<mac::RunLoop> mainRunLoop(mac::Scheduler& scheduler) {
    return std::shared_ptr<mac::RunLoop>(std::shared_ptr<void>(), &scheduler.mainLoop());
}

} // namespace

MacDevices::MacDevices(mac::Scheduler& scheduler)
    : scheduler_(scheduler) {}

bool MacDevices::audioHasProperty(std::uint32_t object, const AudioAddress& address) {
    return mac::AudioObjectHasProperty(object, coreAudioAddress(address));
}

// Fits only properties whose value takes four bytes, since the buffer is a single 32-bit integer.
// Callers that read a float have to reinterpret the bits themselves.
std::optional<std::uint32_t> MacDevices::audioRead(std::uint32_t object,
                                                   const AudioAddress& address) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    if (mac::AudioObjectGetPropertyData(object, coreAudioAddress(address), size, &value) != 0)
        return std::nullopt;
    return value;
}

// The status is dropped, so a refused write looks like a successful one; reading the property back
// tells them apart.
void MacDevices::audioWrite(std::uint32_t object, const AudioAddress& address,
                            std::uint32_t value) {
    mac::AudioObjectSetPropertyData(object, coreAudioAddress(address), sizeof value, &value);
}

Registration MacDevices::audioListen(std::uint32_t object, const AudioAddress& address,
                                     std::function<void()> changed) {
    // Core Audio may already have queued a call when the registration goes;
    // the flag turns that call into nothing.
    auto live = std::make_shared<bool>(true);
    // The block is held through a shared pointer because removal has to name the same block that
    // was added; an equal copy would not match the listener.
    auto block = std::make_shared<
        std::function<void(std::uint32_t, const mac::AudioObjectPropertyAddress*)>>(
        [live, changed = std::move(changed)](std::uint32_t,
                                             const mac::AudioObjectPropertyAddress*) {
            if (*live)
                changed();
        });
    mac::Queue* queue = &scheduler_.mainQueue();
    const auto where = coreAudioAddress(address);
    mac::AudioObjectAddPropertyListenerBlock(object, where, queue, block);
    // The flag is cleared before the listener is removed, so a call already waiting on the main
    // queue finds it false. It is a plain bool read on that queue, which means the registration
    // has to end on the main thread too.
    return Registration([object, where, queue, block, live] {
        *live = false;
        mac::AudioObjectRemovePropertyListenerBlock(object, where, queue, block);
    });
}

std::vector<OutputDevice> MacDevices::outputDevices() {
    std::vector<OutputDevice> devices;
    const auto list = coreAudioAddress(audio::devices);
    // The size is asked for first and the identifiers second, at four bytes each: 12 bytes make
    // room for three. The second call reports what it really wrote, so if a device left in between
    // and 8 bytes came back, the list is cut to two.
    std::uint32_t size = 0;
    if (mac::AudioObjectGetPropertyDataSize(mac::kAudioObjectSystemObject, list, size) != 0)
        return devices;
    std::vector<mac::AudioObjectID> ids(size / 4);
    if (!ids.empty()) {
        size = std::uint32_t(ids.size() * 4);
        if (mac::AudioObjectGetPropertyData(mac::kAudioObjectSystemObject, list, size,
                                            ids.data()) != 0)
            return devices;
        ids.resize(size / 4);
    }
    const mac::AudioObjectPropertyAddress streams{mac::kAudioDevicePropertyStreams,
                                                  mac::kAudioDevicePropertyScopeOutput,
                                                  mac::kAudioObjectPropertyElementMain};
    const mac::AudioObjectPropertyAddress canBeDefault{
        mac::kAudioDevicePropertyDeviceCanBeDefaultDevice, mac::kAudioDevicePropertyScopeOutput,
        mac::kAudioObjectPropertyElementMain};
    const mac::AudioObjectPropertyAddress name{mac::kAudioObjectPropertyName,
                                               mac::kAudioObjectPropertyScopeGlobal,
                                               mac::kAudioObjectPropertyElementMain};
    for (const mac::AudioObjectID id : ids) {
        // Streams are counted in the output scope, so a device that only records, such as a
        // microphone, has a size of zero and is left out.
        std::uint32_t streamsSize = 0;
        if (mac::AudioObjectGetPropertyDataSize(id, streams, streamsSize) != 0 || streamsSize == 0)
            continue;
        if (!mac::AudioObjectHasProperty(id, canBeDefault))
            continue;
        // The device must also accept being the default output; one that lacks the property, fails
        // the read or answers anything but 1 is skipped.
        std::uint32_t can = 0;
        std::uint32_t canSize = sizeof can;
        if (mac::AudioObjectGetPropertyData(id, canBeDefault, canSize, &can) != 0 || can != 1)
            continue;
        mac::CFStringRef text;
        std::uint32_t textSize = sizeof text;
        if (mac::AudioObjectGetPropertyData(id, name, textSize, &text) != 0 || !text)
            continue;
        devices.push_back({id, *text});
    }
    return devices;
}

// Listing the devices takes several calls for each one, so it happens off the main thread. The
// block holds no reference to this object, only to the scheduler's main queue, which has to
// outlive it. The completion runs once, on the main queue, and receives zero as the current device
// when that read fails.
void MacDevices::loadOutputDevices(
    std::function<void(std::vector<OutputDevice>, std::uint32_t)> done) {
    scheduler_.globalQueue(QoS::userInitiated)
        .async([&main = scheduler_.mainQueue(), done = std::move(done)]() mutable {
            auto devices = outputDevices();
            const std::uint32_t current = readDefaultOutput();
            main.async([done = std::move(done), devices = std::move(devices), current]() mutable {
                done(std::move(devices), current);
            });
        });
}

// Returns before the switch is made and reports no outcome; a listener on the default output is
// the way to learn of it.
void MacDevices::setDefaultOutputDevice(std::uint32_t id) {
    scheduler_.globalQueue(QoS::userInitiated).async([id] {
        mac::AudioObjectSetPropertyData(mac::kAudioObjectSystemObject,
                                        coreAudioAddress(audio::defaultOutput), sizeof id, &id);
    });
}

std::vector<PlistValue> MacDevices::powerSources() {
    std::vector<PlistValue> descriptions;
    const mac::CFTypeRef info = mac::IOPSCopyPowerSourcesInfo();
    if (!info)
        return descriptions;
    const auto list = mac::IOPSCopyPowerSourcesList(info);
    if (!list || !list->asArray())
        return descriptions;
    // A source without a description still adds an empty value, so the result has the same count
    // and order as the system's list.
    for (const PlistValue& source : *list->asArray())
        descriptions.push_back(
            mac::IOPSGetPowerSourceDescription(info, source).value_or(PlistValue()));
    return descriptions;
}

Registration MacDevices::observePowerSources(std::function<void()> changed) {
    // IOKit hands the callback a bare context; the context here is a holder
    // that this registration owns, never the item, and it outlives the
    // source: the source leaves the run loop before the holder goes.
    struct Holder {
        std::function<void()> changed;
    };
    // The system gets only the raw pointer, which doesn't keep the holder alive. The closure of
    // the returned registration does, by sharing ownership.
    auto holder = std::make_shared<Holder>(Holder{std::move(changed)});
    const mac::CFRunLoopSourceRef source = mac::IOPSNotificationCreateRunLoopSource(
        [](void* context) { static_cast<Holder*>(context)->changed(); }, holder.get());
    if (!source)
        return {};
    const auto loop = mainRunLoop(scheduler_);
    mac::CFRunLoopAddSource(loop, source, mac::RunLoopMode::common);
    return Registration([loop, source, holder] {
        mac::CFRunLoopRemoveSource(loop, source, mac::RunLoopMode::common);
    });
}

std::optional<std::vector<PairedDevice>> MacDevices::pairedDevices() {
    const auto paired = mac::IOBluetoothDevice::pairedDevices();
    if (!paired)
        return std::nullopt;
    std::vector<PairedDevice> devices;
    // One null entry empties the whole answer: a list of A, null, B gives no devices, not A and B.
    // That differs from an empty optional, which means the list itself was unavailable.
    for (const auto& device : *paired) {
        if (!device)
            return std::vector<PairedDevice>{};
        devices.push_back({device->addressString(), device->name(), device->deviceClassMajor(),
                           device->deviceClassMinor(), device->isConnected()});
    }
    return devices;
}

// False means no device was found for the address, and then the completion is never called. True
// means only that the toggle was queued: the completion follows on the main queue whether or not
// the connection changed.
bool MacDevices::toggleConnection(const std::string& address, std::function<void()> done) {
    auto device = mac::IOBluetoothDevice::deviceWithAddressString(address);
    if (!device)
        return false;
    scheduler_.globalQueue(QoS::userInitiated)
        .async([device, &main = scheduler_.mainQueue(), done = std::move(done)]() mutable {
            // The state is read when the block runs, not when the toggle was asked for, so two
            // quick calls can undo each other.
            if (device->isConnected())
                device->closeConnection();
            else
                device->openConnection();
            main.async(std::move(done));
        });
    return true;
}

void MacDevices::openURL(const std::string& url) {
    mac::NSWorkspace::openURL(url);
}

} // namespace dovrane::tray
