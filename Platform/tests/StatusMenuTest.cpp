// A status item's open menu as a window of the window server: where it
// opens, how pictures of the desktop show it, and how a person or
// Accessibility chooses from it or closes it.

#include "sim/DesktopPicture.h"
#include "sim/World.h"
#include "sim/wire/Wire.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <unistd.h>

using sim::Json;

namespace {

class StatusMenuTest : public testing::Test {
protected:
    void SetUp() override {
        world.loadFile(DOVRANE_TEST_DATA "/two-apps.json");
        world.addNoticeSink([this](const Json& n) {
            if (n.value("notice", "") == "statusItem.choose")
                chosen.push_back(n.value("title", ""));
        });
        call("statusItem.set", {{"name", "Icon"}, {"symbol", "macwindow"}});
    }

    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, sim::Caller{getpid(), "PlatformTests"});
    }

    /// Clicks the item and hands the world its menu, as the program does.
    void open(const std::string& name = "Icon") {
        const auto serial = call("statusItem.click", {{"name", name}}).value("serial", 0ULL);
        call("statusItem.menu", {{"name", name}, {"serial", serial}, {"items", menuItems()}});
    }

    static Json menuItems() {
        return Json::array({Json{{"title", "Taskbar"}, {"checked", true}},
                            Json{{"separator", true}}, Json{{"title", "Settings…"}, {"key", ","}},
                            Json{{"title", "Paused"}, {"enabled", false}}});
    }

    /// The window titled `title` in the window server's list, if any.
    std::optional<sim::Window> windowTitled(const std::string& title) {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w;
        return std::nullopt;
    }

    /// Accessibility's list of the window's controls, as simmac asks for it.
    Json listed(std::uint32_t window) {
        call("panel.describe", {{"window", window}});
        return call("panel.controlList", {{"window", window}});
    }

    sim::World world;
    sim::InProcess program{world};
    std::vector<std::string> chosen;
};

TEST_F(StatusMenuTest, AnOpenMenuIsAWindowUnderItsButtonListingItsItems) {
    open();
    const auto menu = windowTitled("Icon");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pid, getpid());
    EXPECT_EQ(menu->layer, 101) << "the pop-up menu level";
    EXPECT_TRUE(menu->onScreen);
    double buttonX = -1;
    for (const Json& item : call("statusItem.list"))
        if (item.value("name", "") == "Icon")
            buttonX = item.value("x", -1.0);
    // Below the 24-point menu bar, at the button; three rows of 22 and a
    // separator of 10 between 5 points of padding.
    // The icon sits near the right end: the menu is pulled back onto the
    // display.
    EXPECT_EQ(menu->frame.origin.x, std::min(buttonX, 1440 - menu->frame.size.width));
    EXPECT_EQ(menu->frame.maxX(), 1440);
    EXPECT_EQ(menu->frame.origin.y, 25);
    EXPECT_EQ(menu->frame.size.height, 86);

    const Json controls = listed(menu->number).at("controls");
    ASSERT_EQ(controls.size(), 3u) << controls.dump();
    EXPECT_EQ(controls[0].value("title", ""), "Taskbar");
    EXPECT_EQ(controls[0].value("value", ""), "1") << "checked";
    EXPECT_EQ(controls[0].value("role", ""), "AXMenuItem");
    EXPECT_EQ(dovrane::decode<dovrane::Rect>(controls[1].at("frame")).origin.y, 25 + 5 + 22 + 10);
    EXPECT_FALSE(controls[2].value("enabled", true));

    // The window server draws it: its program is never asked to.
    const Json asked = call("desktop.renderPanels", {{"dir", "/nonexistent"}});
    EXPECT_EQ(asked.at("windows"), Json::array());

    // Clicking the item again opens it afresh, never a second window.
    open();
    int menus = 0;
    for (const sim::Window& w : world.windows())
        menus += w.title == "Icon";
    EXPECT_EQ(menus, 1);
}

TEST_F(StatusMenuTest, AnItemWithoutAMenuOpensNoWindow) {
    call("statusItem.set", {{"name", "Chevron"}});
    const auto serial = call("statusItem.click", {{"name", "Chevron"}}).value("serial", 0ULL);
    call("statusItem.menu", {{"name", "Chevron"}, {"serial", serial}, {"items", Json::array()}});
    EXPECT_FALSE(windowTitled("Chevron"));
}

