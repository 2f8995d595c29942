/*
 * Pins the notice names and event tags as literal values. Names are rebuilt from the app
 * identifier and a suffix and must not collide, and the tags must be distinct and fit in 32 bits.
 */
#include "DovraneKit/KeysBridge.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace dovrane;

TEST(KeysBridge, NamesAreTheAppIdentifierAndASuffix) {
    const std::vector<std::pair<std::string_view, std::string_view>> names{
        {KeysBridge::startMenu, ".keys.startMenu"},
        {KeysBridge::focusButton, ".keys.focusButton"},
        {KeysBridge::showDesktop, ".keys.showDesktop"},
        {KeysBridge::switcher, ".keys.switcher"},
        {KeysBridge::window, ".keys.window"},
        {KeysBridge::extra, ".keys.extra"},
        {KeysBridge::capture, ".keys.capture"},
        {KeysBridge::captured, ".keys.captured"},
        {KeysBridge::alive, ".keys.alive"},
        {KeysBridge::ping, ".keys.ping"},
        {KeysBridge::newTextFile, ".finder.newTextFile"},
        {KeysBridge::newFolder, ".finder.newFolder"},
        {KeysBridge::prefsChanged, ".prefsChanged"},
    };
    // The identifier is checked as a literal, because the loop below builds its expectations from
    // it and would follow a changed value without failing.
    EXPECT_EQ(KeysBridge::appID, "uk.co.kestovan.dovrane");
    std::set<std::string_view> distinct;
    for (const auto& [name, suffix] : names) {
        EXPECT_EQ(name, std::string(KeysBridge::appID) + std::string(suffix));
        distinct.insert(name);
    }
    // Two equal names would collapse into one set entry and make the set smaller than the table.
    EXPECT_EQ(distinct.size(), names.size());
}

TEST(EventTag, TagsAreDistinctFourCharacterCodes) {
    const std::set<std::int64_t> tags{EventTag::dovrane, EventTag::selfTest,
                                      EventTag::otherProcess};
    EXPECT_EQ(tags.size(), 3u);
    // The tags are held in 64 bits, but a four-character code fills just 32, hence the upper
    // bound.
    for (std::int64_t tag : tags) {
        EXPECT_GT(tag, 0);
        EXPECT_LE(tag, 0xFFFFFFFF);
    }
    // The first character lands in the highest byte: 'a' is 0x61, 'b' 0x62, and so on.
    EXPECT_EQ(EventTag::fourCharCode("abcd"), 0x61626364);
}
