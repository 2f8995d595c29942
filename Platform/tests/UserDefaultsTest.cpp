/*
 * Exercises stored preferences from two sides: in this process through the mac interfaces, and in
 * child processes that run the defaults tool. The two meet only in the property list files of the
 * temporary home, which the children inherit through HOME. This process holds on to its reading of
 * a domain, so a test has to call appSynchronize before it can expect another process's change.
 * Later tests turn to damaged files, bad domain names, text that is not UTF-8 and a writer killed
 * halfway, and compare both the values that survive and the exact messages.
 */
#include "mac/UserDefaults.h"

#include "RealWorldData.h"
#include "TemporaryHome.h"
#include "mac/Log.h"
#include "mac/Process.h"
#include "mac/PropertyListSerialization.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using dovrane::PlistValue;
namespace preferences = mac::preferences;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored, so results can be compared exactly. A file that cannot be
// opened gives an empty string, just as an empty file does.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Runs the tool to its end with both output streams captured. When this returns the child has
// exited, so whatever it wrote is already in the file and its messages can be compared word for
// word.
mac::ProcessResult defaults(std::vector<std::string> arguments) {
    mac::LaunchSpec details("/usr/bin/defaults", std::move(arguments));
    details.standardOutput = mac::stream::Capture{};
    details.standardError = mac::stream::Capture{};
    return mac::run(details);
}

using UserDefaults = TemporaryHome;

TEST_F(UserDefaults, StoresEveryKindOfValueInABinaryFileOfTheDomain) {
    // The mac qualifier is needed, since plain UserDefaults names the fixture alias here.
    mac::UserDefaults prefs("uk.co.kestovan.dovrane");
    const PlistValue::Dictionary saved = {{"0", PlistValue(std::int64_t{-2})},
                                          {"1", PlistValue("x")}};
    // The values are picked to expose a lost type or lost precision: bytes 0 and 255 are not text,
    // 1765000000.25 would lose its fraction as an integer or in single precision, and the integer
    // 1765000000 must not come back as a real.
    const std::vector<std::pair<std::string, PlistValue>> values = {
        {"prefs", PlistValue(PlistValue::Data{'{', '}', 0, 255})},
        {"setupShown", PlistValue(true)},
        {"runHistory", PlistValue(PlistValue::Array{"notepad", "cmd /k \"dir\""})},
        {"menuBarSavedPositions", PlistValue(saved)},
        {"lastCrashReported", PlistValue(1765000000.25)},
        {"hotKeysOffBoot", PlistValue(std::int64_t{1765000000})},
        {"lastArrival", PlistValue("2026-12-16")},
        {"when", PlistValue(PlistValue::Date{123456.5})},
    };
    for (const auto& [key, value] : values) {
        prefs.set(key, value);
    }
    const std::string path = preferences() + "/uk.co.kestovan.dovrane.plist";
    EXPECT_TRUE(fileBytes(path).starts_with("bplist00"));
    // Masking with all leaves the nine access bits, which must be 0600: the owner may read and
    // write, and nobody else may do either.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    preferences::appSynchronize("uk.co.kestovan.dovrane"); // read back from the file
    for (const auto& [key, value] : values) {
        EXPECT_EQ(prefs.object(key), value) << key;
    }
    EXPECT_TRUE(prefs.boolForKey("setupShown"));
    EXPECT_EQ(prefs.integerForKey("hotKeysOffBoot"), 1765000000);
    EXPECT_EQ(prefs.stringForKey("lastArrival"), "2026-12-16");
    // Typed getters do not turn a boolean into text: a value of the wrong type answers like a
    // missing one.
    EXPECT_EQ(prefs.stringForKey("setupShown"), std::nullopt);

    prefs.removeObject("setupShown");
    EXPECT_EQ(prefs.object("setupShown"), std::nullopt);
    // A missing key reads as false, so boolForKey cannot tell it from a stored false; object can.
    EXPECT_FALSE(prefs.boolForKey("setupShown"));
}

