/*
 * Checks the translation between typed messages and the notices that carry them, made of a name,
 * an optional object string and a map of user info. One table drives encoding and decoding, so
 * both directions must agree on names, keys and value types. Further tests separate what a message
 * can't do without, where decoding gives nothing, from refining flags, which fall back to false.
 * The capture key has its own pair of conversions, tested directly at the end.
 */
#include "DovraneKit/KeysMessages.h"

#include <gtest/gtest.h>
#include <set>

using namespace dovrane;

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace keys_messages_test {
using namespace dovrane::KeysBridge;

namespace {

using SE = KeyRouter::SwitcherEvent;

// Reads the name from whichever record the variant holds, to label failures in the table test.
std::string nameOf(const Message& message) {
    return std::visit([](const auto& m) { return std::string(m.name); }, message);
}

} // namespace

TEST(KeysMessages, EveryMessageTravelsAsItsNoticeAndBack) {
    struct Row {
        Message message;
        Notice notice;
    };
    // File messages carry their path in the object and leave the user info empty, while the others
    // leave the object unset and put their values in the map. Flags are written even when false,
    // as in {"backwards", false}.
    const std::vector<Row> rows{
        {StartMenu{}, {"uk.co.kestovan.dovrane.keys.startMenu", {}, {}}},
        {FocusButton{3}, {"uk.co.kestovan.dovrane.keys.focusButton", {}, {{"index", 3}}}},
        {ShowDesktop{}, {"uk.co.kestovan.dovrane.keys.showDesktop", {}, {}}},
        {Switcher{SE::show, false},
         {"uk.co.kestovan.dovrane.keys.switcher", {}, {{"event", "show"}, {"backwards", false}}}},
        {Switcher{SE::previous, true},
         {"uk.co.kestovan.dovrane.keys.switcher",
          {},
          {{"event", "previous"}, {"backwards", true}}}},
        {Window{WindowAction::leftHalf},
         {"uk.co.kestovan.dovrane.keys.window", {}, {{"action", "leftHalf"}}}},
        {Extra{KeyAction::runBox},
         {"uk.co.kestovan.dovrane.keys.extra", {}, {{"action", "runBox"}}}},
        {Captured{capturekey::Arrow{Arrow::up, true}},
         {"uk.co.kestovan.dovrane.keys.captured", {}, {{"key", "up"}, {"fine", true}}}},
        {Captured{capturekey::Ended{}},
         {"uk.co.kestovan.dovrane.keys.captured", {}, {{"key", "ended"}, {"fine", false}}}},
        {Alive{true}, {"uk.co.kestovan.dovrane.keys.alive", {}, {{"trusted", true}}}},
        {Alive{false}, {"uk.co.kestovan.dovrane.keys.alive", {}, {{"trusted", false}}}},
        {Capture{true}, {"uk.co.kestovan.dovrane.keys.capture", {}, {{"on", true}}}},
        {Capture{false}, {"uk.co.kestovan.dovrane.keys.capture", {}, {{"on", false}}}},
        {KeyPanel{true}, {"uk.co.kestovan.dovrane.keys.keyPanel", {}, {{"on", true}}}},
        {KeyPanel{false}, {"uk.co.kestovan.dovrane.keys.keyPanel", {}, {{"on", false}}}},
        {Ping{}, {"uk.co.kestovan.dovrane.keys.ping", {}, {}}},
        {PrefsChanged{}, {"uk.co.kestovan.dovrane.prefsChanged", {}, {}}},
        {NewTextFile{"/Users/me/Documents"},
         {"uk.co.kestovan.dovrane.finder.newTextFile", "/Users/me/Documents", {}}},
        {NewFolder{"/Users/me/Desktop"},
         {"uk.co.kestovan.dovrane.finder.newFolder", "/Users/me/Desktop", {}}},
    };
    // Collects variant indices, so two rows for one record, such as Alive true and false, count
    // once.
    std::set<std::size_t> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.message));
        covered.insert(row.message.index());
        EXPECT_EQ(encode(row.message), row.notice);
        EXPECT_EQ(decode(row.notice.name, row.notice.object, row.notice.userInfo), row.message);
    }
    // Ties the table to the variant: a record type added to Message without a row here fails this
    // check.
    EXPECT_EQ(covered.size(), std::variant_size_v<Message>) << "every record has a row";
}

