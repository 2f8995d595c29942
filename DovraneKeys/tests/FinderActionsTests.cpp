/*
 * Drives the Finder actions in process, against a simulated Finder whose window is on a real
 * temporary folder. The closures from outside() carry scripts, menu presses, sleeps and printed
 * text back into the fixture. A test runs a verb or calls an action, lets the loop finish where
 * work may be queued, and then reads the outcome from the disk, from the simulated Finder's
 * selection and menu presses, and from the recorded log. The last test joins cut and paste through
 * the effect performer instead.
 */
#include "Actions.h"
#include "FinderActions.h"
#include "FinderWorld.h"
#include "MenuPress.h"
#include "mac/KeyboardLayout.h"
#include "mac/Pasteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dovrane::keys {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FinderActionsTest : public FinderWorld {
protected:
    // The actions member is built from this before beeps, log, out and err exist. The closures
    // hold only the fixture's address, so those that write to these members must not be called
    // until the fixture is complete.
    FinderActions::Outside outside() {
        FinderActions::Outside o;
        o.finderScript = [this](const std::string& s) { return script(s); };
        o.beep = [this] { ++beeps; };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        o.trusted = [] { return true; };
        o.layout = [] {
            return mac::TISCopyCurrentKeyboardLayoutInputSource().unicodeKeyLayoutData;
        };
        o.pressMenuItem = [this](KeyStroke stroke, const FinderActions::Layout& layout) {
            return menus.pressMenuItem(stroke, layout);
        };
        // A wait moves the loop's manual clock forward instead of blocking, so the time limits
        // inside a command cost the test no real time.
        o.sleep = [this](double seconds) { loop.manualClock().advance(seconds); };
        o.standardOutput = [this](std::string_view text) { out += text; };
        o.standardError = [this](std::string_view text) { err += text; };
        return o;
    }

    // Returns the status the command would exit with. What it prints is appended to out and err,
    // which are not emptied between calls, so a test that compares them whole should run one
    // command.
    int finder(const std::vector<std::string>& arguments) {
        return actions.runFinderCommand(arguments);
    }

    // The folder the simulated Finder's window shows when a test begins.
    std::string docs() const { return home + "/Docs"; }

    // Declared before the actions, whose closure presses menu items through it, so it is built
    // first and destroyed last.
    MenuPress menus{loop};
    FinderActions actions{loop, outside()};
    int beeps = 0;
    std::vector<std::string> log;
    std::string out, err;
};

// The name without a number counts as the first, so numbering goes on from 2. With the plain name
// and "(2)" taken, the new document becomes "(3)".
TEST_F(FinderActionsTest, NewTextDocumentTakesTheFirstFreeNameAndFinderStartsItsRename) {
    touch(docs() + "/New Text Document.txt");
    touch(docs() + "/New Text Document (2).txt");
    const std::string made = docs() + "/New Text Document (3).txt";

    EXPECT_EQ(finder({"new-text", docs()}), 0);
    // The state before the item is made goes to standard error, apart from the result. The dash
    // shows that no element had the focus.
    EXPECT_EQ(err, "trusted true, front com.apple.finder, focus -\n");
    // The list holds the watch's reports in order: false when it began, then true once the rename
    // put the focus in a text field. That change is what makes the status 0.
    EXPECT_EQ(out, made + " renaming: AXTextField focus watch: [false, true]\n");
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(call("finder.selection"), Json::array({made}));
    EXPECT_THAT(world.menuPresses(finderPid), ElementsAre("Rename"));
    EXPECT_THAT(log, IsEmpty());
}

// Success needs a report of typing that follows one of not typing. Here the only report is the
// first one, true, so the status is 1 although the focused role reads AXTextField at the end.
TEST_F(FinderActionsTest, AFocusReportFromBeforeTheItemExistedProvesNothing) {
    // The user was already renaming another item, and this Finder has no
    // Rename to press: the only report that says "typing" came first.
    loadFinder({{"focusedRole", "AXTextField"},
                {"menus", {{{"title", "Apple"}}, {{"title", "Finder"}}, {{"title", "File"}}}}});
    EXPECT_EQ(finder({"new-folder", docs()}), 1);
    EXPECT_EQ(out, docs() + "/New folder renaming: AXTextField focus watch: [true]\n");
    // A rename that could not be started does not undo the new folder.
    EXPECT_TRUE(fs::is_directory(docs() + "/New folder"));
    EXPECT_THAT(log, ElementsAre("DovraneKeys: new item: no File › Rename to press"));
}

