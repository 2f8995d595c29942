// The Finder rows' state: what pluginkit's answers read as, the tools run
// for each switch off the main thread, and the setting Finder reads.

#include "settings/FinderExtras.h"

#include "mac/ManualLoop.h"
#include "mac/UserDefaults.h"

#include <gtest/gtest.h>

using dovrane::settings::FinderExtras;

namespace {

// Used both to build the fake's answers and to spell the expected command lines, and the value
// finderExtensionID must give when it gets no identifier.
const std::string extensionID = "uk.co.kestovan.dovrane.finder";

/// The tools as the rows run them, and Finder's setting, in one log.
struct FakeMac {
    /// What `pluginkit -m` prints; it prints "   +    <id>" after a good
    /// `-e use` when `elects` holds.
    std::string matchOutput;
    // When false, `-e` leaves matchOutput as it was, so the next `-m` reports the old state.
    bool elects = true;
    // When false, a tool call is still logged but returns an empty string and elects nothing.
    bool launches = true;
    bool shows = false;
    // Tool runs and setting writes share this log, so a test can check the order between the two
    // kinds.
    std::vector<std::string> log;
    /// The tools' queue and the main one: nothing runs until the test says.
    mac::ManualLoop loop;

    // The closures hold `this` and the queues come from `loop`, so the FakeMac must stay in place
    // and outlive any work still queued, even after the rows themselves are gone.
    FinderExtras::Outside outside() {
        FinderExtras::Outside o;
        o.runTool = [this](const std::string& path, const std::vector<std::string>& arguments) {
            std::string line = path;
            for (const std::string& a : arguments)
                line += " " + a;
            // Logged before the launch check, so a tool that cannot start still leaves its line.
            log.push_back(line);
            if (!launches)
                return std::string();
            // An election only changes what a later `-m` prints; the `-e` call itself returns
            // nothing. Any word other than `use` gives the `-` mark.
            if (arguments.size() >= 2 && arguments[0] == "-e" && elects)
                matchOutput = arguments[1] == "use" ? "     +    " + extensionID + "(1.0)\n"
                                                    : "     -    " + extensionID + "(1.0)\n";
            // front() needs at least one argument, which even the killall call has: its `Finder`.
            return arguments.front() == "-m" ? matchOutput : std::string();
        };
        o.showsAllExtensions = [this] { return shows; };
        o.setShowsAllExtensions = [this](bool on) {
            shows = on;
            log.emplace_back(on ? "AppleShowAllExtensions true" : "AppleShowAllExtensions false");
        };
        // Both queues belong to one loop, so a single runUntilIdle carries a tool's run and the
        // answer it posts back to the main queue.
        o.tools = loop.makeSerialQueue("finder tools", dovrane::QoS::userInitiated);
        o.main = &loop.mainQueue();
        return o;
    }
};

// The mark counts only as the first character after spaces and tabs. A newline is not skipped, so
// "\n+" reads as off, and a plus after the identifier is ignored. The identifier is not needed: a
// bare "+" reads as on.
TEST(FinderExtras, ReadsPluginkitsMarkAfterSpacesAndTabsOnly) {
    const struct {
        std::string output;
        bool on;
    } rows[] = {
        {"   +    uk.co.kestovan.dovrane.finder(1.0)", true},
        {"\t+ uk.co.kestovan.dovrane.finder(1.0)\n", true},
        {"+", true},
        {"\n+    uk.co.kestovan.dovrane.finder(1.0)", false},
        {"     -    uk.co.kestovan.dovrane.finder(1.0)", false},
        {"-", false},
        {"          uk.co.kestovan.dovrane.finder(1.0)", false},
        {"uk.co.kestovan.dovrane.finder(1.0) +", false},
        {"", false},
        {" \t ", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FinderExtras::electedIn(row.output), row.on) << '"' << row.output << '"';
}

// Without an identifier the product's own is used; with one, ".finder" is appended to it.
TEST(FinderExtras, TheExtensionIsTheAppsIdentifierWithFinder) {
    EXPECT_EQ(FinderExtras::finderExtensionID(std::nullopt), extensionID);
    EXPECT_EQ(FinderExtras::finderExtensionID("com.example.other"), "com.example.other.finder");
}

// Made, the rows ask and wait for nothing: the answers come on a later turn
// and say so once.
TEST(FinderExtras, AsksPluginkitOnceWhenMadeAndShowsTheAnswersWhenTheyCome) {
    FakeMac mac;
    mac.matchOutput = "     +    " + extensionID + "(1.0)\n";
    mac.shows = true;
    FinderExtras rows(extensionID, mac.outside());
    int changes = 0;
    // Set after the rows are made, yet it still hears the first answers, because these arrive only
    // once the loop runs.
    rows.onChange([&] { ++changes; });
    EXPECT_TRUE(mac.log.empty()) << "a tool ran on the thread that made the rows";
    // Both rows read off until the answers come, although the fake already holds on for both.
    EXPECT_FALSE(rows.newMenu());
    EXPECT_FALSE(rows.extensions());

    mac.loop.runUntilIdle();
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(rows.extensions());
    // Two rows turned on, but the answers arrive together as one change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mac.log, std::vector<std::string>{"/usr/bin/pluginkit -m -i " + extensionID});
}

// A switch shows the choice at once and ends on what pluginkit read back;
// a switch flipped before an earlier answer came keeps the latest choice.
TEST(FinderExtras, SwitchingTheMenuElectsThenReadsBack) {
    FakeMac mac;
    FinderExtras rows(extensionID, mac.outside());
    mac.loop.runUntilIdle();
    // Drops the opening query, so the log below holds the switches' commands alone.
    mac.log.clear();

    rows.setFinderMenu(true);
    // The choice shows before any tool has run.
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(mac.log.empty());
    mac.loop.runUntilIdle();
    EXPECT_TRUE(rows.newMenu());

    // Three flips with no turn of the loop between them. All of them still elect and read back in
    // order, so the middle `use` reads back on while the latest choice is already off.
    rows.setFinderMenu(false);
    rows.setFinderMenu(true);
    rows.setFinderMenu(false);
    mac.loop.runUntilIdle();
    EXPECT_FALSE(rows.newMenu()) << "an older read-back won";
    // Four switches, counting the first one above, at two commands apiece make the eight lines; no
    // flip is merged with another.
    EXPECT_EQ(mac.log, (std::vector<std::string>{
                           "/usr/bin/pluginkit -e use -i " + extensionID,
                           "/usr/bin/pluginkit -m -i " + extensionID,
                           "/usr/bin/pluginkit -e ignore -i " + extensionID,
                           "/usr/bin/pluginkit -m -i " + extensionID,
                           "/usr/bin/pluginkit -e use -i " + extensionID,
                           "/usr/bin/pluginkit -m -i " + extensionID,
                           "/usr/bin/pluginkit -e ignore -i " + extensionID,
                           "/usr/bin/pluginkit -m -i " + extensionID,
                       }));
}

// The fake starts with empty pluginkit output and the setting off, so the opening query has off to
// report for both rows. That answer arrives after the switches were set on and must not overwrite
// them.
TEST(FinderExtras, ASwitchBeforeTheFirstAnswerIsNotUndoneByIt) {
    FakeMac mac;
    mac.shows = false;
    FinderExtras rows(extensionID, mac.outside());
    rows.setFinderMenu(true);
    rows.setShowExtensions(true);
    mac.loop.runUntilIdle();
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(rows.extensions());
}

// An enable can fail in two ways: the tool gives no output, which electedIn reads as off, or it
// runs but the mark stays `-`. Either way the row drops the choice it showed and goes back to off.
TEST(FinderExtras, AnEnableThatFailsReadsBackOff) {
    FakeMac missing;
    missing.launches = false;
    FinderExtras noTool(extensionID, missing.outside());
    noTool.setFinderMenu(true);
    missing.loop.runUntilIdle();
    EXPECT_FALSE(noTool.newMenu()) << "pluginkit cannot start";

    FakeMac refusing;
    refusing.matchOutput = "     -    " + extensionID + "(1.0)\n";
    refusing.elects = false;
    FinderExtras refused(extensionID, refusing.outside());
    int changes = 0;
    refused.onChange([&] { ++changes; });
    refused.setFinderMenu(true);
    refusing.loop.runUntilIdle();
    EXPECT_FALSE(refused.newMenu()) << "pluginkit keeps it ignored";
    // One call in all, over the opening answer, the switch and the read-back that undoes it.
    EXPECT_EQ(changes, 1);
}

// Finder is restarted after the write so that it picks up the new value. Flipping on and then off
// before the loop runs keeps both write-and-restart pairs, in order, while the row shows the
// latest choice at once.
TEST(FinderExtras, ShowingExtensionsWritesTheSettingThenRestartsFinder) {
    FakeMac mac;
    FinderExtras rows(extensionID, mac.outside());
    mac.loop.runUntilIdle();
    mac.log.clear();
    rows.setShowExtensions(true);
    EXPECT_TRUE(rows.extensions());
    rows.setShowExtensions(false);
    EXPECT_FALSE(rows.extensions());
    EXPECT_TRUE(mac.log.empty());
    mac.loop.runUntilIdle();
    EXPECT_EQ(mac.log, (std::vector<std::string>{
                           "AppleShowAllExtensions true", "/usr/bin/killall Finder",
                           "AppleShowAllExtensions false", "/usr/bin/killall Finder"}));
}

// The page may go while a tool runs: the tool still ends, its answer goes
// nowhere.
TEST(FinderExtras, RowsGoneBeforeTheAnswerTakeNone) {
    FakeMac mac;
    int changes = 0;
    {
        FinderExtras rows(extensionID, mac.outside());
        rows.onChange([&] { ++changes; });
        // Nothing has run when the scope ends, so the opening query and this switch are both still
        // queued as the rows are destroyed.
        rows.setFinderMenu(true);
    }
    mac.loop.runUntilIdle();
    EXPECT_EQ(changes, 0);
    // The opening `-m`, then the switch's `-e` and its `-m`: queued work runs to its end without
    // the rows.
    EXPECT_EQ(mac.log.size(), 3u);
}

// Over the Mac: the tools as child processes, the setting in the global domain.

TEST(FinderExtrasOnTheMac, RunToolReadsOutputAndGivesNothingForAMissingTool) {
    const auto run = FinderExtras::Outside::system().runTool;
    // The space and the quotes arrive intact because the arguments go to the tool as they are,
    // with no shell splitting them.
    EXPECT_EQ(run("/bin/echo", {"-n", "a b", "\"c\""}), "a b \"c\"");
    // printf receives the text \377, octal for the byte 0xFF, which can't occur in UTF-8; EF BF BD
    // is U+FFFD encoded.
    EXPECT_EQ(run("/usr/bin/printf", {"ok\\377"}), "ok\xEF\xBF\xBD")
        << "invalid UTF-8 becomes the replacement character";
    EXPECT_EQ(run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}), "out\n")
        << "standard error and the exit status are not looked at";
    EXPECT_EQ(run("/no/such/tool", {}), "");
    // The output must be drained while the child still runs: a child that fills the pipe blocks
    // until someone reads, so waiting for its exit first would hang.
    EXPECT_EQ(run("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x"}).size(), 300'000u)
        << "more than a pipe holds";
}

TEST(FinderExtrasOnTheMac, TheSettingIsABooleanOfTheGlobalDomainKeptWhenOff) {
    const auto outside = FinderExtras::Outside::system();
    // This goes through the real global domain, not a fake, and ends with false stored.
    for (const bool on : {true, false}) {
        outside.setShowsAllExtensions(on);
        const auto stored =
            mac::preferences::copyAppValue("AppleShowAllExtensions", mac::globalDomain);
        // Off must be stored as an explicit false; removing the key would leave no value here.
        ASSERT_TRUE(stored.has_value()) << on;
        EXPECT_EQ(*stored, dovrane::PlistValue(on));
        EXPECT_EQ(outside.showsAllExtensions(), on);
    }
}

} // namespace
