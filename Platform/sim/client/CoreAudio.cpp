/*
 * Offers Core Audio's property calls on top of the simulated world. Reads and writes become
 * "audio.get" and "audio.set" verbs, and the JSON answers are turned into a status plus raw bytes
 * in the caller's buffer. Listener blocks stay in this process: one notice handler matches the
 * world's audio notices against a mutex-guarded list and queues the matching blocks. An
 * unreachable world shows up as an error status, not an exception.
 */
#include "mac/CoreAudio.h"

#include "sim/client/Link.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace mac {

namespace {

struct AudioRegistration {
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    // Held as a plain pointer, so the queue must outlive the registration.
    dovrane::Queue* queue;
    AudioObjectPropertyListenerBlock block;
};

/// This process's listener blocks, told of the world's audio notices.
struct AudioListeners {
    std::mutex mutex;
    std::vector<AudioRegistration> registrations;
    // Whether the notice handler is installed; read and set under the mutex.
    bool following = false;

    static AudioListeners& shared() {
        static AudioListeners listeners;
        return listeners;
    }

    void changed(const sim::Json& notice) {
        if (notice.value("notice", "") != "audio")
            return;
        const auto object = notice.value("object", AudioObjectID{0});
        // Notices are matched as the main element, so a registration for another element is not
        // told. A missing selector or scope is read as 0.
        const AudioObjectPropertyAddress address{notice.value("selector", std::uint32_t{0}),
                                                 notice.value("scope", std::uint32_t{0}),
                                                 kAudioObjectPropertyElementMain};
        // Matches are copied under the lock and queued after it is released, so no queue is
        // entered with the mutex held and the list may change meanwhile.
        std::vector<AudioRegistration> told;
        {
            std::lock_guard lock(mutex);
            for (const AudioRegistration& r : registrations)
                if (r.object == object && r.address == address)
                    told.push_back(r);
        }
        for (const AudioRegistration& r : told)
            r.queue->async([block = r.block, address] { (*block)(1, &address); });
    }
};

sim::Json addressJson(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    return sim::Json{{"object", object},
                     {"selector", address.mSelector},
                     {"scope", address.mScope},
                     {"element", address.mElement}};
}

/// The world's answer to a read, or none when the world is out of reach.
std::optional<sim::Json> audioRead(AudioObjectID object,
                                   const AudioObjectPropertyAddress& address) {
    auto answer = sim::callOrNone("audio.get", addressJson(object, address));
    if (!answer || !answer->is_object())
        return std::nullopt;
    return answer;
}

// An answer without a status counts as an unspecified error, never as success.
OSStatus statusOf(const sim::Json& answer) {
    return answer.value("status", kAudioHardwareUnspecifiedError);
}

} // namespace

bool AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    const auto answer = audioRead(object, address);
    return answer && statusOf(*answer) == kAudioHardwareNoError;
}

// Leaves size untouched unless the read succeeds.
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object,
                                        const AudioObjectPropertyAddress& address,
                                        std::uint32_t& size) {
    const auto answer = audioRead(object, address);
    if (!answer)
        return kAudioHardwareUnspecifiedError;
    if (const OSStatus status = statusOf(*answer); status != kAudioHardwareNoError)
        return status;
    size = answer->value("size", std::uint32_t{0});
    return kAudioHardwareNoError;
}

