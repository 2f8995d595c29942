// The Mac's devices: audio output devices with the Core Audio properties the
// programs read, write and listen to; the power sources IOKit describes; the
// paired Bluetooth devices and their connections. Changes reach the programs
// as notices: {"notice": "audio", "object", "selector", "scope"} for each
// Core Audio property that changed, {"notice": "power"} when any power
// source changed. Called with the world's lock held.
//
// Scenario members:
//   "audio": {"default": <id or name>, "devices": [{"id", "name", "volume" (0 to 1,
//             null: none), "mute" (null: none), "outputStreams", "canBeDefault"}]}
//   "power": [{"type": "InternalBattery"|"UPS", "name", "current", "max" (null: none),
//              "charging", "ac"}]
//   "bluetooth": [{"address", "name", "major", "minor", "connected", "delay", "inRange"}]

#include "sim/world/WorldVerbs_p.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sim {

namespace {

// Core Audio's four-character codes, as the programs ask for them.
constexpr std::uint32_t devicesCode(const char (&code)[5]) {
    // The first character lands in the top byte, so "dOut" becomes 0x644F7574. The inner cast to
    // uint8_t keeps a character that is negative as a char from spreading sign bits over the
    // others. The array type of five takes four characters and the terminator, so a code of
    // another length does not compile.
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}
// Object 1 is the system itself, which holds the device list and the default output. Device ids
// share the same number space, so readAudioDevice keeps them above it.
constexpr std::uint32_t systemObject = 1;
constexpr std::uint32_t selDefaultOutput = devicesCode("dOut");
constexpr std::uint32_t selDevices = devicesCode("dev#");
constexpr std::uint32_t selVolume = devicesCode("vmvc");
constexpr std::uint32_t selMute = devicesCode("mute");
constexpr std::uint32_t selStreams = devicesCode("stm#");
constexpr std::uint32_t selCanBeDefault = devicesCode("dflt");
constexpr std::uint32_t selName = devicesCode("lnam");
constexpr std::uint32_t scopeGlobal = devicesCode("glob");
constexpr std::uint32_t scopeOutput = devicesCode("outp");
// Core Audio's errors.
constexpr std::int32_t errUnknownProperty = std::int32_t(devicesCode("who?"));
// The errors go out as signed statuses, hence the cast: "!obj" is 0x216F626A, or 560947818.
constexpr std::int32_t errBadObject = std::int32_t(devicesCode("!obj"));
constexpr std::int32_t errIllegal = std::int32_t(devicesCode("nope"));

// Being noreturn, it lets the readers below call it in the middle of a function and go on as if
// the check had passed.
[[noreturn]] void devicesFail(const std::string& what) {
    throw std::runtime_error(what);
}

// A misspelled member would otherwise be passed over and its default used without a word, so an
// unknown key throws. A new member has to be added to the caller's list as well as read.
void devicesMembers(const Json& j, const std::string& where,
                    std::initializer_list<std::string_view> known) {
    if (!j.is_object())
        devicesFail(where + " is an object, not " + j.dump());
    for (const auto& [key, value] : j.items())
        if (std::ranges::find(known, key) == known.end())
            devicesFail(where + ": unknown member \"" + key + "\"");
}

// Only a missing key gives the fallback. A key that is there with the wrong type, null included,
// throws and names the value it found.
template <class T>
T devicesField(const Json& j, const char* key, T fallback, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    bool fits = false;
    // bool is an integral type too, so it has to be tested before the integral branch, which would
    // ask for a number. For an unsigned T, a value stored as signed still fits when it is not
    // negative: 5 passes, -1 throws.
    if constexpr (std::is_same_v<T, bool>)
        fits = it->is_boolean();
    else if constexpr (std::is_same_v<T, std::string>)
        fits = it->is_string();
    else if constexpr (std::is_integral_v<T>)
        fits = it->is_number_integer() && (std::is_signed_v<T> || it->is_number_unsigned() ||
                                           it->template get<long long>() >= 0);
    else
        fits = it->is_number();
    if (!fits)
        devicesFail(where + ": \"" + key + "\" is not " + it->dump());
    return it->template get<T>();
}

/// A member that may be null (absent from the device) or left out (the
/// fallback).
template <class T>
std::optional<T> devicesOptional(const Json& j, const char* key, std::optional<T> fallback,
                                 const std::string& where) {
    // Three outcomes: left out gives the fallback, null gives none, and a value is read and
    // checked by devicesField. The T{} handed over below is not used, since the key is known to be
    // there.
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if (it->is_null())
        return std::nullopt;
    return devicesField<T>(j, key, T{}, where);
}

// The id passed in is the one the device gets when j names none. The caller moves nextAudioID on
// afterwards, as this function sees only the one device.
AudioDevice readAudioDevice(const Json& j, std::uint32_t id, const std::string& where) {
    devicesMembers(j, where, {"id", "name", "volume", "mute", "outputStreams", "canBeDefault"});
    AudioDevice d;
    d.id = devicesField<std::uint32_t>(j, "id", id, where);
    // 0 stands for no default device and 1 is the system object, so the lowest id a device can
    // have is 2.
    if (d.id <= systemObject)
        devicesFail(where + ": an audio device's id is above 1");
    // Left out, the name is "Speakers"; null makes a device without a name, which audioGet answers
    // with a null value.
    d.name = devicesOptional<std::string>(j, "name", "Speakers", where);
    d.volume = devicesOptional<float>(j, "volume", d.volume, where);
    // A level out of range is brought to the nearer end, not refused: 1.5 is stored as 1. A null
    // volume stays none, since there is nothing to clamp.
    if (d.volume)
        d.volume = std::clamp(*d.volume, 0.0f, 1.0f);
    d.mute = devicesOptional<bool>(j, "mute", d.mute, where);
    d.outputStreams = devicesField<int>(j, "outputStreams", 1, where);
    d.canBeDefault = devicesField<bool>(j, "canBeDefault", true, where);
    return d;
}

// Each member left out of j keeps what p holds, so the same code fills a new source from the
// struct's defaults and changes an existing one. "index" is allowed because power.set passes its
// arguments on whole. A bad member throws after earlier ones were stored, so callers pass a new or
// copied source.
void applyPowerSource(PowerSource& p, const Json& j, const std::string& where) {
    devicesMembers(j, where, {"index", "type", "name", "current", "max", "charging", "ac"});
    p.type = devicesField<std::string>(j, "type", p.type, where);
    p.name = devicesField<std::string>(j, "name", p.name, where);
    p.current = devicesField<std::int64_t>(j, "current", p.current, where);
    p.max = devicesOptional<std::int64_t>(j, "max", p.max, where);
    p.charging = devicesField<bool>(j, "charging", p.charging, where);
    p.ac = devicesField<bool>(j, "ac", p.ac, where);
}

// Works as applyPowerSource does: members left out keep b's values, and a throw can leave b half
// changed. Callers therefore hand in a fresh device or a copy and store it only afterwards.
void applyBluetooth(BluetoothDevice& b, const Json& j, const std::string& where) {
    devicesMembers(j, where,
                   {"address", "name", "major", "minor", "connected", "delay", "inRange"});
    b.address = devicesField<std::string>(j, "address", b.address, where);
    b.name = devicesOptional<std::string>(j, "name", b.name, where);
    b.major = devicesField<std::uint32_t>(j, "major", b.major, where);
    b.minor = devicesField<std::uint32_t>(j, "minor", b.minor, where);
    b.connected = devicesField<bool>(j, "connected", b.connected, where);
    b.delay = devicesField<double>(j, "delay", b.delay, where);
    b.inRange = devicesField<bool>(j, "inRange", b.inRange, where);
    // Tested on the stored value, so a delay kept from before is checked as well as a new one.
    // Zero is allowed.
    if (b.delay < 0)
        devicesFail(where + ": a connection's delay is not negative");
}

// The optional members start as null and are overwritten when there is a value, so each key is
// present in the answer. The names and the meaning of null are those readAudioDevice takes.
Json audioDeviceJson(const AudioDevice& d) {
    Json j{{"id", d.id},
           {"outputStreams", d.outputStreams},
           {"canBeDefault", d.canBeDefault},
           {"name", nullptr},
           {"volume", nullptr},
           {"mute", nullptr}};
    if (d.name)
        j["name"] = *d.name;
    if (d.volume)
        j["volume"] = *d.volume;
    if (d.mute)
        j["mute"] = *d.mute;
    return j;
}

// "max" stays null for a source without one, which applyPowerSource reads back as none.
Json powerSourceJson(const PowerSource& p) {
    Json j{{"type", p.type},         {"name", p.name}, {"current", p.current},
           {"charging", p.charging}, {"ac", p.ac},     {"max", nullptr}};
    if (p.max)
        j["max"] = *p.max;
    return j;
}

// As above, a device without a name answers null, not an empty string.
Json bluetoothJson(const BluetoothDevice& b) {
    Json j{{"address", b.address},     {"major", b.major}, {"minor", b.minor},
           {"connected", b.connected}, {"delay", b.delay}, {"inRange", b.inRange},
           {"name", nullptr}};
    if (b.name)
        j["name"] = *b.name;
    return j;
}

/// The device an argument names: its id, or its name.
AudioDevice* audioDeviceNamed(Devices& devices, const Json& which) {
    // Only a number stored as unsigned is taken for an id, so code that looks up an id must build
    // the Json from an unsigned type. A device without a name matches no string, and null matches
    // nothing. With equal names the first in the list wins. The pointer goes into devices.audio
    // and holds only until that list grows or shrinks.
    for (AudioDevice& d : devices.audio)
        if ((which.is_number_unsigned() && d.id == which.get<std::uint32_t>()) ||
            (which.is_string() && d.name == which.get<std::string>()))
            return &d;
    return nullptr;
}

bool playsOutput(const AudioDevice& d) {
    return d.outputStreams > 0 && d.canBeDefault;
}

} // namespace

