/*
 * Runs JSON settings through the Karabiner importer and compares what comes out: key rules,
 * modifier remaps, modifier swaps, replaced rules and a line for what was skipped. rules() takes
 * the text, a profile name and optionally a way to look up apps; it throws a Failure when the text
 * is no settings file or has no such profile, while parts it cannot convert are reported in
 * skipped. The helpers wrap manipulators in a minimal settings file, so a test states only the
 * part it is about. The last tests read whole files from data folders and mainly compare counts.
 */
#include "DovraneKit/KarabinerImport.h"

#include "RealWorldData.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace dovrane;
namespace KI = KarabinerImport;

namespace {

// Reads in binary mode so that the bytes reach the importer unchanged. A file that cannot be
// opened gives an empty string, which the importer refuses as unreadable.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A settings file with one profile "P" holding one rule of `manipulators`.
std::string oneRule(const std::string& manipulators, const std::string& description = "R") {
    // Both arguments go in as raw JSON text. That lets a test pass several manipulators separated
    // by commas, or something that is no manipulator at all, but a quote in the description would
    // have to arrive escaped.
    return R"({"profiles":[{"name":"P","complex_modifications":{"rules":[{"description":")" +
           description + R"(","manipulators":[)" + manipulators + "]}]}}]}";
}

// Asks for the profile P that oneRule writes, so the two have to agree on the name.
KI::Result convert(const std::string& manipulators, const KI::AppBundles& apps = {}) {
    return KI::rules(oneRule(manipulators), "P", apps);
}

/// The output of the one rule a single manipulator "from a, to ..." gives.
std::optional<KeyRule::Output> outputOf(const std::string& to, const KI::AppBundles& apps = {}) {
    const auto r = convert(R"({"type":"basic","from":{"key_code":"a"},"to":)" + to + "}", apps);
    // Output that is refused leaves no rule, so an empty result here tells the caller that the
    // manipulator was not converted.
    if (r.rules.size() != 1)
        return std::nullopt;
    return r.rules.front().to;
}

KI::Failure::Case failureOf(std::string_view json, std::string_view profile) {
    try {
        // A call that throws nothing is recorded as a test failure at once. This matters because
        // the value returned after it, Unreadable, may be the very one the caller expects.
        KI::rules(json, profile);
    } catch (const KI::Failure& f) {
        return f.reason();
    }
    ADD_FAILURE() << "no failure";
    return KI::Failure::Unreadable{};
}

} // namespace