// On entry size is the room in the buffer, on success the bytes written. The selector decides for
// names; otherwise the JSON type of the value picks the layout: an array of ids, a float or an
// unsigned integer.
OSStatus AudioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    std::uint32_t& size, void* data) {
    const auto answer = audioRead(object, address);
    if (!answer)
        return kAudioHardwareUnspecifiedError;
    if (const OSStatus status = statusOf(*answer); status != kAudioHardwareNoError)
        return status;
    const sim::Json& value = answer->contains("value") ? answer->at("value") : sim::Json(nullptr);
    if (address.mSelector == kAudioObjectPropertyName) {
        // The name is assigned as an object, not copied as bytes, so data must point to a
        // constructed CFStringRef; its former value is released by the assignment.
        if (size < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        *static_cast<CFStringRef*>(data) =
            value.is_string() ? std::make_shared<const std::string>(value.get<std::string>())
                              : nullptr;
        size = sizeof(CFStringRef);
        return kAudioHardwareNoError;
    }
    if (value.is_array()) {
        // Ids take 4 bytes each and a short buffer gets as many as fit: with size 10 and three
        // ids, two are written and size becomes 8. Room for none still succeeds, with size 0.
        const std::size_t fit = std::min<std::size_t>(size / 4, value.size());
        for (std::size_t i = 0; i < fit; ++i) {
            const std::uint32_t id = value[i].get<std::uint32_t>();
            std::memcpy(static_cast<char*>(data) + 4 * i, &id, 4);
        }
        size = std::uint32_t(4 * fit);
        return kAudioHardwareNoError;
    }
    if (size < 4)
        return kAudioHardwareBadPropertySizeError;
    // A JSON number with a fraction part is stored as a 4-byte float, other numbers as an unsigned
    // integer, so the caller must read the type that belongs to the selector.
    if (value.is_number_float()) {
        const float level = value.get<float>();
        std::memcpy(data, &level, 4);
    } else {
        // A missing or non-numeric value is written as 0.
        const std::uint32_t n = value.is_number() ? value.get<std::uint32_t>() : 0;
        std::memcpy(data, &n, 4);
    }
    size = 4;
    return kAudioHardwareNoError;
}

OSStatus AudioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    std::uint32_t size, const void* data) {
    // Only the first 4 bytes are used, whatever larger size is given.
    if (size < 4 || !data)
        return kAudioHardwareBadPropertySizeError;
    sim::Json args = addressJson(object, address);
    // The volume is the one selector whose bytes are taken as a float; the bytes of others are
    // sent as an unsigned integer.
    if (address.mSelector == kAudioHardwareServiceDeviceProperty_VirtualMainVolume) {
        float level = 0;
        std::memcpy(&level, data, 4);
        args["value"] = level;
    } else {
        std::uint32_t n = 0;
        std::memcpy(&n, data, 4);
        args["value"] = n;
    }
    const auto answer = sim::callOrNone("audio.set", args);
    return answer && answer->is_object() ? statusOf(*answer) : kAudioHardwareUnspecifiedError;
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID object,
                                             const AudioObjectPropertyAddress& address,
                                             dovrane::Queue* queue,
                                             AudioObjectPropertyListenerBlock listener) {
    if (!queue || !listener)
        return kAudioHardwareIllegalOperationError;
    // A listener on an object that does not exist is refused, as Core Audio
    // refuses it; the system object always exists.
    if (object != kAudioObjectSystemObject) {
        const auto answer = audioRead(object, address);
        // Only a bad object or an unreachable world refuses the listener; an existing object that
        // lacks the property is accepted.
        if (!answer || statusOf(*answer) == kAudioHardwareBadObjectError)
            return kAudioHardwareBadObjectError;
    }
    AudioListeners& listeners = AudioListeners::shared();
    std::lock_guard lock(listeners.mutex);
    // The handler is installed with the first listener and stays after the last is removed, when
    // it simply finds no match. It takes this same mutex, so addNoticeHandler must not run it
    // before returning.
    if (!listeners.following) {
        listeners.following = true;
        sim::addNoticeHandler(
            [](const sim::Json& notice) { AudioListeners::shared().changed(notice); });
    }
    // Duplicates are kept: a block added twice is called twice per notice and needs two removals.
    listeners.registrations.push_back({object, address, queue, std::move(listener)});
    return kAudioHardwareNoError;
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID object,
                                                const AudioObjectPropertyAddress& address,
                                                dovrane::Queue* queue,
                                                const AudioObjectPropertyListenerBlock& listener) {
    AudioListeners& listeners = AudioListeners::shared();
    std::lock_guard lock(listeners.mutex);
    auto& all = listeners.registrations;
    // Object, address, queue and block must all equal those given when adding; only the first
    // match is removed.
    const auto it = std::ranges::find_if(all, [&](const AudioRegistration& r) {
        return r.object == object && r.address == address && r.queue == queue &&
               r.block == listener;
    });
    if (it == all.end())
        return kAudioHardwareUnknownPropertyError;
    all.erase(it);
    return kAudioHardwareNoError;
}

} // namespace mac