// Everything is gathered in a local value, so a throw part way leaves the running world as it was.
// The messages count list entries from 1.
Devices readDevices(const Json& s) {
    Devices devices;
    if (const auto audio = s.find("audio"); audio != s.end()) {
        devicesMembers(*audio, "scenario: audio", {"default", "devices"});
        if (const auto list = audio->find("devices"); list != audio->end()) {
            if (!list->is_array())
                devicesFail("scenario: audio: \"devices\" is a list");
            for (const Json& j : *list) {
                AudioDevice d = readAudioDevice(j, devices.nextAudioID,
                                                "scenario: audio device " +
                                                    std::to_string(devices.audio.size() + 1));
                // Keeps the next free id above those seen so far. Starting from 100, a device with
                // id 50 leaves it at 100, one with id 200 moves it to 201, and the next device
                // without an id becomes 201.
                devices.nextAudioID = std::max(devices.nextAudioID, d.id + 1);
                devices.audio.push_back(std::move(d));
            }
        }
        // Looked up after the list is read, because the default is named by the id or name of one
        // of those devices. Without the member, the first device that plays output is taken, and
        // with no such device defaultOutput stays 0.
        if (const auto which = audio->find("default"); which != audio->end()) {
            const AudioDevice* d = audioDeviceNamed(devices, *which);
            if (!d)
                devicesFail("scenario: audio: no device " + which->dump() + " to be the default");
            devices.defaultOutput = d->id;
        } else if (const auto first = std::ranges::find_if(devices.audio, playsOutput);
                   first != devices.audio.end())
            devices.defaultOutput = first->id;
    }
    if (const auto power = s.find("power"); power != s.end()) {
        if (!power->is_array())
            devicesFail("scenario: \"power\" is a list of power sources");
        for (const Json& j : *power) {
            // Starts from the struct's defaults, so an empty object is a full battery on mains.
            PowerSource p;
            applyPowerSource(p, j,
                             "scenario: power source " + std::to_string(devices.power.size() + 1));
            devices.power.push_back(std::move(p));
        }
    }
    if (const auto bluetooth = s.find("bluetooth"); bluetooth != s.end()) {
        if (!bluetooth->is_array())
            devicesFail("scenario: \"bluetooth\" is a list of paired devices");
        for (const Json& j : *bluetooth) {
            BluetoothDevice b;
            applyBluetooth(
                b, j, "scenario: Bluetooth device " + std::to_string(devices.bluetooth.size() + 1));
            devices.bluetooth.push_back(std::move(b));
        }
    }
    return devices;
}

