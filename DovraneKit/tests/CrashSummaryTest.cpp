/*
 * Checks how a macOS crash report is reduced to a reason, a list of frames and a version. Most
 * tests start from one valid sample body, change a part of it and parse the result for a given
 * program name. They separate reports that must be refused altogether from those in which just the
 * unusable frames are left out. The last test runs the parser on report files from disk.
 */
#include "DovraneKit/CrashSummary.h"

#include "DovraneKit/Json.h"
#include "RealWorldData.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dovrane;

namespace {

// A report of the shape macOS writes: images 0 DovraneKeys, 1 Dovrane,
// 2 libsystem; the faulting thread (1) runs through all three.
Json sampleBody() {
    return Json::parse(R"({
        "exception": {"type": "EXC_BAD_ACCESS", "signal": "SIGSEGV"},
        "termination": {"byProc": "exc handler", "code": 11},
        "usedImages": [{"name": "DovraneKeys"}, {"name": "Dovrane"}, {"name": "libsystem_kernel.dylib"}],
        "faultingThread": 1,
        "threads": [
            {"frames": [{"imageIndex": 2, "imageOffset": 1}]},
            {"frames": [
                {"imageIndex": 2, "imageOffset": 48},
                {"imageIndex": 0, "imageOffset": 4096},
                {"imageIndex": 1, "imageOffset": 255}
            ]}
        ]
    })");
}

// A report is two JSON documents: a header on the first line and the body after the line feed. The
// default header supplies the version 2.4 that the first test expects.
std::string report(const Json& body, const std::string& header = R"({"app_version":"2.4"})") {
    return header + "\n" + body.dump();
}

// Opens in binary mode so that the bytes reach the parser unchanged. A file that cannot be opened
// yields an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The same report is parsed for two programs. The frames stay the same, but the reason names the
// first frame in the image of the program asked for. Offsets are printed in hexadecimal: 48
// becomes 0x30, 4096 becomes 0x1000 and 255 becomes 0xff.
TEST(CrashSummary, ReasonNamesTheTopFrameOfEachProgramsOwnImage) {
    const auto app = CrashSummary::parse(report(sampleBody()), "Dovrane");
    ASSERT_TRUE(app);
    // "DovraneKeys+..." begins with "Dovrane" but not with "Dovrane+".
    EXPECT_EQ(app->reason, "crash_EXC_BAD_ACCESS_Dovrane+0xff");
    EXPECT_EQ(app->frames, "libsystem_kernel.dylib+0x30 < DovraneKeys+0x1000 < Dovrane+0xff");
    EXPECT_EQ(app->version, "2.4");

    const auto helper = CrashSummary::parse(report(sampleBody()), "DovraneKeys");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->reason, "crash_EXC_BAD_ACCESS_DovraneKeys+0x1000");
    EXPECT_EQ(helper->frames, app->frames);
}

TEST(CrashSummary, MalformedOrForeignReportsGiveNothing) {
    struct Case {
        const char* name;
        std::string ips;
    };
    // Applies one change to a fresh sample, so that a refusal can be put down to that change.
    auto edited = [](auto edit) {
        Json b = sampleBody();
        edit(b);
        return report(b);
    };
    const std::vector<Case> cases{
        {"no line feed, though valid JSON", sampleBody().dump()},
        {"header is a list", report(sampleBody(), "[1]")},
        {"header is not JSON", report(sampleBody(), "{app")},
        {"body is not JSON", std::string("{}\n{\"exception\":")},
        {"body is a string", std::string("{}\n\"x\"")},
        {"exception without type", edited([](Json& b) { b["exception"].erase("type"); })},
        {"exception type not text", edited([](Json& b) { b["exception"]["type"] = 3; })},
        {"images not a list", edited([](Json& b) { b["usedImages"] = Json::object(); })},
        {"an image not an object", edited([](Json& b) { b["usedImages"].push_back(1); })},
        {"a thread not an object", edited([](Json& b) { b["threads"].push_back("t"); })},
        {"faulting thread = thread count", edited([](Json& b) { b["faultingThread"] = 2; })},
        {"faulting thread negative", edited([](Json& b) { b["faultingThread"] = -1; })},
        {"faulting thread a real", edited([](Json& b) { b["faultingThread"] = 1.0; })},
        {"frames not objects", edited([](Json& b) {
             b["threads"][1]["frames"] = {1, 2};
         })},
        {"every frame outside the images", edited([](Json& b) {
             // The sample has images 0 to 2, so 3 lies just past the end and -1 before the start.
             // With no usable frame left the whole report is refused.
             b["threads"][1]["frames"] = Json::parse(
                 R"([{"imageIndex":3,"imageOffset":1},{"imageIndex":-1,"imageOffset":1}])");
         })},
        {"ended by another process",
         edited([](Json& b) { b["termination"]["byProc"] = "launchd"; })},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrashSummary::parse(c.ips, "Dovrane"), std::nullopt) << c.name;
}

