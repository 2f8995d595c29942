// The shared list editor of apps and the text fields: what the running-app
// menu offers and in which order, the open panel's choices added in order
// without duplicates, a removal taking every copy, and values pushed into
// controls never coming back as writes.

#include "settings/pages/AppListEditor.h"

#include "../../ui/FakeDesktop.h"
#include "DovraneKit/TaskbarButtons.h"
#include "FakeWorkspace.h"
#include "ui/FormFields.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace dovrane::settings {
namespace {

/// A list in a record of the test's own, counting its writes.
struct StoredList {
    // The record behind the binding. Tests fill it directly before making an editor, which does
    // not count as a write.
    std::vector<std::string> stored;
    std::vector<std::vector<std::string>> writes;
    // Null until editor() sets it; a write made before that changes the record but refreshes
    // nothing.
    ui::Bindings* bindings = nullptr;
    // Both closures hold `this`, so the list must outlive whatever is bound to it.
    ui::Binding<std::vector<std::string>> binding() {
        return {[this] { return stored; },
                [this](const std::vector<std::string>& v) {
                    stored = v;
                    writes.push_back(v);
                    // Refreshing after the record has changed makes the bound controls read the
                    // new list, so a test sees the rows follow its own action.
                    if (bindings)
                        bindings->refresh();
                }};
    }
};

// Tests keep their editor in a local variable, so it is destroyed before the desktop, workspace,
// bindings and list it was built over.
class AppListEditorTest : public ::testing::Test {
protected:
    ui::testing::FakeDesktop desktop;
    testing::FakeWorkspace workspace;
    ui::Bindings bindings;
    StoredList list;