TEST_F(FinderActionsTest, ANewFolderBesideATakenNameAndAFolderWithQuotesInItsPath) {
    const std::string odd = home + "/say \"hi\" \\ there";
    fs::create_directories(odd + "/New folder");
    // False asks for a folder and true for a text document. The result is the path made, or
    // nothing on failure.
    const auto made = actions.createNewItem(odd, false);
    // Lets queued work finish before the selection is read.
    loop.runUntilIdle();
    ASSERT_EQ(made, odd + "/New folder (2)");
    EXPECT_TRUE(fs::is_directory(*made));
    EXPECT_EQ(call("finder.selection"), Json::array({*made}))
        << "the scripts named the right folder";
}

TEST_F(FinderActionsTest, AnItemThatCannotBeMadeIsLoggedWithABeep) {
    EXPECT_FALSE(actions.createNewItem(home + "/nowhere", true));
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], ::testing::StartsWith("DovraneKeys: new item: "));
    // The loop is run first so that a script left in the queue would be counted too. No script may
    // ask Finder to select an item that was not made.
    loop.runUntilIdle();
    EXPECT_EQ(scripts, 0);
}

// The refused rows are a relative path, a missing folder, a file, an empty string and an absolute
// path through ".." that leads nowhere. Each is logged just as it was given.
TEST_F(FinderActionsTest, ANewItemRequestIsTakenOnlyForAnAbsolutePathToAFolder) {
    touch(home + "/file.txt");
    fs::create_symlink(docs(), home + "/link");
    for (const std::string& folder : {std::string("Docs"), home + "/missing", home + "/file.txt",
                                      std::string(""), home + "/../nope"}) {
        // Emptied for each row, so the check below sees one line for this folder and nothing left
        // from the row before.
        log.clear();
        actions.newFinderItem(folder, true);
        EXPECT_THAT(log, ElementsAre("DovraneKeys: new item: no folder at " + folder)) << folder;
    }
    // No refused request left an item here. The folder being empty is also why the document made
    // through the link gets the name without a number.
    EXPECT_TRUE(fs::is_empty(docs()));

    actions.newFinderItem(home + "/link", true);
    loop.runUntilIdle();
    EXPECT_TRUE(fs::is_regular_file(docs() + "/New Text Document.txt"))
        << "a link counts as the folder it leads to";
}

// The move is made of two menu presses in a fixed order: Copy puts the selected file on the
// pasteboard, then Move Item Here moves it into the folder given.
TEST_F(FinderActionsTest, CutMoveCopiesThenMovesIntoTheOtherFolder) {
    fs::create_directories(home + "/Archive");
    touch(docs() + "/report.txt");
    call("finder.select", {{"paths", {docs() + "/report.txt"}}});
    EXPECT_EQ(finder({"cut-move", home + "/Archive"}), 0);
    EXPECT_TRUE(fs::exists(home + "/Archive/report.txt"));
    EXPECT_FALSE(fs::exists(docs() + "/report.txt"));
    EXPECT_THAT(world.menuPresses(finderPid), ElementsAre("Copy", "Move Item Here"));

    // Nothing selected: the copy leaves the pasteboard alone, nothing moves.
    call("finder.select", {{"paths", Json::array()}});
    // The status is 1, for a move that could not be done, and not 2, which is kept for a wrong
    // command.
    EXPECT_EQ(finder({"cut-move", docs()}), 1);
}

