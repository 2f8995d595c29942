// Menu-bar hiding on a manual clock, with status items, defaults, the
// pointer and the screens of the test's own.

#include "start/MenuBarModule.h"

#include "mac/ManualLoop.h"
#include "mac/RunLoop.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

using dovrane::MenuBarItemFrame;
using dovrane::MenuBarPrefs;
using dovrane::PlistMap;
using dovrane::PlistValue;
using dovrane::Point;
using dovrane::Rect;
using dovrane::start::MenuBarModule;

namespace {

// macOS keeps a status item's place in the defaults under this prefix and the item's name, so the
// endings must match the names given to makeStatusItem.
const std::string chevronKey = "NSStatusItem Preferred Position DovraneChevron";
const std::string spacerKey = "NSStatusItem Preferred Position DovraneSpacer";

// Keeps what the module sets on a status item, so that tests can read it back and fire the click
// and hover handlers by hand. Visibility and menus are ignored.
struct BarItem : dovrane::app::StatusItem {
    double itemLength = variableLength;
    std::string symbol, description, label;
    std::function<void()> action, entered, exited;

    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    bool hasButton() const override { return true; }
    void setImage(const std::string& s, const std::string& d) override {
        symbol = s;
        description = d;
    }
    void setMenu(std::function<std::vector<dovrane::app::StatusMenuItem>()>) override {}
    void setLength(double l) override { itemLength = l; }
    double length() const override { return itemLength; }
    void setAction(std::function<void()> a) override { action = std::move(a); }
    void setAccessibilityLabel(const std::string& l) override { label = l; }
    void setHoverHandlers(std::function<void()> in, std::function<void()> out) override {
        entered = std::move(in);
        exited = std::move(out);
    }
    std::optional<std::uint32_t> display() const override { return 1; }
};

class MenuBarModuleTest : public ::testing::Test {
protected:
    // The lambdas read the fixture's fields when called, not when built, so a test can change the
    // preferences, pointer or screens after the module exists.
    MenuBarModule::Outside outside() {
        MenuBarModule::Outside o;
        o.makeStatusItem = [this](const std::string& name) {
            auto item = std::make_unique<BarItem>();
            // The module owns the item; this pointer is good only as long as the module keeps it.
            // A later start under the same name replaces the entry.
            items[name] = item.get();
            made.push_back(name);
            return item;
        };
        o.defaultsObject = [this](std::string_view key) -> std::optional<PlistValue> {
            const auto it = defaults.find(std::string(key));
            return it == defaults.end() ? std::nullopt : std::optional(it->second);
        };
        o.setDefault = [this](std::string_view key, PlistValue value) {
            defaults[std::string(key)] = std::move(value);
            // Remembers the key until writeDefaults runs, so a test can tell a value merely set
            // from one that was written out.
            unwritten.insert(std::string(key));
        };
        o.writeDefaults = [this] {
            // The exchange empties the set before the loop, so each key is reported once per
            // write, and a write with nothing pending leaves no trace in the list.
            for (const std::string& key : std::exchange(unwritten, {}))
                made.push_back("written " + key);
        };
        o.observeControl = [this](std::function<void(const PlistMap&)> handler) {
            control = std::move(handler);
            return dovrane::Subscription([this] { control = nullptr; });
        };
        o.prefs = [this] { return prefs; };
        o.mouseLocation = [this] { return pointer; };
        o.screens = [this] { return screens; };
        // The same 37 as the height of the area beside the notch: 945 + 37 = 982, the top of the
        // screen.
        o.statusBarThickness = [] { return 37.0; };
        o.runningApps = [this] { return apps; };
        // Hands back only the frames of the app asked about, so the module has to gather them app
        // by app and do its own ordering across apps.
        o.extrasOf = [this](const MenuBarModule::RunningApp& app) {
            std::vector<MenuBarItemFrame> frames;
            for (const MenuBarItemFrame& f : extras)
                if (f.name == app.name)
                    frames.push_back(f);
            return frames;
        };
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        return o;
    }

    BarItem& chevron() { return *items.at("DovraneChevron"); }
    BarItem& spacer() { return *items.at("DovraneSpacer"); }
    // Judges by the spacer's length, the actual effect on the bar, and not by what the module says
    // in shown().
    bool hidden() { return spacer().itemLength == MenuBarModule::hiddenLength; }
    /// The chevron's click.
    void click() { chevron().action(); }

