// Where the window server puts a program's new status item, and how the
// place reaches the program's defaults: in the world at once, in the file
// a moment later, as a Mac's defaults daemon writes it.

#include "DovraneKit/MenuBarHiding.h"
#include "mac/UserDefaults.h"
#include "sim/World.h"

#include <gtest/gtest.h>
#include <unistd.h>

using sim::Json;

namespace {

constexpr std::string_view placesDomain = "com.example.places";

std::optional<dovrane::PlistValue> storedPlace(const std::string& name) {
    mac::preferences::appSynchronize(placesDomain);
    return mac::preferences::copyAppValue(dovrane::StatusItemName::positionKey(name), placesDomain);
}

/// The stored place once the write beside the world has made it.
std::optional<dovrane::PlistValue> placeOnceWritten(const std::string& name) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (auto place = storedPlace(name))
            return place;
        ::usleep(10'000);
    }
    return std::nullopt;
}

class StatusItemPlace : public testing::Test {
protected:
    void SetUp() override {
        world.loadFile(DOVRANE_TEST_DATA "/two-apps.json");
        call("hello", {{"policy", "accessory"}, {"bundleID", std::string(placesDomain)}});
    }

    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, sim::Caller{getpid(), "Places"});
    }

    sim::World world;
};

TEST_F(StatusItemPlace, EachNewItemGoesLeftOfTheOthersBeforeItsPlaceIsInTheFile) {
    call("statusItem.set", {{"name", "First"}});
    // Made at once after the first: its place counts from the first's,
    // which the world holds while the file may not have it yet.
    call("statusItem.set", {{"name", "Second"}});
    EXPECT_EQ(placeOnceWritten("First"), dovrane::PlistValue(std::int64_t{0}));
    EXPECT_EQ(placeOnceWritten("Second"), dovrane::PlistValue(std::int64_t{1}));
}

TEST_F(StatusItemPlace, AMoveRightAfterTheItemIsMadeIsNeverUndone) {
    call("statusItem.set", {{"name", "Moved"}});
    const Json moved = call("statusItem.move", {{"name", "Moved"}, {"position", 7.5}});
    ASSERT_FALSE(moved.contains("error")) << moved.dump();
    EXPECT_EQ(storedPlace("Moved"), dovrane::PlistValue(7.5));
    ::usleep(300'000); // room for a first place written late
    EXPECT_EQ(storedPlace("Moved"), dovrane::PlistValue(7.5));
}

} // namespace
