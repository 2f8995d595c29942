// The settings window's pages over fakes of their services: what each shows
// of the settings record, that a person's change is exactly one save and a
// pushed value none, and the notices, the history and the updater.

#include "../../ui/FakeDesktop.h"
#include "DovraneKit/Product.h"
#include "keyboard/views/Keycap.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/GeneralPage.h"
#include "settings/pages/PageControls.h"
#include "settings/pages/Pages.h"
#include "settings/pages/QuickLaunchEditor.h"
#include "settings/pages/SwitcherPage.h"
#include "settings/views/SettingsView.h"
#include "ui/FormControls.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <limits>
#include <list>

namespace dovrane::settings {
namespace {

/// Observers of a fake, told after each change.
class Observers {
public:
    // The caller's handle is the subscription. The list keeps only a weak pointer, so dropping the
    // last copy of the handle destroys the handler and ends the calls.
    std::shared_ptr<void> add(std::function<void()> handler) {
        auto entry = std::make_shared<std::function<void()>>(std::move(handler));
        entries_.push_back(entry);
        return entry;
    }
    void tell() {
        // Walks a copy, so a handler may add an observer without disturbing the loop, and the new
        // one waits for the next tell(). The copy holds weak pointers too, so an observer dropped
        // earlier in the same round fails lock() and is skipped.
        for (const auto& weak : std::vector(entries_.begin(), entries_.end()))
            if (auto entry = weak.lock())
                (*entry)();
    }

private:
    std::list<std::weak_ptr<std::function<void()>>> entries_;
};

struct FakePrefs final : prefs::PrefsAccess {
    Prefs record = Prefs::fresh();
    // Rises only in set(), and only for a record that differs. changeElsewhere() leaves it alone,
    // which lets a test tell a page's own write from a pushed value.
    int saves = 0;
    Observers observers;
    const Prefs& prefs() const override { return record; }
    void set(Prefs p) override {
        // An equal record is neither counted nor announced, so writing back what was just read
        // leaves saves as it was.
        if (p == record)
            return;
        // The new record must be in place before observers run, since they read it back through
        // prefs().
        record = std::move(p);
        ++saves;
        observers.tell();
    }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
    /// A change made elsewhere (the menu-bar icon's menu).
    void changeElsewhere(const std::function<void(Prefs&)>& change) {
        // Edits the record in place and goes round set(), so observers hear of the change while
        // saves stays the same.
        change(record);
        observers.tell();
    }
};

// Unlike the other fakes it has no observers, so a page cannot hear of a change made outside it.
struct FakeUpdater final : UpdaterAccess {
    bool automatic = true;
    // Each value written, in order, so that a repeated or unwanted write shows up and not just the
    // last state.
    std::vector<bool> sets;
    int checks = 0;
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override {
        automatic = on;
        sets.push_back(on);
    }
    void checkNow() override { ++checks; }
};

struct FakeHistory final : RunHistory {
    /// None: the key is absent; a value that is no list of strings reads as
    /// none too, which the services turn into an empty list.
    std::optional<std::vector<std::string>> stored;
    Observers observers;
    std::vector<std::string> entries() const override {
        // An absent key and an empty list both read as empty here. A test that must tell them
        // apart looks at stored itself.
        return stored.value_or(std::vector<std::string>{});
    }
    void clear() override {
        stored.reset();
        observers.tell();
    }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
    /// The Run box records a command.
    void record(const std::string& command) {
        // Turns an absent key into an empty list first, because the next line needs a list to add
        // to.
        stored = stored.value_or(std::vector<std::string>{});
        stored->push_back(command);
        observers.tell();
    }
};

// Changing the flag tells no one: a test sets on and then calls observers.tell() itself.
struct FakeRecording final : ScreenRecording {
    bool on = true;
    Observers observers;
    bool granted() const override { return on; }
    std::shared_ptr<void> observe(std::function<void()> handler) override {
        return observers.add(std::move(handler));
    }
};

class SettingsPages : public ::testing::Test {
protected:
    ui::testing::FakeDesktop desktop;
    FakePrefs prefs;
    FakeUpdater updater;
    FakeHistory history;
    FakeRecording recording;
    std::vector<SettingsTab> selected;
    int setupShown = 0;
    std::optional<std::string> version = "1.4";
    // Declared after the fakes, so they are built before it and destroyed after it. The callbacks
    // capture the fixture and read version when called, so a test can change it after set-up.
    PageServices services{prefs,
                          updater,
                          history,
                          recording,
                          [this] { ++setupShown; },
                          [this](SettingsTab tab) { selected.push_back(tab); },
                          [this] { return version; },
                          nullptr};