// The object is systemObject for the device list and the default output, and the device's id for
// its volume and mute. Selector and scope travel as numbers, the packed four-character codes.
void World::Private::audioNotice(std::uint32_t object, std::uint32_t selector,
                                 std::uint32_t scope) {
    notice(Json{{"notice", "audio"}, {"object", object}, {"selector", selector}, {"scope", scope}});
}

// The new devices are put in place before the notices that announce them. These go out without
// comparing old and new, as any of it may differ. A device's own volume and mute get no notice
// here.
void World::Private::devicesLoaded(Devices loaded) {
    devices = std::move(loaded);
    audioNotice(systemObject, selDevices, scopeGlobal);
    audioNotice(systemObject, selDefaultOutput, scopeGlobal);
    notice(Json{{"notice", "power"}});
}

// Missing arguments count as 0, which matches no selector or scope; object 0 is no device and
// answers the bad object error. Failures are told by the status alone, without a value or size.
Json World::Private::audioGet(const Json& args) {
    const auto object = args.value("object", std::uint32_t{0});
    const auto selector = args.value("selector", std::uint32_t{0});
    const auto scope = args.value("scope", std::uint32_t{0});
    // The size is that of the property's data in bytes as Core Audio would hand it over, not that
    // of the JSON.
    const auto answer = [](const Json& value, std::uint32_t size) {
        return Json{{"status", 0}, {"value", value}, {"size", size}};
    };
    const Json unknown{{"status", errUnknownProperty}};
    if (object == systemObject) {
        if (selector == selDefaultOutput && scope == scopeGlobal)
            return answer(devices.defaultOutput, 4);
        if (selector == selDevices && scope == scopeGlobal) {
            Json ids = Json::array();
            for (const AudioDevice& d : devices.audio)
                ids.push_back(d.id);
            // Four bytes for each 32-bit id, so two devices answer 8 and none answers 0 with an
            // empty list.
            return answer(ids, std::uint32_t(4 * devices.audio.size()));
        }
        return unknown;
    }
    // The object is unsigned here, so the lookup goes by id and cannot hit a name.
    const AudioDevice* d = audioDeviceNamed(devices, Json(object));
    if (!d)
        return Json{{"status", errBadObject}};
    // The name is the one device property answered in the global scope; those below need the
    // output scope. Its size of 8 is that of a string reference, a 64-bit pointer, whatever the
    // text's length.
    if (selector == selName && scope == scopeGlobal)
        return answer(d->name ? Json(*d->name) : Json(nullptr), 8);
    if (scope != scopeOutput)
        return unknown;
    // A device without a volume falls through to the unknown property error, just as if the
    // property did not exist. Mute works the same way.
    if (selector == selVolume && d->volume)
        return answer(*d->volume, 4);
    if (selector == selMute && d->mute)
        return answer(*d->mute ? 1 : 0, 4);
    if (selector == selStreams) {
        Json streams = Json::array();
        // Stream ids are made from the device's id: device 100 with two streams has 1600 and 1601.
        // The factor of 16 keeps devices apart for up to 16 streams each.
        for (int i = 0; i < d->outputStreams; ++i)
            streams.push_back(d->id * 16 + std::uint32_t(i));
        return answer(streams, std::uint32_t(4 * d->outputStreams));
    }
    if (selector == selCanBeDefault)
        return answer(d->canBeDefault ? 1 : 0, 4);
    return unknown;
}