TEST_F(StatusMenuTest, AccessibilityChoosesAnEnabledItemByTitleAndTheMenuCloses) {
    open();
    const std::uint32_t number = windowTitled("Icon")->number;

    call("panel.act", {{"title", "Icon"}, {"control", "Paused"}});
    EXPECT_FALSE(call("panel.controlList", {{"window", number}}).value("acted", true));
    EXPECT_TRUE(windowTitled("Icon")) << "a disabled item leaves the menu open";

    const Json act = call("panel.act", {{"title", "Icon"}, {"control", "Settings…"}});
    EXPECT_EQ(chosen, std::vector<std::string>{"Settings…"});
    EXPECT_FALSE(windowTitled("Icon"));
    // The answer to that action outlives the window it closed.
    const Json answer = call("panel.controlList", {{"window", number}});
    EXPECT_EQ(answer.value("serial", 0ULL), act.value("serial", 1ULL));
    EXPECT_TRUE(answer.value("acted", false));

    EXPECT_TRUE(
        call("statusItem.choose", {{"name", "Icon"}, {"title", "Settings…"}}).contains("error"))
        << "nothing is chosen from a closed menu";
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(StatusMenuTest, TheMenuTracksTheMouseAndEsc) {
    struct Case {
        const char* name;
        std::function<void(sim::World&, const sim::Window& menu)> does;
        bool staysOpen;
        std::vector<std::string> chooses;
    };
    const auto rowCentre = [](const sim::Window& menu, int row) {
        return sim::Point{menu.frame.origin.x + 40, menu.frame.origin.y + 5 + 11 + 22 * row};
    };
    const std::vector<Case> cases{
        {"Esc", [](sim::World& w, const sim::Window&) { w.pressKey(53); }, false, {}},
        {"a click elsewhere",
         [](sim::World& w, const sim::Window&) {
             w.click({700, 500});
         },
         false,
         {}},
        {"a click on an item",
         [&](sim::World& w, const sim::Window& menu) { w.click(rowCentre(menu, 0)); },
         false,
         {"Taskbar"}},
        {"a click on a disabled item",
         // Below the separator: the second row and 10 points further down.
         [&](sim::World& w, const sim::Window& menu) {
             sim::Point at = rowCentre(menu, 2);
             at.y += 10;
             w.click(at);
         },
         true,
         {}},
        {"another item's click",
         [](sim::World& w, const sim::Window&) {
             w.call("statusItem.set", {{"name", "Other"}}, sim::Caller{getpid(), "PlatformTests"});
             w.call("statusItem.click", {{"name", "Other"}},
                    sim::Caller{getpid(), "PlatformTests"});
         },
         false,
         {}},
    };
    const pid_t safari = world.frontmostApp()->pid;
    for (const Case& c : cases) {
        chosen.clear();
        open();
        const sim::Window menu = *windowTitled("Icon");
        const std::size_t safariHad = world.receivedEvents(safari).size();
        c.does(world, menu);
        world.waitUntilIdle();
        EXPECT_EQ(windowTitled("Icon").has_value(), c.staysOpen) << c.name;
        EXPECT_EQ(chosen, c.chooses) << c.name;
        EXPECT_EQ(world.receivedEvents(safari).size(), safariHad)
            << c.name << ": the menu takes what closes it";
    }
}

TEST_F(StatusMenuTest, APictureOfTheDesktopShowsTheOpenMenu) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "PlatformTests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QImage before = sim::drawDesktop(call("desktop.scene"), 0, {});
    open();
    const sim::Window menu = *windowTitled("Icon");
    const QImage picture = sim::drawDesktop(call("desktop.scene"), 0, {});

    // Its light face in the padding above the first row, dark text in the
    // rows, and the separator's line between them.
    const int right = static_cast<int>(menu.frame.maxX()) - 8;
    const int top = static_cast<int>(menu.frame.origin.y) + 2;
    EXPECT_GT(picture.pixelColor(right, top).lightness(), 235);
    EXPECT_NE(picture.pixelColor(right, top), before.pixelColor(right, top));
    int dark = 0;
    for (int y = top; y < static_cast<int>(menu.frame.maxY()); ++y)
        for (int x = static_cast<int>(menu.frame.origin.x); x < right; ++x)
            dark += picture.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 50) << "the titles are written";
}

} // namespace
