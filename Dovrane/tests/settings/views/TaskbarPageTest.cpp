// The Taskbar page over fakes of its services: which rows are enabled or
// shown as a table of records, the theme choice both ways, "System
// setting" removing the value, Quick Launch's saves, the width read-outs,
// and the preview: its sample buttons and badge, its geometry at 80 %,
// the glass move, a new strip per theme, and its tray running only while
// its window can be seen.

#include "settings/pages/TaskbarPage.h"

#include "../../ui/FakeDesktop.h"
#include "FakeWorkspace.h"
#include "PagesFixture.h"
#include "settings/pages/Pages.h"
#include "settings/pages/QuickLaunchEditor.h"
#include "settings/pages/TaskbarPreview.h"
#include "ui/AppWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace dovrane::settings {
namespace {

/// A tray item that counts its starts and stops.
class CountingTray final : public ui::TrayItem {
public:
    // The counters belong to the test and are held by reference, so they outlast the item and add
    // up over several items.
    CountingTray(ui::Toolkit& toolkit, QWidget* parent, int& starts, int& stops)
        : TrayItem(toolkit, parent)
        , starts_(starts)
        , stops_(stops) {}
    void start() override { ++starts_; }
    void stop() override { ++stops_; }

private:
    int& starts_;
    int& stops_;
};

class TaskbarPageTest : public pagetests::SettingsPages {
protected:
    TaskbarPageTest() {
        // Set in the constructor, before a test makes its page. Only the clock slot gets an item
        // and the others get null, so a single strip moves the counts by one at a time.
        services.trayItems = [this](taskbar::TraySlot slot, QWidget* parent) -> ui::TrayItem* {
            if (slot != taskbar::TraySlot::clock)
                return nullptr;
            return new CountingTray(desktop.toolkit, parent, trayStarts, trayStops);
        };
    }

    int trayStarts = 0;
    int trayStops = 0;

