// The Mac's devices as the programs meet them: Core Audio's properties,
// writes and listener blocks (matched by identity, delivered on their
// queue), IOKit's power sources and their run-loop source, and IOBluetooth's
// paired devices with connections that open and close; and the scenario's
// devices and the verbs that change them while programs run.

#include "mac/CoreAudio.h"
#include "mac/IOBluetooth.h"
#include "mac/IOKit.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using sim::Json;

// Every test starts from the same small Mac. The members are built before the constructor body
// runs, so the scenario is loaded into a world that already has its session.
class DevicesWorldTest : public ::testing::Test {
protected:
    DevicesWorldTest() {
        // The gaps in the scenario are deliberate: a null volume and mute, a null device name, a
        // battery without a type and a Bluetooth device without a name each have a test that
        // checks how the missing value is answered.
        world.load(Json::parse(R"({
          "audio": {"default": "Speakers", "devices": [
            {"id": 40, "name": "Microphone", "outputStreams": 0, "volume": null, "mute": null},
            {"id": 41, "name": "Speakers", "volume": 0.75},
            {"id": 42, "name": null, "canBeDefault": false}
          ]},
          "power": [{"type": "UPS", "name": "Back-UPS", "current": 50},
                    {"current": 4500, "max": 5000, "charging": false, "ac": false}],
          "bluetooth": [{"address": "aa-01", "name": "Mouse", "major": 5, "minor": 32,
                         "connected": true, "delay": 0},
                        {"address": "aa-02", "major": 4, "minor": 5, "delay": 0,
                         "inRange": false}]
        })"));
    }

    // Runs a scenario verb under this process's own pid, as if the program had asked for it, and
    // returns the verb's JSON reply. Failures come back inside that reply as an "error" key.
    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, sim::Caller{::getpid(), "Dovrane"});
    }
    // Reads a four-byte property. A non-zero status becomes nullopt, so a test can tell a property
    // that is missing from one whose value is 0, such as a mute that is off.
    std::optional<std::uint32_t> read32(mac::AudioObjectID object, std::uint32_t selector,
                                        std::uint32_t scope) {
        std::uint32_t value = 0;
        std::uint32_t size = 4;
        if (mac::AudioObjectGetPropertyData(object, {selector, scope, 0}, size, &value) != 0)
            return std::nullopt;
        return value;
    }

    sim::World world;
    // Declared after the world it refers to, so that it is destroyed first; the order of these
    // members matters.
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
};

constexpr mac::AudioObjectPropertyAddress defaultOutput{
    mac::kAudioHardwarePropertyDefaultOutputDevice, mac::kAudioObjectPropertyScopeGlobal, 0};
constexpr mac::AudioObjectPropertyAddress volume{
    mac::kAudioHardwareServiceDeviceProperty_VirtualMainVolume,
    mac::kAudioDevicePropertyScopeOutput, 0};
constexpr mac::AudioObjectPropertyAddress mute{mac::kAudioDevicePropertyMute,
                                               mac::kAudioDevicePropertyScopeOutput, 0};

