// The Start menu's logic over a panel of the test's own: what it lists for
// a search, where the selection goes, what the keys do while the power card
// shows, and how a background scan reaches the menu the taskbar holds.

#include "start/StartMenu.h"

#include "mac/ManualLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace start_menu_test {

using namespace dovrane;
using namespace dovrane::start;
using ::testing::ElementsAre;

/// The panel as the menu drives it, recording what it shows.
class FakeStartPanel final : public StartMenuPanel {
public:
    explicit FakeStartPanel(StartMenuActions& actions)
        : actions(actions) {}

    StartMenuActions& actions;
    bool open_ = false;
    std::string field;
    std::vector<StartMenuRow> rows;
    std::optional<std::size_t> selectedRow;
    bool power = false;
    int shown = 0;

    bool isOpen() const override { return open_; }
    void toggle(const Rect&) override {
        if (open_) {
            open_ = false;
            return;
        }
        actions.willOpen();
        open_ = true;
    }
    void close() override { open_ = false; }
    std::string text() const override { return field; }
    void clearText() override { field.clear(); }
    void showRows(const std::vector<StartMenuRow>& r) override {
        rows = r;
        selectedRow.reset();
        ++shown;
    }
    void selectRow(std::optional<std::size_t> row) override { selectedRow = row; }
    void setPowerShown(bool s) override { power = s; }

    void type(const std::string& text) {
        field = text;
        actions.textChanged();
    }
    /// The rows as text: headers in brackets.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const StartMenuRow& row : rows)
            out.push_back(row.header ? "[" + row.title + "]" : row.title);
        return out;
    }
};

struct StartMenuFixture : ::testing::Test {
    mac::ManualLoop loop;
    std::vector<InstalledApp> installed{{"Calculator", "/Applications/Calculator.app"},
                                        {"Calendar", "/Applications/Calendar.app"},
                                        {"Safari", "/Applications/Safari.app"},
                                        {"TextEdit", "/Applications/TextEdit.app"}};
    std::vector<std::string> calls;
    int scans = 0;
    std::optional<std::int32_t> front = 501;
    std::unique_ptr<StartMenu> menu;
    FakeStartPanel* panel = nullptr;

    StartMenuFixture() { menu = make(); }

    std::unique_ptr<StartMenu> make() {
        StartMenu::Outside o;
        o.scanApps = [this] {
            ++scans;
            return installed;
        };
        o.icon = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
            return taskbar::AppIcon{std::nullopt, path, path};
        };
        o.openApp = [this](const std::string& path) { calls.push_back("open " + path); };
        o.showSettings = [this] { calls.push_back("settings"); };
        o.systemSettings = [this] { calls.push_back("system settings"); };
        o.userSettings = [this] { calls.push_back("users"); };
        o.power = [this](PowerAction action, std::optional<std::int32_t> frontmost) {
            calls.push_back("power " + std::string(rawValue(action)) + " " +
                            (frontmost ? std::to_string(*frontmost) : "-"));
        };
        o.frontmost = [this] { return front; };
        o.current = [this] { return menu.get(); };
        return std::make_unique<StartMenu>(
            loop, std::move(o),
            [this](StartMenuActions& actions, std::function<void()>) {
                auto made = std::make_unique<FakeStartPanel>(actions);
                panel = made.get();
                return made;
            },
            [] {});
    }

    /// A scan lists the apps sorted by name.
    void install(InstalledApp app) {
        installed.insert(
            std::upper_bound(installed.begin(), installed.end(), app,
                             [](const auto& a, const auto& b) { return a.name < b.name; }),
            std::move(app));
    }

    void open() {
        if (!panel->open_)
            menu->toggle({0, 0, 48, 40});
    }
};

TEST_F(StartMenuFixture, FirstOpeningListsEveryAppUnderItsLetterWithTheFirstAppSelected) {
    panel->field = "left over";
    open();
    EXPECT_THAT(panel->lines(),
                ElementsAre("[C]", "Calculator", "Calendar", "[S]", "Safari", "[T]", "TextEdit"));
    EXPECT_EQ(panel->selectedRow, 1u);
    EXPECT_EQ(panel->field, "");
    // The row's icon is the app's own, by its path.
    EXPECT_EQ(panel->rows[1].icon->name, "/Applications/Calculator.app");
    // Scanned at once for the first opening, and again in the background.
    EXPECT_EQ(scans, 1);
    loop.runUntilIdle();
    EXPECT_EQ(scans, 2);
}

TEST_F(StartMenuFixture, SearchingRanksTheMatchesUnderBestMatchAndApps) {
    open();
    const struct {
        const char* typed;
        std::vector<std::string> lines;
        std::optional<std::size_t> selected;
    } cases[] = {
        {"saf", {"[Best match]", "Safari"}, 1},
        {"cal", {"[Best match]", "Calculator", "[Apps]", "Calendar"}, 1},
        {"e", {"[Best match]", "Calendar", "[Apps]", "TextEdit"}, 1},
        {"zzz", {}, std::nullopt},
        {"  ", {"[C]", "Calculator", "Calendar", "[S]", "Safari", "[T]", "TextEdit"}, 1},
    };
    for (const auto& c : cases) {
        panel->type(c.typed);
        EXPECT_EQ(panel->lines(), c.lines) << c.typed;
        EXPECT_EQ(panel->selectedRow, c.selected) << c.typed;
    }
}