// The one place where volume and mute change once a device exists, for programs and for the user's
// keys alike, so the clamping and the notices are the same for both.
Json World::Private::audioSet(const Json& args) {
    const auto object = args.value("object", std::uint32_t{0});
    const auto selector = args.value("selector", std::uint32_t{0});
    const auto scope = args.value("scope", std::uint32_t{0});
    // A missing value becomes null, which fits none of the cases below. The conditional makes a
    // temporary, and the const reference keeps it alive to the end of the function.
    const Json& value = args.contains("value") ? args.at("value") : Json(nullptr);
    const Json done{{"status", 0}};
    if (object == systemObject) {
        if (selector != selDefaultOutput || scope != scopeGlobal)
            return Json{{"status", errUnknownProperty}};
        const AudioDevice* d = audioDeviceNamed(devices, value);
        // The lookup would accept a name as well, but a program sets the default by id, so
        // anything but an unsigned number is refused. So is a device that cannot play output.
        if (!d || !value.is_number_unsigned() || !playsOutput(*d))
            return Json{{"status", errIllegal}};
        // Setting the device that is already the default succeeds without a notice, since nothing
        // changed.
        if (devices.defaultOutput != d->id) {
            devices.defaultOutput = d->id;
            audioNotice(systemObject, selDefaultOutput, scopeGlobal);
        }
        return done;
    }
    AudioDevice* d = audioDeviceNamed(devices, Json(object));
    if (!d)
        return Json{{"status", errBadObject}};
    if (scope == scopeOutput && selector == selVolume && d->volume && value.is_number()) {
        const float level = std::clamp(value.get<float>(), 0.0f, 1.0f);
        // Compared after clamping, so that 1.7 sent to a device already at 1 counts as no change
        // and gives no notice.
        if (*d->volume != level) {
            d->volume = level;
            audioNotice(d->id, selVolume, scopeOutput);
        }
        return done;
    }
    if (scope == scopeOutput && selector == selMute && d->mute && value.is_number()) {
        // Any number but 0 mutes. A JSON true or false is not a number and ends in the unknown
        // property error below.
        const bool mute = value.get<double>() != 0;
        if (*d->mute != mute) {
            d->mute = mute;
            audioNotice(d->id, selMute, scopeOutput);
        }
        return done;
    }
    // Properties that audioGet answers but that cannot be written, such as the name and the
    // streams, end here too.
    return Json{{"status", errUnknownProperty}};
}