// Status 2 means the command itself is wrong: no verb, an unknown verb, or a verb without the
// folder it needs. Status 1 means a good command could not be carried out, and 0 that it was.
TEST_F(FinderActionsTest, VerbsAndTheirStatuses) {
    fs::create_directories(docs() + "/Inner");
    // One level below Docs, so that going up has a folder inside the temporary home to arrive at.
    call("finder.setTarget", {{"folder", docs() + "/Inner"}});
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    for (const Case& c :
         {Case{{}, 2}, Case{{"sideways"}, 2}, Case{{"cut-move"}, 2}, Case{{"new-text"}, 2},
          Case{{"refresh"}, 0}, Case{{"back"}, 0}, Case{{"up"}, 0}})
        EXPECT_EQ(finder(c.arguments), c.status) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(call("finder.target").value("folder", ""), docs()) << "Enclosing Folder was pressed";

    // With the focus in a text field, the verbs that would press a menu item are refused.
    world.setFocusedRole(finderPid, "AXTextField");
    EXPECT_EQ(finder({"up"}), 1);
    EXPECT_EQ(finder({"cut-move", docs()}), 1);
    // Still just the two presses from the table above: the refused verbs added none, and refresh
    // succeeded there without pressing a menu item.
    EXPECT_THAT(world.menuPresses(finderPid), ElementsAre("Back", "Enclosing Folder"));

    // Refresh needs a Finder window, so closing the one there is turns its status from 0 to 1.
    world.closeWindow(world.windows().at(0).number);
    EXPECT_EQ(finder({"refresh"}), 1);
}

// The watch reports the current state as soon as it starts, which gives the first false, and then
// the change to a search field, which counts as typing.
TEST_F(FinderActionsTest, TheFocusWatchFollowsFinderAcrossARelaunch) {
    std::vector<bool> typing;
    actions.onFinderTyping = [&](bool t) { typing.push_back(t); };
    actions.startFinderFocusWatch();
    world.setFocusedRole(finderPid, "AXSearchField");
    loop.runUntilIdle();
    EXPECT_THAT(typing, ElementsAre(false, true));

    // Quitting adds no report of its own. The new Finder is another process, and its state is
    // reported afresh even though true was also the last value before the quit.
    world.quit(finderPid);
    sim::App again;
    again.bundleID = "com.apple.finder";
    again.name = "Finder";
    again.focusedRole = "AXTextArea";
    const pid_t relaunched = world.addApp(again);
    loop.runUntilIdle();
    EXPECT_THAT(typing, ElementsAre(false, true, true)) << "reported once at once";
    // Changed on the new process id, so the false that follows shows that the watch is attached to
    // the relaunched Finder.
    world.setFocusedRole(relaunched, "AXList");
    loop.runUntilIdle();
    EXPECT_THAT(typing, ElementsAre(false, true, true, false));
}

// Ctrl+X then Ctrl+V in Finder as the effect performer carries them out.
TEST_F(FinderActionsTest, CutThenPasteMovesTheItem) {
    fs::create_directories(home + "/Archive");
    touch(docs() + "/report.txt");
    call("finder.select", {{"paths", {docs() + "/report.txt"}}});

    std::vector<KeyStroke> posted;
    Actions::Outside o;
    o.layout = [] { return mac::TISCopyCurrentKeyboardLayoutInputSource().unicodeKeyLayoutData; };
    o.pressMenuItem = [this](KeyStroke s, const Actions::Layout& layout) {
        return menus.pressMenuItem(s, layout);
    };
    // Collects the keystrokes that would be sent on to the front app. The list has to stay empty,
    // since both halves of the move are done through menu items.
    o.postKey = [&](KeyStroke s) { posted.push_back(s); };
    o.changeCount = [] { return mac::NSPasteboard::changeCount(); };
    o.frontFocusedRole = [] { return FinderActions::frontFocusedRole(); };
    // There is no image to paste, which leaves the paste key to the file that was cut.
    o.pasteClipboardImage = [] { return false; };
    Actions effects(loop, o);

    effects.performEffect(KeyRouter::Output{KeyRule::Builtin{KeyAction::finderCut}});
    // Gives whatever the cut left on the loop time to finish before the window turns to another
    // folder.
    loop.advance(0.3);
    call("finder.setTarget", {{"folder", home + "/Archive"}});
    // The paste key arrives as the image-paste action. After a cut in Finder it has to end in Move
    // Item Here.
    effects.performEffect(KeyRouter::Output{KeyRule::Builtin{KeyAction::pasteImage}});
    EXPECT_TRUE(fs::exists(home + "/Archive/report.txt"));
    EXPECT_FALSE(fs::exists(docs() + "/report.txt"));
    EXPECT_THAT(world.menuPresses(finderPid), ElementsAre("Copy", "Move Item Here"));
    EXPECT_THAT(posted, IsEmpty());
}

} // namespace
} // namespace dovrane::keys
