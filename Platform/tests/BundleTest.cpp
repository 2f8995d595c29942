/*
 * Checks how a bundle made from a program's path answers from the property list at that path's
 * infoPath, with a null or empty answer where a value is absent. The first test writes a list of
 * its own into the temporary directory and removes it at the end. The last one depends on the list
 * that the build puts beside the test program, so its expected values have to change together with
 * the build's.
 */
#include "mac/Bundle.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(Bundle, ReadsTheInfoValuesBesideTheProgram) {
    const std::string program = ::testing::TempDir() + "Dovrane";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle reads it.
    std::ofstream(mac::Bundle::infoPath(program)) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>uk.co.kestovan.dovrane</string>
  <key>ProductDisplayName</key><string>Dovrane</string>
  <key>CFBundleShortVersionString</key><string>1.4.2</string>
  <key>CFBundleVersion</key><string>142</string>
  <key>LSUIElement</key><true/>
</dict></plist>)";
    const mac::Bundle bundle(program);
    EXPECT_EQ(bundle.bundleIdentifier(), "uk.co.kestovan.dovrane");
    EXPECT_EQ(bundle.string("ProductDisplayName"), "Dovrane");
    EXPECT_EQ(bundle.string("CFBundleShortVersionString"), "1.4.2");
    EXPECT_EQ(bundle.string("CFBundleVersion"), "142");
    // The value is a boolean, so asking for it as a string gives nothing, while object() still
    // finds the key.
    EXPECT_EQ(bundle.string("LSUIElement"), std::nullopt);
    ASSERT_NE(bundle.object("LSUIElement"), nullptr);
    std::remove(mac::Bundle::infoPath(program).c_str());
}

TEST(Bundle, AProgramWithoutAnInfoFileHasNoValues) {
    const mac::Bundle bundle(::testing::TempDir() + "no-such-program");
    EXPECT_TRUE(bundle.infoDictionary().empty());
    EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(bundle.object("CFBundleVersion"), nullptr);
}

TEST(Bundle, TheMainBundleIsTheInfoFileTheBuildWroteBesideTheProgram) {
    const mac::Bundle& bundle = mac::Bundle::main();
    // Only the end of the path is compared, because the build directory differs from machine to
    // machine.
    EXPECT_TRUE(bundle.executablePath().ends_with("/PlatformTests"));
    EXPECT_EQ(bundle.bundleIdentifier(), "uk.co.kestovan.dovrane.platform-tests");
    EXPECT_EQ(bundle.string("ProductDisplayName"), "Platform Tests");
    EXPECT_EQ(bundle.string("CFBundleVersion"), "42");
    EXPECT_TRUE(bundle.string("CFBundleShortVersionString").has_value());
    EXPECT_EQ(bundle.string("CFBundleExecutable"), "PlatformTests");
}

} // namespace