TEST(KarabinerImport, EveryReasonInOrder) {
    const auto r = KI::rules(
        readFile(std::filesystem::path(DOVRANE_TEST_DATA) / "karabiner/every-reason.json"),
        "Default");
    // The order is part of the check: simple modifications come first, then function keys,
    // devices, and the rules with their manipulators in turn. A line about a rule starts with its
    // description, or with its number or "Untitled rule" where there is none to use.
    const std::vector<std::string> want{
        "Simple modification a \u2192 b: only modifier keys can be swapped",
        "Simple modification a \u2192 ?: only modifier keys can be swapped",
        "Simple modification ? \u2192 right_option: only modifier keys can be swapped",
        "Function keys (2 settings): not imported",
        "Device 1: 3 simple modifications not imported",
        "Device 2: 1 fn function keys not imported",
        "Rule 1: not a rule",
        "Switched off: switched off in Karabiner",
        "Reasons: not a manipulator",
        "Reasons: only basic manipulators are supported",
        "Reasons: only key_code triggers are supported",
        "Reasons: only key_code triggers are supported",
        "Reasons: to_delayed_action isn't supported",
        "Reasons: its modifiers can't be read",
        "Reasons: its modifiers can't be read",
        "Reasons: its \u201Cto\u201D can't be read",
        "Reasons: only \u201Cfrontmost application\u201D conditions are supported, one "
        "\u201Cif\u201D "
        "at most",
        "Reasons: lone-tap rules aren't supported (This app's lone Win tap opens Start)",
        "Reasons: modifier remaps can only have \u201Cunless\u201D app conditions",
        "Reasons: to_after_key_up isn't supported",
        "Reasons: to_after_key_up isn't supported",
        "Reasons: the key left_shift can't start a shortcut",
        "Reasons: the modifier fn isn't supported",
        "Reasons: optional modifiers other than shift or any aren't supported",
        "Reasons: only keys or one shell command can be sent",
        "Untitled rule: the key caps_lock can't start a shortcut",
    };
    EXPECT_EQ(r.skipped, want);
    // The whole lists are compared above; going through them line by line as well points to the
    // entry that differs, and min keeps the index inside the shorter list.
    for (std::size_t i = 0; i < std::min(want.size(), r.skipped.size()); ++i)
        EXPECT_EQ(r.skipped[i], want[i]) << "line " << i;

    EXPECT_EQ(r.swaps,
              (std::vector<ModifierSwap>{{0x700000039, 0x7000000E0}, {0x7000000E7, 0x7000000E6}}));
    // The third member holds the app patterns of an "unless" condition, the one kind of condition
    // a remap can have.
    EXPECT_EQ(r.remaps, (std::vector<ModifierRemap>{
                            {Mods::leftShift, Mods::leftCommand, {"^com\\.apple\\.Terminal$"}}}));
    EXPECT_EQ(r.replaced, std::vector<std::string>{"Converted"});

    // Only the fields that differ from a fresh KeyRule are set here. Both rules come from one
    // Karabiner rule called Converted, so the key's name in brackets is what tells their titles
    // apart.
    KeyRule winH;
    winH.title = "Converted (H)";
    winH.from = 4;
    winH.mandatory = {ModReq::leftControl};
    winH.to = KeyRule::Key{123, {}};
    winH.source = "karabiner";
    KeyRule enter;
    enter.title = "Converted (Enter)";
    enter.from = 36;
    enter.mandatory = {ModReq::command};
    enter.optional = OptionalMods::any;
    enter.to = KeyRule::OpenApp{"com.apple.Terminal"};
    enter.source = "karabiner";
    EXPECT_EQ(r.rules, (std::vector<KeyRule>{winH, enter}));
}

TEST(KarabinerImport, ProfilesAndFailures) {
    const std::string twoProfiles =
        R"({"profiles":[{"name":"Work"},{"selected":true},{"name":""},{"name":"Work","x":1}]})";
    // A profile without a name is left out, while an empty name and a repeated one are kept, in
    // the order of the file.
    EXPECT_EQ(KI::profiles(twoProfiles), (std::vector<std::string>{"Work", "", "Work"}));

    // One entry that is no object spoils the whole list of profiles, and so does text after the
    // closing brace or a trailing comma. For the same text profiles() answers with an empty list
    // where rules() throws.
    for (const char* notSettings :
         {"", "not json", "[]", "{}", R"({"profiles":{}})", R"({"profiles":[{"name":"a"},1]})",
          R"({"global":{}})", "{\"profiles\":[]} trailing", R"({"profiles":[],})"}) {
        EXPECT_TRUE(KI::profiles(notSettings).empty()) << notSettings;
        EXPECT_EQ(failureOf(notSettings, "Default"), KI::Failure::Case(KI::Failure::Unreadable{}))
            << notSettings;
    }
    // An empty list of profiles is still a settings file, so the failure is the missing profile
    // and not the format.
    EXPECT_EQ(failureOf(R"({"profiles":[]})", "Default"),
              KI::Failure::Case(KI::Failure::NoProfile{"Default"}));
    // Names are compared with their case: "work" does not find "Work".
    EXPECT_EQ(failureOf(twoProfiles, "work"), KI::Failure::Case(KI::Failure::NoProfile{"work"}));

    EXPECT_EQ(KI::Failure(KI::Failure::Unreadable{}).errorDescription(),
              "That isn't a Karabiner settings file.");
    EXPECT_EQ(KI::Failure(KI::Failure::NoProfile{"Work"}).errorDescription(),
              "There's no profile called \u201CWork\u201D.");
    EXPECT_STREQ(KI::Failure(KI::Failure::NoProfile{"Work"}).what(),
                 "There's no profile called \u201CWork\u201D.");

    // The first profile of that name is the one converted.
    const auto every =
        readFile(std::filesystem::path(DOVRANE_TEST_DATA) / "karabiner/every-reason.json");
    EXPECT_EQ(KI::profiles(every), (std::vector<std::string>{"Default", "Default"}));
    EXPECT_EQ(KI::rules(every, "Default").swaps.size(), 2u);
}