TEST_F(UserDefaults, AnotherProcessSeesAChangeAfterSynchronising) {
    const std::string domain = "uk.co.kestovan.dovrane.keys";
    // This first read matters: it makes the process hold the domain as lacking the key, which is
    // the stale reading that the check after the child's write relies on.
    EXPECT_EQ(preferences::copyAppValue("askedForAccessibility", domain), std::nullopt);

    // Another process writes; this one still holds its earlier reading.
    ASSERT_TRUE(defaults({"write", domain, "askedForAccessibility", "-bool", "true"}).succeeded());
    EXPECT_EQ(preferences::copyAppValue("askedForAccessibility", domain), std::nullopt);
    EXPECT_TRUE(preferences::appSynchronize(domain));
    EXPECT_EQ(preferences::copyAppValue("askedForAccessibility", domain), PlistValue(true));

    // This process writes; the other reads it from the file.
    mac::UserDefaults(domain).set("hotKeysOff", PlistValue(PlistValue::Array{36, 79, 81}));
    const auto read = defaults({"read", domain, "hotKeysOff"});
    EXPECT_EQ(read.standardOutput, "(\n    36,\n    79,\n    81\n)\n");

    // The other writes over this one's own file at once, as long: a write
    // here merges into the file as it is now, not into this process's copy
    // of what it wrote, and a synchronisation reads the new file.
    ASSERT_TRUE(defaults({"write", domain, "hotKeysOff", "-array", "63", "97", "18"}).succeeded());
    preferences::setAppValue("mine", PlistValue(true), domain);
    // The number 97 occurs only in the other process's array, not in the earlier 36, 79, 81.
    // Finding it shows that writing "mine" did not put the old array back.
    EXPECT_NE(defaults({"read", domain, "hotKeysOff"}).standardOutput.find("97"),
              std::string::npos);
    preferences::appSynchronize(domain);
    // The elements return as strings because the tool was given bare words after -array, whereas
    // this process had stored integers.
    EXPECT_EQ(preferences::copyAppValue("hotKeysOff", domain),
              PlistValue(PlistValue::Array{"63", "97", "18"}));
    EXPECT_EQ(preferences::copyAppValue("mine", domain), PlistValue(true));
}

// Twelve children and this process each add one key to the same file at about the same time. A
// write has to read the file, merge its key and replace the file as one step; if two of them
// overlapped, one key would be lost and the count would fall below 13.
TEST_F(UserDefaults, WritersInSeveralProcessesKeepEachOthersKeys) {
    std::vector<std::shared_ptr<mac::ChildProcess>> writers;
    for (int i = 0; i < 12; ++i) {
        auto started = mac::ChildProcess::start(
            mac::LaunchSpec("/usr/bin/defaults", {"write", "shared.domain", "k" + std::to_string(i),
                                                  "-int", std::to_string(i)}));
        ASSERT_TRUE(started.process);
        writers.push_back(started.process);
    }
    // Written before any child is waited for, so this write may compete with theirs.
    preferences::setAppValue("local", PlistValue("here"), "shared.domain");
    for (auto& writer : writers) {
        EXPECT_TRUE(writer->waitUntilExit().succeeded());
    }
    // Comes after the last wait, because the copy held since the local write may lack keys that
    // children added later.
    preferences::appSynchronize("shared.domain");
    const auto values = preferences::copyDomain("shared.domain");
    EXPECT_EQ(values.size(), 13u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(values.at("k" + std::to_string(i)), PlistValue(i));
    }
}

TEST_F(UserDefaults, AWriterThatDiesHalfWayLeavesTheOldFileIntact) {
    const std::string domain = "com.apple.dock";
    PlistValue::Data ballast(2 << 20);
    for (std::size_t i = 0; i < ballast.size(); ++i) {
        // Fills the 2,097,152 bytes with a varied pattern, so lost or shifted data would show in
        // the comparison at the end. The product is shifted before the cast, which keeps bits 24
        // to 31: index 1 gives 0x9E3779B1 and so 0x9E, index 2 gives 0x13C6EF362 and so 0x3C.
        ballast[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    }
    preferences::setAppValue("ballast", PlistValue(ballast), domain);
    preferences::setAppValue("autohide", PlistValue(false), domain);
    const std::string before = fileBytes(preferences() + "/com.apple.dock.plist");

    // The writer may write 512 kB, a quarter of the new file: the kernel kills
    // it (SIGXFSZ) in the middle of writing.
    const auto died = mac::run(mac::LaunchSpec(
        "/bin/zsh", {"-fc", "ulimit -f 1024; exec \"$0\" write com.apple.dock autohide -bool true",
                     mac::executablePath("/usr/bin/defaults")}));
    EXPECT_EQ(died.reason, mac::ProcessResult::Reason::uncaughtSignal);
    EXPECT_EQ(died.status, SIGXFSZ);

    // Identical bytes show that the writer was filling a separate file and had not yet touched the
    // one in place.
    EXPECT_EQ(fileBytes(preferences() + "/com.apple.dock.plist"), before);
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(preferences())) {
        leftovers.push_back(entry.path().filename());
    }
    ASSERT_EQ(leftovers.size(), 2u) << "the half-written temporary file is there too";

    // The next writer clears the dead one's temporary file away.
    ASSERT_TRUE(defaults({"write", domain, "autohide", "-bool", "true"}).succeeded());
    preferences::appSynchronize(domain);
    EXPECT_EQ(preferences::copyAppValue("autohide", domain), PlistValue(true));
    EXPECT_EQ(preferences::copyAppValue("ballast", domain), PlistValue(ballast));
    // Only the domain's own file remains. The default-constructed iterator is the end of the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(preferences()), fs::directory_iterator()), 1);
}

