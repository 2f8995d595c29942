// The crash scan and the usage events over a recorded folder, defaults and
// network: which reports are sent, in which order, how far the stored date
// moves, and the exact requests.

#include "app/CrashScanner.h"

#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::app;

namespace {

/// 2027-01-15 08:00:00 UTC.
constexpr double now = 1'800'000'000;

/// A crash report of `image` that `CrashSummary::parse` reads, with its
/// faulting frame at `offset`.
std::string report(const std::string& image, int offset) {
    // The text is two JSON documents, a header on the first line and the report after it. The one
    // frame points to image 0, so the summary names `image`. The offset is written in decimal,
    // while the summaries show it in hexadecimal: 16 here becomes 0x10 there.
    return R"({"app_name":")" + image +
           R"(","app_version":"1.2"})"
           "\n" +
           R"({"exception":{"type":"EXC_BAD_ACCESS"},"faultingThread":0,)"
           R"("usedImages":[{"name":")" +
           image +
           R"("}],)"
           R"("threads":[{"frames":[{"imageIndex":0,"imageOffset":)" +
           std::to_string(offset) + "}]}]}";
}

class CrashScannerTest : public ::testing::Test {
public:
    // Each call makes a new scanner, as a new launch would. What one scan leaves for the next goes
    // through `defaults`.
    CrashScanner scanner() {
        CrashScanner::Outside o;
        o.reportsAllowed = [this] { return allowed; };
        o.now = [] { return now; };
        o.readDefault = [this](std::string_view key) -> std::optional<PlistValue> {
            const auto it = defaults.find(std::string(key));
            return it == defaults.end() ? std::nullopt : std::optional(it->second);
        };
        o.writeDefault = [this](std::string_view key, PlistValue value) {
            defaults[std::string(key)] = std::move(value);
        };
        o.listReports = [this]() -> std::optional<std::vector<CrashScanner::ReportFile>> {
            std::vector<CrashScanner::ReportFile> entries;
            // The map lists the files by name, not by date, so the order of sending has to come
            // from the scanner. A file without a modification date is listed too.
            for (const auto& [name, file] : folder)
                entries.push_back({name, file.first});
            return entries;
        };
        o.readReport = [this](const std::string& name) -> std::optional<std::string> {
            const auto it = folder.find(name);
            // These contents mark a file that is listed but cannot be read.
            if (it == folder.end() || it->second.second == "<unreadable>")
                return std::nullopt;
            return it->second.second;
        };
        o.processName = [] { return "Dovrane"; };
        // Requests are collected and not sent; no reply ever comes back to the scanner.
        o.send = [this](const CrashScanner::Request& request) { sent.push_back(request); };
        o.preferredLanguages = [this] { return languages; };
        o.mainScreenFrame = [this] { return screen; };
        o.osVersion = [] { return CrashScanner::SystemVersion{14, 5, 0}; };
        o.productName = [] { return "Dovrane"; };
        o.appVersion = [] { return "1.0.0"; };
        return CrashScanner(std::move(o));
    }

    /// The JSON body of each request sent.
    std::vector<Json> bodies() const {
        std::vector<Json> all;
        for (const auto& r : sent)
            all.push_back(parseJson(r.httpBody).value_or(Json()));
        return all;
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        // An event without a name gives an empty string here, so a missing name shows up in the
        // comparison.
        for (const Json& body : bodies())
            names.push_back(body["payload"].value("name", ""));
        return names;
    }

    // Valid once a date has been stored; before that `at` throws.
    double reportedUntil() const { return *defaults.at("lastCrashReported").asReal(); }

    bool allowed = true;
    std::map<std::string, PlistValue> defaults;
    /// name → (modification date, contents)
    std::map<std::string, std::pair<std::optional<double>, std::string>> folder;
    std::vector<CrashScanner::Request> sent;
    std::vector<std::string> languages{"en-GB", "fr"};
    // The fractions are deliberate: the event must say 1512x982, so sizes are cut off, where
    // rounding would give 1513.
    std::optional<Rect> screen = Rect{0, 0, 1512.7, 982.4};
};