TEST(KarabinerImport, RulesFromKeyManipulators) {
    // One manipulator with many parts filled in. Its conditions are one "if" with two patterns and
    // two "unless" entries, the first of them empty. A description on a condition and a repeat of
    // false on the output do not get it refused.
    const auto single = convert(
        R"({"type":"basic","from":{"key_code":"h","modifiers":{"mandatory":["left_control","shift","left_control"],"optional":["left_shift","right_shift"]}},
            "to":[{"key_code":"left_arrow","modifiers":["left_command","right_option"],"repeat":false}],
            "conditions":[{"type":"frontmost_application_if","bundle_identifiers":["^a$","b"],"description":"x"},
                          {"type":"frontmost_application_unless","bundle_identifiers":[]},
                          {"type":"frontmost_application_unless","bundle_identifiers":["c"]}]})");
    ASSERT_EQ(single.rules.size(), 1u);
    const KeyRule& r = single.rules.front();
    EXPECT_EQ(r.title, "R"); // one manipulator: the rule's own title
    EXPECT_TRUE(r.id.empty());
    // The modifiers stay in the order of the file, and the repeated left_control is kept.
    EXPECT_EQ(r.mandatory, (std::vector{ModReq::leftControl, ModReq::shift, ModReq::leftControl}));
    // left_shift and right_shift together come down to the one shift option.
    EXPECT_EQ(r.optional, OptionalMods::shift);
    EXPECT_EQ(r.to, KeyRule::Output(KeyRule::Key{123, Mods{Mods::leftCommand, Mods::rightOption}}));
    EXPECT_EQ(r.onlyIn, (std::vector<std::string>{"^a$", "b"}));
    // The lists of the "unless" conditions are joined, here an empty one and c.
    EXPECT_EQ(r.notIn, (std::vector<std::string>{"c"}));
    EXPECT_EQ(r.shownGroup(), KeyGroup::karabiner);

    // Two manipulators: each title names its key; a non-object still counts.
    const auto two =
        convert(R"({"type":"basic","from":{"key_code":"spacebar"},"to":[{"key_code":"a"}]}, 3)");
    ASSERT_EQ(two.rules.size(), 1u);
    EXPECT_EQ(two.rules.front().title, "R (Space)");
    EXPECT_EQ(two.skipped, std::vector<std::string>{"R: not a manipulator"});

    // An empty "to" has nothing to send; an absent one the same.
    for (const char* m : {R"({"type":"basic","from":{"key_code":"q"},"to":[]})",
                          R"({"type":"basic","from":{"key_code":"q"}})"})
        EXPECT_EQ(convert(m).skipped,
                  std::vector<std::string>{"R: only keys or one shell command can be sent"});

    // Key names outside the table are refused as triggers and as output.
    EXPECT_EQ(
        convert(R"({"type":"basic","from":{"key_code":"fn"},"to":[{"key_code":"a"}]})").skipped,
        std::vector<std::string>{"R: the key fn can't start a shortcut"});
    // Each of these is refused for a reason of its own: a key outside the table, a modifier that
    // isn't supported, a member the importer does not take, two commands, and a command mixed with
    // a key. The manipulator gives no rule at all then, not one that sends a part of it.
    EXPECT_FALSE(outputOf(R"([{"key_code":"volume_increment"}])"));
    EXPECT_FALSE(outputOf(R"([{"key_code":"a","modifiers":["fn"]}])"));
    EXPECT_FALSE(outputOf(R"([{"key_code":"a","lazy":true}])"));
    EXPECT_FALSE(outputOf(R"([{"shell_command":"ls"},{"shell_command":"ls"}])"));
    EXPECT_FALSE(outputOf(R"([{"shell_command":"ls","key_code":"a"}])"));
}

