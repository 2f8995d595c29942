/*
 * Drives a RunBox through a recording panel and a set of stubbed callbacks, so that no real
 * window, process or setting is touched. The fixture's callbacks write what the box asks for into
 * `calls` and answer from plain fields, which a test changes to play the outside world. User
 * actions go in through the panel's typing or the box's own methods, and results are read from the
 * panel, `calls` and the stored history. Deferred work such as preparing the world and finding
 * completions waits in a manual loop, so a test decides whether it runs before or after the next
 * step.
 */
#include "start/RunBox.h"

#include "mac/ManualLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace run_box_test {

using namespace dovrane;
using namespace dovrane::start;
using ::testing::ElementsAre;

/// The panel as the box drives it, recording what it shows.
class FakePanel final : public RunBoxPanel {
public:
    explicit FakePanel(RunBoxActions& actions)
        : actions(actions) {}

    RunBoxActions& actions;
    bool open_ = false;
    int opened = 0;
    std::optional<StartAnchor> anchor;
    std::string field;
    bool allSelected = false;
    std::string error;
    bool list = false;
    std::vector<std::string> rows;
    bool above = false;
    std::optional<std::size_t> selectedRow;
    // Keeps the whole sequence, because a final false alone would look the same as browsing never
    // having started.
    std::vector<bool> browsingSteps;

    bool isOpen() const override { return open_; }
    // Calls willOpen() while isOpen() still answers false, so whatever the box sets up there
    // happens on a panel not yet shown.
    void open(const StartAnchor& at) override {
        anchor = at;
        ++opened;
        actions.willOpen();
        open_ = true;
    }
    // Closing a closed panel does nothing, so didClose() is heard once for each opening. The flag
    // drops first, and the box therefore sees a closed panel inside didClose().
    void close() override {
        if (!open_)
            return;
        open_ = false;
        actions.didClose();
    }
    std::string text() const override { return field; }
    void setText(const std::string& text, bool selectAll) override {
        field = text;
        allSelected = selectAll;
    }
    void setError(const std::string& e) override { error = e; }
    bool listVisible() const override { return list; }
    // New rows drop the selection, as a row number from the old list would mean nothing in the new
    // one. A test can thus tell from `selectedRow` whether the list was replaced after a move.
    void showList(const std::vector<std::string>& items, bool over) override {
        list = true;
        rows = items;
        above = over;
        selectedRow.reset();
    }
    void hideList() override {
        list = false;
        rows.clear();
    }
    void selectRow(std::size_t row) override { selectedRow = row; }
    void setBrowsing(bool browsing) override { browsingSteps.push_back(browsing); }

    /// The user types: the field changes, then the box hears of it.
    void type(const std::string& text) {
        // Typing over a full selection replaces the text and otherwise appends: "x" on a selected
        // "notepad" gives "x", while "o" after "~/D" gives "~/Do". The selection is gone after the
        // first typing.
        field = allSelected ? text : field + text;
        allSelected = false;
        actions.textChanged();
    }
};

const Url textEdit = *Url::parse("file:///Applications/TextEdit.app/");

struct RunBoxFixture : ::testing::Test {
    mac::ManualLoop loop;
    // Holds the raw property list value, not strings, so a test can also store something
    // malformed. Without a value nothing was ever saved.
    std::optional<PlistValue> stored;
    std::vector<std::string> calls;
    // Differs from the 42 that ownPid answers, so the app in front is not taken for the box's own
    // process.
    std::optional<std::int32_t> front = 501;
    bool moduleRunning = true;
    bool barAtTop = false;
    StartAnchor anchor{{0, 0, 48, 40}, true};
    std::optional<std::string> chosen;
    /// The last command's report, as the runner would call it.
    RunReport report;
    // Folder names carry their trailing slash, which the completions keep. Desktop stands after
    // Documents on purpose: the expected rows have them the other way round, which shows that the
    // listing's order is not relied on.
    std::map<std::string, std::vector<std::string>> folders{
        {"/home/ann/", {"Documents/", "Desktop/", ".hidden", "notes.txt"}}};
    int worldsMade = 0;