TEST_F(DevicesWorldTest, CoreAudioAnswersThePropertiesOfEachDevice) {
    // The scenario names its default device by name, and the property answers with that device's
    // id: "Speakers" is 41.
    EXPECT_EQ(read32(mac::kAudioObjectSystemObject, defaultOutput.mSelector, defaultOutput.mScope),
              41u);

    // A list is read in two steps, first its size in bytes and then its data. Three devices of
    // four bytes each give 12, so the vector gets 12 / 4 = 3 elements.
    std::uint32_t size = 0;
    ASSERT_EQ(mac::AudioObjectGetPropertyDataSize(
                  mac::kAudioObjectSystemObject,
                  {mac::kAudioHardwarePropertyDevices, mac::kAudioObjectPropertyScopeGlobal, 0},
                  size),
              0);
    std::vector<std::uint32_t> ids(size / 4);
    ASSERT_EQ(mac::AudioObjectGetPropertyData(
                  mac::kAudioObjectSystemObject,
                  {mac::kAudioHardwarePropertyDevices, mac::kAudioObjectPropertyScopeGlobal, 0},
                  size, ids.data()),
              0);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{40, 41, 42}));

    float level = 0;
    // The size still holds the 12 bytes of the device list, so it is set again to fit a single
    // float.
    size = 4;
    ASSERT_EQ(mac::AudioObjectGetPropertyData(41, volume, size, &level), 0);
    EXPECT_FLOAT_EQ(level, 0.75f);
    // The scenario says nothing about mute for the speakers, and that reads as present and off,
    // unlike the explicit null of the microphone.
    EXPECT_EQ(read32(41, mute.mSelector, mute.mScope), 0u);

    // The microphone has no output streams and no volume or mute.
    size = 0;
    EXPECT_EQ(
        mac::AudioObjectGetPropertyDataSize(
            40, {mac::kAudioDevicePropertyStreams, mac::kAudioDevicePropertyScopeOutput, 0}, size),
        0);
    // The stream list exists but is empty, so the call succeeds with size 0. The volume below is
    // different: there the property itself is absent.
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(mac::AudioObjectHasProperty(40, volume));
    EXPECT_EQ(read32(40, mute.mSelector, mute.mScope), std::nullopt);
    EXPECT_EQ(read32(42, mac::kAudioDevicePropertyDeviceCanBeDefaultDevice,
                     mac::kAudioDevicePropertyScopeOutput),
              0u);
    EXPECT_EQ(read32(99, mute.mSelector, mute.mScope), std::nullopt) << "no such object";

    mac::CFStringRef name;
    // The caller receives a string reference, not characters, so the size passed is that of the
    // reference.
    size = sizeof name;
    const mac::AudioObjectPropertyAddress nameAddress{mac::kAudioObjectPropertyName,
                                                      mac::kAudioObjectPropertyScopeGlobal, 0};
    ASSERT_EQ(mac::AudioObjectGetPropertyData(41, nameAddress, size, &name), 0);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "Speakers");
    // The name variable still holds "Speakers" here, so the check below also shows that a null
    // name is written over the old value.
    ASSERT_EQ(mac::AudioObjectGetPropertyData(42, nameAddress, size, &name), 0);
    EXPECT_FALSE(name) << "a device without a name answers a null string";
}

TEST_F(DevicesWorldTest, WritesChangeTheDeviceAndListenersHearThemOnTheirQueue) {
    int volumes = 0;
    int defaults = 0;
    // Listeners are held through a shared pointer because removal compares the pointer; the same
    // pointer has to be kept for as long as the listener may need removing.
    auto onVolume = std::make_shared<
        std::function<void(std::uint32_t, const mac::AudioObjectPropertyAddress*)>>(
        [&](std::uint32_t count, const mac::AudioObjectPropertyAddress* changed) {
            // A failed ASSERT returns only from this lambda. The test itself goes on, but is still
            // marked as failed.
            ASSERT_EQ(count, 1u);
            if (changed[0] == volume)
                ++volumes;
        });
    auto onDefault = std::make_shared<
        std::function<void(std::uint32_t, const mac::AudioObjectPropertyAddress*)>>(
        [&](std::uint32_t, const mac::AudioObjectPropertyAddress*) { ++defaults; });
    ASSERT_EQ(mac::AudioObjectAddPropertyListenerBlock(41, volume, &loop.mainQueue(), onVolume), 0);
    ASSERT_EQ(mac::AudioObjectAddPropertyListenerBlock(mac::kAudioObjectSystemObject, defaultOutput,
                                                       &loop.mainQueue(), onDefault),
              0);
    EXPECT_NE(mac::AudioObjectAddPropertyListenerBlock(77, volume, &loop.mainQueue(), onVolume), 0)
        << "no listener on a device that is not there";

    const float half = 0.5f;
    // The write returns before the listener has run: the call waits on the main queue until the
    // loop is turned, which is why the count is still 0 on the next line.
    EXPECT_EQ(mac::AudioObjectSetPropertyData(41, volume, 4, &half), 0);
    EXPECT_EQ(volumes, 0) << "heard on the queue, not at once";
    loop.runUntilIdle();
    EXPECT_EQ(volumes, 1);
    // The volume is already 0.5 from the write above, so the verb answers with it but no listener
    // call is queued.
    EXPECT_EQ(call("audio.volume", {{"volume", 0.5}}).value("volume", 0.0), 0.5);
    loop.runUntilIdle();
    EXPECT_EQ(volumes, 1) << "setting the same volume changes nothing";

    // The user at the keyboard, then another output device.
    call("audio.volume", {{"volume", 0.25}});
    // Plugging in the headphones leaves the speakers as the default, so only the next verb changes
    // it. Together the two give one call to the default listener.
    call("audio.plug", {{"name", "Headphones"}, {"id", 43}});
    call("audio.default", {{"device", "Headphones"}});
    loop.runUntilIdle();
    EXPECT_EQ(volumes, 2);
    EXPECT_EQ(defaults, 1);
    const std::uint32_t speakers = 41;
    // Going back to the speakers is the second change of the default. The refused microphone,
    // which has no output streams, adds none, so the count ends at 2.
    EXPECT_EQ(
        mac::AudioObjectSetPropertyData(mac::kAudioObjectSystemObject, defaultOutput, 4, &speakers),
        0);
    const std::uint32_t microphone = 40;
    EXPECT_NE(mac::AudioObjectSetPropertyData(mac::kAudioObjectSystemObject, defaultOutput, 4,
                                              &microphone),
              0)
        << "a device that cannot play is never the default";
    loop.runUntilIdle();
    EXPECT_EQ(defaults, 2);

    // Removal matches the very block, object, address and queue.
    auto lookalike = std::make_shared<
        std::function<void(std::uint32_t, const mac::AudioObjectPropertyAddress*)>>(*onVolume);
    // The lookalike is a copy of the same function in another allocation. It would behave the same
    // when called, but it is not the block that was added.
    EXPECT_NE(mac::AudioObjectRemovePropertyListenerBlock(41, volume, &loop.mainQueue(), lookalike),
              0);
    // Here the block is the right one but the address is that of mute, and the listener was added
    // for volume.
    EXPECT_NE(mac::AudioObjectRemovePropertyListenerBlock(41, mute, &loop.mainQueue(), onVolume),
              0);
    EXPECT_EQ(mac::AudioObjectRemovePropertyListenerBlock(41, volume, &loop.mainQueue(), onVolume),
              0);
    EXPECT_EQ(mac::AudioObjectRemovePropertyListenerBlock(
                  mac::kAudioObjectSystemObject, defaultOutput, &loop.mainQueue(), onDefault),
              0);
    // Both values differ from the current ones (0.25 and device 41), so each would have been heard
    // if its listener were still in place.
    call("audio.volume", {{"volume", 0.9}});
    call("audio.default", {{"device", 43}});
    loop.runUntilIdle();
    EXPECT_EQ(volumes, 2);
    EXPECT_EQ(defaults, 2);
}