TEST(KarabinerImport, OutputsThatAreActionsOrStrokes) {
    using O = KeyRule::Output;
    // A stroke that stands for a system action becomes that action. The modifiers have to match as
    // well: with shift added, f11 is an ordinary key again.
    EXPECT_EQ(outputOf(R"([{"key_code":"f11"}])"), O(KeyRule::Builtin{KeyAction::showDesktop}));
    EXPECT_EQ(outputOf(R"([{"key_code":"f11","modifiers":"shift"}])"),
              O(KeyRule::Key{103, Mods::leftShift}));
    EXPECT_EQ(outputOf(R"([{"key_code":"q","modifiers":["control","command"]}])"),
              O(KeyRule::Builtin{KeyAction::lockScreen}));
    // With left_control and right_command the stroke is not taken for the lock shortcut and stays
    // a key with its sided modifiers.
    EXPECT_EQ(outputOf(R"([{"key_code":"q","modifiers":["left_control","right_command"]}])"),
              O(KeyRule::Key{12, Mods(0x11)}));
    // In a sequence the strokes stay strokes: f11, an action when it stands alone, is sent here as
    // key 103.
    EXPECT_EQ(outputOf(R"([{"key_code":"f11"},{"key_code":"q","modifiers":"left_command"}])"),
              O(KeyRule::Keys{{{103, {}}, {12, Mods::leftCommand}}}));
}

TEST(KarabinerImport, ShellCommandsThatOpenApps) {
    // Records each path asked about, so the test can check the order of the search and where it
    // stops.
    std::vector<std::string> looked;
    // Some App is in two of the folders searched and Mine only in the home folder, so the results
    // show which folder wins and how far the search goes.
    const std::map<std::string, std::string> installed{
        {"/System/Applications/Some App.app", "com.example.system"},
        {"/Users/me/Applications/Some App.app", "com.example.home"},
        {"/Users/me/Applications/Mine.app", "com.example.mine"},
    };
    // The second member is the home folder, whose Applications folder is the last one searched.
    // The lookup holds references to the locals above, so it must not outlive this test.
    const KI::AppBundles apps{[&](const std::string& path) -> std::optional<std::string> {
                                  looked.push_back(path);
                                  auto it = installed.find(path);
                                  if (it == installed.end())
                                      return std::nullopt;
                                  return it->second;
                              },
                              "/Users/me"};
    auto shell = [&](const std::string& command) {
        // Building the JSON with the library escapes the quotes and line breaks in the command;
        // pasted in as raw text they would break it.
        return outputOf(Json::array({{{"shell_command", command}}}).dump(), apps);
    };
    using O = KeyRule::Output;
    EXPECT_EQ(shell("open -b com.apple.Terminal"), O(KeyRule::OpenApp{"com.apple.Terminal"}));
    // Blank space around the command and the quotes around the name are removed before the name is
    // looked up.
    EXPECT_EQ(shell(" \n open -a 'Some App'\n"), O(KeyRule::OpenApp{"com.example.system"}));
    EXPECT_EQ(shell("open -a \"Mine\""), O(KeyRule::OpenApp{"com.example.mine"}));
    // The search stops at the first hit: Some App is found in the second folder, so its copy in
    // the home folder is not asked about, while Mine goes through all five. The -b form already
    // gives an identifier, so it adds no lookup.
    EXPECT_EQ(looked,
              (std::vector<std::string>{
                  "/Applications/Some App.app", "/System/Applications/Some App.app",
                  "/Applications/Mine.app", "/System/Applications/Mine.app",
                  "/System/Applications/Utilities/Mine.app",
                  "/System/Library/CoreServices/Mine.app", "/Users/me/Applications/Mine.app"}));
    // An app that is not found keeps its name as written, so the rule still says what to open.
    EXPECT_EQ(shell("open -a Nowhere"), O(KeyRule::OpenApp{"Nowhere"}));

    // A name that is a path is opened as it stands, never joined to a folder.
    looked.clear();
    for (const char* name :
         {"../../../Users/me/Applications/Mine", "/Applications/Some App", ".", ".."})
        EXPECT_EQ(shell(std::string("open -a '") + name + "'"), O(KeyRule::OpenApp{name})) << name;
    EXPECT_TRUE(looked.empty());

    // Only the plain form with one app becomes an action that opens it. A further argument, a
    // doubled space, a missing name or an unclosed quote leaves a shell command, whose text is
    // kept as it is, blanks at the ends included.
    for (const char* command :
         {"open -a Safari --args x", "open  -a Safari", "say hi", "open -c Safari",
          "open -a 'Safari", "open -a", " open -a Sa'fari "})
        EXPECT_EQ(shell(command), O(KeyRule::Shell{command})) << command;
}