namespace {

// The order is that of devices.power, so a source's place in this list is the "index" that
// power.set and power.remove take.
Json powerJson(const Devices& devices) {
    Json list = Json::array();
    for (const PowerSource& p : devices.power)
        list.push_back(powerSourceJson(p));
    return Json{{"sources", list}};
}

/// The user at the keyboard's volume or mute key: the default device, or
/// the one named.
Reply<Json> audioKey(Verb& v, bool volume) {
    World::Private& world = *v.d;
    // With no default device the lookup is for id 0, which no device has, so the verb fails
    // instead of touching some other device.
    AudioDevice* d = audioDeviceNamed(
        world.devices, v.has("device") ? v.args.at("device") : Json(world.devices.defaultOutput));
    if (!d)
        return fail("no such audio device");
    // The same function serves both keys, so the check picks the member that the key changes.
    // audioSet's answer is not looked at below; these checks turn away beforehand what it would
    // refuse.
    if (volume ? !d->volume : !d->mute)
        return fail(std::string("the device has no ") + (volume ? "volume" : "mute"));
    if (volume) {
        if (!v.has("volume") || !v.args.at("volume").is_number())
            return fail("a volume from 0 to 1");
        // audioSet changes the device in place and neither adds nor removes any, so d stays valid
        // and the answer below shows the level as clamped.
        world.audioSet(Json{{"object", d->id},
                            {"selector", selVolume},
                            {"scope", scopeOutput},
                            {"value", v.args.at("volume")}});
    } else {
        // Without a "mute" argument the device is muted. The flag goes over as 1 or 0 because
        // audioSet takes only a number.
        world.audioSet(Json{{"object", d->id},
                            {"selector", selMute},
                            {"scope", scopeOutput},
                            {"value", v.get("mute", true) ? 1 : 0}});
    }
    return audioDeviceJson(*d);
}

// Addresses are compared exactly, letter case included. The pointer goes into the list of paired
// devices, so it must not be used after a device is added or removed.
BluetoothDevice* pairedDevice(Verb& v) {
    const std::string address = v.text("address");
    for (BluetoothDevice& b : v.d->devices.bluetooth)
        if (b.address == address)
            return &b;
    return nullptr;
}

} // namespace