TEST(KeysMessages, NoticesWithoutWhatTheirRecordNeedsDecodeToNothing) {
    struct Row {
        std::string_view name;
        std::optional<std::string> object;
        PlistMap info;
    };
    // Covers a name nobody knows, a missing or mistyped value, a wrongly cased one and a file
    // notice without its path. The index 1 << 40 is 1099511627776, too big for 32 bits, and must
    // be refused, not cut down. It is shifted as a 64-bit value because shifting a plain 32-bit
    // int that far is undefined.
    const std::vector<Row> rows{
        {"uk.co.kestovan.dovrane.keys.unknown", {}, {}},
        {"uk.co.kestovan.dovrane.keys.focusButton", {}, {}},
        {"uk.co.kestovan.dovrane.keys.focusButton", {}, {{"index", "3"}}},
        {"uk.co.kestovan.dovrane.keys.focusButton", {}, {{"index", std::int64_t{1} << 40}}},
        {"uk.co.kestovan.dovrane.keys.switcher", {}, {{"event", "Show"}}},
        {"uk.co.kestovan.dovrane.keys.switcher", {}, {{"backwards", true}}},
        {"uk.co.kestovan.dovrane.keys.window", {}, {{"action", "nowhere"}}},
        {"uk.co.kestovan.dovrane.keys.extra", {}, {{"action", 4}}},
        {"uk.co.kestovan.dovrane.keys.captured", {}, {{"key", "Down"}}},
        {"uk.co.kestovan.dovrane.finder.newTextFile", {}, {}},
        {"uk.co.kestovan.dovrane.finder.newFolder", {}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decode(row.name, row.object, row.info), std::nullopt)
            << row.name << " " << row.info.size();
}

// Just a real boolean true switches a flag on: the number 1 and the text "yes" read as false, like
// a missing key. The message itself still decodes, so a Capture notice with an empty map means
// off.
TEST(KeysMessages, RefiningFlagsReadAsFalseUnlessTrueBooleans) {
    EXPECT_EQ(decodeAs<Capture>({}, {}), Capture{false});
    EXPECT_EQ(decodeAs<Capture>({}, {{"on", 1}}), Capture{false});
    EXPECT_EQ(decodeAs<Capture>({}, {{"on", true}}), Capture{true});
    EXPECT_EQ(decodeAs<Alive>({}, {{"trusted", "yes"}}), Alive{false});
    // The event is required but "backwards" isn't, so this decodes where a map holding "backwards"
    // alone gives nothing.
    EXPECT_EQ(decodeAs<Switcher>({}, {{"event", "next"}}), (Switcher{SE::next, false}));
    // A record without values ignores an object or user info it didn't expect.
    EXPECT_EQ(decodeAs<Ping>("anything", {{"extra", 1}}), Ping{});
}

TEST(CaptureKey, UserInfo) {
    struct Row {
        CaptureKey key;
        PlistMap info;
    };
    // "fine" is written for keys that have no such setting too, as false, so the map has the same
    // two entries whatever the key.
    const std::vector<Row> rows{
        {capturekey::Arrow{Arrow::up, true}, {{"key", "up"}, {"fine", true}}},
        {capturekey::Arrow{Arrow::left, false}, {{"key", "left"}, {"fine", false}}},
        {capturekey::Commit{}, {{"key", "commit"}, {"fine", false}}},
        {capturekey::Cancel{}, {{"key", "cancel"}, {"fine", false}}},
        {capturekey::Ended{}, {{"key", "ended"}, {"fine", false}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(userInfo(row.key), row.info);
        EXPECT_EQ(captureKeyFromUserInfo(row.info), row.key);
    }

    // An arrow without "fine", or with the number 1 in its place, is still a valid arrow with the
    // flag off.
    EXPECT_EQ(captureKeyFromUserInfo({{"key", "down"}}),
              CaptureKey(capturekey::Arrow{Arrow::down, false}));
    EXPECT_EQ(captureKeyFromUserInfo({{"key", "down"}, {"fine", 1}}),
              CaptureKey(capturekey::Arrow{Arrow::down, false}));
    // Ended has nowhere to keep "fine", so a true value is dropped and the key still decodes.
    EXPECT_EQ(captureKeyFromUserInfo({{"key", "ended"}, {"fine", true}}),
              CaptureKey(capturekey::Ended{}));
    // Key names are case-sensitive, and without a readable "key" string there is no result, even
    // when "fine" is present.
    EXPECT_EQ(captureKeyFromUserInfo({{"key", "Down"}}), std::nullopt);
    EXPECT_EQ(captureKeyFromUserInfo({{"fine", true}}), std::nullopt);
    EXPECT_EQ(captureKeyFromUserInfo({{"key", 3}}), std::nullopt);
    EXPECT_EQ(captureKeyFromUserInfo({}), std::nullopt);
}

} // namespace keys_messages_test