TEST_F(DevicesWorldTest, UnpluggingTheDefaultDeviceFallsBackOnOneThatPlays) {
    // The fallback value of 1 makes a reply without a "default" key fail, since 0 is the answer
    // that means no default device.
    EXPECT_EQ(call("audio.unplug", {{"device", "Speakers"}}).value("default", 1u), 0u)
        << "neither the microphone nor a device that cannot be the default";
    // With no default left, plugging in a device that can play makes it the default. The verb is
    // given no id, so the test compares with whatever id the new device received.
    call("audio.plug", {{"name", "Headphones"}});
    const Json audio = call("audio");
    EXPECT_EQ(audio.at("devices").back().value("name", ""), "Headphones");
    EXPECT_EQ(audio.value("default", 0u), audio.at("devices").back().value("id", 0u));
    EXPECT_TRUE(call("audio.unplug", {{"device", "Nothing"}}).contains("error"));
}

TEST_F(DevicesWorldTest, PowerSourcesDescribeThemselvesAndTheirSourceFiresUntilRemoved) {
    const mac::CFTypeRef info = mac::IOPSCopyPowerSourcesInfo();
    const auto list = mac::IOPSCopyPowerSourcesList(info);
    ASSERT_TRUE(list && list->asArray());
    ASSERT_EQ(list->asArray()->size(), 2u);
    // The list holds handles rather than descriptions; each one has to be passed back together
    // with the info it came from.
    const auto ups = mac::IOPSGetPowerSourceDescription(info, list->asArray()->at(0));
    const auto battery = mac::IOPSGetPowerSourceDescription(info, list->asArray()->at(1));
    ASSERT_TRUE(ups && battery && battery->asDictionary());
    EXPECT_EQ(*ups->asDictionary()->at("Type").asString(), "UPS");
    const auto& b = *battery->asDictionary();
    // The scenario entry gives no type and is described as an internal battery. Its "ac": false
    // turns into the state "Battery Power".
    EXPECT_EQ(*b.at("Type").asString(), "InternalBattery");
    EXPECT_EQ(*b.at("Current Capacity").asInteger(), 4500);
    EXPECT_EQ(*b.at("Max Capacity").asInteger(), 5000);
    EXPECT_EQ(*b.at("Is Charging").asBool(), false);
    EXPECT_EQ(*b.at("Power Source State").asString(), "Battery Power");
    // A source is identified by an integer, and 7 matches neither of the two, so the description
    // is null.
    EXPECT_FALSE(mac::IOPSGetPowerSourceDescription(info, dovrane::PlistValue(std::int64_t{7})));

    int heard = 0;
    // The callback is a plain function pointer and can capture nothing, so it reaches the counter
    // through the context pointer. The counter has to live as long as the source may fire.
    const mac::CFRunLoopSourceRef source = mac::IOPSNotificationCreateRunLoopSource(
        [](void* context) { ++*static_cast<int*>(context); }, &heard);
    ASSERT_TRUE(source);
    // An aliasing shared pointer with an empty owner: it points at the fixture's main loop without
    // owning it, so dropping it deletes nothing.
    const std::shared_ptr<mac::RunLoop> main(std::shared_ptr<void>(), &loop.mainLoop());
    mac::CFRunLoopAddSource(main, source);
    // Two fields change in one verb, and the source fires once.
    call("power.set", {{"index", 1}, {"ac", true}, {"charging", true}});
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
    // The info is copied again because this check needs the state after the change; the earlier
    // copy was taken before it.
    const auto after = mac::IOPSGetPowerSourceDescription(mac::IOPSCopyPowerSourcesInfo(),
                                                          dovrane::PlistValue(std::int64_t{1}));
    EXPECT_EQ(*after->asDictionary()->at("Power Source State").asString(), "AC Power");

    // A change announced before the removal runs no more once it is off.
    call("power.set", {{"index", 1}, {"current", 4000}});
    mac::CFRunLoopRemoveSource(main, source);
    loop.runUntilIdle();
    // Another real change, this time with no source on the loop, so the count stays at 1.
    call("power.remove", {{"index", 0}});
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
}