// Of the five frames, the first names an image that does not exist, the third has no offset and
// the fourth has a fractional one. The second and the last remain, and offset 0 counts as valid.
TEST(CrashSummary, UnusableFramesAreLeftOutAndTheRestKeepTheirOrder) {
    Json b = sampleBody();
    b["threads"][1]["frames"] = Json::parse(R"([
        {"imageIndex": 9, "imageOffset": 1},
        {"imageIndex": 2, "imageOffset": 16},
        {"imageIndex": 1},
        {"imageIndex": 0, "imageOffset": 1.5},
        {"imageIndex": 0, "imageOffset": 0}
    ])");
    // A report without a termination entry is still accepted.
    b.erase("termination");
    b["usedImages"][1].erase("name");
    const auto s = CrashSummary::parse(report(b, "{}"), "Dovrane");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames, "libsystem_kernel.dylib+0x10 < DovraneKeys+0x0");
    // No usable frame belongs to Dovrane, so the reason ends in none instead of an offset.
    EXPECT_EQ(s->reason, "crash_EXC_BAD_ACCESS_Dovrane+none");
    // The header here is an empty object; a missing version is reported as 0.
    EXPECT_EQ(s->version, "0");
}

// A number, an empty object and a byProc that is not text name no process, so the report is kept.
// Compare the launchd case above, which is refused.
TEST(CrashSummary, TerminationOnlyCountsWhenItNamesAnotherProcess) {
    for (const Json& termination : {Json(7), Json::object(), Json{{"byProc", 3}}}) {
        Json b = sampleBody();
        b["termination"] = termination;
        EXPECT_TRUE(CrashSummary::parse(report(b), "Dovrane")) << termination;
    }
}

TEST(CrashSummary, FramesAreCutToFiveHundredCharacters) {
    Json b = sampleBody();
    Json frames = Json::array();
    for (int i = 0; i < 100; ++i)
        frames.push_back({{"imageIndex", 1}, {"imageOffset", 0x1234}}); // "Dovrane+0x1234" = 14
    b["threads"][1]["frames"] = frames;
    // Tells characters from bytes: a cut after 500 bytes would give a shorter text than a cut
    // after 500 characters.
    b["usedImages"][1]["name"] = "Dövrane"; // one character, two bytes
    const auto s = CrashSummary::parse(report(b), "Dövrane");
    ASSERT_TRUE(s);
    // 500 characters: 29 whole frames with their separators (29 * 17 = 493)
    // and the first seven characters of the thirtieth.
    EXPECT_TRUE(s->frames.ends_with(" < Dövrane"));
    // Thirty names are present, the last one without its offset, and each holds one two-byte
    // letter. That makes 30 bytes more than the 500 characters.
    EXPECT_EQ(s->frames.size(), 500u + 30u);
}

TEST(CrashSummary, ReadsRealReportsAndRefusesBrokenOnes) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "ips");
    const std::string dir = folder.string() + "/";
    // The program name itself contains dots, and it must appear unchanged in the reason.
    const auto scripted =
        CrashSummary::parse(readFile(dir + "llvm-lldb-scripted-crashlog-macos12.3-arm64.ips"),
                            "scripted_crashlog_json.test.tmp.out");
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->reason, "crash_EXC_BAD_ACCESS_scripted_crashlog_json.test.tmp.out+0x3f68");
    EXPECT_EQ(scripted->version, "");

    const auto threads = CrashSummary::parse(
        readFile(dir + "llvm-lldb-multithread-test-macos13-arm64.ips"), "multithread-test");
    ASSERT_TRUE(threads);
    EXPECT_EQ(threads->reason, "crash_EXC_BAD_ACCESS_multithread-test+0x18f4");
    // Looks at the end of the list, to show that the last frame is still there in full.
    EXPECT_TRUE(threads->frames.ends_with("libsystem_pthread.dylib+0x1e2c"));

    // A template whose body is not JSON, and a report with a plain-text
    // section after its body.
    EXPECT_FALSE(CrashSummary::parse(
        readFile(dir + "llvm-lldb-a.out.inline-TEMPLATE-invalid-json.ips"), "a.out"));
    EXPECT_FALSE(CrashSummary::parse(
        readFile(dir + "duckduckgo-macos12.0.1-arm64-swift-fatalerror-with-system-profile.ips"),
        "DuckDuckGo"));
}