    std::unique_ptr<AppListEditor> editor() {
        // Set before the editor exists, so that its first write already refreshes the rows.
        list.bindings = &bindings;
        return std::make_unique<AppListEditor>(desktop.toolkit, workspace, "Pinned apps", bindings,
                                               list.binding());
    }
    // Titles of the operable controls in the order controlsOf gives them; plain labels are looked
    // up with shows() instead.
    static std::vector<std::string> titles(const QWidget& root) {
        std::vector<std::string> found;
        for (const ui::ControlInfo& info : ui::controlsOf(root))
            found.push_back(info.title);
        return found;
    }
    static bool shows(const QWidget& root, const std::string& text) {
        // isVisibleTo asks whether the label would show if the root did. The root is never put on
        // screen here, so isVisible would be false for all labels.
        for (const QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && label->text().toStdString() == text)
                return true;
        return false;
    }
};

// Agent is dropped for its false flag, Helper for having no identifier and Safari for being listed
// already. The app with an empty name is offered under its identifier but sorts first, by its
// empty name. "Zebra" comes before "calc" because Z (0x5A) is below c (0x63), and the two apps
// called "calc" both stay.
TEST(RunningAppChoices, OrdinaryAppsWithAnIdentifierNotListedInCodeUnitOrder) {
    const std::vector<RunningApp> running{
        {"com.example.calc", "calc", true},   {"com.example.agent", "Agent", false},
        {std::nullopt, "Helper", true},       {"com.example.zebra", "Zebra", true},
        {"com.apple.Safari", "Safari", true}, {"com.example.nameless", "", true},
        {"com.example.second", "calc", true},
    };
    const std::vector<std::pair<std::string, std::string>> want{
        {"com.example.nameless", "com.example.nameless"},
        {"Zebra", "com.example.zebra"},
        {"calc", "com.example.calc"},
        {"calc", "com.example.second"},
    };
    EXPECT_EQ(runningAppChoices(running, {"com.apple.Safari"}), want);
}

TEST_F(AppListEditorTest, AnEmptyListShowsNoneYetAndTheTwoWaysToAdd) {
    const auto shown = editor();
    EXPECT_TRUE(shows(*shown, "Pinned apps"));
    EXPECT_TRUE(shows(*shown, "None yet."));
    EXPECT_EQ(titles(*shown),
              (std::vector<std::string>{"Add Running App", "Choose from Applications…"}));
    // Building the editor and showing its first state must not write to the record.
    EXPECT_TRUE(list.writes.empty());
}

TEST_F(AppListEditorTest, ThePanelAddsInItsOrderSkippingListedAppsAndNonBundles) {
    list.stored = {"com.apple.mail"};
    const auto shown = editor();
    // TextEdit is added, notes.txt has no bundle identifier, Mail is listed already and Safari is
    // added, which leaves mail, TextEdit, Safari.
    workspace.chosen =
        std::vector<std::string>{"/Applications/TextEdit.app", "/Users/me/notes.txt",
                                 "/Applications/Mail.app", "/Applications/Safari.app"};
    ASSERT_TRUE(ui::actOnControl(*shown, "Choose from Applications…"));
    ASSERT_EQ(workspace.panels.size(), 1u);
    EXPECT_TRUE(workspace.panels[0].applicationsOnly);
    EXPECT_TRUE(workspace.panels[0].multiple);
    EXPECT_EQ(workspace.panels[0].folder, "/Applications");
    EXPECT_EQ(list.stored, (std::vector<std::string>{"com.apple.mail", "com.apple.TextEdit",
                                                     "com.apple.Safari"}));
    // Each of the two added apps is a write of its own.
    EXPECT_EQ(list.writes.size(), 2u);
    EXPECT_FALSE(shows(*shown, "None yet."));
    EXPECT_TRUE(shows(*shown, "TextEdit"));

    // Cancel changes nothing.
    workspace.chosen.reset();
    ui::actOnControl(*shown, "Choose from Applications…");
    EXPECT_EQ(list.writes.size(), 2u);
}

TEST_F(AppListEditorTest, TheRunningMenuOffersOnlyAppsNotListed) {
    list.stored = {"com.apple.Safari"};
    workspace.running = {{"com.apple.Safari", "Safari", true}, {"com.apple.mail", "Mail", true}};
    const auto shown = editor();
    // Safari is running but already listed, so the menu has no such item and the action fails
    // without a write.
    EXPECT_FALSE(ui::actOnControl(*shown, "Add Running App", "Safari"));
    ASSERT_TRUE(ui::actOnControl(*shown, "Add Running App", "Mail"));
    EXPECT_EQ(list.stored, (std::vector<std::string>{"com.apple.Safari", "com.apple.mail"}));
    EXPECT_EQ(list.writes.size(), 1u);
}

TEST_F(AppListEditorTest, RemovingAnAppTakesEveryCopyInOneWrite) {
    list.stored = {"com.example.gone", "com.apple.mail", "com.example.gone"};
    // The fake's display name is the last path component, "My.app Mail.app". The row must read "My
    // Mail", so ".app" goes from the middle of the name as well as from its end.
    workspace.installed["com.apple.mail"] = "/Applications/My.app Mail.app";
    const auto shown = editor();
    // An app no longer installed still has its row, named by its identifier.
    EXPECT_TRUE(shows(*shown, "com.example.gone"));
    EXPECT_TRUE(shows(*shown, "My Mail"));
    const auto icons = shown->findChildren<AppIcon*>();
    // Three entries give three rows: a duplicate has its own until it is removed.
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_TRUE(icons[0]->placeholder());
    EXPECT_FALSE(icons[1]->placeholder());

    // Two rows carry this title; acting on one removes both copies, and the record is written
    // once.
    ASSERT_TRUE(ui::actOnControl(*shown, "Remove com.example.gone"));
    EXPECT_EQ(list.stored, std::vector<std::string>{"com.apple.mail"});
    EXPECT_EQ(list.writes.size(), 1u);
    EXPECT_EQ(titles(*shown), (std::vector<std::string>{"Remove My Mail", "Add Running App",
                                                        "Choose from Applications…"}));
    // Deferred deletions wait for an event loop, which this test doesn't run. Delivering them here
    // destroys the discarded widgets while the fixture is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AppListEditorTest, AnEntryTooLongToNameAnAppIsShownCutAndNeverAskedAbout) {
    // 4 + 1,048,576 characters, over a million in one entry.
    const std::string huge = "com." + std::string(1 << 20, 'x');
    list.stored = {huge, "com.apple.mail"};
    // Installed under that name, it would show as "Huge" with its icon.
    workspace.installed[huge] = "/Applications/Huge.app";
    const auto shown = editor();
    // Taken from the function itself, so the test does not depend on where the cut falls.
    const std::string cut = shortenedEntry(huge);
    EXPECT_TRUE(shows(*shown, cut));
    EXPECT_TRUE(shown->findChildren<AppIcon*>().at(0)->placeholder());

    // The button is named by the cut text, but the removal has to match the full stored entry.
    ASSERT_TRUE(ui::actOnControl(*shown, "Remove " + cut));
    EXPECT_EQ(list.stored, std::vector<std::string>{"com.apple.mail"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Two directions are checked: a refresh moves the record's value into the field silently, while an
// edit writes only if the text differs from what the field shows.
TEST(TextField, APushedValueNeverWritesAndAnEditWritesOnceWhenChanged) {
    ui::testing::FakeDesktop desktop;
    ui::Bindings bindings;
    std::string stored = "Mac";
    std::vector<std::string> writes;
    ui::TextField field(desktop.toolkit.palette, "Name");
    field.bind(bindings, {[&] { return stored; },
                          [&](const std::string& v) {
                              stored = v;
                              writes.push_back(v);
                          }});
    EXPECT_EQ(field.text(), "Mac");
    // Changed behind the field's back, so only the refresh can bring it in.
    stored = "Studio";
    bindings.refresh();
    EXPECT_EQ(field.text(), "Studio");
    EXPECT_TRUE(writes.empty());

    // Setting the same text is accepted, hence true, but it leaves no write: the list below holds
    // "Desk" alone.
    EXPECT_TRUE(field.accessibleSet("Studio")) << "the same text";
    EXPECT_TRUE(field.accessibleSet("Desk"));
    EXPECT_EQ(writes, std::vector<std::string>{"Desk"});
}

// Clearing counts as a change and is told as an empty string, so a listener can drop its filter.
TEST(SearchField, TellsEveryChangeOfItsText) {
    ui::testing::FakeDesktop desktop;
    ui::SearchField search(desktop.toolkit.palette, "Search rules");
    std::vector<std::string> heard;
    search.onChange = [&](const std::string& text) { heard.push_back(text); };
    search.accessibleSet("tab");
    search.clear();
    EXPECT_EQ(heard, (std::vector<std::string>{"tab", ""}));
    EXPECT_EQ(search.accessibleRole(), "AXTextField");
}

} // namespace
} // namespace dovrane::settings