TEST(KarabinerImport, ModifierRemapsAndLoneTaps) {
    // Two forms of to_after_key_up do not stand in the way of a remap: an empty list, and one that
    // repeats the remap's own target. The optional "any" on the trigger is accepted too.
    const auto remap = convert(
        R"({"type":"basic","from":{"key_code":"right_option","modifiers":{"optional":["any"]}},
            "to":[{"key_code":"right_control"}],"to_after_key_up":[]},
           {"type":"basic","from":{"key_code":"left_command"},"to":[{"key_code":"left_option"}],
            "to_after_key_up":[{"key_code":"left_option"}]})");
    EXPECT_EQ(remap.remaps,
              (std::vector<ModifierRemap>{{Mods::rightOption, Mods::rightControl, {}},
                                          {Mods::leftCommand, Mods::leftOption, {}}}));
    EXPECT_TRUE(remap.skipped.empty());

    // A sided trigger whose "to" is no single sided modifier is no remap and
    // cannot start a rule either.
    for (const char* to :
         {R"([{"key_code":"control"}])", R"([{"key_code":"left_option"},{"key_code":"a"}])",
          R"([{"key_code":"left_option","modifiers":["shift"]}])"})
        EXPECT_EQ(
            convert(std::string(R"({"type":"basic","from":{"key_code":"left_command"},"to":)") +
                    to + "}")
                .skipped,
            std::vector<std::string>{"R: the key left_command can't start a shortcut"});

    // Left Control alone for F19 is replaced, held keys left_control or none.
    const auto lone = convert(
        R"({"type":"basic","from":{"key_code":"left_control"},"to_if_alone":[{"key_code":"f19"}]},
           {"type":"basic","from":{"key_code":"left_control"},"to":[{"key_code":"left_control"},{"key_code":"left_control"}],"to_if_alone":[{"key_code":"f19"}]})");
    // Each replaced manipulator adds its rule's title, so a rule with two of them is listed twice,
    // and neither is reported as skipped.
    EXPECT_EQ(lone.replaced, (std::vector<std::string>{"R", "R"}));
    EXPECT_TRUE(lone.skipped.empty());

    const std::string refusal =
        "R: lone-tap rules aren't supported (This app's lone Win tap opens Start)";
    // Each case departs from the accepted form in one point: another key sent, another trigger, a
    // required modifier, another held key, an extra member, a to_after_key_up even though it is
    // empty, and an app condition. All of them get the same refusal.
    for (
        const char* m :
        {R"({"type":"basic","from":{"key_code":"left_control"},"to_if_alone":[{"key_code":"escape"}]})",
         R"({"type":"basic","from":{"key_code":"right_control"},"to_if_alone":[{"key_code":"f19"}]})",
         R"({"type":"basic","from":{"key_code":"left_control","modifiers":{"mandatory":"shift"}},"to_if_alone":[{"key_code":"f19"}]})",
         R"({"type":"basic","from":{"key_code":"left_control"},"to":[{"key_code":"a"}],"to_if_alone":[{"key_code":"f19"}]})",
         R"({"type":"basic","from":{"key_code":"left_control"},"to_if_alone":[{"key_code":"f19","repeat":true}]})",
         R"({"type":"basic","from":{"key_code":"left_control"},"to_if_alone":[{"key_code":"f19"}],"to_after_key_up":[]})",
         R"({"type":"basic","from":{"key_code":"left_control"},"to_if_alone":[{"key_code":"f19"}],
              "conditions":[{"type":"frontmost_application_unless","bundle_identifiers":["x"]}]})"})
        EXPECT_EQ(convert(m).skipped, std::vector<std::string>{refusal}) << m;
}