    // Builds a separate page on each call over the same services, so a test can set an open page
    // beside one made later.
    std::unique_ptr<QWidget> page(SettingsTab tab) {
        return makePage(tab, desktop.toolkit, services);
    }

    // The first control with the title wins. No value means the page lists no such control, which
    // is how the tests check that a button is hidden.
    static std::optional<ui::ControlInfo> control(const QWidget& page, const std::string& title) {
        for (const ui::ControlInfo& info : ui::controlsOf(page))
            if (info.title == title)
                return info;
        return std::nullopt;
    }
    static std::string valueOf(const QWidget& page, const std::string& title) {
        const auto info = control(page, title);
        // A missing control gives a text of its own, so it cannot pass for a control whose value
        // is empty.
        return info ? info->value : "(none)";
    }
    // A control that is missing counts as not enabled, so a false result alone does not prove that
    // the control is there.
    static bool enabled(const QWidget& page, const std::string& title) {
        const auto info = control(page, title);
        return info && info->enabled;
    }
    /// Whether some shown text of the page reads `text`.
    static bool shows(const QWidget& page, const std::string& text) {
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page) && label->text().toStdString() == text)
                return true;
        return false;
    }
};

TEST(SettingsTab, IsMadeFromItsExactCaseName) {
    EXPECT_EQ(settingsTab("general"), SettingsTab::general);
    EXPECT_EQ(settingsTab("General"), std::nullopt);
    EXPECT_EQ(settingsTab("quit on close"), std::nullopt);
    // The round trip through rawValue() covers the whole list, so a tab whose name does not lead
    // back to it fails here.
    for (SettingsTab tab : allSettingsTabs)
        EXPECT_EQ(settingsTab(rawValue(tab)), tab) << rawValue(tab);
}

// The four letters and dot go wherever they stand, even inside a word: "Mail.application" loses
// ".app" and closes up to "Maillication".
TEST(SettingsAppName, DropsEveryDotAppNotOnlyATrailingOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"TextEdit.app", "TextEdit"},
        {"My.app Helper.app", "My Helper"},
        {"Safari", "Safari"},
        {"Mail.application", "Maillication"},
    };
    for (const auto& [shown, want] : cases)
        EXPECT_EQ(settingsAppName(shown), want) << shown;
}

// The whole name must match, case included: "Left" becomes an arrow, but "Left Cmd" and "cmd" come
// back as they were.
TEST(Keycap, ShowsTheMacSymbolOfExactNamesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"Cmd", "⌘"},   {"Left", "←"},    {"Esc", "⎋"},
        {"Win", "Win"}, {"Ctrl", "Ctrl"}, {"Left Cmd", "Left Cmd"},
        {"F5", "F5"},   {"cmd", "cmd"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(keyboard::keycapText(name), want) << name;
}

TEST_F(SettingsPages, PushingTheRecordWritesNothingAndAClickSavesOnce) {
    const auto general = page(SettingsTab::general);
    // Nothing has changed in the record. The refresh only sets the controls again, and a control
    // that took this for a person's click would save.
    prefs.observers.tell(); // a refresh of every control
    EXPECT_EQ(prefs.saves, 0);
    EXPECT_EQ(valueOf(*general, "Show menu-bar icon"), "1");

    // Without a value the action flips the switch, here from "1" to "0".
    ASSERT_TRUE(ui::actOnControl(*general, "Show menu-bar icon"));
    EXPECT_EQ(prefs.saves, 1);
    EXPECT_FALSE(prefs.record.menuBarIcon);
    EXPECT_EQ(valueOf(*general, "Show menu-bar icon"), "0");

    // Paused from the menu-bar icon while the page is open.
    prefs.changeElsewhere([](Prefs& p) { p.paused = true; });
    // The open page heard of this through its observer. The save count is still the 1 from the
    // click above.
    EXPECT_EQ(valueOf(*general, "Pause " + Product::name()), "1");
    EXPECT_EQ(prefs.saves, 1);
}

TEST_F(SettingsPages, SwitchingOnAModuleThatIsOnSavesNothing) {
    // The next step proves something only if the fresh record has the taskbar on.
    ASSERT_TRUE(prefs.record.enabled.contains(Module::taskbar));
    const ui::Binding<bool> taskbar = prefs::moduleBinding(prefs, Module::taskbar);
    // Adding a module already in the set leaves an equal record, which FakePrefs::set() drops, so
    // the count stays 0 even if the binding does write.
    taskbar.set(true);
    EXPECT_EQ(prefs.saves, 0);
    taskbar.set(false);
    EXPECT_EQ(prefs.saves, 1);
    EXPECT_FALSE(prefs.record.enabled.contains(Module::taskbar));
    // The binding reads the record anew, so it gives the value just written and not the one from
    // when it was made.
    EXPECT_FALSE(taskbar.get());
}

