/*
 * Checks how text typed into a run box becomes a target: an app, something to open, a command with
 * arguments, or nothing found. A made-up machine answers the questions about files, executables
 * and schemes and logs them, so the tests can check both the result and which questions were
 * asked. The smaller steps are then tested alone: expanding paths, reading schemes and URLs,
 * splitting arguments, keeping the history and completing text. The last tests go the other way,
 * from a browsed path to text that must lead back to the same file.
 */
#include "DovraneKit/RunResolution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

using namespace dovrane;

namespace dovrane {
// Names the alternative along with its content, since an App and an Open can hold the same URL and
// would look alike in a failure message.
void PrintTo(const RunTarget& target, std::ostream* os) {
    using namespace runtarget;
    std::visit(
        [os](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            // The alternatives have different members, so the branches must be chosen at compile
            // time: with a plain if, t.url would not compile for a Command.
            if constexpr (std::is_same_v<T, App>)
                *os << "app(" << t.url.string() << ")";
            else if constexpr (std::is_same_v<T, Open>)
                *os << "open(" << t.url.string() << ")";
            else if constexpr (std::is_same_v<T, Command>) {
                *os << "command(" << t.executable;
                // The quotes make an empty argument visible and show where one with spaces ends.
                for (const auto& a : t.arguments)
                    *os << ", \"" << a << "\"";
                *os << ")";
            } else if constexpr (std::is_same_v<T, NotFound>)
                *os << "notFound(" << t.text << ")";
            else
                *os << "empty";
        },
        target);
}
} // namespace dovrane

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace run_resolution_test {
using namespace dovrane::runtarget;

namespace {

// The text must be a valid URL, because the result of parse is used without a check.
Url url(std::string_view text) {
    return *Url::parse(text);
}

const Url textEdit = url("file:///System/Applications/TextEdit.app/");
const Url safari = url("file:///Applications/Safari.app/");
const Url code = url("file:///Applications/Visual%20Studio%20Code.app/");
const Url cafe = url("file:///Applications/Caf%C3%A9.app/");

/// A small machine: a home folder, a few files, folders, commands and apps.
struct Machine {
    // Folders are listed without a trailing slash; the lookup removes it from the question.
    std::set<std::string> folders{"/", "/Users", "/Users/ana", "/Users/ana/My Projects",
                                  "/Applications"};
    std::set<std::string> files{"/Users/ana/notes.txt"};
    // ls exists twice, so the result shows which folder is searched first.
    std::set<std::string> executables{"/Users/ana/bin/tool", "/usr/bin/git", "/usr/local/bin/ls",
                                      "/bin/ls"};
    std::set<std::string> schemes{"mailto", "x-apple.systempreferences", "file", "https"};
    std::vector<std::string> asked; // every closure call, in order

    // The closures hold a pointer to this machine, so it has to outlive the returned world. They
    // read the sets when asked, not when the world is made.
    RunWorld world() {
        auto strip = [](std::string p) {
            // Stops at one character so that "/" stays "/", while "/Applications/" becomes
            // "/Applications".
            while (p.size() > 1 && p.ends_with('/'))
                p.pop_back();
            return p;
        };
        return RunWorld(
            "/Users/ana",
            {{"textedit", textEdit},
             {"com.apple.textedit", textEdit},
             {"safari", safari},
             {"com.apple.safari", safari},
             {"visual studio code", code},
             // As read from a disk that stores names decomposed.
             {"cafe\u0301", cafe}},
            [this, strip](const std::string& p) {
                // Logs the path as asked, before the slash is removed, so the log shows the exact
                // question.
                asked.push_back("exists " + p);
                const std::string q = strip(p);
                // An executable exists as well, otherwise "~/bin/tool" would look like a missing
                // path.
                return folders.contains(q) || files.contains(q) || executables.contains(q);
            },
            [this](const std::string& p) {
                asked.push_back("isExecutable " + p);
                // Compared without removing a slash, so only the exact path counts as executable.
                return executables.contains(p);
            },
            [this](const std::string& s) {
                asked.push_back("handlesScheme " + s);
                return schemes.contains(s);
            });
    }
};

struct Case {
    const char* typed;
    RunTarget want;
};

} // namespace

TEST(RunResolution, EveryStepResolvesItsKindOfText) {
    const Case cases[] = {
        // Nothing typed
        {" \t\n \u2028", Empty{}},
        // Windows aliases
        {"notepad", App{textEdit}},
        {"  NotePad\n", App{textEdit}},
        {"WordPad", App{textEdit}},
        {"appwiz.cpl", Open{url("file:///Applications/")}},
        {"ncpa.cpl", Open{url("x-apple.systempreferences:com.apple.Network-Settings.extension")}},
        // Not installed, no command of that name, one label: nothing at all.
        {"calc", NotFound{"calc"}},
        // An alias with an argument is no alias.
        {"notepad notes.txt", NotFound{"notepad notes.txt"}},
        // URLs with a scheme some app handles
        {"mailto:ana@example.com", Open{url("mailto:ana@example.com")}},
        {"MailTo:ana@example.com", Open{url("MailTo:ana@example.com")}},
        {"x-apple.systempreferences:com.apple.Battery-Settings.extension",
         Open{url("x-apple.systempreferences:com.apple.Battery-Settings.extension")}},
        {"c:stuff", NotFound{"c:stuff"}},
        {"mailto:ana smith", NotFound{"mailto:ana smith"}},
        // Paths: folders open, executables run, "~", "." and ".." start at home
        {"~", Open{url("file:///Users/ana")}},
        {".", Open{url("file:///Users/ana")}},
        {"..", Open{url("file:///Users")}},
        {"../", Open{url("file:///Users/")}},
        {"/Applications/", Open{url("file:///Applications/")}},
        {"~/notes.txt", Open{url("file:///Users/ana/notes.txt")}},
        {"./notes.txt", Open{url("file:///Users/ana/notes.txt")}},
        {"~/bin/tool", Command{"/Users/ana/bin/tool", {}}},
        {"notes.txt", NotFound{"notes.txt"}}, // never relative to a working folder
        // Apps by name or bundle identifier, with or without ".app"
        {"Safari", App{safari}},
        {"safari.APP", App{safari}},
        {"com.apple.Safari", App{safari}},
        {"Visual Studio Code", App{code}},
        {"Café", App{cafe}},
        // Quoted or escaped paths and apps are opened, not run
        {"\"/Users/ana/My Projects\"", Open{url("file:///Users/ana/My%20Projects")}},
        {"~/My\\ Projects/", Open{url("file:///Users/ana/My%20Projects/")}},
        {"'visual studio code.app'", App{code}},
        // Commands with arguments
        {"git status --short", Command{"/usr/bin/git", {"status", "--short"}}},
        {"ls ~/Documents ~ ~bob \"~/x\"",
         Command{"/usr/local/bin/ls", {"/Users/ana/Documents", "/Users/ana", "~bob", "~/x"}}},
        {"ls 'a b' \"\"", Command{"/usr/local/bin/ls", {"a b", ""}}},
        {"/usr/bin/git log", Command{"/usr/bin/git", {"log"}}},
        {"~/bin/tool --help", Command{"/Users/ana/bin/tool", {"--help"}}},
        {"./bin/tool --help", NotFound{"./bin/tool --help"}},
        {"bin/tool", NotFound{"bin/tool"}},
        {"git \"unclosed", NotFound{"git \"unclosed"}},
        // Web addresses
        {"GitHub.com/Ana/Repo?tab=1#top", Open{url("https://GitHub.com/Ana/Repo?tab=1#top")}},
        {"example.co.uk:8443/x", Open{url("https://example.co.uk:8443/x")}},
        {"www.example.zz", Open{url("https://www.example.zz")}},
        {"example.zz", NotFound{"example.zz"}},
        {"localhost:8080", NotFound{"localhost:8080"}},
        {"example..com", NotFound{"example..com"}},
        {"ex_ample.com", NotFound{"ex_ample.com"}},
        // Not a URL by the library's rule: a non-ASCII path must be escaped.
        {"example.com/ä", NotFound{"example.com/ä"}},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so no log or change carries over from the case before.
        Machine machine;
        EXPECT_EQ(resolveRun(c.typed, machine.world()), c.want) << "typed: " << c.typed;
    }
}

TEST(RunResolution, AskTheMachineOnlyWhatEachStepNeeds) {
    Machine machine;
    // A drive-letter text asks about its one letter, then is tried as a path,
    // a command and a web address.
    EXPECT_EQ(resolveRun("C:stuff", machine.world()), RunTarget(NotFound{"C:stuff"}));
    // The scheme is asked for in lower case, but the command keeps its capital C. There is no
    // "exists" question, because the text does not begin like a path. The six folders are asked in
    // search order, and ElementsAre checks that order.
    EXPECT_THAT(machine.asked, testing::ElementsAre(
                                   "handlesScheme c", "isExecutable /opt/homebrew/bin/C:stuff",
                                   "isExecutable /usr/local/bin/C:stuff",
                                   "isExecutable /usr/bin/C:stuff", "isExecutable /bin/C:stuff",
                                   "isExecutable /usr/sbin/C:stuff", "isExecutable /sbin/C:stuff"));

    // An alias of a URL never consults the apps; a known app is not looked for on disk.
    machine.asked.clear();
    // The results do not matter here, only that neither call adds to the log.
    resolveRun("appwiz.cpl", machine.world());
    resolveRun("notepad", machine.world());
    EXPECT_TRUE(machine.asked.empty());
}

TEST(RunResolution, AliasOfAMissingAppFallsThroughToCommands) {
    Machine machine;
    // The alias still points to an app this machine lacks, so the command is found under the typed
    // name.
    machine.executables.insert("/usr/sbin/calc");
    EXPECT_EQ(resolveRun("calc", machine.world()), RunTarget(Command{"/usr/sbin/calc", {}}));
    // This folder is searched before /usr/sbin, so the new command hides the one above.
    machine.executables.insert("/usr/local/bin/calc");
    EXPECT_EQ(resolveRun("calc 2+2", machine.world()),
              RunTarget(Command{"/usr/local/bin/calc", {"2+2"}}));
}

TEST(RunResolution, ExpandRunPath) {
    EXPECT_EQ(expandRunPath("~", "/Users/ana"), "/Users/ana");
    // The trailing slash is kept, so a folder typed with one stays marked as a folder.
    EXPECT_EQ(expandRunPath("~/", "/Users/ana"), "/Users/ana/");
    // The two dots are resolved, not just appended: the parent of /Users/ana is /Users, and bob is
    // added to it.
    EXPECT_EQ(expandRunPath("../bob", "/Users/ana"), "/Users/bob");
    EXPECT_EQ(expandRunPath("..", "/Users"), "/");
    EXPECT_EQ(expandRunPath("./a/b", "/Users/ana"), "/Users/ana/a/b");
    EXPECT_EQ(expandRunPath("/etc", "/Users/ana"), "/etc");
    // Only "~", "." and ".." as a whole first part lead to the home folder. "~bob" would be
    // another user's home, and "..." and ".hidden" are ordinary names. The accent joins the last
    // tilde into a different character.
    for (const char* refused : {"~bob", "...", ".hidden", "a/b", "", "~\u0301/x"})
        EXPECT_EQ(expandRunPath(refused, "/Users/ana"), std::nullopt) << refused;
}

TEST(RunResolution, RunSchemeFollowsRfc3986) {
    EXPECT_EQ(runScheme("HTTP://x"), "http");
    EXPECT_EQ(runScheme("x-apple.systempreferences:a"), "x-apple.systempreferences");
    // The scheme ends at the first colon; later ones belong to the rest.
    EXPECT_EQ(runScheme("svn+ssh:a:b"), "svn+ssh");
    // A single letter is a valid scheme here. A drive letter is turned away later, when no app
    // handles it.
    EXPECT_EQ(runScheme("c:"), "c");
    // A scheme starts with an ASCII letter and allows no space or underscore. In the last text the
    // accent joins the colon, so no plain colon is left.
    for (const char* none : {"no colon", ":x", "1http:x", "ht tp:x", "h_t:x", "é:x", "a:\u0301x"})
        EXPECT_EQ(runScheme(none), std::nullopt) << none;
}

TEST(RunResolution, Urls) {
    // No scheme is needed, but each percent sign must be followed by two hexadecimal digits.
    for (const char* good : {"https://a.b/c%20d?q=[1]&r=(2)#f", "x:y", "relative/path", "%41"})
        EXPECT_TRUE(Url::parse(good).has_value()) << good;
    for (const char* bad : {"", "a b", "%", "%4", "%zz", "a%2", "é", "a\"b", "a<b>", "a{b}", "a|b",
                            "a\\b", "a^b", "a`b", "a\tb"})
        EXPECT_FALSE(Url::parse(bad).has_value()) << bad;

    // The flag marks a folder and adds the closing slash.
    EXPECT_EQ(Url::fileURL("/Users/ana/My Projects", true).string(),
              "file:///Users/ana/My%20Projects/");
    // "#" and "?" have to be escaped, or the rest of the path would be read as a fragment or a
    // query. A percent sign in a name becomes %25 so that it is not taken for an escape.
    EXPECT_EQ(Url::fileURL("/a;b#c?d%e/é~:@", false).string(),
              "file:///a%3Bb%23c%3Fd%25e/%C3%A9~:@");
    EXPECT_EQ(url("MailTo:x").scheme(), "mailto");
    // A slash before the colon makes this a path, so there is no scheme.
    EXPECT_EQ(url("/path:x").scheme(), "");
}

TEST(SplitArguments, QuotesEscapesAndTilde) {
    using Words = std::vector<std::string>;
    // Single quotes keep everything as it is. In double quotes a backslash escapes only a quote or
    // another backslash, so \n stays two characters; outside quotes it takes the next character
    // literally. A tilde is expanded only unquoted, at the start of a word, and alone or before a
    // slash. An open quote or a lone final backslash gives no result, which differs from the empty
    // list for blank text.
    const std::pair<const char*, std::optional<Words>> cases[] = {
        {"", Words{}},
        {" \t \n ", Words{}},
        {"a  b\tc\nd", Words{"a", "b", "c", "d"}},
        {"a\r\nb", Words{"a\r\nb"}}, // a carriage return is no separator
        {"'a \\ b'", Words{"a \\ b"}},
        {"\"a \\\" \\\\ \\n\"", Words{"a \" \\ \\n"}},
        {"a\\ b", Words{"a b"}},
        {"\\'x", Words{"'x"}},
        {"pre\"mid dle\"post", Words{"premid dlepost"}},
        {"\"\"", Words{""}},
        {"a \"\" b", Words{"a", "", "b"}},
        {"~", Words{"/h"}},
        {"~/x ~user x~ '~/q' \\~/r", Words{"/h/x", "~user", "x~", "~/q", "~/r"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {"trailing\\", std::nullopt},
        {"\"inside\\\"", std::nullopt},
        {"\\\\", Words{"\\"}},
        {"'\u0301a b'", std::nullopt}, // a quote with an accent is no quote
    };
    for (const auto& [line, want] : cases)
        EXPECT_EQ(splitArguments(line, "/h"), want) << line;
}

TEST(Remembering, KeepsTheHistoryShortTrimmedAndFreeOfCaseDuplicates) {
    const std::vector<std::string> history{"cmd", "Notepad", "calc"};
    // The text is trimmed first and then compared without case, so "Notepad" goes and the new
    // spelling takes the front.
    EXPECT_EQ(remembering("  notepad \n", history),
              (std::vector<std::string>{"notepad", "cmd", "calc"}));
    // Comparing byte by byte or letter by letter is not enough: ß has to equal SS.
    EXPECT_EQ(remembering("STRASSE", {"straße", "x"}), (std::vector<std::string>{"STRASSE", "x"}));
    EXPECT_EQ(remembering(" \n", history), history);

    std::vector<std::string> full;
    // Fills the history to its limit of 26, so one more entry has to push out the last, "entry
    // 25".
    for (int i = 0; i < 26; ++i)
        full.push_back("entry " + std::to_string(i));
    const auto pushed = remembering("new", full);
    ASSERT_EQ(pushed.size(), 26u);
    EXPECT_EQ(pushed.front(), "new");
    EXPECT_EQ(pushed.back(), "entry 24");

    // Length is counted in characters, not bytes.
    EXPECT_EQ(remembering(std::string(301, 'x'), history), history);
    // 300 is the longest entry accepted; the one with 301 above is ignored, not shortened.
    EXPECT_EQ(remembering(std::string(300, 'x'), history).front(), std::string(300, 'x'));
    std::string accented;
    // Each round adds one visible character made of two code points and three bytes, 900 bytes in
    // all, and the text still fits.
    for (int i = 0; i < 300; ++i)
        accented += "e\u0301";
    EXPECT_EQ(remembering(accented, history).front(), accented);
}

TEST(RunCompletions, HistoryFirstThenTheFolderInFinderOrder) {
    const std::vector<std::string> history{"~/Downloads", "git status", "~/DOcs old", "notepad"};
    std::vector<std::string> listed;
    // Gives the same names for any folder and records which one was asked for.
    auto listing = [&listed](const std::string& folder) {
        listed.push_back(folder);
        return std::vector<std::string>{"doc 10",  "Documents", "doc 9", ".docker",
                                        "Desktop", "docs old",  "Doc 2", "downloads"};
    };
    // The two matching history entries come first, in their own order. Names are sorted with
    // numbers by value, so 2 and 9 come before 10. "docs old" and "downloads" repeat history
    // entries apart from case and are left out, as is ".docker", which does not start with "do".
    // The typed "~/" is kept in front of each name.
    EXPECT_EQ(runCompletions("~/do", history, "/Users/ana", listing),
              (std::vector<std::string>{"~/Downloads", "~/DOcs old", "~/Doc 2", "~/doc 9",
                                        "~/doc 10", "~/Documents"}));
    // The folder is asked for once and with the tilde expanded.
    EXPECT_EQ(listed, std::vector<std::string>{"/Users/ana/"});

    listed.clear();
    // The typed dot belongs to the name, so hidden entries can match.
    EXPECT_EQ(runCompletions("~/.d", {}, "/Users/ana", listing),
              std::vector<std::string>{"~/.docker"});
    EXPECT_EQ(runCompletions("GIT", history, "/Users/ana", listing),
              std::vector<std::string>{"git status"});
    EXPECT_EQ(runCompletions("../ana/De", {}, "/Users/ana", listing),
              std::vector<std::string>{"../ana/Desktop"});
    // Two questions, from the first and the last of the three calls: "GIT" contains no folder, so
    // it is completed from the history alone.
    EXPECT_EQ(listed, (std::vector<std::string>{"/Users/ana/", "/Users/ana/"}));

    listed.clear();
    // A relative path that does not start with ".", ".." or "~" has no known folder, so nothing is
    // listed.
    EXPECT_TRUE(runCompletions("bin/x", {}, "/Users/ana", listing).empty());
    EXPECT_TRUE(listed.empty());
}

TEST(RunCompletions, AtMostEight) {
    std::vector<std::string> history;
    for (int i = 0; i < 12; ++i)
        history.push_back("h" + std::to_string(i));
    // Empty text matches every history entry, so the limit cuts 12 to 8. The listing fails the
    // test if it is called at all.
    const auto firstEight = runCompletions("", history, "/h", [](const std::string&) {
        ADD_FAILURE() << "no folder in the text";
        return std::vector<std::string>{};
    });
    EXPECT_EQ(firstEight, std::vector<std::string>(history.begin(), history.begin() + 8));

    std::vector<std::string> many;
    // Listed backwards, from f30 to f1, so the sorted result cannot come from the order of the
    // listing.
    for (int i = 30; i > 0; --i)
        many.push_back("f" + std::to_string(i));
    // The history entry takes one of the eight places and also rules out f3, which differs only in
    // case. That leaves f1, f2 and f4 to f8.
    EXPECT_EQ(runCompletions("/tmp/", {"/tmp/F3"}, "/h", [&](const std::string&) { return many; }),
              (std::vector<std::string>{"/tmp/F3", "/tmp/f1", "/tmp/f2", "/tmp/f4", "/tmp/f5",
                                        "/tmp/f6", "/tmp/f7", "/tmp/f8"}));
}

} // namespace run_resolution_test

namespace run_resolution_test {
namespace {

// Browse once put a path with a space in bare quotes: `~/a "b" c.txt` came
// back from the field as the one word `~/a b c.txt`, another file or none.
TEST(BrowsedEntry, TheFieldGivesThePathBackAsOneWord) {
    const std::string home = "/home/ann";
    const struct {
        const char* path;
        const char* shown;
        const char* word; // what splitArguments gives back
    } cases[] = {
        {"/home/ann", "~", "/home/ann"},
        {"/home/ann/My Docs/a.txt", "\"~/My Docs/a.txt\"", "~/My Docs/a.txt"},
        {"/srv/data", "/srv/data", "/srv/data"},
        {"/home/annex/x", "/home/annex/x", "/home/annex/x"},
        {"/home/ann/a \"b\" c.txt", R"("~/a \"b\" c.txt")", R"(~/a "b" c.txt)"},
        {"/srv/back\\slash", R"("/srv/back\\slash")", R"(/srv/back\slash)"},
        {"/srv/it's", R"("/srv/it's")", "/srv/it's"},
        {"/srv/tab\there", "\"/srv/tab\there\"", "/srv/tab\there"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browsedEntry(c.path, home), c.shown) << c.path;
        const auto words = splitArguments(browsedEntry(c.path, home), home);
        // Stops here when the quoting is unbalanced, because the next line reads the words.
        ASSERT_TRUE(words) << c.path;
        EXPECT_THAT(*words, testing::ElementsAre(c.word)) << c.path;
    }
}

TEST(BrowsedEntry, OpensTheChosenFileEvenWithQuotesInItsName) {
    Machine machine;
    machine.files.insert("/Users/ana/a \"b\" c.txt");
    // This is the name that remains when the quotes are lost. Both files exist, so a wrong choice
    // shows up as a different URL and not as nothing found.
    machine.files.insert("/Users/ana/a b c.txt");
    EXPECT_EQ(resolveRun(browsedEntry("/Users/ana/a \"b\" c.txt", "/Users/ana"), machine.world()),
              RunTarget(Open{url("file:///Users/ana/a%20%22b%22%20c.txt")}));
}

} // namespace
} // namespace run_resolution_test

namespace run_resolution_test {
namespace {

TEST(Url, FilePathUndoesFileUrl) {
    for (const char* path : {"/", "/Applications/Visual Studio Code.app",
                             "/Users/ana/a \"b\" %.txt", "/Users/ana/Café"}) {
        EXPECT_EQ(Url::fileURL(path, false).filePath(), path) << path;
        // The slash that marks a folder is removed again, except for "/", which is nothing but
        // that slash.
        EXPECT_EQ(Url::fileURL(path, true).filePath(), path) << path;
    }
    // Only file URLs have a path on disk.
    EXPECT_EQ(url("https://example.com/a").filePath(), std::nullopt);
    // The host localhost means this machine and is not part of the path.
    EXPECT_EQ(url("file://localhost/tmp/x").filePath(), "/tmp/x");
}

} // namespace
} // namespace run_resolution_test