    RunBox::Outside outside() {
        RunBox::Outside o;
        // Ignores the apps passed in and counts its calls, so a test can tell how often a world
        // was built. Both app names lead to the same URL.
        o.makeWorld = [this](const std::vector<InstalledApp>&) {
            ++worldsMade;
            return RunWorld(
                "/home/ann", {{"textedit", textEdit}, {"notepad", textEdit}},
                [](const std::string& p) {
                    return p == "/home/ann/notes.txt" || p == "/bin/sh" || p == "/home/ann";
                },
                [](const std::string& p) { return p == "/bin/sh"; },
                [](const std::string& s) { return s == "https" || s == "file"; });
        };
        o.startMenuApps = [] { return std::vector<InstalledApp>{}; };
        o.openApp = [this](const Url& u) { calls.push_back("openApp " + u.string()); };
        o.open = [this](const Url& u) { calls.push_back("open " + u.string()); };
        // Brackets each argument so that the splitting shows: sh -c 'exit 0' gives [-c] [exit 0],
        // not three words. Nothing is started. The report is kept for the test to call later, with
        // nullopt for success or a message for failure.
        o.run = [this](const std::string& path, const std::vector<std::string>& args, RunReport r) {
            std::string line = "run " + path;
            for (const std::string& a : args)
                line += " [" + a + "]";
            calls.push_back(line);
            report = std::move(r);
        };
        // Reading and storing share `stored`, so an entry the box saves is what its next reading
        // returns.
        o.readHistory = [this] { return stored; };
        o.storeHistory = [this](const std::vector<std::string>& h) {
            stored = PlistValue(PlistValue::Array(h.begin(), h.end()));
        };
        o.frontmost = [this] { return front; };
        o.ownPid = [] { return 42; };
        o.moduleRunning = [this] { return moduleRunning; };
        o.toast = [this](const std::string& heading, const std::string& reason) {
            calls.push_back("toast " + heading + " / " + reason);
        };
        o.anchor = [this] { return anchor; };
        o.barIsAtTop = [this] { return barAtTop; };
        o.home = [] { return std::string("/home/ann"); };
        // A folder not in the map gets an empty listing, since operator[] inserts one.
        o.listFolder = [this](const std::string& folder) { return folders[folder]; };
        o.choosePath = [this] { return chosen; };
        o.makeFrontmost = [this](std::int32_t pid) {
            calls.push_back("frontmost " + std::to_string(pid));
        };
        return o;
    }

    // Declared after the fields its callbacks read, so those exist before the box and outlive it.
    // The box owns the panel, and the fixture keeps a bare pointer to look into it. The box must
    // not make the panel inside its constructor: `panel` is initialised after `box`, and its
    // nullptr would wipe the pointer set here.
    RunBox box{loop, outside(), [this](RunBoxActions& actions) {
                   auto made = std::make_unique<FakePanel>(actions);
                   panel = made.get();
                   return made;
               }};
    FakePanel* panel = nullptr;

    void history(std::vector<std::string> entries) {
        stored = PlistValue(PlistValue::Array(entries.begin(), entries.end()));
    }
    std::vector<std::string> history() const { return box.history(); }
    // Toggles, so it opens only a closed box. Turning the loop afterwards lets the queued
    // preparation finish; a test that wants to act before that calls toggle() itself.
    void openBox() {
        box.toggle();
        loop.runUntilIdle();
    }
};