TEST_F(SettingsPages, GeneralReadsTheUpdaterOnceAndWritesItOnEachChange) {
    // Set before the page is made, because the page takes the flag at that moment.
    updater.automatic = false;
    const auto general = page(SettingsTab::general);
    EXPECT_TRUE(updater.sets.empty()) << "opening the page sets nothing";
    EXPECT_EQ(valueOf(*general, "Check for updates automatically"), "0");

    ui::actOnControl(*general, "Check for updates automatically");
    ui::actOnControl(*general, "Check for updates automatically");
    // Starting from off, two clicks send true and then false. Both must arrive, though the flag
    // ends where it began.
    EXPECT_EQ(updater.sets, (std::vector<bool>{true, false}));
    EXPECT_EQ(prefs.saves, 0) << "the flag is the updater's, not the settings record's";

    // A change made outside shows only when the page is made again.
    updater.automatic = true;
    EXPECT_EQ(valueOf(*general, "Check for updates automatically"), "0");
    // The open page still shows the false of its second click, while a page made now reads true.
    EXPECT_EQ(valueOf(*page(SettingsTab::general), "Check for updates automatically"), "1");

    ui::actOnControl(*general, "Check Now…");
    ui::actOnControl(*general, "Run Setup Again…");
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(setupShown, 1);
}

TEST_F(SettingsPages, GeneralNamesTheVersionOrAQuestionMark) {
    // Each check makes its own page, so the second one reads the version after it was reset.
    EXPECT_TRUE(shows(*page(SettingsTab::general), "Version 1.4"));
    version.reset();
    EXPECT_TRUE(shows(*page(SettingsTab::general), "Version ?"));
}

// With pause out of the way, the header says "not running" when the switcher is on without both
// the keyboard module and the PC-style layout. The second value needs previews on and the
// permission missing, and pause does not hide it.
TEST(SwitcherNotices, PausedComesFirstAndScreenRecordingIgnoresIt) {
    using H = SwitcherNotices::Header;
    struct Row {
        const char* name;
        // The order matters, as the rows fill these by position: "previews on without, paused"
        // reads paused, no switcher, keyboard, PC style, previews, no permission.
        bool paused, switcher, keyboard, pcStyle, previews, recording;
        SwitcherNotices want;
    };
    const Row rows[] = {
        {"paused hides not running", true, true, false, true, false, true, {H::paused, false}},
        {"switcher off", false, false, false, false, false, true, {H::none, false}},
        {"keyboard on, not PC style",
         false,
         true,
         true,
         false,
         false,
         true,
         {H::notRunning, false}},
        {"keyboard off, PC style", false, true, false, true, false, true, {H::notRunning, false}},
        {"carried by the keyboard", false, true, true, true, false, true, {H::none, false}},
        {"previews off without permission",
         false,
         false,
         true,
         true,
         false,
         false,
         {H::none, false}},
        {"previews on with permission", false, false, true, true, true, true, {H::none, false}},
        {"previews on without, paused", true, false, true, true, true, false, {H::paused, true}},
    };
    for (const Row& row : rows) {
        Prefs p;
        p.paused = row.paused;
        // Emptied first, so that only the modules named by the row are on, whatever a new record
        // starts with.
        p.enabled = {};
        if (row.switcher)
            p.enabled.insert(Module::switcher);
        if (row.keyboard)
            p.enabled.insert(Module::keyboard);
        if (row.previews)
            p.enabled.insert(Module::previews);
        // Set even when the keyboard module is off, which is what the "keyboard off, PC style" row
        // tests: the layout alone does not carry the switcher.
        p.keyboard.layout = row.pcStyle ? KeyboardLayout::pcStyle : KeyboardLayout::mac;
        EXPECT_EQ(switcherNotices(p, row.recording), row.want) << row.name;
    }
}