TEST_F(StartMenuFixture, ArrowsSkipHeadersAndStopAtBothEnds) {
    open();
    std::vector<std::size_t> path;
    for (int i = 0; i < 5; ++i) {
        menu->keyCommand(StartKey::down);
        path.push_back(*menu->selected());
    }
    // Calendar, Safari (over "S"), TextEdit, and there it stays.
    EXPECT_THAT(path, ElementsAre(2u, 4u, 6u, 6u, 6u));
    path.clear();
    for (int i = 0; i < 5; ++i) {
        menu->keyCommand(StartKey::up);
        path.push_back(*menu->selected());
    }
    EXPECT_THAT(path, ElementsAre(4u, 2u, 1u, 1u, 1u));
    EXPECT_EQ(panel->selectedRow, 1u);
}

TEST_F(StartMenuFixture, ReturnOpensTheSelectedAppAndEscCloses) {
    open();
    menu->keyCommand(StartKey::down);
    EXPECT_TRUE(menu->keyCommand(StartKey::enter));
    EXPECT_THAT(calls, ElementsAre("open /Applications/Calendar.app"));
    EXPECT_FALSE(panel->open_);

    // Nothing matches: Return, Up and Down do nothing; Esc closes.
    open();
    panel->type("zzz");
    calls.clear();
    for (StartKey key : {StartKey::enter, StartKey::up, StartKey::down})
        EXPECT_TRUE(menu->keyCommand(key));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(panel->open_);
    EXPECT_TRUE(menu->keyCommand(StartKey::escape));
    EXPECT_FALSE(panel->open_);
}

TEST_F(StartMenuFixture, WhileThePowerCardShowsTheKeysOnlyHideIt) {
    open();
    for (StartKey key : {StartKey::enter, StartKey::escape, StartKey::down, StartKey::up}) {
        menu->powerButton();
        ASSERT_TRUE(panel->power);
        EXPECT_TRUE(menu->keyCommand(key));
        EXPECT_FALSE(panel->power);
        EXPECT_TRUE(panel->open_);
        EXPECT_EQ(menu->selected(), 1u);
    }
    EXPECT_TRUE(calls.empty());
    // Typing hides it too, and searches.
    menu->powerButton();
    panel->type("saf");
    EXPECT_FALSE(panel->power);
    EXPECT_THAT(panel->lines(), ElementsAre("[Best match]", "Safari"));
    // The power button shows and hides it; an opening hides it.
    menu->powerButton();
    menu->powerButton();
    EXPECT_FALSE(panel->power);
    menu->powerButton();
    menu->close();
    open();
    EXPECT_FALSE(panel->power);
    EXPECT_EQ(panel->field, "");
}

TEST_F(StartMenuFixture, TheBottomRowClosesTheMenuFirstAndPowerTellsWhoHadTheFocus) {
    const std::pair<std::function<void()>, std::string> buttons[] = {
        {[this] { menu->userButton(); }, "users"},
        {[this] { menu->settingsButton(); }, "settings"},
        {[this] { menu->systemSettingsButton(); }, "system settings"},
    };
    for (const auto& [press, call] : buttons) {
        open();
        calls.clear();
        press();
        EXPECT_FALSE(panel->open_) << call;
        EXPECT_THAT(calls, ElementsAre(call));
    }
    // Once the click is over, with the app that had the focus then.
    menu->power(PowerAction::sleep);
    front.reset();
    menu->power(PowerAction::restart);
    EXPECT_THAT(calls, ElementsAre("system settings"));
    loop.runUntilIdle();
    EXPECT_THAT(calls, ElementsAre("system settings", "power sleep 501", "power restart -"));
}

TEST_F(StartMenuFixture, AScanReachesTheMenuTheTaskbarHoldsByThenAndOnlyWhenItChanged) {
    open();
    loop.runUntilIdle();
    // The same list again changes nothing.
    const int shown = panel->shown;
    menu->rescan();
    loop.runUntilIdle();
    EXPECT_EQ(panel->shown, shown);

    // An app installed while the menu is open shows up once the scan ends.
    install({"Maps", "/Applications/Maps.app"});
    menu->rescan();
    loop.runUntilIdle();
    EXPECT_THAT(panel->lines(), ElementsAre("[C]", "Calculator", "Calendar", "[M]", "Maps", "[S]",
                                            "Safari", "[T]", "TextEdit"));

    // A new look makes a new menu while a scan runs: the scan fills the new
    // one, which starts empty and, being closed, shows nothing yet.
    install({"Notes", "/Applications/Notes.app"});
    menu->rescan();
    menu = make();
    EXPECT_TRUE(menu->apps().empty());
    loop.runUntilIdle();
    EXPECT_EQ(menu->apps().size(), 6u);
    EXPECT_EQ(panel->shown, 0);
    EXPECT_EQ(menu->appEntries().back(),
              (std::pair<std::string, std::string>{"TextEdit", "/Applications/TextEdit.app"}));
}

} // namespace start_menu_test