    // Returns the concrete type, so that the tests can reach preview().
    std::unique_ptr<TaskbarPage> page() {
        return std::make_unique<TaskbarPage>(desktop.toolkit, services);
    }
    /// The titles of the preview's task buttons, with "+badge" on a badged one.
    static std::vector<std::string> buttons(PreviewStrip& strip) {
        std::vector<std::string> found;
        // Keeps the bar's own order. A button titled "Inbox" with the badge "2" becomes "Inbox+2",
        // and one without a badge is its title alone.
        for (const auto* view : strip.bar().views())
            found.push_back(view->title().toStdString() +
                            (view->badge() ? "+" + view->badge()->toStdString() : ""));
        return found;
    }
};

TEST(TaskbarRows, FollowTheRecordAlone) {
    struct Row {
        const char* name;
        std::function<void(Prefs&)> change;
        TaskbarRows want;
    };
    // Each expectation names just the fields that differ from the fresh record's, and the rest
    // keep their defaults. The whole struct is compared, so a change that also moves another row
    // fails.
    const Row rows[] = {
        {"fresh", [](Prefs&) {}, {}},
        {"module off", [](Prefs& p) { p.enabled.erase(Module::taskbar); },
         TaskbarRows{.settings = false}},
        {"titles off", [](Prefs& p) { p.taskbar.showLabels = false; },
         TaskbarRows{.widths = false}},
        {"keyboard off", [](Prefs& p) { p.enabled.erase(Module::keyboard); },
         TaskbarRows{.winKeyStart = false, .winKeyNote = true}},
        {"no show desktop", [](Prefs& p) { p.taskbar.showDesktopButton = false; },
         TaskbarRows{.peek = false}},
        {"no clock", [](Prefs& p) { p.taskbar.clock = false; }, TaskbarRows{.clockDetails = false}},
        {"main display only", [](Prefs& p) { p.taskbar.displays = BarDisplays::main; },
         TaskbarRows{.buttonsOn = false}},
        {"paused", [](Prefs& p) { p.paused = true; }, TaskbarRows{.pausedNote = true}},
    };
    for (const Row& row : rows) {
        Prefs p = Prefs::fresh();
        // Must come before the row's change: the "keyboard off" row takes the module out again,
        // and the others would otherwise show the Win key note.
        p.enabled.insert(Module::keyboard);
        row.change(p);
        EXPECT_EQ(taskbarRows(p), row.want) << row.name;
    }
}

TEST_F(TaskbarPageTest, TheModuleSwitchGatesEveryRowAndHiddenRowsKeepTheirValues) {
    // The record is set up before the page is made, directly, so none of this counts towards the
    // saves checked at the end.
    prefs.record.enabled.erase(Module::taskbar);
    prefs.record.enabled.erase(Module::keyboard);
    prefs.record.taskbar.winKeyStart = true;
    const auto shown = page();
    for (const char* row : {"Combine buttons", "Show window titles", "Small icons", "Battery",
                            "Clock", "Style", "Displays", "Theme", "Add…"})
        EXPECT_FALSE(enabled(*shown, row)) << row;
    EXPECT_TRUE(enabled(*shown, "Taskbar")) << "the heading's switch always works";
    EXPECT_TRUE(control(*shown, "Taskbar preview"));

    ASSERT_TRUE(ui::actOnControl(*shown, "Taskbar"));
    EXPECT_TRUE(prefs.record.enabled.contains(Module::taskbar));
    EXPECT_TRUE(enabled(*shown, "Small icons")) << "enabled at once";
    // Its own rule holds within the enabled group, and the value stays.
    EXPECT_FALSE(enabled(*shown, "Win key opens Start"));
    EXPECT_EQ(valueOf(*shown, "Win key opens Start"), "1");
    EXPECT_TRUE(shows(*shown, "Needs the Windows keyboard"));

    ASSERT_TRUE(ui::actOnControl(*shown, "Show window titles"));
    EXPECT_FALSE(enabled(*shown, "Minimum button width"));
    EXPECT_FALSE(enabled(*shown, "Maximum button width"));
    // The sliders are disabled with the titles, yet the stored width is untouched.
    EXPECT_EQ(prefs.record.taskbar.minButtonWidth, 96);

    ui::actOnControl(*shown, "Show buttons on", "All taskbars");
    ui::actOnControl(*shown, "Displays", "Main display only");
    // Hidden, not merely disabled: the page no longer lists the control.
    EXPECT_FALSE(control(*shown, "Show buttons on"));
    ui::actOnControl(*shown, "Displays", "All displays");
    // The choice made before the row was hidden comes back from the record, which kept it
    // meanwhile.
    EXPECT_EQ(valueOf(*shown, "Show buttons on"), "All taskbars");
    // Taskbar, window titles, "Show buttons on" and the two changes of "Displays" make five.
    EXPECT_EQ(prefs.saved.size(), 5u) << "one save per change";
    EXPECT_EQ(prefs.record.taskbar.height, Prefs::fresh().taskbar.height);
}

// One picker stands for two stored fields, the theme and its glass flag.
TEST_F(TaskbarPageTest, TheThemeGoesThroughTheChoiceBothWays) {
    prefs.record.taskbar.theme = BarTheme::windows7;
    // Windows 7 without glass is not a state the picker itself writes, as the choice below shows,
    // but it must still read as "Windows 7" and not be corrected on opening.
    prefs.record.taskbar.glass = false;
    const auto shown = page();
    EXPECT_EQ(valueOf(*shown, "Theme"), "Windows 7");
    EXPECT_TRUE(prefs.saved.empty());

    ui::actOnControl(*shown, "Theme", "Windows 10");
    EXPECT_FALSE(prefs.record.taskbar.glass);
    ui::actOnControl(*shown, "Theme", "Windows 7");
    EXPECT_EQ(prefs.record.taskbar.theme, BarTheme::windows7);
    // Choosing Windows 7 turns glass on, and choosing XP afterwards must turn it off again, so the
    // flag does not carry over from one theme to the next.
    EXPECT_TRUE(prefs.record.taskbar.glass);
    ui::actOnControl(*shown, "Theme", "Windows XP");
    EXPECT_EQ(prefs.record.taskbar.theme, BarTheme::xp);
    EXPECT_FALSE(prefs.record.taskbar.glass);
}

// The value has three states: on, off and absent. "System setting" is the absent one.
TEST_F(TaskbarPageTest, SystemSettingRemovesTheTwentyFourHourValue) {
    prefs.record.taskbar.use24Hour = false;
    const auto shown = page();
    EXPECT_EQ(valueOf(*shown, "24-hour time"), "Off");
    ASSERT_TRUE(ui::actOnControl(*shown, "24-hour time", "System setting"));
    EXPECT_EQ(prefs.record.taskbar.use24Hour, std::nullopt);
    // The key itself must be gone from the encoded record. A stored false would read back as
    // "Off".
    EXPECT_FALSE(Codec<Prefs>::encode(prefs.record).at("taskbar").contains("use24Hour"));
}

TEST_F(TaskbarPageTest, QuickLaunchSavesEachAddedPathAndCancelChangesNothing) {
    prefs.record.taskbar.quickLaunch = {"/Users/me/Documents"};
    const auto shown = page();
    // What the fake panel will return. Documents is listed already, so the four paths lead to
    // three saves.
    workspace.chosen = std::vector<std::string>{"/Users/me/todo.txt", "/Users/me/Documents",
                                                "/Applications/TextEdit.app", "/Users/me/Music"};
    ASSERT_TRUE(ui::actOnControl(*shown, "Add…"));
    EXPECT_EQ(prefs.saved.size(), 3u);
    EXPECT_EQ(prefs.record.taskbar.quickLaunch,
              (std::vector<std::string>{"/Users/me/Documents", "/Users/me/todo.txt",
                                        "/Applications/TextEdit.app", "/Users/me/Music"}));
    ASSERT_EQ(workspace.panels.size(), 1u);
    // The panel must let a person pick folders and any file, not applications alone.
    EXPECT_TRUE(workspace.panels[0].directories);
    EXPECT_FALSE(workspace.panels[0].applicationsOnly);
    EXPECT_TRUE(shows(*shown, "todo.txt"));

    // No value stands for a cancelled panel.
    workspace.chosen.reset();
    ui::actOnControl(*shown, "Add…");
    EXPECT_EQ(prefs.saved.size(), 3u);
}

TEST_F(TaskbarPageTest, AWidthWithoutAWholeNumberStillOpensThePageAndWritesNothing) {
    const std::pair<double, const char*> cases[] = {
        {96, "96 pt"}, {99.9, "99 pt"}, {1e19, "—"}, {-1e19, "—"}};
    for (const auto& [width, want] : cases) {
        // Put straight into the record, so the page meets a width that its own sliders could not
        // have produced.
        prefs.record.taskbar.minButtonWidth = width;
        const auto shown = page();
        const auto sliders = shown->findChildren<WidthSlider*>();
        // The first of the two is the minimum width, the one changed above.
        ASSERT_EQ(sliders.size(), 2u);
        EXPECT_EQ(sliders[0]->readout(), want) << width;
    }
    // Opening the page must not pull an odd width into range and save it, not even 1e19.
    EXPECT_TRUE(prefs.saved.empty());
}

TEST_F(TaskbarPageTest, ThePreviewShowsTheSamplesWithMailsBadge) {
    const auto shown = page();
    PreviewStrip& strip = shown->preview();
    EXPECT_EQ(buttons(strip), (std::vector<std::string>{"Apple", "Inbox+2", "Shopping list"}));

    // Turns badges off: "Inbox" loses its "+2" and the order stays. The second click below turns
    // them on again.
    ui::actOnControl(*shown, "Notification badges");
    EXPECT_EQ(buttons(strip), (std::vector<std::string>{"Apple", "Inbox", "Shopping list"}));
    ui::actOnControl(*shown, "Notification badges");

    TaskbarPrefs excluded;
    excluded.excluded = {"com.apple.Notes"};
    excluded.pinned = {"com.apple.TextEdit"};
    // Goes to the strip directly and leaves the page's record alone. Excluding Notes takes
    // "Shopping list" out and pinning TextEdit adds a button in front, so there are still three.
    strip.setPrefs(excluded);
    const auto& views = strip.bar().views();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(buttons(strip)[0], "TextEdit") << "a pinned app first";
    EXPECT_EQ(buttons(strip)[1], "Apple");
    EXPECT_EQ(buttons(strip)[2], "Inbox+2");
    // All these changes were applied to the same strip.
    EXPECT_EQ(&shown->preview(), &strip);
}

TEST_F(TaskbarPageTest, TheStripDrawsItsBarAtEightyPercentAtEitherEdge) {
    PreviewStrip strip(desktop.toolkit, {}, workspace);
    strip.resize(400, 48);
    // Qt holds back the resize event of a widget that is not shown, so the layout is asked for
    // directly.
    strip.layoutNow();
    // The strip lays out at full size and is drawn at 0.8: 400 / 0.8 is 500 and 48 / 0.8 is 60.
    EXPECT_EQ(strip.bounds(), (Size{500, 60}));
    // barFrame() measures from the bottom edge and Qt's geometry from the top. A bar 32 high at
    // the bottom of 60 is therefore at 0 in the one and at 60 - 32 = 28 in the other; at the top
    // edge the two numbers swap.
    EXPECT_EQ(strip.barFrame(), (Rect{0, 0, 500, 32}));
    EXPECT_EQ(strip.bar().geometry(), QRect(0, 28, 500, 32));
    TaskbarPrefs top;
    top.position = BarPosition::top;
    strip.setPrefs(top);
    EXPECT_EQ(strip.barFrame(), (Rect{0, 28, 500, 32}));
    EXPECT_EQ(strip.bar().geometry(), QRect(0, 0, 500, 32));

    // Glass moves the same bar into the glass view and out again.
    taskbar::BarView* bar = &strip.bar();
    TaskbarPrefs glass;
    glass.glass = true;
    // These prefs are new, so the bar is at the bottom again. The glass view takes over the place
    // at 28, and the bar, now inside it, sits at 0.
    strip.setPrefs(glass);
    EXPECT_TRUE(strip.barInGlass());
    EXPECT_EQ(strip.glass().geometry(), QRect(0, 28, 500, 32));
    EXPECT_EQ(strip.bar().geometry(), QRect(0, 0, 500, 32));
    EXPECT_EQ(strip.glassTint(), desktop.toolkit.palette.glassTint);
    strip.setPrefs(TaskbarPrefs{});
    EXPECT_FALSE(strip.barInGlass());
    // The bar is moved between parents and not rebuilt, so pointers to it stay good.
    EXPECT_EQ(&strip.bar(), bar);
}

TEST_F(TaskbarPageTest, AThemeChangeBuildsANewStripAndOtherChangesKeepIt) {
    const auto shown = page();
    PreviewStrip* first = &shown->preview();
    ui::actOnControl(*shown, "Theme", "Windows 10 glass");
    // Switching to glass within the same theme keeps the strip and moves its bar.
    EXPECT_EQ(&shown->preview(), first);
    EXPECT_TRUE(first->barInGlass());
    ui::actOnControl(*shown, "Theme", "Windows 7");
    EXPECT_NE(&shown->preview(), first);
    EXPECT_TRUE(shown->preview().barInGlass()) << "in the glass from its first update";
    // Deferred deletes run here, after the addresses of the two strips have been compared and
    // while the toolkit still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TaskbarPageTest, ThePreviewsTrayRunsOnlyWhileItsWindowCanBeSeen) {
    ui::AppWindow window(desktop.toolkit, "Dovrane Settings", true);
    auto made = page();
    TaskbarPage* shown = made.get();
    shown->resize(560, 528);
    // The window takes the page over, so the unique_ptr must let go of it.
    window.setContent(made.release(), true);
    window.makeKeyAndOrderFront();
    // Being ordered to the front is not enough: the tray waits for the occlusion state.
    EXPECT_EQ(trayStarts, 0) << "not before the window server says it can be seen";
    window.setOcclusionVisible(true);
    window.setOcclusionVisible(true);
    // The state was reported twice, but a tray that is already running is not started again.
    EXPECT_EQ(trayStarts, 1);

    window.setOcclusionVisible(false); // covered
    EXPECT_EQ(trayStops, 1);
    window.setOcclusionVisible(true);
    EXPECT_EQ(trayStarts, 2);
    window.close();
    // Closing stops the tray although no occlusion change was reported.
    EXPECT_EQ(trayStops, 2);
    window.makeKeyAndOrderFront();
    window.setOcclusionVisible(true);
    // The same window can be opened again after closing, and its tray starts once it is reported
    // visible.
    EXPECT_EQ(trayStarts, 3);
}

} // namespace
} // namespace dovrane::settings