TEST_F(SettingsPages, SwitcherNoticesFollowTheRecordAndThePermission) {
    // Written straight into the record before the page exists, so it is not counted as a save.
    // With the keyboard module off the switcher cannot run.
    prefs.record.enabled = {Module::switcher};
    const auto switcher = page(SettingsTab::switcher);
    const std::string notRunning =
        "Not running: turn on the Windows keyboard with the PC-style layout";
    EXPECT_TRUE(shows(*switcher, notRunning));
    EXPECT_FALSE(control(*switcher, "Fix…"));

    // "Keyboard…" only selects the tab.
    ASSERT_TRUE(ui::actOnControl(*switcher, "Keyboard…"));
    EXPECT_EQ(selected, std::vector{SettingsTab::keyboard});
    EXPECT_EQ(prefs.saves, 0);

    // A given value asks for that state instead of flipping the switch. The permission is still
    // granted, so turning previews on brings no "Fix…" yet.
    ui::actOnControl(*switcher, "Previews", "1");
    EXPECT_EQ(prefs.saves, 1);
    EXPECT_FALSE(control(*switcher, "Fix…"));
    recording.on = false;
    // Needed for the open page to notice: the assignment above tells no one.
    recording.observers.tell();
    EXPECT_TRUE(control(*switcher, "Fix…"));
    ui::actOnControl(*switcher, "Fix…");
    // "Fix…" runs the same set-up callback as "Run Setup Again…" on the General page.
    EXPECT_EQ(setupShown, 1);

    ui::actOnControl(*switcher, "Switcher", "0");
    EXPECT_FALSE(shows(*switcher, notRunning));
    // Only the switcher left the set. Previews, turned on earlier through the same page, must
    // survive this save.
    EXPECT_EQ(prefs.record.enabled, (EnumSet<Module>{Module::previews}));
}

TEST_F(SettingsPages, ExtrasSwitchesTheModuleAndKeepsItsKeys) {
    const auto extras = page(SettingsTab::extras);
    EXPECT_EQ(valueOf(*extras, "Extras"), "1");
    EXPECT_EQ(valueOf(*extras, "Run box"), "1");
    EXPECT_EQ(valueOf(*extras, "Mission Control"), "0");

    ui::actOnControl(*extras, "Extras");
    EXPECT_FALSE(prefs.record.enabled.contains(Module::extras));
    // Turning the module off must leave its own settings as they were, so that turning it on again
    // brings them back.
    EXPECT_EQ(prefs.record.extras, Prefs::fresh().extras);
    ui::actOnControl(*extras, "Extras");
    ui::actOnControl(*extras, "Run box");
    // Three changes, three saves: Extras off, Extras on, Run box off.
    EXPECT_EQ(prefs.saves, 3);
    EXPECT_TRUE(prefs.record.enabled.contains(Module::extras));
    EXPECT_FALSE(prefs.record.extras.runBox);

    // Paused: the note, and the switches still work.
    const std::string note =
        Product::name() + " is paused. Resume it from the menu-bar icon or General.";
    EXPECT_FALSE(shows(*extras, note));
    prefs.changeElsewhere([](Prefs& p) { p.paused = true; });
    EXPECT_TRUE(shows(*extras, note));
    // Pausing adds the note but does not disable the rows.
    EXPECT_TRUE(enabled(*extras, "Search"));
}

TEST_F(SettingsPages, ClearFollowsTheRunBoxAndRemovesTheHistory) {
    const auto extras = page(SettingsTab::extras);
    // The button needs at least one entry, and the fake starts with its key absent.
    EXPECT_FALSE(enabled(*extras, "Clear")) << "no history yet";

    history.record("notes.txt");
    EXPECT_TRUE(enabled(*extras, "Clear")) << "recorded while the page is open";

    ASSERT_TRUE(ui::actOnControl(*extras, "Clear"));
    EXPECT_EQ(history.stored, std::nullopt) << "the key goes, no empty list is stored";
    EXPECT_FALSE(enabled(*extras, "Clear"));
    // The history is a service of its own, so neither recording nor clearing touches the settings
    // record.
    EXPECT_EQ(prefs.saves, 0);
}

TEST_F(SettingsPages, SelectingATabMakesItsPageAfresh) {
    int made = 0;
    // The view asks this function for its pages, so made counts how often it does.
    SettingsView view(desktop.toolkit.palette, [&](SettingsTab tab) {
        ++made;
        return page(tab);
    });
    // The view asks for its first page while it is being built, before setTab() is called.
    EXPECT_EQ(made, 1);
    QWidget* general = view.page();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(view.page()->x(), SettingsView::sidebarWidth);

    view.setTab(SettingsTab::extras);
    EXPECT_EQ(made, 2);
    view.setTab(SettingsTab::general);
    // Going back to General asks for the page once more: one page each for the first General,
    // Extras and the second General.
    EXPECT_EQ(made, 3);
    EXPECT_NE(view.page(), nullptr);
    // A tab without its page yet shows its title alone.
    view.setTab(SettingsTab::menuBar);
    EXPECT_EQ(view.page(), nullptr);
    // No event loop runs in the test, so deferred deletes are carried out here, while the toolkit
    // and the fakes still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SettingsPages, APickerShowsNoSelectionForAValueOffItsListAndWritesNothingBack) {
    ui::Bindings bindings;
    // Not among the picker's values 1 and 2, so no label fits it.
    int stored = 7;
    int writes = 0;
    ui::Picker picker(desktop.toolkit, "Size", {"Small", "Large"});
    // Labels and values pair up by position: "Small" stands for 1 and "Large" for 2.
    picker.bind(bindings, ui::pickerBinding<int>({1, 2}, {[&] { return stored; },
                                                          [&](const int& v) {
                                                              stored = v;
                                                              ++writes;
                                                          }}));
    EXPECT_EQ(picker.selected(), std::nullopt);
    EXPECT_EQ(picker.accessibleValue(), "");
    bindings.refresh();
    // Neither binding nor refreshing may replace the 7 with a listed value.
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(picker.accessibleSet("Large"));
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(writes, 1);
    // A label off the list is refused, and the result says so.
    EXPECT_FALSE(picker.accessibleSet("Medium"));
}