TEST(KarabinerImport, AppConditionShapes) {
    const std::string reason = "R: only \u201Cfrontmost application\u201D conditions are "
                               "supported, one \u201Cif\u201D at most";
    // The cases are: no list, an entry that is no object, identifiers that are missing, not
    // strings or not in a list, an extra member, a second "if", and a condition of another type.
    // The whole manipulator is skipped and not just the condition, because without it the shortcut
    // would no longer be limited to the apps it was written for.
    for (
        const char* conditions :
        {R"({})", R"([1])", R"([{"type":"frontmost_application_if"}])",
         R"([{"type":"frontmost_application_if","bundle_identifiers":[1]}])",
         R"([{"type":"frontmost_application_if","bundle_identifiers":"a"}])",
         R"([{"type":"frontmost_application_if","bundle_identifiers":[],"file_paths":[]}])",
         R"([{"type":"frontmost_application_if","bundle_identifiers":["a"]},{"type":"frontmost_application_if","bundle_identifiers":["b"]}])",
         R"([{"type":"device_if","bundle_identifiers":["a"]}])"})
        EXPECT_EQ(
            convert(
                std::string(
                    R"({"type":"basic","from":{"key_code":"a"},"to":[{"key_code":"b"}],"conditions":)") +
                conditions + "}")
                .skipped,
            std::vector<std::string>{reason})
            << conditions;
}

// Users' own files, as they have them: every profile converts without a
// failure, with what the importer converts and the count of what it reports.
TEST(KarabinerImport, ReadsEveryRealSettingsFile) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    // The defaulted comparison lets a single check cover all the counts of a profile.
    struct Counts {
        std::size_t rules, remaps, swaps, replaced, skipped;
        bool operator==(const Counts&) const = default;
    };
    // clang-format off
    const std::map<std::pair<std::string, std::string>, Counts> want{
        {{"bhupesh-minimal-capslock-held.json", "Default profile"}, {0, 0, 0, 0, 1}},
        {{"caillou-per-device-pc-keyboard-swaps.json", "Default profile"}, {0, 0, 1, 0, 3}},
        {{"flunderpero-two-profiles-dvorak-variables.json", "Default profile"}, {0, 0, 0, 0, 2}},
        {{"flunderpero-two-profiles-dvorak-variables.json", "MacBookPro Dvorak"}, {0, 0, 0, 0, 145}},
        {{"gilacost-left-control-escape-media-fnkeys.json", "Default profile"}, {0, 0, 1, 0, 2}},
        {{"harsilspatel-shift-parens-to-if-alone.json", "Default"}, {5, 0, 0, 0, 6}},
        {{"jasonrudolph-hyper-fnkeys-ignored-devices.json", "Default profile"}, {0, 0, 1, 0, 2}},
        {{"jasonrudolph-legacy-object-form.json", "Default profile"}, {0, 0, 1, 0, 2}},
        {{"joelazar-block-cmd-tab-empty-to.json", "Default profile"}, {0, 0, 0, 0, 1}},
        {{"kory-smith-superduper-mouse-mode-variables.json", "Default"}, {0, 0, 0, 0, 26}},
        {{"wookayin-realforce-home-end.json", "Default profile"}, {2, 0, 1, 0, 5}},
        {{"wookayin-v2-frontmost-app-home-end-device-mods.json", "Default profile"}, {6, 0, 1, 0, 6}},
    };
    // clang-format on
    std::size_t seen = 0;
    // A directory is listed in no fixed order, so the counts are looked up by file name and
    // profile and not by position.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string json = readFile(entry.path());
        const auto names = KI::profiles(json);
        EXPECT_FALSE(names.empty()) << entry.path();
        for (const auto& name : names) {
            ++seen;
            KI::Result r;
            ASSERT_NO_THROW(r = KI::rules(json, name)) << entry.path() << " " << name;
            const auto it = want.find({entry.path().filename().string(), name});
            // A file or profile that is not in the table ends the test here, so adding a data file
            // means adding its counts.
            ASSERT_NE(it, want.end()) << entry.path() << " " << name;
            EXPECT_EQ((Counts{r.rules.size(), r.remaps.size(), r.swaps.size(), r.replaced.size(),
                              r.skipped.size()}),
                      it->second)
                << entry.path() << " " << name;
        }
    }
    // Catches the opposite case, an entry in the table whose file or profile was not met.
    EXPECT_EQ(seen, want.size());

    // Counts say nothing about content, so one file is looked at more closely: the shortcut and
    // app pattern of its fifth rule, and the first line it reports.
    const auto chrome =
        KI::rules(readFile(folder / "wookayin-v2-frontmost-app-home-end-device-mods.json"),
                  "Default profile");
    ASSERT_EQ(chrome.rules.size(), 6u);
    EXPECT_EQ(chrome.rules[4].shortcut(false), "Left Control+W");
    EXPECT_EQ(chrome.rules[4].onlyIn.size(), 1u);
    EXPECT_EQ(chrome.skipped.front(),
              "Simple modification right_command \u2192 f18: only modifier keys can be swapped");
}

