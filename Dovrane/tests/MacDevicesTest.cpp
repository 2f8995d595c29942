// The tray items' devices over the simulated Mac, in process: Core Audio
// listeners and the power-source notice that end with their handles (even
// with a notice already on its way), the device enumeration's filter, and
// Bluetooth connections that finish on the main queue.

#include "desktop/MacDevices.h"

#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

struct MacDevicesTest : ::testing::Test {
    // Three audio devices fail one check each: 40 has no output streams, 42 can't be the default
    // and 43 has no name. That leaves 41 and 44.
    MacDevicesTest() {
        world.load(sim::Json::parse(R"({
          "audio": {"default": 41, "devices": [
            {"id": 40, "name": "Microphone", "outputStreams": 0, "volume": null, "mute": null},
            {"id": 41, "name": "Speakers", "volume": 0.5},
            {"id": 42, "name": "Aggregate", "canBeDefault": false},
            {"id": 43, "name": null},
            {"id": 44, "name": "Headphones"}
          ]},
          "power": [{"current": 80, "max": 100, "ac": true}],
          "bluetooth": [{"address": "aa-01", "name": "Mouse", "major": 5, "minor": 32,
                         "connected": true, "delay": 0}]
        })"));
    }
    sim::Json call(const std::string& verb, const sim::Json& args) {
        return world.call(verb, args, caller);
    }

    // Declaration order matters: session refers to world and devices to loop, and members are
    // destroyed in reverse, so each goes before what it uses.
    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    sim::Caller caller{};
    mac::ManualLoop loop;
    MacDevices devices{loop};
};

TEST_F(MacDevicesTest, OnlyDevicesThatPlayAndHaveANameAreListed) {
    EXPECT_EQ(MacDevices::outputDevices(),
              (std::vector<OutputDevice>{{41, "Speakers"}, {44, "Headphones"}}));
    std::vector<OutputDevice> loaded;
    std::uint32_t current = 0;
    devices.loadOutputDevices([&](std::vector<OutputDevice> list, std::uint32_t id) {
        loaded = std::move(list);
        current = id;
    });
    // The callback fills locals captured by reference, so the loop must run before they are read
    // and while they are still in scope.
    loop.runUntilIdle();
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_EQ(current, 41u);

    devices.setDefaultOutputDevice(44);
    loop.runUntilIdle();
    EXPECT_EQ(devices.audioRead(audio::systemObject, audio::defaultOutput), 44u);
}

TEST_F(MacDevicesTest, AudioListenersEndWithTheirHandleEvenWithANoticeOnItsWay) {
    int heard = 0;
    {
        Registration volume = devices.audioListen(41, audio::volume, [&] { ++heard; });
        call("audio.volume", {{"volume", 0.25}});
        loop.runUntilIdle();
        EXPECT_EQ(heard, 1);
        call("audio.volume", {{"volume", 0.75}}); // queued, not yet run
    }
    // The handle is gone while the 0.75 notice is still queued. Running the loop must drop that
    // notice, and the 0.5 change finds no listener, so heard stays at 1 from the 0.25 change.
    loop.runUntilIdle();
    call("audio.volume", {{"volume", 0.5}});
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
}

TEST_F(MacDevicesTest, APowerNoticeAfterTheOwnerWentCallsNothing) {
    struct Owner {
        int reads = 0;
    };
    auto owner = std::make_unique<Owner>();
    // The callback keeps a raw pointer to the owner, so the registration has to be reset before
    // the owner is freed.
    auto registration = std::make_unique<Registration>(
        devices.observePowerSources([o = owner.get()] { ++o->reads; }));
    ASSERT_TRUE(*registration);
    call("power.set", {{"ac", false}});
    loop.runUntilIdle();
    EXPECT_EQ(owner->reads, 1);
    ASSERT_EQ(devices.powerSources().size(), 1u);
    EXPECT_EQ(*devices.powerSources()[0].asDictionary()->at("Power Source State").asString(),
              "Battery Power");

    // The owner goes with its registration while a notice is on its way.
    call("power.set", {{"current", 70}});
    registration.reset();
    owner.reset();
    // No expectation follows from here: a callback that still ran would write to the freed Owner,
    // which a sanitizer would report.
    loop.runUntilIdle();
    call("power.set", {{"current", 60}});
    loop.runUntilIdle();
}

TEST_F(MacDevicesTest, ConnectionsChangeOffTheMainThreadAndReportBack) {
    const auto paired = devices.pairedDevices();
    ASSERT_TRUE(paired && paired->size() == 1);
    EXPECT_TRUE(paired->at(0).connected);
    bool done = false;
    // An address that is not among the paired devices is refused at once through the return value.
    EXPECT_FALSE(devices.toggleConnection("nobody", [] {}));
    ASSERT_TRUE(devices.toggleConnection("aa-01", [&] { done = true; }));
    // Even with a delay of 0 the completion waits for the loop, so the caller is not called back
    // from inside toggleConnection.
    EXPECT_FALSE(done);
    loop.runUntilIdle();
    EXPECT_TRUE(done);
    // The mouse began connected, so the toggle must have disconnected it.
    EXPECT_FALSE(devices.pairedDevices()->at(0).connected);
}

} // namespace
} // namespace dovrane::tray
