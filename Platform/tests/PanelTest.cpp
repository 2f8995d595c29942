// A program's panels as windows of the simulated Mac, the mouse events they
// get, the display's accessibility options, and pictures of the desktop.

#include "sim/DesktopPicture.h"
#include "sim/World.h"

#include <QGuiApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using sim::Json;

namespace {

class PanelTest : public testing::Test {
protected:
    void SetUp() override { world.loadFile(DOVRANE_TEST_DATA "/two-apps.json"); }

    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, sim::Caller{getpid(), "PlatformTests"});
    }

    std::optional<sim::Window> window(std::uint32_t n) { return world.window(n); }

    std::vector<std::uint32_t> order() {
        std::vector<std::uint32_t> numbers;
        for (const sim::Window& w : world.windows())
            numbers.push_back(w.number);
        return numbers;
    }

    sim::World world;
    /// The mouse notices the world told, in order.
    std::vector<Json> notices;
};

TEST_F(PanelTest, APanelIsAWindowOfTheProgramThatMovesAndOrdersAsTheProgramSays) {
    const sim::InProcess program(world);
    // Not ordered in yet: listed, off screen.
    const auto number = call("panel.set", {{"frame", {100, 500, 300, 200}}, {"level", 101}})
                            .at("window")
                            .get<std::uint32_t>();
    ASSERT_TRUE(window(number));
    EXPECT_EQ(window(number)->pid, getpid());
    EXPECT_EQ(window(number)->layer, 101);
    EXPECT_FALSE(window(number)->onScreen);

    call("panel.set", {{"window", number}, {"onScreen", true}, {"frame", {120, 480, 300, 200}}});
    EXPECT_TRUE(window(number)->onScreen);
    EXPECT_EQ(window(number)->frame, (dovrane::Rect{120, 480, 300, 200}));
    EXPECT_EQ(order().front(), number);

    // Another app coming forward stays below the panel's level.
    const auto other = world.windows().back();
    world.activate(other.pid);
    EXPECT_EQ(order().front(), number);

    // Just below another app's window, among the windows of its level; an
    // unknown window leaves the order alone.
    call("panel.set", {{"window", number}, {"level", 0}});
    const std::uint32_t middle = order().at(2);
    auto expected = order();
    std::erase(expected, number);
    expected.insert(std::ranges::find(expected, middle) + 1, number);
    call("panel.set", {{"window", number}, {"below", middle}});
    EXPECT_EQ(order(), expected);
    call("panel.set", {{"window", number}, {"below", 9999}});
    EXPECT_EQ(order(), expected);
    call("panel.set", {{"window", number}, {"level", 101}, {"below", order().back()}});
    EXPECT_EQ(order().front(), number) << "a higher level stays above";

    call("panel.set", {{"window", number}, {"onScreen", false}});
    EXPECT_FALSE(window(number)->onScreen);

    EXPECT_TRUE(call("panel.set", {{"window", other.number}}).contains("error"))
        << "another app's window is no panel of the caller";
    call("panel.close", {{"window", number}});
    EXPECT_FALSE(window(number));
}

TEST_F(PanelTest, AClickOnAPanelReachesItsProgramWithoutActivatingIt) {
    const sim::InProcess program(world);
    world.addNoticeSink([this](const Json& n) {
        if (n.value("notice", "") == "mouse")
            notices.push_back(n);
    });
    const auto frontBefore = world.frontmostApp()->pid;
    const auto number =
        call("panel.set", {{"frame", {10, 600, 200, 100}}, {"level", 101}, {"onScreen", true}})
            .at("window")
            .get<std::uint32_t>();
    world.click({50, 650});
    world.waitUntilIdle();
    EXPECT_EQ(world.frontmostApp()->pid, frontBefore);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].value("to", 0), getpid());
    EXPECT_EQ(notices[0].at("event").value("window", 0u), number);

    // A click elsewhere is told too, for the global monitors.
    notices.clear();
    world.click({700, 20});
    world.waitUntilIdle();
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices[0].value("to", 0), getpid());
}