TEST_F(DevicesWorldTest, BluetoothConnectionsOpenAndCloseOnlyInRange) {
    const auto paired = mac::IOBluetoothDevice::pairedDevices();
    ASSERT_TRUE(paired);
    ASSERT_EQ(paired->size(), 2u);
    // This reference points into the paired list, so the list has to stay alive while the mouse is
    // used.
    const auto& mouse = paired->at(0);
    EXPECT_EQ(mouse->name(), "Mouse");
    EXPECT_EQ(mouse->deviceClassMajor(), 5u);
    EXPECT_EQ(mouse->deviceClassMinor(), 32u);
    EXPECT_TRUE(mouse->isConnected());
    EXPECT_EQ(paired->at(1)->name(), std::nullopt);

    EXPECT_EQ(mouse->closeConnection(), mac::kIOReturnSuccess);
    EXPECT_FALSE(mouse->isConnected());
    const auto speaker = mac::IOBluetoothDevice::deviceWithAddressString("aa-02");
    ASSERT_TRUE(speaker);
    // The device is known but out of range, so opening times out and leaves it unconnected.
    EXPECT_EQ(speaker->openConnection(), mac::kIOReturnTimeout);
    EXPECT_FALSE(speaker->isConnected());
    call("bluetooth.set", {{"address", "aa-02"}, {"inRange", true}});
    // The device object was fetched before the range changed and still sees the change: it asks
    // the world on each call and keeps no copy of the state.
    EXPECT_EQ(speaker->openConnection(), mac::kIOReturnSuccess);
    EXPECT_TRUE(speaker->isConnected());

    call("bluetooth.unpair", {{"address", "aa-02"}});
    EXPECT_FALSE(mac::IOBluetoothDevice::deviceWithAddressString("aa-02"));
    // The object outlives the pairing. Calls on it then answer that the device is not found, even
    // though it was connected a moment before.
    EXPECT_EQ(speaker->closeConnection(), mac::kIOReturnNotFound);
}

TEST_F(DevicesWorldTest, ScenarioDevicesAreCheckedBeforeTheWorldChanges) {
    // Each scenario is wrong in one place: a default that names no device, a device with nothing
    // but an id, text where a number belongs, a negative delay, and an object where a list
    // belongs.
    for (const char* wrong : {
             R"({"audio": {"default": "Nothing"}})",
             R"({"audio": {"devices": [{"id": 1}]}})",
             R"({"power": [{"current": "full"}]})",
             R"({"bluetooth": [{"address": "x", "delay": -1}]})",
             R"({"bluetooth": {"address": "x"}})",
         })
        EXPECT_THROW(world.load(Json::parse(wrong)), std::runtime_error) << wrong;
    // The speakers are still the default, so none of the failed loads replaced the audio devices.
    EXPECT_EQ(call("audio").value("default", 0u), 41u);

    // Loading replaces the devices and does not merge them: an empty scenario removes everything
    // the fixture set up.
    world.load(Json::object());
    EXPECT_EQ(call("audio"), (Json{{"default", 0}, {"devices", Json::array()}}));
    EXPECT_EQ(call("power"), (Json{{"sources", Json::array()}}));
    const auto list = mac::IOPSCopyPowerSourcesList(mac::IOPSCopyPowerSourcesInfo());
    ASSERT_TRUE(list && list->asArray());
    EXPECT_TRUE(list->asArray()->empty()) << "a desktop Mac: no power source";
}

} // namespace
