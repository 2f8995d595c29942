#include "SymbolicHotKeys.h"

#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::keys;

namespace {

/// The window server's hot keys and the helper's defaults domain, with a
/// journal of what happened in which order.
struct FakeSystem {
    std::map<std::int32_t, bool> enabled;
    // Ids listed here make `setEnabled` return 1000, leave the state as it was and add nothing to
    // the journal, so the journal shows just the switches that worked.
    std::set<std::int32_t> failing;
    PlistMap domain;
    std::int64_t boot = 5000;
    std::vector<std::string> journal;
    std::vector<std::string> log;

    // The hooks hold a pointer to this object, so it has to outlive the SymbolicHotKeys built from
    // them and must not be moved.
    SymbolicHotKeys::Outside outside() {
        SymbolicHotKeys::Outside o;
        // An id that was never set reads as off, because `operator[]` inserts false for it.
        o.isEnabled = [this](std::int32_t id) { return enabled[id]; };
        o.setEnabled = [this](std::int32_t id, bool on) -> std::int32_t {
            if (failing.contains(id))
                return 1000;
            enabled[id] = on;
            journal.push_back((on ? "on " : "off ") + std::to_string(id));
            return 0;
        };
        o.read = [this](std::string_view key) -> std::optional<PlistValue> {
            const auto it = domain.find(key);
            return it == domain.end() ? std::nullopt : std::optional(it->second);
        };
        // An empty value removes the key. The journal says "write" for a removal too, so it cannot
        // tell the two apart.
        o.write = [this](std::string_view key, std::optional<PlistValue> value) {
            journal.push_back("write " + std::string(key));
            if (value)
                domain[std::string(key)] = std::move(*value);
            else
                domain.erase(std::string(key));
        };
        o.synchronize = [] {};
        o.bootTime = [this] { return boot; };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    // Puts a record straight into the domain without touching the journal, as if an earlier run
    // had left it. `at` is the boot time it claims.
    void record(std::vector<std::int64_t> ids, std::int64_t at) {
        domain["hotKeysOff"] = PlistValue::Array(ids.begin(), ids.end());
        domain["hotKeysOffBoot"] = at;
    }
    std::optional<PlistValue> stored() const {
        const auto it = domain.find("hotKeysOff");
        return it == domain.end() ? std::nullopt : std::optional(it->second);
    }
};

PlistValue ids(std::initializer_list<std::int64_t> list) {
    return PlistValue::Array(list.begin(), list.end());
}

} // namespace

// The order matters if the helper dies midway: with the record written first, a later run can
// still find what to turn back on. The ids go in as 79, 32 and come out ascending, in the record
// and in the switching alike.
TEST(SymbolicHotKeys, RecordsBeforeSwitchingOff) {
    FakeSystem sys;
    sys.enabled = {{32, true}, {79, true}};
    SymbolicHotKeys(sys.outside()).applySymbolicHotKeys({79, 32});
    EXPECT_EQ(sys.stored(), ids({32, 79})) << "ascending";
    EXPECT_EQ(sys.domain["hotKeysOffBoot"], PlistValue(std::int64_t{5000}));
    // Keeps the four-element slice below within the journal, which may be longer than that.
    ASSERT_GE(sys.journal.size(), 4u);
    EXPECT_EQ(
        std::vector(sys.journal.begin(), sys.journal.begin() + 4),
        (std::vector<std::string>{"write hotKeysOff", "write hotKeysOffBoot", "off 32", "off 79"}));
}

TEST(SymbolicHotKeys, LeavesTheUsersOwnChoiceAlone) {
    FakeSystem sys;
    sys.enabled = {{32, false}};
    SymbolicHotKeys hotKeys(sys.outside());
    hotKeys.applySymbolicHotKeys({32});
    EXPECT_TRUE(sys.journal.empty()) << "already off: nothing switched, nothing recorded";
    // Key 32 was never recorded, so the empty set has nothing to restore and must not turn on a
    // key the user had turned off.
    hotKeys.applySymbolicHotKeys({});
    EXPECT_FALSE(sys.enabled[32]);
}

// The first record carries 5000, the fake's current boot time, so both keys come back on and both
// entries go. The second carries 4000: nothing is switched, and the old record is left in place.
TEST(SymbolicHotKeys, TheEmptySetPutsBackWhatThisBootRecorded) {
    FakeSystem sys;
    sys.record({32, 79}, 5000);
    SymbolicHotKeys(sys.outside()).applySymbolicHotKeys({});
    EXPECT_TRUE(sys.enabled[32]);
    EXPECT_TRUE(sys.enabled[79]);
    EXPECT_FALSE(sys.domain.contains("hotKeysOff"));
    EXPECT_FALSE(sys.domain.contains("hotKeysOffBoot"));

    FakeSystem earlier;
    earlier.record({32, 79}, 4000);
    SymbolicHotKeys(earlier.outside()).applySymbolicHotKeys({});
    EXPECT_TRUE(earlier.journal.empty()) << "a record of another boot counts for nothing";
    EXPECT_EQ(earlier.stored(), ids({32, 79}));
}

// Key 32 comes on and leaves the record, while 79 is refused and stays, so that a later call can
// try it again.
TEST(SymbolicHotKeys, AFailedSwitchOnStaysRecorded) {
    FakeSystem sys;
    sys.record({32, 79}, 5000);
    sys.failing = {79};
    SymbolicHotKeys(sys.outside()).applySymbolicHotKeys({});
    EXPECT_EQ(sys.stored(), ids({79}));
    EXPECT_EQ(sys.log, std::vector<std::string>{"Dovrane: couldn't turn hot key 79 on (1000)"});
}

// The record is written before the switch is tried, and a refusal does not take the key out again.
TEST(SymbolicHotKeys, AFailedSwitchOffIsStillRecorded) {
    FakeSystem sys;
    sys.enabled = {{81, true}};
    sys.failing = {81};
    SymbolicHotKeys(sys.outside()).applySymbolicHotKeys({81});
    EXPECT_EQ(sys.stored(), ids({81}));
    EXPECT_EQ(sys.log, std::vector<std::string>{"Dovrane: couldn't turn hot key 81 off (1000)"});
}

// One element of the wrong type discards the whole list: the string "79" keeps the valid 32 from
// being restored too, although the boot time matches.
TEST(SymbolicHotKeys, AMalformedRecordCountsAsEmpty) {
    FakeSystem sys;
    sys.domain["hotKeysOff"] = PlistValue::Array{PlistValue(32), PlistValue("79")};
    sys.domain["hotKeysOffBoot"] = 5000;
    sys.enabled = {{32, false}};
    SymbolicHotKeys(sys.outside()).applySymbolicHotKeys({});
    EXPECT_FALSE(sys.enabled[32]);

    FakeSystem noBoot;
    // Ids without a boot time cannot be matched to this boot, so they are not acted on.
    noBoot.domain["hotKeysOff"] = ids({32});
    SymbolicHotKeys(noBoot.outside()).applySymbolicHotKeys({});
    EXPECT_TRUE(noBoot.journal.empty());
}

// `turnHotKeyOff` switches without any bookkeeping. The journal holds no write, so a later empty
// set would not bring this key back on its own.
TEST(SymbolicHotKeys, TurningOffAloneLeavesTheRecord) {
    FakeSystem sys;
    sys.enabled = {{79, true}};
    SymbolicHotKeys(sys.outside()).turnHotKeyOff(79);
    EXPECT_EQ(sys.journal, std::vector<std::string>{"off 79"});
}