TEST_F(UserDefaults, ReadsTheGlobalDomainBehindTheProgramsOwn) {
    // The option -g and the name NSGlobalDomain stand for the same domain, and both writes land in
    // .GlobalPreferences.plist.
    ASSERT_TRUE(defaults({"write", "-g", "AppleShowAllExtensions", "-bool", "true"}).succeeded());
    ASSERT_TRUE(
        defaults({"write", "NSGlobalDomain", "AppleActionOnDoubleClick", "Fill"}).succeeded());
    EXPECT_TRUE(fs::exists(preferences() + "/.GlobalPreferences.plist"));
    mac::UserDefaults prefs("uk.co.kestovan.dovrane");
    // Stored in the program's own domain, where it hides the global "Fill" without changing it.
    prefs.set("AppleActionOnDoubleClick", PlistValue("Minimize"));
    EXPECT_TRUE(prefs.boolForKey("AppleShowAllExtensions"));
    EXPECT_EQ(prefs.stringForKey("AppleActionOnDoubleClick"), "Minimize");
    // copyAppValue looks only in the domain it is given. The fallback to the global domain belongs
    // to the mac::UserDefaults object.
    EXPECT_EQ(preferences::copyAppValue("AppleShowAllExtensions", "uk.co.kestovan.dovrane"),
              std::nullopt);
    // The merged dictionary follows the same precedence as single reads: the program's value wins,
    // and keys found only in the global domain are added.
    const auto all = prefs.dictionaryRepresentation();
    EXPECT_EQ(all.at("AppleActionOnDoubleClick"), PlistValue("Minimize"));
    EXPECT_EQ(all.at("AppleShowAllExtensions"), PlistValue(true));
}