// The steps count from the lower end: 64, 72, up to 120. The stored 99.9 lies between 96 and 104
// and is shown as it is until someone moves the slider.
TEST_F(SettingsPages, ASliderMovesInItsStepsAndKeepsAnOffGridValueUntilMoved) {
    ui::Bindings bindings;
    double stored = 99.9;
    std::vector<double> writes;
    ui::Slider slider(desktop.toolkit.palette, "Width", 64, 120, 8);
    slider.bind(bindings, {[&] { return stored; },
                           [&](const double& v) {
                               stored = v;
                               writes.push_back(v);
                           }});
    bindings.refresh();
    EXPECT_EQ(slider.value(), 99.9);
    EXPECT_TRUE(writes.empty());
    slider.accessibleSet("101");
    slider.accessibleSet("500");
    slider.accessibleSet("500");
    // 101 is 4.625 steps above 64, which rounds to 5 and gives 104. 500 is held to the upper end,
    // 120, and asking for it again changes nothing and writes nothing.
    EXPECT_EQ(writes, (std::vector<double>{104, 120}));
    EXPECT_FALSE(slider.accessibleSet("wide"));
}

} // namespace
} // namespace dovrane::settings

namespace dovrane::settings {
namespace {

// The fraction is cut, not rounded, so 99.9 reads 99 and -0.5 reads 0 without a minus sign.
// 9223372036854775808 is 2 to the 63rd, the first value too large for a signed 64-bit integer; it
// gets the dash, as infinity and NaN do.
TEST(WidthReadout, DropsTheFractionAndShowsADashWithoutAWholeNumber) {
    const std::pair<double, const char*> cases[] = {
        {96, "96 pt"},
        {99.9, "99 pt"},
        {-0.5, "0 pt"},
        {1e19, "—"},
        {-1e19, "—"},
        {9223372036854775808.0, "—"},
        {std::numeric_limits<double>::infinity(), "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
    };
    for (const auto& [points, want] : cases)
        EXPECT_EQ(widthReadout(points), want) << points;
}

TEST(QuickLaunchPaths, AppendEachNewPathAsItsOwnSaveAndRemoveEveryCopyInOne) {
    std::vector<std::string> stored{"/Applications/Mail.app"};
    std::vector<std::vector<std::string>> writes;
    // The binding reads the list afresh on each get and keeps a copy of every list written, so the
    // number of saves can be counted.
    const ui::Binding<std::vector<std::string>> paths{[&] { return stored; },
                                                      [&](const std::vector<std::string>& v) {
                                                          stored = v;
                                                          writes.push_back(v);
                                                      }};
    // Mail is already listed, so three of the four paths are written. Each write must build on the
    // one before, or the last would hold two paths instead of four.
    appendPaths(paths, {"/Users/me/Documents", "/Applications/Mail.app", "/Users/me/todo.txt",
                        "/Applications/TextEdit.app"});
    EXPECT_EQ(writes.size(), 3u) << "the listed path is skipped";
    EXPECT_EQ(stored,
              (std::vector<std::string>{"/Applications/Mail.app", "/Users/me/Documents",
                                        "/Users/me/todo.txt", "/Applications/TextEdit.app"}));

    // Assigned directly, past the binding, so it does not count as a write.
    stored = {"/a", "/b", "/a"};
    writes.clear();
    removePath(paths, "/a");
    EXPECT_EQ(stored, std::vector<std::string>{"/b"});
    // Both copies of "/a" go in a single write, with no state between that still lists one of
    // them.
    EXPECT_EQ(writes.size(), 1u);
}

} // namespace
} // namespace dovrane::settings