    mac::ManualLoop loop;
    std::map<std::string, BarItem*> items;
    std::vector<std::string> made;
    /// Set and not yet written to the file.
    std::set<std::string> unwritten;
    PlistMap defaults;
    std::function<void(const PlistMap&)> control;
    MenuBarPrefs prefs;
    // Well below the menu bar, which starts at 945 with y counted upwards, so the pointer doesn't
    // hold off a rehide unless a test moves it.
    Point pointer{700, 400};
    /// A notched display: the room right of the notch starts at 842.
    std::vector<MenuBarModule::Screen> screens{
        {1, Rect{0, 0, 1512, 982}, Rect{842, 945, 670, 37}, true}};
    std::vector<MenuBarModule::RunningApp> apps{{11, "Wi-Fi"}, {12, "Notes"}, {13, "Clock"}};
    // Against the safe edge at 842, the items at 700, 800 and 820 count as behind the notch. The
    // one at 820 is 30 wide and reaches 850, so its left edge decides. Those at 900 and 842 are
    // clear of it, and the one at 600 has no width.
    std::vector<MenuBarItemFrame> extras{{"Notes", 700, 30}, {"Wi-Fi", 800, 30}, {"Notes", 820, 30},
                                         {"Clock", 900, 74}, {"Clock", 842, 20}, {"Wi-Fi", 600, 0}};
    std::vector<std::string> logged;
    // Built last and destroyed first, since its lambdas use the members above.
    MenuBarModule module{loop, outside()};
};

TEST_F(MenuBarModuleTest, StartsShownAndHidesAfterAThirdOfASecondEmptyingTheNames) {
    module.start();
    EXPECT_EQ(made, (std::vector<std::string>{"DovraneChevron", "DovraneSpacer"}));
    EXPECT_EQ(chevron().label, "Hidden menu-bar items");
    EXPECT_TRUE(module.shown().get());
    EXPECT_EQ(spacer().itemLength, 0);
    // Brackets the delay of 0.3 seconds: still shown at 0.29, hidden once the last hundredth has
    // passed.
    loop.advance(0.29);
    EXPECT_TRUE(module.shown().get());
    loop.advance(0.01);
    EXPECT_FALSE(module.shown().get());
    EXPECT_TRUE(hidden());
    EXPECT_EQ(chevron().symbol, "chevron.left");
    EXPECT_EQ(chevron().description, "Show hidden menu-bar items");
    loop.advance(1);
    EXPECT_TRUE(module.behindNotchNames().get().empty())
        << "the scan after the start found the items hidden";
    EXPECT_EQ(logged, (std::vector<std::string>{"Dovrane: menu-bar items shown",
                                                "Dovrane: menu-bar items hidden"}));
}

TEST_F(MenuBarModuleTest, AClickShowsTheItemsAndNamesThoseBehindTheNotch) {
    module.start();
    // Lets the hiding that follows every start happen first, so that the click finds the items
    // hidden and shows them.
    loop.advance(1);
    click();
    EXPECT_EQ(spacer().itemLength, 0);
    EXPECT_EQ(chevron().symbol, "chevron.right");
    EXPECT_EQ(chevron().description, "Hide menu-bar items");
    // The names come from a scan some time after the click, not from the click itself; half a
    // second is enough for it.
    loop.advance(0.5);
    // Left to right, an app named once per item, none of width 0 and none
    // at the safe edge itself.
    EXPECT_EQ(module.behindNotchNames().get(),
              (std::vector<std::string>{"Notes", "Wi-Fi", "Notes"}));
    EXPECT_EQ(logged.back(), "Dovrane: behind the notch: Notes, Wi-Fi, Notes");
    click();
    EXPECT_TRUE(hidden());
    loop.advance(1);
    EXPECT_EQ(module.behindNotchNames().get().size(), 3u) << "hiding keeps the names";
}

TEST_F(MenuBarModuleTest, WithoutANotchNothingIsNamedAndNothingLogged) {
    // Without this area the module has no safe edge to measure against, though the same items
    // still sit at the same places.
    screens[0].auxiliaryTopRightArea.reset();
    module.start();
    loop.advance(1);
    // Drops the lines logged by the start and its hiding, leaving only what the click causes.
    logged.clear();
    click();
    loop.advance(1);
    EXPECT_TRUE(module.behindNotchNames().get().empty());
    EXPECT_EQ(logged, std::vector<std::string>{"Dovrane: menu-bar items shown"});
}

TEST_F(MenuBarModuleTest, HidesAgainAfterAtLeastASecondUnlessThePointerIsInTheMenuBar) {
    prefs.autoRehide = true;
    prefs.rehideAfter = 0.2; // an import's value: a second at least
    module.start();
    loop.advance(1);
    click();
    // Had 0.2 been taken as it stands, the items would be hidden long before this; the lower bound
    // of one second keeps them shown at 0.99.
    loop.advance(0.99);
    EXPECT_FALSE(hidden());
    pointer = {300, 960}; // in the menu bar
    // The timer comes due at 1.00 with the pointer at y 960, above 945, so it starts over with a
    // full second. That is why the next 0.99 seconds still don't hide anything.
    loop.advance(0.01);
    EXPECT_FALSE(hidden()) << "re-armed while the pointer is in the menu bar";
    pointer = {300, 400};
    loop.advance(0.99);
    EXPECT_FALSE(hidden());
    loop.advance(0.01);
    EXPECT_TRUE(hidden());
}

TEST_F(MenuBarModuleTest, TheRehideWaitsWhileAMenuTracks) {
    prefs.autoRehide = true;
    prefs.rehideAfter = 2;
    module.start();
    loop.advance(1);
    click();
    loop.mainLoop().setMenuTracking(true);
    // The rehide was due after 2 seconds, so by now it is 3 overdue and held back only by the open
    // menu.
    loop.advance(5);
    EXPECT_FALSE(hidden());
    loop.mainLoop().setMenuTracking(false);
    // The clock isn't advanced here: the overdue rehide goes through as soon as tracking ends,
    // without a new wait.
    loop.runUntilIdle();
    EXPECT_TRUE(hidden());
}

TEST_F(MenuBarModuleTest, HoverShowsAfterItsDelayUnlessThePointerLeaves) {
    prefs.showOnHover = true;
    prefs.hoverDelay = 0.05; // no lower bound
    module.start();
    loop.advance(1);
    chevron().entered();
    // Leaving at 0.04 comes before the 0.05 delay is up and cancels it. The second entry needs its
    // own full 0.05, with nothing carried over from the first.
    loop.advance(0.04);
    chevron().exited();
    loop.advance(1);
    EXPECT_TRUE(hidden());
    chevron().entered();
    loop.advance(0.05);
    EXPECT_FALSE(hidden());
}

TEST_F(MenuBarModuleTest, TheControlNoticeShowsAndHidesButNothingElse) {
    module.start();
    loop.advance(1);
    const auto tell = [&](PlistMap info) { control(info); };
    tell({{"arg", PlistValue("show")}});
    EXPECT_FALSE(hidden());
    // The items are shown at this point, so a "toggle" that was obeyed would hide them. A number
    // and a missing argument are ignored as well.
    tell({{"arg", PlistValue("toggle")}});
    tell({{"arg", PlistValue(std::int64_t{1})}});
    tell({});
    EXPECT_FALSE(hidden());
    tell({{"arg", PlistValue("hide")}});
    EXPECT_TRUE(hidden());
    module.stop();
    EXPECT_FALSE(control) << "no longer heard once stopped";
}

TEST_F(MenuBarModuleTest, StopSavesThePositionsAndStartPutsBackOnlyMissingOnes) {
    module.start();
    // Set by hand in place of macOS, which would store these itself. They must be there before the
    // stop, which is when the module copies them.
    defaults[chevronKey] = PlistValue(std::int64_t{140});
    defaults[spacerKey] = PlistValue(std::int64_t{172});
    module.stop();
    EXPECT_FALSE(module.running());
    // Stopped counts as not shown, whatever the state was before.
    EXPECT_FALSE(module.shown().get());
    EXPECT_EQ(defaults.at("menuBarSavedPositions"),
              PlistValue(PlistMap{{chevronKey, PlistValue(std::int64_t{140})},
                                  {spacerKey, PlistValue(std::int64_t{172})}}));

    // One place is lost and the other moved since the stop: the saved 140 must return, while the
    // saved 172 must not overwrite the 9.
    defaults.erase(chevronKey);
    defaults[spacerKey] = PlistValue(std::int64_t{9});
    // Emptied so that front() is the first thing the second start does; a write after the items
    // were made would come too late.
    made.clear();
    module.start();
    EXPECT_EQ(defaults.at(chevronKey), PlistValue(std::int64_t{140}));
    EXPECT_EQ(defaults.at(spacerKey), PlistValue(std::int64_t{9})) << "macOS's own place stays";
    // The window server finds the place put back when it makes the item.
    EXPECT_EQ(made.front(), "written " + chevronKey);
}

TEST_F(MenuBarModuleTest, WithNoPositionsStopSavesAnEmptyDictionary) {
    module.start();
    module.stop();
    EXPECT_EQ(defaults.at("menuBarSavedPositions"), PlistValue(PlistMap{}));
    module.stop();
    // Just the two items made by the start. A write of the saved dictionary would have added a
    // third entry, so neither stop forces one.
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(MenuBarModuleTest, TimersAfterAStopChangeNothing) {
    prefs.showOnHover = true;
    module.start();
    // Leaves a hover timer pending beside the start's own hiding and scan when the module stops;
    // two seconds then outlast them.
    chevron().entered();
    module.stop();
    loop.advance(2);
    EXPECT_FALSE(module.shown().get());
    EXPECT_TRUE(module.behindNotchNames().get().empty());
}

} // namespace
