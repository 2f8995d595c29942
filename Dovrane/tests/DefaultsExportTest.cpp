// Other apps' settings read through the `defaults` tool: what counts as
// settings and what as none, in both property-list forms, and a real
// user's Rectangle domain.

#include "desktop/DefaultsExport.h"

#include "DovraneKit/RectangleImport.h"
#include "RealWorldData.h"
#include "mac/PropertyListSerialization.h"
#include "mac/UserDefaults.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace dovrane::desktop {
namespace {

// Unwraps the serialised bytes with value(), so it is for values the chosen form can hold; the
// caller gets no error to handle.
std::string written(const PlistValue& value, mac::PropertyListFormat form) {
    return mac::dataFromPropertyList(value, form).value();
}

TEST(DefaultsExport, ReadsADomainThroughTheToolAndNothingForAMissingOrEmptyOne) {
    EXPECT_EQ(defaultsExport("uk.co.kestovan.never-ran"), std::nullopt);

    ASSERT_FALSE(
        mac::preferences::setAppValue("mode", PlistValue("onlyListed"), "uk.co.kestovan.exported"));
    ASSERT_FALSE(mac::preferences::setAppValue(
        "list", PlistValue(PlistValue::Array{"com.apple.TextEdit"}), "uk.co.kestovan.exported"));
    // The whole map is compared, so the array must come back as an array and not as text, and no
    // extra key may appear.
    EXPECT_EQ(
        defaultsExport("uk.co.kestovan.exported"),
        (PlistMap{{"list", PlistValue::Array{"com.apple.TextEdit"}}, {"mode", "onlyListed"}}));

    // A domain whose file exists but holds no keys.
    ASSERT_FALSE(mac::preferences::setAppValue("gone", PlistValue(true), "uk.co.kestovan.empty"));
    // Passing nullopt removes the key, which leaves the domain written but empty; it must read the
    // same as one that never existed.
    ASSERT_FALSE(mac::preferences::setAppValue("gone", std::nullopt, "uk.co.kestovan.empty"));
    EXPECT_EQ(defaultsExport("uk.co.kestovan.empty"), std::nullopt);
}

TEST(DefaultsExport, TakesOnlyANonEmptyDictionaryInEitherForm) {
    const PlistValue settings(PlistMap{{"RehideInterval", 20}, {"ShowOnHover", true}});
    for (const auto form : {mac::PropertyListFormat::xml, mac::PropertyListFormat::binary}) {
        EXPECT_EQ(exportedSettings(written(settings, form)), *settings.asDictionary());
        EXPECT_EQ(exportedSettings(written(PlistValue(PlistMap{}), form)), std::nullopt);
        // A well-formed list is not enough: with an array or a string at its root there are no
        // keys to read, so it counts as none.
        EXPECT_EQ(exportedSettings(written(PlistValue(PlistValue::Array{"a"}), form)),
                  std::nullopt);
        EXPECT_EQ(exportedSettings(written(PlistValue("text"), form)), std::nullopt);
    }
    const std::string xml = written(settings, mac::PropertyListFormat::xml);
    // No bytes, plain text, XML cut off halfway so that its root element never closes, and the
    // eight-character binary header followed by a single byte.
    for (const std::string& bad : {std::string(), std::string("defaults: no such domain\n"),
                                   xml.substr(0, xml.size() / 2), std::string("bplist00\x01", 9)})
        EXPECT_EQ(exportedSettings(bad), std::nullopt) << bad;
}

TEST(DefaultsExport, ReadsARealUsersRectangleDomain) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "rectangle");
    // If the file can't be opened, bytes stays empty and exportedSettings gives nullopt, so the
    // ASSERT_TRUE below fails instead of the test passing on nothing.
    std::ifstream in(folder / "ashe-park-com.knollsoft.Rectangle.plist", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto settings = exportedSettings(bytes.str());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->contains("lastVersion"));
    EXPECT_FALSE(rectangleImport(*settings).rules.empty());
}

} // namespace
} // namespace dovrane::desktop