TEST_F(CrashScannerTest, ReportsSwitchedOffSendNothingAndCountEveryCrashAsReported) {
    // The report is a minute old and the stored date an hour old, so it would be due if reports
    // were allowed. The date moves to the present, so allowing them later does not send this
    // crash.
    allowed = false;
    defaults["lastCrashReported"] = PlistValue(now - 3600);
    folder["Dovrane-2027-01-15-070000.ips"] = {now - 60, report("Dovrane", 16)};
    scanner().scanCrashReports();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(defaults.contains("lastArrival"));
    EXPECT_EQ(reportedUntil(), now);
}

TEST_F(CrashScannerTest, TheFirstScanSendsTheArrivalAndNoOlderCrash) {
    // No date is stored yet, so the scan takes the present as its starting point, and a crash from
    // a minute before is not sent.
    folder["Dovrane-2027-01-15-070000.ips"] = {now - 60, report("Dovrane", 16)};
    scanner().scanCrashReports();
    EXPECT_EQ(eventNames(), std::vector<std::string>{"arrival"});
    EXPECT_EQ(*defaults.at("lastArrival").asString(), "2027-01-15");
    EXPECT_EQ(reportedUntil(), now);

    // Later the same day: no second arrival.
    sent.clear();
    // The second scanner finds today's date under "lastArrival" and the moved crash date, so
    // nothing is due.
    scanner().scanCrashReports();
    EXPECT_TRUE(sent.empty());
}

// Reports 1 to 8 are dated 990 down to 920 seconds ago, all newer than the stored date. The newest
// five are 4 to 8, and 4 goes first.
TEST_F(CrashScannerTest, TheFiveNewestReportsAreSentOldestFirst) {
    defaults["lastArrival"] = PlistValue("2027-01-15");
    defaults["lastCrashReported"] = PlistValue(now - 1000);
    for (int i = 1; i <= 8; ++i)
        folder["Dovrane-" + std::to_string(i) + ".ips"] = {now - 1000 + i * 10,
                                                           report("Dovrane", i)};
    // Reported already, another program's, and not a report at all.
    folder["Dovrane-0.ips"] = {now - 1000, report("Dovrane", 99)};
    // These three are newer than the reports that count. Taken by mistake, they would push some of
    // those out of the five and move the stored date past them.
    folder["Finder-1.ips"] = {now - 5, report("Finder", 1)};
    folder["Dovrane-9.crash"] = {now - 5, report("Dovrane", 1)};
    folder["Dovrane-10.ips.txt"] = {now - 5, report("Dovrane", 1)};
    scanner().scanCrashReports();

    std::vector<std::string> reasons;
    for (const Json& body : bodies())
        reasons.push_back(body["payload"]["data"].value("reason", ""));
    EXPECT_EQ(reasons, (std::vector<std::string>{
                           "crash_EXC_BAD_ACCESS_Dovrane+0x4", "crash_EXC_BAD_ACCESS_Dovrane+0x5",
                           "crash_EXC_BAD_ACCESS_Dovrane+0x6", "crash_EXC_BAD_ACCESS_Dovrane+0x7",
                           "crash_EXC_BAD_ACCESS_Dovrane+0x8"}));
    // The date becomes that of report 8, the newest that counts, and not the present. Reports 1 to
    // 3 are older than it, so no later scan sends them.
    EXPECT_EQ(reportedUntil(), now - 1000 + 80);
}

// Reports that cannot be read or summarised are not tried again: the stored
// date moves past each report looked at, sent or not.
TEST_F(CrashScannerTest, TheStoredDateAlwaysMovesOn) {
    // Today's arrival is marked as sent, so no usage event mixes with what the crash reports
    // cause.
    defaults["lastArrival"] = PlistValue("2027-01-15");
    defaults["lastCrashReported"] = PlistValue(now - 1000);
    folder["Dovrane-1.ips"] = {now - 900, "not a report"};
    folder["Dovrane-2.ips"] = {now - 800, "<unreadable>"};
    folder["Dovrane-3.ips"] = {std::nullopt, report("Dovrane", 3)};
    scanner().scanCrashReports();
    EXPECT_TRUE(sent.empty());
    // This is the date of the unreadable second report, the later of the two that have one. The
    // report without a date is not sent, though its contents could be summarised.
    EXPECT_EQ(reportedUntil(), now - 800);
}