// "audio.get" and "audio.set" take an object, selector and scope as Core Audio does. The other
// audio verbs take a device by id or name, or a device's description, and work on the same state.
void addDeviceVerbs(VerbTable& verbs) {
    // ---- audio
    verbs.add("audio.get", [](Verb& v) { return v.d->audioGet(v.args); });
    verbs.add("audio.set", [](Verb& v) { return v.d->audioSet(v.args); });
    verbs.add("audio", [](Verb& v) {
        Json list = Json::array();
        for (const AudioDevice& d : v.d->devices.audio)
            list.push_back(audioDeviceJson(d));
        return Json{{"default", v.d->devices.defaultOutput}, {"devices", list}};
    });
    verbs.add("audio.volume", [](Verb& v) { return audioKey(v, true); });
    verbs.add("audio.mute", [](Verb& v) { return audioKey(v, false); });
    verbs.add("audio.default", [](Verb& v) -> Reply<Json> {
        World::Private& world = *v.d;
        AudioDevice* d = audioDeviceNamed(world.devices, v.get("device", Json(nullptr)));
        // Checked here so that the caller gets a message in words; audioSet would answer only a
        // status.
        if (!d || !playsOutput(*d))
            return fail("no output device " + v.get("device", Json(nullptr)).dump());
        // The device may have been given by name, but audioSet takes only an id, so the one that
        // was found is passed on.
        world.audioSet(Json{{"object", systemObject},
                            {"selector", selDefaultOutput},
                            {"scope", scopeGlobal},
                            {"value", d->id}});
        return Json{{"default", world.devices.defaultOutput}};
    });
    verbs.add("audio.plug", [](Verb& v) -> Reply<Json> {
        World::Private& world = *v.d;
        Devices& devices = world.devices;
        // Throws on a bad argument before anything has changed. The next free id is used when the
        // arguments name none.
        AudioDevice d = readAudioDevice(v.args, devices.nextAudioID, "audio device");
        if (audioDeviceNamed(devices, Json(d.id)))
            return fail("an audio device " + std::to_string(d.id) + " is plugged in already");
        // The counter only goes up, so an unplugged device's id is not handed out again by itself:
        // plug gives 100, and after an unplug the next plug gives 101.
        devices.nextAudioID = std::max(devices.nextAudioID, d.id + 1);
        devices.audio.push_back(d);
        world.audioNotice(systemObject, selDevices, scopeGlobal);
        // A new device becomes the default only when there was none. Otherwise the present default
        // stays.
        if (devices.defaultOutput == 0 && playsOutput(d)) {
            devices.defaultOutput = d.id;
            world.audioNotice(systemObject, selDefaultOutput, scopeGlobal);
        }
        return audioDeviceJson(d);
    });
    verbs.add("audio.unplug", [](Verb& v) -> Reply<Json> {
        World::Private& world = *v.d;
        Devices& devices = world.devices;
        const AudioDevice* d = audioDeviceNamed(devices, v.get("device", Json(nullptr)));
        if (!d)
            return fail("no audio device " + v.get("device", Json(nullptr)).dump());
        // Copied out before the erase, which moves the devices behind it down and leaves d
        // pointing at another device or past the end.
        const std::uint32_t id = d->id;
        std::erase_if(devices.audio, [id](const AudioDevice& a) { return a.id == id; });
        world.audioNotice(systemObject, selDevices, scopeGlobal);
        if (devices.defaultOutput == id) {
            // The system falls back on the first device that can play.
            const auto next = std::ranges::find_if(devices.audio, playsOutput);
            // 0 records that nothing is left to play, which lets the next audio.plug of an output
            // device become the default.
            devices.defaultOutput = next == devices.audio.end() ? 0 : next->id;
            world.audioNotice(systemObject, selDefaultOutput, scopeGlobal);
        }
        return Json{{"default", devices.defaultOutput}};
    });

    // ---- power
    verbs.add("power", [](Verb& v) { return powerJson(v.d->devices); });
    verbs.add("power.set", [](Verb& v) -> Reply<Json> {
        // One source changes ("index", 0 by default); "add" appends a new one.
        Devices& devices = v.d->devices;
        if (v.get("add", false)) {
            PowerSource p;
            // Works on a copy without "add", since applyPowerSource throws on members it does not
            // know.
            Json fields = v.args;
            fields.erase("add");
            applyPowerSource(p, fields, "power source");
            devices.power.push_back(std::move(p));
        } else {
            const auto index = v.get("index", std::size_t{0});
            if (index >= devices.power.size())
                return fail("no power source " + std::to_string(index));
            // Changed as a copy and stored only when all the members were read, so a bad one
            // throws and leaves the source untouched.
            PowerSource changed = devices.power[index];
            applyPowerSource(changed, v.args, "power source");
            devices.power[index] = std::move(changed);
        }
        // Sent for each change that went through, even when the values came out the same.
        v.d->notice(Json{{"notice", "power"}});
        return powerJson(devices);
    });
    verbs.add("power.remove", [](Verb& v) -> Reply<Json> {
        Devices& devices = v.d->devices;
        const auto index = v.get("index", std::size_t{0});
        if (index >= devices.power.size())
            return fail("no power source " + std::to_string(index));
        // The sources behind the removed one move down, so what was index 1 becomes index 0 when
        // the first goes.
        devices.power.erase(devices.power.begin() + std::ptrdiff_t(index));
        v.d->notice(Json{{"notice", "power"}});
        return powerJson(devices);
    });

    // ---- Bluetooth
    verbs.add("bluetooth", [](Verb& v) {
        Json list = Json::array();
        for (const BluetoothDevice& b : v.d->devices.bluetooth)
            list.push_back(bluetoothJson(b));
        return Json{{"devices", list}};
    });
    verbs.add("bluetooth.pair", [](Verb& v) -> Reply<Json> {
        BluetoothDevice b;
        // Reads and checks all the members first, so a device with a bad one is not paired at all.
        applyBluetooth(b, v.args, "Bluetooth device");
        if (b.address.empty())
            return fail("a Bluetooth device has an address");
        // The address identifies a paired device for all the verbs below, so a second one with the
        // same address is refused.
        if (pairedDevice(v))
            return fail("a device " + b.address + " is paired already");
        v.d->devices.bluetooth.push_back(b);
        return bluetoothJson(b);
    });
    verbs.add("bluetooth.unpair", [](Verb& v) -> Reply<> {
        if (!pairedDevice(v))
            return fail("no paired device " + v.text("address"));
        std::erase_if(v.d->devices.bluetooth,
                      [&](const BluetoothDevice& b) { return b.address == v.text("address"); });
        return {};
    });
    verbs.add("bluetooth.set", [](Verb& v) -> Reply<Json> {
        BluetoothDevice* b = pairedDevice(v);
        if (!b)
            return fail("no paired device " + v.text("address"));
        // As in power.set, the copy keeps a bad argument from leaving the device half changed.
        BluetoothDevice changed = *b;
        applyBluetooth(changed, v.args, "Bluetooth device");
        // The address is how the device was found, and it stays what it was; this verb does not
        // rename the key.
        changed.address = b->address;
        *b = std::move(changed);
        return bluetoothJson(*b);
    });
    // The end of an opening or closing that the caller waited for.
    verbs.add("bluetooth.open", [](Verb& v) {
        // The device's delay is not waited for here, only the outcome is settled. -1 means that no
        // such device is paired, -2 that it is out of range, and on both the connected flag is
        // left alone.
        BluetoothDevice* b = pairedDevice(v);
        if (!b)
            return Json{{"status", -1}};
        if (!b->inRange)
            return Json{{"status", -2}}; // out of range: the page times out
        b->connected = true;
        return Json{{"status", 0}};
    });
    // Closing does not ask whether the device is in range or even connected, so closing twice
    // succeeds both times.
    verbs.add("bluetooth.close", [](Verb& v) {
        BluetoothDevice* b = pairedDevice(v);
        if (!b)
            return Json{{"status", -1}};
        b->connected = false;
        return Json{{"status", 0}};
    });
}

} // namespace sim