TEST_F(RunBoxFixture, OpensWithTheNewestEntrySelectedAndPreparesItsWorld) {
    history({"notepad", "calc"});
    openBox();
    ASSERT_TRUE(box.isOpen());
    EXPECT_EQ(panel->field, "notepad");
    EXPECT_TRUE(panel->allSelected);
    EXPECT_FALSE(box.edited());
    EXPECT_EQ(panel->anchor, anchor);
    EXPECT_TRUE(box.onBar());
    EXPECT_TRUE(box.hasCachedWorld());
    // The newest entry was fully selected, so one letter replaces it and the field holds "x", not
    // "notepadx".
    panel->type("x");
    EXPECT_EQ(panel->field, "x");
    EXPECT_TRUE(box.edited());

    // A second Win+R closes it, a third opens it again at once.
    box.toggle();
    EXPECT_FALSE(box.isOpen());
    box.toggle();
    EXPECT_TRUE(box.isOpen());
}

TEST_F(RunBoxFixture, AHistoryOfAnythingButStringsIsEmpty) {
    // Nothing stored, a string in place of an array, and an array with one number in it. The last
    // shows that a single wrong element voids the whole history; "a" is not salvaged.
    for (const std::optional<PlistValue>& value :
         {std::optional<PlistValue>(), std::optional(PlistValue("notepad")),
          std::optional(PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(3)}))}) {
        stored = value;
        EXPECT_TRUE(history().empty());
    }
    openBox();
    EXPECT_EQ(panel->field, "");
}

TEST_F(RunBoxFixture, SubmitCarriesOutEachKindOfTarget) {
    const struct {
        const char* typed;
        std::vector<std::string> calls;
        bool stillOpen;
        std::string error;
        bool remembered;
    } cases[] = {
        {"NotePad", {"openApp file:///Applications/TextEdit.app/"}, false, "", true},
        {"~/notes.txt", {"open file:///home/ann/notes.txt"}, false, "", true},
        {"sh -c 'exit 0'", {"run /bin/sh [-c] [exit 0]"}, false, "", false},
        {"frobnicate", {}, true, RunBox::cannotFind("frobnicate"), false},
        {"   ", {}, true, "", false},
    };
    // Resetting `stored` makes the field open empty, so the typed text stands alone, and keeps one
    // case's entry out of the next.
    for (const auto& c : cases) {
        calls.clear();
        stored.reset();
        openBox();
        panel->type(c.typed);
        EXPECT_TRUE(box.keyCommand(RunKey::enter)) << c.typed;
        EXPECT_EQ(calls, c.calls) << c.typed;
        EXPECT_EQ(box.isOpen(), c.stillOpen) << c.typed;
        EXPECT_EQ(panel->error, c.error) << c.typed;
        // Entries are remembered as typed, "NotePad" and not the matched "notepad". The sh case is
        // still missing here because its report has not been called.
        EXPECT_EQ(history(),
                  c.remembered ? std::vector<std::string>{c.typed} : std::vector<std::string>{})
            << c.typed;
        // The unknown name and the blank text leave the box open, and without this the next
        // openBox() would toggle it shut.
        box.close();
    }
}

TEST_F(RunBoxFixture, ACommandIsRememberedOnlyWhenReportedWell) {
    openBox();
    panel->type("sh -c 'exit 0'");
    box.submit();
    EXPECT_TRUE(history().empty());
    report(std::nullopt);
    EXPECT_THAT(history(), ElementsAre("sh -c 'exit 0'"));
}