TEST_F(CrashScannerTest, TheHelpersReportsAreSummarisedForItsOwnImage) {
    defaults["lastArrival"] = PlistValue("2027-01-15");
    defaults["lastCrashReported"] = PlistValue(now - 1000);
    // A file with the helper's name counts as well, and the summary names the image inside the
    // report instead of the app. The offset stands in the file as 42 and comes out as 0x2a.
    folder["DovraneKeys-1.ips"] = {now - 10, report("DovraneKeys", 0x2a)};
    scanner().scanCrashReports();
    // The next line reads the first body, so the test has to stop if there is none.
    ASSERT_EQ(bodies().size(), 1u);
    EXPECT_EQ(bodies()[0]["payload"]["data"],
              (Json{{"reason", "crash_EXC_BAD_ACCESS_DovraneKeys+0x2a"},
                    {"frames", "DovraneKeys+0x2a"},
                    {"version", "1.2"}}));
}

TEST_F(CrashScannerTest, TheRequestsAreExactlyAsTheEndpointExpects) {
    // No "lastArrival" is stored, but a crash date is, so this scan sends both kinds of request:
    // the arrival first, then the crash.
    defaults["lastCrashReported"] = PlistValue(now - 1000);
    folder["Dovrane-1.ips"] = {now - 10, report("Dovrane", 0x10)};
    scanner().scanCrashReports();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        EXPECT_EQ(request.url, "https://stats.kestovan.co.uk/api/send");
        EXPECT_EQ(request.httpMethod, "POST");
        EXPECT_EQ(request.timeoutInterval, 5);
        EXPECT_EQ(request.cachePolicy, CrashScanner::Request::CachePolicy::useProtocolCachePolicy);
        // The version 14, 5, 0 appears with underscores in the system part, and the app's name and
        // version close the string.
        EXPECT_EQ(request.allHTTPHeaderFields,
                  (std::map<std::string, std::string>{
                      {"Content-Type", "application/json"},
                      {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5_0) "
                                     "AppleWebKit/605.1.15 (KHTML, like Gecko) Dovrane/1.0.0"}}));
    }
    // Both events share these fields. The language is the first of the preferred ones.
    const Json payload{{"website", "7c1e4f20-b6d8-4a93-9e57-2f0ab8c361d4"},
                       {"hostname", "dovrane.kestovan.co.uk"},
                       {"language", "en-GB"},
                       {"screen", "1512x982"},
                       {"title", "Dovrane"}};
    Json arrival = payload;
    arrival["url"] = "/";
    arrival["name"] = "arrival";
    Json crash = payload;
    crash["url"] = "/crash";
    crash["name"] = "app_error";
    crash["data"] = {{"reason", "crash_EXC_BAD_ACCESS_Dovrane+0x10"},
                     {"frames", "Dovrane+0x10"},
                     {"version", "1.2"}};
    // The vector is compared whole, so an extra field, a missing one or a changed order fails the
    // test.
    EXPECT_EQ(bodies(), (std::vector<Json>{{{"type", "event"}, {"payload", arrival}},
                                           {{"type", "event"}, {"payload", crash}}}));
}

TEST_F(CrashScannerTest, WithoutAScreenOrALanguageTheEventSaysSo) {
    screen.reset();
    languages.clear();
    scanner().sendUsageEvent("arrival", "/");
    ASSERT_EQ(bodies().size(), 1u);
    EXPECT_EQ(bodies()[0]["payload"]["screen"], "0x0");
    EXPECT_EQ(bodies()[0]["payload"]["language"], "en");
}

} // namespace