TEST_F(PanelTest, AKeyPanelTakesTheKeyboardWhileOnScreenWithoutActivatingItsProgram) {
    const sim::InProcess program(world);
    // Key-downs to other apps are told to every program, for their global
    // monitors: only those to the program count here.
    world.addNoticeSink([this](const Json& n) {
        if (n.value("notice", "") == "key" && n.value("to", 0) == getpid())
            notices.push_back(n);
    });
    const pid_t front = world.frontmostApp()->pid;
    const auto number =
        call("panel.set", {{"frame", {10, 600, 200, 100}}, {"level", 101}, {"onScreen", true}})
            .at("window")
            .get<std::uint32_t>();
    const auto typeA = [&] {
        notices.clear();
        world.pressKey(0); // "a"
        world.waitUntilIdle();
    };

    typeA();
    EXPECT_TRUE(notices.empty()) << "a panel that is not key gets no keys";

    call("panel.set", {{"window", number}, {"key", true}});
    typeA();
    ASSERT_EQ(notices.size(), 2u) << "down and up";
    EXPECT_EQ(notices[0].value("to", 0), getpid());
    EXPECT_EQ(world.frontmostApp()->pid, front);
    const std::size_t frontGot = world.receivedEvents(front).size();

    // Ordered out, or no longer key: the keys go to the frontmost app again.
    call("panel.set", {{"window", number}, {"onScreen", false}});
    typeA();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(world.receivedEvents(front).size(), frontGot + 2);
    call("panel.set", {{"window", number}, {"onScreen", true}});
    call("panel.set", {{"window", number}, {"key", false}});
    typeA();
    EXPECT_TRUE(notices.empty());

    // Activating an app, even the one in front, gives it the keys back; a
    // click on the panel takes them again.
    call("panel.set", {{"window", number}, {"key", true}});
    world.activate(front);
    typeA();
    EXPECT_TRUE(notices.empty()) << "the active app's window has the keys";
    world.click({50, 650});
    typeA();
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(PanelTest, ReduceMotionAndTransparencyAreTheDisplaysSettings) {
    EXPECT_EQ(call("display.options"),
              (Json{{"reduceMotion", false}, {"reduceTransparency", false}}));
    call("display.setOptions", {{"reduceMotion", true}});
    EXPECT_EQ(call("display.options"),
              (Json{{"reduceMotion", true}, {"reduceTransparency", false}}));
}

TEST_F(PanelTest, APictureOfTheDesktopShowsTheWindowsAndThePanelsWhereTheListSays) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "PlatformTests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const sim::InProcess program(world);

    const auto number =
        call("panel.set", {{"frame", {40, 300, 120, 80}}, {"level", 101}, {"onScreen", true}})
            .at("window")
            .get<std::uint32_t>();
    QImage panel(120, 80, QImage::Format_ARGB32_Premultiplied);
    panel.fill(QColor(255, 0, 0));
    const QImage picture = sim::drawDesktop(call("desktop.scene"), 0, {{number, panel}});

    const sim::Display main = world.displays().front();
    ASSERT_EQ(picture.size(), QSize(static_cast<int>(main.frame.size.width),
                                    static_cast<int>(main.frame.size.height)));
    EXPECT_EQ(picture.pixelColor(100, 340), QColor(255, 0, 0))
        << "the panel, drawn from its pixels";
    // The front window's title bar: light grey at its middle, below the menu bar.
    const sim::Window front = world.windows().at(1);
    ASSERT_NE(front.number, number);
    const QColor titleBar = picture.pixelColor(static_cast<int>(front.frame.origin.x + 90),
                                               static_cast<int>(front.frame.origin.y + 3));
    EXPECT_GT(titleBar.lightness(), 200);
    EXPECT_EQ(titleBar.red(), titleBar.blue()) << "grey";
    // The menu bar across the top, the wallpaper in a free corner.
    EXPECT_GT(picture.pixelColor(static_cast<int>(main.frame.size.width) - 5, 5).lightness(), 200);
    const QColor wallpaper = picture.pixelColor(static_cast<int>(main.frame.size.width) - 5,
                                                static_cast<int>(main.frame.size.height) - 5);
    EXPECT_GT(wallpaper.blue(), wallpaper.green()) << "the wallpaper is blue-violet";

    // Without the panel's pixels its place shows what is behind it.
    const QImage without = sim::drawDesktop(call("desktop.scene"), 0, {});
    EXPECT_NE(without.pixelColor(100, 340), QColor(255, 0, 0));
    EXPECT_THROW(sim::drawDesktop(call("desktop.scene"), 99, {}), std::runtime_error);
}

} // namespace

namespace {

TEST_F(PanelTest, APanelsProgramHearsWhenItIsCoveredUncoveredOrOrderedOut) {
    const sim::InProcess program(world);
    world.addNoticeSink([this](const Json& n) {
        if (n.value("notice", "") == "occlusion")
            notices.push_back(n);
    });
    const auto number =
        call("panel.set", {{"frame", {100, 100, 300, 200}}, {"level", 0}}).at("window").get<int>();
    EXPECT_TRUE(notices.empty()) << "made ordered out: nothing to tell";
    call("panel.set", {{"window", number}, {"onScreen", true}});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(
        notices[0],
        (Json{{"notice", "occlusion"}, {"pid", getpid()}, {"window", number}, {"visible", true}}));

    // Safari's window goes in front over half of it: still seen.
    const std::vector<sim::Window> all = world.windows();
    const sim::Window safari =
        *std::ranges::find_if(all, [](const sim::Window& w) { return w.title == "Start Page"; });
    world.moveWindow(safari.number, {250, 50, 600, 400});
    call("panel.set", {{"window", number}, {"below", safari.number}});
    EXPECT_EQ(notices.size(), 1u);
    // Then over all of it: covered.
    world.moveWindow(safari.number, {50, 50, 330, 400});
    EXPECT_EQ(notices.size(), 1u) << "a strip of it still shows";
    world.moveWindow(safari.number, {50, 50, 500, 400});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[1].value("visible", true));

    call("panel.set", {{"window", number}, {"front", true}});
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_TRUE(notices[2].value("visible", false));
    call("panel.set", {{"window", number}, {"onScreen", false}});
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_FALSE(notices[3].value("visible", true));
}

} // namespace