// The box compares the app in front at submission with the one at the report. With 501 at both it
// reopens with the failed command, unselected so that it can be corrected. With 501 and then 777
// the user has moved on, and a toast tells of the failure instead. No app at either time counts as
// having stayed.
TEST_F(RunBoxFixture, AFailureReopensTheBoxWhereTheUserStayedElseShowsTheToast) {
    const struct {
        const char* name;
        bool moduleRunning;
        std::optional<std::int32_t> frontAtReport;
        bool reopened;
    } cases[] = {
        {"same app, module on", true, 501, true},
        {"module stopped", false, 501, false},
        {"moved to another app", true, 777, false},
        {"no app before or after", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        // Sets the front app for the moment of submitting; `frontAtReport` itself is applied only
        // after the box has closed. Just the last case starts with no app in front.
        front = c.frontAtReport == std::nullopt ? std::nullopt : std::optional(501);
        openBox();
        panel->type("sh -c 'echo boom >&2; exit 1'");
        box.submit();
        ASSERT_FALSE(box.isOpen()) << c.name;
        moduleRunning = c.moduleRunning;
        front = c.frontAtReport;
        report(std::string("boom"));
        EXPECT_EQ(box.isOpen(), c.reopened) << c.name;
        if (c.reopened) {
            EXPECT_EQ(panel->field, "sh -c 'echo boom >&2; exit 1'") << c.name;
            EXPECT_FALSE(panel->allSelected) << c.name;
            EXPECT_EQ(panel->error, "boom") << c.name;
            EXPECT_TRUE(box.edited()) << c.name;
        } else {
            EXPECT_EQ(calls.back(), "toast Couldn’t run ‘sh -c 'echo boom >&2; exit 1'’ / boom")
                << c.name;
        }
        EXPECT_TRUE(history().empty()) << c.name;
        // Puts the box and the module back as they were, since the cases share one fixture and the
        // next openBox() needs a closed box.
        box.close();
        moduleRunning = true;
    }
}

TEST_F(RunBoxFixture, KeyCommandsDependOnTheList) {
    history({"notepad", "calc", "cmd"});
    openBox();
    // Up with the list hidden is the field's; Down on the untouched entry
    // lists the whole history.
    EXPECT_FALSE(box.keyCommand(RunKey::up));
    EXPECT_TRUE(box.keyCommand(RunKey::down));
    loop.runUntilIdle();
    EXPECT_THAT(panel->rows, ElementsAre("notepad", "calc", "cmd"));
    EXPECT_TRUE(panel->above);

    // Up first selects the last row; moves stop at the ends.
    EXPECT_TRUE(box.keyCommand(RunKey::up));
    EXPECT_EQ(panel->selectedRow, 2u);
    EXPECT_EQ(panel->field, "cmd");
    box.keyCommand(RunKey::down);
    EXPECT_EQ(panel->selectedRow, 2u);
    // Three moves up from row 2 go to 1, to 0 and then stay at 0, so the last one tests the stop
    // at the top.
    box.keyCommand(RunKey::up);
    box.keyCommand(RunKey::up);
    box.keyCommand(RunKey::up);
    EXPECT_EQ(panel->selectedRow, 0u);
    EXPECT_EQ(panel->field, "notepad");
    EXPECT_TRUE(panel->list);

    // Esc hides the list, a second closes the box.
    EXPECT_TRUE(box.keyCommand(RunKey::escape));
    EXPECT_FALSE(panel->list);
    EXPECT_TRUE(box.isOpen());
    EXPECT_TRUE(box.keyCommand(RunKey::escape));
    EXPECT_FALSE(box.isOpen());
}

// History matches come before folder entries, and the latter are sorted. "~/Do" then drops
// ~/Dropbox and ~/Desktop/, and "~/Dox" matches nothing, which hides the list instead of showing
// an empty one.
TEST_F(RunBoxFixture, DownAfterTypingCompletesThePathAndTheListFollowsTyping) {
    history({"~/Dropbox"});
    openBox();
    panel->type("~/D");
    box.keyCommand(RunKey::down);
    loop.runUntilIdle();
    EXPECT_THAT(panel->rows, ElementsAre("~/Dropbox", "~/Desktop/", "~/Documents/"));
    panel->type("o");
    loop.runUntilIdle();
    EXPECT_THAT(panel->rows, ElementsAre("~/Documents/"));
    panel->type("x");
    loop.runUntilIdle();
    EXPECT_FALSE(panel->list);
}

TEST_F(RunBoxFixture, AListUnderATopBarOpensBelowTheField) {
    history({"notepad"});
    barAtTop = true;
    openBox();
    box.toggleHistory();
    loop.runUntilIdle();
    EXPECT_FALSE(panel->above);
    box.toggleHistory();
    EXPECT_FALSE(panel->list);
}

// A late result for the text before an arrow move once replaced the rows
// and cleared the selection while the field held the moved-to entry.
TEST_F(RunBoxFixture, LateCompletionsAreDropped) {
    history({"notepad", "calc"});
    openBox();
    box.keyCommand(RunKey::down);
    loop.runUntilIdle();
    panel->type("n"); // asks anew; the answer has yet to come
    // The old list is still showing, so Down moves to its first row and does not ask again. Were
    // the answer for "n" applied afterwards, it would replace the two rows and reset the
    // selection.
    box.keyCommand(RunKey::down);
    EXPECT_EQ(panel->field, "notepad");
    loop.runUntilIdle();
    EXPECT_THAT(panel->rows, ElementsAre("notepad", "calc"));
    EXPECT_EQ(panel->selectedRow, 0u);

    // After the box closed, nothing comes back either.
    box.showCompletions(true);
    box.close();
    box.toggle();
    const std::int64_t asked = box.asked();
    loop.runUntilIdle();
    EXPECT_EQ(box.asked(), asked);
    EXPECT_FALSE(panel->list);
}

TEST_F(RunBoxFixture, APickFillsTheFieldWithoutRunning) {
    history({"notepad", "calc"});
    openBox();
    box.toggleHistory();
    loop.runUntilIdle();
    box.pick("calc");
    EXPECT_EQ(panel->field, "calc");
    EXPECT_FALSE(panel->list);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(box.isOpen());
}

TEST_F(RunBoxFixture, BrowseFillsTheFieldAndGivesFocusBackOnlyWhenNothingOpened) {
    openBox();
    chosen = "/home/ann/My Docs/a.txt";
    box.browse();
    EXPECT_THAT(panel->browsingSteps, ElementsAre(true, false));
    // The chosen path is shortened to ~ for the home folder and quoted for its space, so it reads
    // as one path when submitted.
    EXPECT_EQ(panel->field, "\"~/My Docs/a.txt\"");
    EXPECT_TRUE(box.isOpen());
    box.close();
    // Closing without having opened anything brings 501, the app in front before, back to the
    // front.
    EXPECT_THAT(calls, ElementsAre("frontmost 501"));

    // Cancelled: the box comes back unchanged; an app opened keeps the front.
    calls.clear();
    openBox();
    panel->type("notepad");
    chosen.reset();
    box.browse();
    EXPECT_EQ(panel->field, "notepad");
    box.submit();
    // The list holds the opened app alone: a "frontmost 501" here would take the front away from
    // it.
    EXPECT_THAT(calls, ElementsAre("openApp file:///Applications/TextEdit.app/"));
}

TEST_F(RunBoxFixture, SubmittingBeforeTheWorldIsReadyMakesOneOnTheSpot) {
    box.toggle(); // the preparation has not run yet
    panel->type("notepad");
    box.submit();
    EXPECT_THAT(calls, ElementsAre("openApp file:///Applications/TextEdit.app/"));
    // The submission built this world itself, since the loop has not turned and the queued
    // preparation is still waiting.
    EXPECT_EQ(worldsMade, 1);
}

TEST(StartAnchor, FallsBackNearTheVisibleFramesBottomLeftCorner) {
    // The corner moves 8 to the right and 2 up, so (0, 70) gives (8, 72), with no size and marked
    // as not on the bar. An empty frame goes through the same sums and gives (8, 2).
    EXPECT_EQ(fallbackAnchor(Rect{0, 70, 1440, 805}), (StartAnchor{Rect{8, 72, 0, 0}, false}));
    EXPECT_EQ(fallbackAnchor(Rect{}), (StartAnchor{Rect{8, 2, 0, 0}, false}));
}

} // namespace run_box_test