TEST_F(UserDefaults, ConvertsToBooleanAsCFPreferencesDoes) {
    // The second member is what the conversion must answer; nullopt means that the value has no
    // boolean meaning, which is different from false. Note 0.5: it counts as true, so a real is
    // not cut down to an integer first.
    const std::vector<std::pair<PlistValue, std::optional<bool>>> cases = {
        {PlistValue(true), true},
        {PlistValue(false), false},
        {PlistValue(2), true},
        {PlistValue(0), false},
        {PlistValue(0.5), true},
        {PlistValue("YES"), true},
        {PlistValue("true"), true},
        {PlistValue("No"), false},
        {PlistValue("FALSE"), false},
        {PlistValue("maybe"), std::nullopt},
        {PlistValue(PlistValue::Array{}), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        preferences::setAppValue("GloballyEnabled", cases[i].first, "com.apple.WindowManager");
        EXPECT_EQ(preferences::appBooleanValue("GloballyEnabled", "com.apple.WindowManager"),
                  cases[i].second)
            << "case " << i;
    }
    // An absent key gives the same answer as a value that cannot be converted, so a caller cannot
    // tell the two apart here.
    EXPECT_EQ(preferences::appBooleanValue("missing", "com.apple.WindowManager"), std::nullopt);
}

TEST_F(UserDefaults, ReadsADomainFileCopiedFromARealMac) {
    // An XML file without its prologue, as found in a user's dotfiles.
    DOVRANE_REAL_WORLD_FOLDER(folder, "rectangle");
    // The fresh home has no Library folder, and the link below needs its parent to exist. The link
    // leads to the sample file itself, so this test only reads the domain.
    fs::create_directories(preferences());
    fs::create_symlink(folder / "ashe-park-com.knollsoft.Rectangle.plist",
                       preferences() + "/com.knollsoft.Rectangle.plist");
    const auto values = preferences::copyDomain("com.knollsoft.Rectangle");
    ASSERT_FALSE(values.empty());
    // member answers a null pointer when the key is missing, hence the assertion before it is
    // dereferenced.
    const PlistValue* toggle = values.at("toggleTodo").member("keyCode");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(*toggle, PlistValue(11));
    EXPECT_EQ(values.at("subsequentExecutionMode"), PlistValue(1));
    ASSERT_TRUE(values.at("NSOSPLastRootDirectory").isData());
    EXPECT_EQ(values.at("NSOSPLastRootDirectory").asData()->size(), 684u);

    const auto exported = defaults({"export", "com.knollsoft.Rectangle", "-"});
    ASSERT_TRUE(exported.succeeded()) << exported.standardError;
    EXPECT_TRUE(exported.standardOutput.starts_with("<?xml"));
    // Parsing the exported text and comparing values leaves the layout of the XML free to change.
    EXPECT_EQ(mac::propertyListFromData(exported.standardOutput), PlistValue(values));
}

TEST_F(UserDefaults, DefaultsExportsReadsAndDeletes) {
    preferences::setAppValue("mode", PlistValue("onlyListed"), "uk.co.kestovan.ostrafel");
    preferences::setAppValue("list", PlistValue(PlistValue::Array{"com.apple.Safari"}),
                             "uk.co.kestovan.ostrafel");
    const auto exported = defaults({"export", "uk.co.kestovan.ostrafel", "-"});
    EXPECT_EQ(mac::propertyListFromData(exported.standardOutput),
              PlistValue(preferences::copyDomain("uk.co.kestovan.ostrafel")));

    EXPECT_EQ(defaults({"read", "uk.co.kestovan.ostrafel", "mode"}).standardOutput, "onlyListed\n");
    // The keys come out in alphabetical order, list before mode, although mode was stored first.
    EXPECT_EQ(defaults({"read", "uk.co.kestovan.ostrafel"}).standardOutput,
              "{\n    list = (\n        com.apple.Safari\n    );\n    mode = onlyListed;\n}\n");
    const auto missing = defaults({"read", "uk.co.kestovan.ostrafel", "nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.standardError,
              "The domain/default pair of (uk.co.kestovan.ostrafel, nothing) does not exist\n");

    EXPECT_TRUE(defaults({"delete", "uk.co.kestovan.ostrafel", "mode"}).succeeded());
    preferences::appSynchronize("uk.co.kestovan.ostrafel");
    EXPECT_EQ(preferences::copyDomain("uk.co.kestovan.ostrafel").count("mode"), 0u);
    // Without a key the command deletes the whole domain, and its file goes with it instead of
    // staying behind empty.
    EXPECT_TRUE(defaults({"delete", "uk.co.kestovan.ostrafel"}).succeeded());
    EXPECT_FALSE(fs::exists(preferences() + "/uk.co.kestovan.ostrafel.plist"));

    // An exported domain that does not exist is an empty dictionary.
    EXPECT_EQ(mac::propertyListFromData(defaults({"export", "no.such.domain", "-"}).standardOutput),
              PlistValue(dovrane::PlistMap{}));
}

// A domain name becomes a file name, so names that are empty, are dots or contain a slash are
// turned down. setAppValue reports this by returning a message; nullopt from it means success. A
// read answers as if the key were missing.
TEST_F(UserDefaults, DomainNamesNeverLeaveThePreferencesFolder) {
    for (const char* name : {"", ".", "..", "../escape", "a/b", "/etc/passwd"}) {
        EXPECT_EQ(preferences::domainPath(name), std::nullopt) << name;
        EXPECT_EQ(preferences::setAppValue("k", PlistValue(1), name),
                  "\"" + std::string(name) + "\" is no domain name");
        EXPECT_EQ(preferences::copyAppValue("k", name), std::nullopt) << name;
    }
    // This is where "../escape" would have landed, one folder above Preferences.
    EXPECT_FALSE(fs::exists(home + "/Library/escape.plist"));
}

TEST_F(UserDefaults, KeepsStringsAndKeysHoldingNulByteForByte) {
    const std::string domain = "uk.co.kestovan.dovrane.keys";
    // The explicit lengths are required, since a plain literal would end at the NUL: 4 + 1 + 4
    // bytes make 9 for the value, and the key has 4.
    const std::string withNul("rule\0name", 9), key("k\0ey", 4);
    preferences::setAppValue(key, PlistValue(withNul), domain);
    // To add its own key, the child has to read the whole domain and write it again, so the NUL
    // bytes must survive its pass too.
    ASSERT_EQ(defaults({"write", domain, "other", "-int", "1"}).status, 0); // another process
    preferences::appSynchronize(domain);
    EXPECT_EQ(preferences::copyAppValue(key, domain), PlistValue(withNul));
    EXPECT_EQ(preferences::copyAppValue("other", domain), PlistValue(1));
    EXPECT_EQ(defaults({"read", domain}).status, 0);
}

TEST_F(UserDefaults, RefusesAStringThatIsNotUtf8AndKeepsTheDomainReadable) {
    const std::string domain = "uk.co.kestovan.dovrane";
    preferences::setAppValue("prefs", PlistValue("{}"), domain);
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a sequence of three bytes, so it cannot
    // stand at the end of a string.
    const auto error = preferences::setAppValue("name", PlistValue("Caf\xE9"), domain);
    EXPECT_EQ(error, "cannot write " + preferences() + "/" + domain +
                         ".plist: the domain would hold a string that is not UTF-8");
    preferences::appSynchronize(domain);
    // After a fresh read the domain holds just the earlier key: the refused value reached neither
    // the file nor the copy in memory.
    EXPECT_EQ(preferences::copyDomain(domain), dovrane::PlistMap({{"prefs", "{}"}}));
    EXPECT_EQ(defaults({"write", domain, "name", "Caf\xE9"}).status, 1);
    EXPECT_EQ(preferences::setAppValue("name", PlistValue("Café"), domain), std::nullopt);
}

// A file that cannot be read in full reads as every member that can be
// read; the first write keeps the file as it was beside it, says so, and
// writes the domain again from what was read, so that every later write
// holds.
TEST_F(UserDefaults, ReadsWhatItCanOfADamagedDomainAndWritesItAgainKeepingTheFile) {
    const std::string domain = "uk.co.kestovan.dovrane";
    const std::string path = preferences() + "/" + domain + ".plist";
    // The broken member sits between two good ones, so the test also shows that reading goes on
    // after the damage.
    const std::string file = "<plist><dict><key>prefs</key><string>{\"a\":1}</string>"
                             "<key>runHistory</key><integer>twelve</integer>"
                             "<key>setupShown</key><true/></dict></plist>";
    fs::create_directories(preferences());
    std::ofstream(path) << file;

    EXPECT_EQ(preferences::copyDomain(domain),
              dovrane::PlistMap({{"prefs", "{\"a\":1}"}, {"setupShown", true}}));
    const std::string why =
        path + ": it holds <integer>twelve</integer>, which is no 64-bit integer";
    EXPECT_EQ(preferences::domainProblem(domain), why);
    // The write succeeds in spite of the damage: nullopt means that there is no error to report.
    EXPECT_EQ(preferences::setAppValue("quit", PlistValue(true), domain), std::nullopt);
    EXPECT_EQ(fileBytes(path + ".bad"), file);
    EXPECT_EQ(mac::propertyListFromData(fileBytes(path)),
              PlistValue(dovrane::PlistMap(
                  {{"prefs", "{\"a\":1}"}, {"setupShown", true}, {"quit", true}})));
    EXPECT_NE(fileBytes(mac::logFilePath())
                  .find(why + "; the file as it was is kept in " + path +
                        ".bad, and the domain is written again from what could be read"),
              std::string::npos);
    // The file now in place is whole, so the problem is no longer reported.
    EXPECT_EQ(preferences::domainProblem(domain), std::nullopt);

    // Another process's writes and reads hold from then on.
    EXPECT_TRUE(defaults({"write", domain, "other", "-int", "2"}).succeeded());
    EXPECT_TRUE(defaults({"read", domain, "other"}).succeeded());
    preferences::appSynchronize(domain);
    EXPECT_EQ(preferences::copyAppValue("other", domain), PlistValue(2));
    // Later writes find a sound file and leave the kept copy as it was.
    EXPECT_EQ(fileBytes(path + ".bad"), file);
}

TEST(PropertyListMembers, ReadsEveryMemberThatCanBeReadAndNamesTheRest) {
    const auto dict = [](std::string members) {
        return "<plist><dict>" + members + "</dict></plist>";
    };
    // Each case gives the input, the members that must survive and the message for the member left
    // out. In the first, the bad number lies inside a nested dictionary and costs all of "a", yet
    // its closing tag must still be found to reach "b". In the second, an unknown element contains
    // another of the same name, so the nesting has to be followed.
    const struct {
        std::string bytes;
        dovrane::PlistMap members;
        std::vector<std::string> skipped;
    } cases[] = {
        {dict("<key>a</key><dict><key>x</key><real>no</real><key>y</key><array><dict/></array>"
              "</dict><key>b</key><false/>"),
         {{"b", false}},
         {"a: <real>no</real>, which is no number"}},
        {dict("<key>a</key><unknown><unknown/></unknown><key>b</key><integer>3</integer>"),
         {{"b", 3}},
         {"a: an unknown element <unknown>"}},
        // Cut short: what came before stays.
        {"<plist><dict><key>a</key><true/><key>b</key><integer>1",
         {{"a", true}},
         {"b: an unclosed <integer> element"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> skipped;
        EXPECT_EQ(mac::readableMembersOfPropertyList(c.bytes, &skipped), c.members) << c.bytes;
        EXPECT_EQ(skipped, c.skipped) << c.bytes;
    }
    // A root that is not a dictionary has no members to offer, so the answer is nullopt and not an
    // empty map.
    EXPECT_EQ(mac::readableMembersOfPropertyList("<plist><array/></plist>"), std::nullopt);

    // A binary file with one member whose object is of no known kind.
    std::string binary = *mac::dataFromPropertyList(
        PlistValue(dovrane::PlistMap({{"good", 7}, {"odd", PlistValue::Date{0}}})),
        mac::PropertyListFormat::binary);
    // In a binary property list 0x33 marks a date, and changing it to 0x37 makes an object that
    // the reader does not know. The search takes the first such byte, which is also the character
    // 3, so the keys and values stored above must not contain one before the date.
    const auto date = binary.find('\x33');
    ASSERT_NE(date, std::string::npos);
    binary[date] = '\x37';
    std::vector<std::string> skipped;
    EXPECT_EQ(mac::readableMembersOfPropertyList(binary, &skipped),
              dovrane::PlistMap({{"good", 7}}));
    EXPECT_EQ(skipped, std::vector<std::string>{
                           "odd: a binary property list holding an object of kind 0x37"});
}

TEST_F(UserDefaults, DefaultsRefusesBadInputWithAMessage) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"write", "d", "k", "-int", "12x"}, "Could not parse: 12x.  Try single-quoting it.\n"},
        {{"write", "d", "k", "-float", "nan"}, "Could not parse: nan.  Try single-quoting it.\n"},
        {{"write", "d", "k", "-float", "-inf"}, "Could not parse: -inf.  Try single-quoting it.\n"},
        {{"write", "d", "k", "-float", "1e999"},
         "Could not parse: 1e999.  Try single-quoting it.\n"},
        {{"write", "../escape", "k", "v"}, "defaults: \"../escape\" is no domain name\n"},
        {{"read", "a/b"}, "defaults: \"a/b\" is no domain name\n"},
        {{"export", "", "-"}, "defaults: \"\" is no domain name\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto result = defaults(arguments);
        // The remainder keeps the index in range for argument lists of different lengths: five
        // arguments print the fourth, two print the second, because 3 % 2 is 1, and three print
        // the first.
        EXPECT_EQ(result.status, 1) << arguments[3 % arguments.size()];
        EXPECT_EQ(result.standardError, message);
    }
    EXPECT_FALSE(fs::exists(home + "/Library/escape.plist"));
    // The refused numbers must not leave a file for the domain "d" behind either.
    EXPECT_FALSE(fs::exists(preferences() + "/d.plist"));
}

} // namespace

namespace {

using StandardUserDefaults = TemporaryHome;

TEST_F(StandardUserDefaults, AreTheDomainOfTheMainBundlesIdentifier) {
    auto& standard = mac::UserDefaults::standard();
    // The domain is not passed in; it is the bundle identifier of the test program itself.
    EXPECT_EQ(standard.domain(), "uk.co.kestovan.dovrane.platform-tests");
    int changes = 0;
    // The result is kept in a variable so that the subscription lasts through both changes; the
    // callback counts into a local of this test.
    auto counting = mac::UserDefaults::didChange().subscribe([&] { ++changes; });
    standard.set("setupShown", dovrane::PlistValue(true));
    standard.removeObject("setupShown");
    EXPECT_EQ(changes, 2);
    // The file is still there although its only key was removed again: removing a key does not
    // delete the domain.
    EXPECT_TRUE(
        std::filesystem::exists(preferences() + "/uk.co.kestovan.dovrane.platform-tests.plist"));
}

} // namespace