// Karabiner takes a lone event for a list of one, and older versions wrote
// simple modifications and function keys as one object from key to key:
// each converts as the list it abbreviates, and what is left is reported.
TEST(KarabinerImport, ReadsAbbreviatedFormsAsTheirLists) {
    // Two spellings of the same settings, which have to convert alike.
    struct Form {
        std::string abbreviated, list;
        std::size_t converted; // swaps, remaps, rules and replaced rules
    };
    // In the first pair only caps_lock to left_control converts; right_option to f17 and the
    // function keys are reported. In the second the device settings are merely counted, so an
    // empty object can stand for each entry of the list form. The third gives 3: a key rule, a
    // replaced lone-tap rule and a remap.
    const std::vector<Form> forms = {
        {R"("simple_modifications":{"caps_lock":"left_control","right_option":"f17"},
            "fn_function_keys":{"f1":"mute","f2":"volume_down"})",
         R"("simple_modifications":[
              {"from":{"key_code":"caps_lock"},"to":[{"key_code":"left_control"}]},
              {"from":{"key_code":"right_option"},"to":[{"key_code":"f17"}]}],
            "fn_function_keys":[{"from":{"key_code":"f1"},"to":[{"key_code":"mute"}]},
              {"from":{"key_code":"f2"},"to":[{"key_code":"volume_down"}]}])",
         1},
        {R"("simple_modifications":[{"from":{"key_code":"caps_lock"},"to":{"key_code":"left_control"}}],
            "devices":[{"simple_modifications":{"a":"b"},"fn_function_keys":{"f1":"mute"}}])",
         R"("simple_modifications":[{"from":{"key_code":"caps_lock"},"to":[{"key_code":"left_control"}]}],
            "devices":[{"simple_modifications":[{}],"fn_function_keys":[{}]}])",
         1},
        {R"("complex_modifications":{"rules":[{"description":"R","manipulators":[
              {"type":"basic","from":{"key_code":"a","modifiers":{"mandatory":["control"]}},
               "to":{"key_code":"c","modifiers":["command"]}},
              {"type":"basic","from":{"key_code":"left_control"},"to":{"key_code":"left_control"},
               "to_if_alone":{"key_code":"f19"}},
              {"type":"basic","from":{"key_code":"right_command"},"to":{"key_code":"right_option"},
               "to_after_key_up":{"key_code":"right_option"}}]}]})",
         R"("complex_modifications":{"rules":[{"description":"R","manipulators":[
              {"type":"basic","from":{"key_code":"a","modifiers":{"mandatory":["control"]}},
               "to":[{"key_code":"c","modifiers":["command"]}]},
              {"type":"basic","from":{"key_code":"left_control"},"to":[{"key_code":"left_control"}],
               "to_if_alone":[{"key_code":"f19"}]},
              {"type":"basic","from":{"key_code":"right_command"},"to":[{"key_code":"right_option"}],
               "to_after_key_up":[{"key_code":"right_option"}]}]}]})",
         3},
    };
    const auto settings = [](const std::string& members) {
        // The members are pasted straight into the profile object, so a form brings no outer
        // braces of its own.
        return R"({"profiles":[{"name":"P",)" + members + "}]}";
    };
    for (const auto& [abbreviated, list, converted] : forms) {
        const auto got = KI::rules(settings(abbreviated), "P");
        const auto want = KI::rules(settings(list), "P");
        EXPECT_EQ(got.rules, want.rules) << abbreviated;
        EXPECT_EQ(got.remaps, want.remaps) << abbreviated;
        EXPECT_EQ(got.swaps, want.swaps) << abbreviated;
        EXPECT_EQ(got.replaced, want.replaced) << abbreviated;
        EXPECT_EQ(got.skipped, want.skipped) << abbreviated;
        // Two results would also agree if both were empty; this sum makes sure that something was
        // converted, and how much.
        EXPECT_EQ(got.rules.size() + got.remaps.size() + got.swaps.size() + got.replaced.size(),
                  converted)
            << abbreviated;
    }

    // The real file written so.
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    const auto legacy =
        KI::rules(readFile(folder / "jasonrudolph-legacy-object-form.json"), "Default profile");
    // The function keys are counted by the members of their object: twelve settings give one line
    // with the number, while the simple modification that fails gets a line to itself.
    ASSERT_EQ(legacy.swaps.size(), 1u);
    EXPECT_EQ(legacy.skipped,
              (std::vector<std::string>{
                  "Simple modification right_option \u2192 f17: only modifier keys can be swapped",
                  "Function keys (12 settings): not imported"}));
}

