/*
 * Checks the menu-bar icon's seeded positions, symbol and menu against a fake status item. The
 * fixture gives MenuBarItem callbacks that read and write the fixture's own fields, so a test
 * steers the icon through those fields and reads back what it stored or ran. An icon has to be
 * made before the menu is read, since making it sets the pointer to the fake.
 */
#include "FakeMenuBarItem.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;

namespace {

using fakes::FakeStatusItem;

struct MenuBarItemFixture : ::testing::Test {
    PlistMap defaults;
    std::map<std::string, std::int64_t> written;
    FakeStatusItem* item = nullptr;
    bool withButton = true;
    bool option = false;
    Prefs prefs = Prefs::fresh();
    std::optional<FrontApp> front;
    std::vector<std::string> ran;

    // The callbacks capture the fixture and read its fields when called, so a test may change a
    // field after this returns and the icon sees the new value.
    MenuBarItem make() {
        MenuBarItem::Outside o;
        o.hasDefault = [this](std::string_view key) { return defaults.contains(key); };
        o.writeInteger = [this](std::string_view k, std::int64_t v) {
            written[std::string(k)] = v;
        };
        o.makeStatusItem = [this](const std::string& name) {
            EXPECT_EQ(name, "DovraneIcon");
            auto fake = std::make_unique<FakeStatusItem>();
            fake->button = withButton;
            // Ownership leaves with the return below; this plain pointer is valid only while the
            // fake lives, and a later make() points it at the newer fake.
            item = fake.get();
            return fake;
        };
        o.frontmost = [this] { return front; };
        // The spelled-out return type matters: a deduced one would return a copy, and the
        // reference would then refer to a temporary.
        o.prefs = [this]() -> const Prefs& { return prefs; };
        o.optionHeld = [this] { return option; };
        // An action is recorded as its variant index in decimal, which cannot be confused with the
        // word "dump".
        o.run = [this](const QuickAction& a) { ran.push_back(std::to_string(a.index())); };
        o.dumpWindows = [this] { ran.push_back("dump"); };
        return MenuBarItem(std::move(o));
    }

    // Asks for the menu anew on every call. Separators are kept as dashes, so the length equals
    // the number of menu entries.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& i : item->menu())
            out.push_back(i.separator ? "—" : i.title);
        return out;
    }
};

TEST_F(MenuBarItemFixture, OnlyMissingPositionsAreSeeded) {
    auto first = make();
    EXPECT_EQ(written, (std::map<std::string, std::int64_t>{
                           {"NSStatusItem Preferred Position DovraneIcon", 0},
                           {"NSStatusItem Preferred Position DovraneChevron", 1},
                           {"NSStatusItem Preferred Position DovraneSpacer", 2}}));
    // Without this the three entries from the first icon would remain and hide which keys the
    // second one writes.
    written.clear();
    // Only the key's presence counts, since hasDefault never looks at the value; two of the three
    // positions are left to seed.
    defaults["NSStatusItem Preferred Position DovraneIcon"] = PlistValue(std::int64_t{812});
    auto second = make();
    EXPECT_EQ(written.size(), 2u);
    EXPECT_FALSE(written.contains("NSStatusItem Preferred Position DovraneIcon"));
}

TEST_F(MenuBarItemFixture, TheIconShowsTheWindowSymbolWhenItHasAButton) {
    auto icon = make();
    EXPECT_EQ(item->symbol, "macwindow");
    EXPECT_EQ(item->description, "This app");
    withButton = false;
    auto bare = make();
    EXPECT_EQ(item->symbol, "");
    EXPECT_TRUE(item->menu); // the menu is attached all the same
}

TEST_F(MenuBarItemFixture, DumpWindowsFollowsSetupOnlyWithOptionHeldAtOpening) {
    auto icon = make();
    const auto plain = titles();
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "Dump windows"), 0);

    option = true;
    // This menu is built while Option is held and then kept, so the checks below look at that one
    // opening.
    auto menu = item->menu();
    option = false; // released before choosing: the item stays
    auto setup =
        std::find_if(menu.begin(), menu.end(), [](const auto& i) { return i.title == "Setup…"; });
    ASSERT_NE(setup, menu.end());
    // Guards the dereferences below in case Setup is the last entry.
    ASSERT_NE(setup + 1, menu.end());
    EXPECT_EQ((setup + 1)->title, "Dump windows");
    EXPECT_EQ((setup + 1)->keyEquivalent, "");
    (setup + 1)->action();
    EXPECT_EQ(ran, (std::vector<std::string>{"dump"}));
    // Exactly one entry more than the plain menu, so no separator comes along with it.
    EXPECT_EQ(menu.size(), plain.size() + 1);
}

TEST_F(MenuBarItemFixture, TheMenuIsRebuiltFromTheCurrentSettingsAndFrontApp) {
    auto icon = make();
    // Set after the icon was made: the title can only appear if the menu reads the settings and
    // the front app at opening.
    prefs.enabled.insert(Module::keyboard);
    front = FrontApp{"com.apple.Safari", "Safari"};
    auto withApp = titles();
    EXPECT_NE(std::find(withApp.begin(), withApp.end(), "Windows shortcuts in Safari"),
              withApp.end());

    prefs.paused = true;
    auto menu = item->menu();
    EXPECT_EQ(menu.front().title, "Resume This app");
    menu.front().action();
    // The index is computed from Resume itself, so reordering the variant's alternatives does not
    // break the test.
    EXPECT_EQ(ran, (std::vector<std::string>{
                       std::to_string(QuickAction(quickaction::Resume{}).index())}));
}

} // namespace
