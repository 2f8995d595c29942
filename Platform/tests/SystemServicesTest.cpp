// What the simulated Mac keeps of the programs beyond their windows: the
// activation policy, process activities, the network that records requests
// instead of sending them, crash reports in the home folder, and the
// kernel's traced flag.

#include "TemporaryHome.h"
#include "mac/Application.h"
#include "mac/FileManager.h"
#include "mac/Locale.h"
#include "mac/ProcessInfo.h"
#include "mac/URLSession.h"
#include "mac/UserDefaults.h"
#include "sim/World.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class SystemServicesTest : public TemporaryHome {
protected:
    // Both members exist before the inherited SetUp points HOME at the temporary folder, and they
    // are destroyed after TearDown has restored it. The session refers to the world, so the world
    // must stay declared first.
    sim::World world;
    sim::InProcess session{world, "Dovrane"};

    // Issues the verb as this process under the program name Dovrane, so an answer that lists pids
    // can be compared with getpid().
    sim::Json call(const std::string& verb, const sim::Json& args = sim::Json::object()) {
        return world.call(verb, args, sim::Caller{::getpid(), "Dovrane"});
    }
};

TEST_F(SystemServicesTest, AnAppSetsItsActivationPolicy) {
    mac::NSApplication& app = mac::NSApplication::shared();
    EXPECT_TRUE(app.setActivationPolicy(mac::ActivationPolicy::regular));
    EXPECT_EQ(app.activationPolicy(), mac::ActivationPolicy::regular);
    EXPECT_TRUE(app.setActivationPolicy(mac::ActivationPolicy::accessory));
    // Reads the policy from the world's record for this pid instead of from the application
    // object, which shows that the second setting reached the simulated system.
    EXPECT_EQ(world.app(::getpid())->policy, sim::ActivationPolicy::accessory);
}

TEST_F(SystemServicesTest, AnActivityLastsAsLongAsItsToken) {
    // The option mask is 40 bits wide, so it comes back whole only if every step keeps it in 64
    // bits. The returned token has to be kept: dropping it ends the activity.
    auto activity = mac::ProcessInfo::processInfo().beginActivity(0xFF00EFFFFF, "Watching");
    EXPECT_EQ(call("activities"), (sim::Json::array({{{"id", 1},
                                                      {"pid", ::getpid()},
                                                      {"program", "Dovrane"},
                                                      {"options", 0xFF00EFFFFFULL},
                                                      {"reason", "Watching"}}})));
    activity.reset();
    EXPECT_EQ(call("activities"), sim::Json::array());
}

TEST_F(SystemServicesTest, TheNetworkRecordsRequestsAndSendsNone) {
    mac::URLRequest request;
    request.url = "https://example.invalid/api/send";
    request.httpMethod = "POST";
    request.timeoutInterval = 5;
    request.setValue("application/json", "Content-Type");
    request.httpBody = R"({"type":"event"})";
    mac::URLSession::shared().dataTask(request);

    const auto recorded = mac::recordedRequests();
    // An assertion, because the lines below index the first record. It also requires that nothing
    // else was recorded before.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].url, request.url);
    EXPECT_EQ(recorded[0].httpMethod, "POST");
    EXPECT_EQ(recorded[0].timeoutInterval, 5);
    EXPECT_EQ(recorded[0].allHTTPHeaderFields, request.allHTTPHeaderFields);
    EXPECT_EQ(recorded[0].httpBody, request.httpBody);
}

TEST_F(SystemServicesTest, CrashReportsAreWrittenWhereTheSystemKeepsThem) {
    // 1,800,000,000 seconds after 1970 is 2027-01-15 08:00:00 UTC, which gives the date and time
    // in the file name. The half second does not show there and survives only in the modification
    // date.
    const sim::Json written =
        call("crash.report",
             {{"program", "Dovrane"}, {"text", "{}\n{}"}, {"modified", 1'800'000'000.5}});
    EXPECT_EQ(written.value("path", ""),
              home + "/Library/Logs/DiagnosticReports/Dovrane-2027-01-15-080000.ips");
    const auto entries = mac::contentsOfDirectory(mac::diagnosticReportsDirectory());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "Dovrane-2027-01-15-080000.ips");
    EXPECT_DOUBLE_EQ(*(*entries)[0].contentModificationDate, 1'800'000'000.5);
    EXPECT_EQ(mac::contentsAtPath(written.value("path", "")), "{}\n{}");

    // A program name that would lead out of the reports folder is answered with an error member.
    EXPECT_TRUE(call("crash.report", {{"program", "../x"}}).contains("error"));
    // A folder that does not exist gives no listing at all, which callers can tell from an empty
    // one.
    EXPECT_FALSE(mac::contentsOfDirectory(home + "/nowhere"));
}

TEST_F(SystemServicesTest, TheLanguagesAreTheUsersOwn) {
    // The fresh home holds no global domain yet, so the list starts empty. The order written below
    // is the order read back.
    EXPECT_TRUE(mac::preferredLanguages().empty());
    mac::preferences::setAppValue("AppleLanguages",
                                  dovrane::PlistValue(dovrane::PlistValue::Array{"de-CH", "en"}),
                                  mac::globalDomain);
    EXPECT_EQ(mac::preferredLanguages(), (std::vector<std::string>{"de-CH", "en"}));
}

TEST(ProcessTable, ATestRunIsNotTracedAndAMissingProcessIsNotFound) {
    mac::KinfoProc info;
    // The flags are meaningful only after a successful lookup, hence the assertion. The test
    // presumes that no debugger is attached to the run.
    ASSERT_TRUE(mac::sysctlProcess(::getpid(), info));
    EXPECT_EQ(info.p_flag & mac::P_TRACED, 0);
    EXPECT_FALSE(mac::sysctlProcess(-1, info));
}

} // namespace