// Rule files from Karabiner's rule gallery are no settings files; their
// rules convert once placed in a profile.
TEST(KarabinerImport, ConvertsRealRuleFilesPlacedInAProfile) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner-rules");
    // The number of rules expected from each file. A 0 stands for a file that must get through
    // without a failure although it gives no rule.
    const std::map<std::string, std::size_t> rulesWanted{
        {"ShangjinTang-hyper-fkeys-rules.json", 12},
        {"jasonrudolph-1password-browsers-only.json", 1},
        {"jasonrudolph-xcode-frontmost-if.json", 1},
        {"rux616-windows-shortcuts-early-ctrl-as-cmd.json", 38},
        {"harsilspatel-bare-manipulator-fragment.json", 0},
    };
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        const std::string text = readFile(entry.path());
        EXPECT_TRUE(KI::profiles(text).empty()) << entry.path();
        // As it stands, a rule file is refused like text that is no settings at all, which is why
        // its rules are put into a profile below.
        EXPECT_EQ(failureOf(text, "Default"), KI::Failure::Case(KI::Failure::Unreadable{}));
        const auto rules = parseJson(text);
        ASSERT_TRUE(rules) << entry.path();
        // Where the file has no rules member, value() supplies an empty list, so the settings
        // around it stay readable and simply give nothing.
        const Json settings = {
            {"profiles",
             {{{"name", "P"},
               {"complex_modifications", {{"rules", rules->value("rules", Json::array())}}}}}}};
        KI::Result r;
        ASSERT_NO_THROW(r = KI::rules(settings.dump(), "P")) << entry.path();
        // at() throws for a name that is not in the table, so an unlisted file fails the test.
        EXPECT_EQ(r.rules.size(), rulesWanted.at(entry.path().filename().string())) << entry.path();
    }
    // The loop sees only the files that are there; this comparison notices a listed one that is
    // missing.
    EXPECT_EQ(files, rulesWanted.size());
}
