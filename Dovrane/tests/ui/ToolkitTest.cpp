// The toolkit's AppKit habits: panels in screen space as windows of the Mac,
// the base control's press and release, animation groups on the clock, and
// the symbol images.

#include "FakeDesktop.h"
#include "ui/Animation.h"
#include "ui/Control.h"
#include "ui/MenuAction.h"
#include "ui/MenuPlacement.h"
#include "ui/Panel.h"
#include "ui/Symbols.h"

#include <gtest/gtest.h>

namespace dovrane::ui {
namespace {

using testing::FakeDesktop;
using Kind = MouseEvent::Kind;

TEST(Panel, ScreenSpaceRoundTripsThroughQtOnTwoDisplays) {
    // Main 1440 x 900 at the origin; a second display to its right, 1080
    // high, whose top is 180 pt above the main one's.
    const double mainHeight = 900;
    // Each case holds one rectangle in both systems. The y axis is turned over as mainHeight - (y
    // + height), because the Mac's screen space counts up from the main display's bottom and Qt
    // counts down from its top.
    struct Case {
        Rect screen;
        QRect qt;
    };
    // The second case gives 900 - (868 + 32) = 0 and the last 900 - (1040 + 40) = -180. The main
    // display's height also serves for rectangles on the second display, so a negative Qt y is
    // valid and must not be clamped.
    const Case cases[] = {
        {{0, 0, 100, 50}, {0, 850, 100, 50}},          // bottom left of the main display
        {{0, 868, 1440, 32}, {0, 0, 1440, 32}},        // a bar at the main display's top
        {{1440, 0, 1920, 40}, {1440, 860, 1920, 40}},  // a bar along the second's bottom
        {{1500, 1040, 200, 40}, {1500, -180, 200, 40}} // above the main display's top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Panel::toQt(c.screen, mainHeight), c.qt);
        EXPECT_EQ(Panel::fromQt(c.qt, mainHeight), c.screen);
    }
}

TEST(MenuPlacement, OpensAtThePointAndKeepsInsideTheVisiblePart) {
    // The main display less its menu bar, and a second display to its right.
    const Rect mainVisible{0, 25, 1440, 875};
    // In these rectangles y grows downward, so this display spans y from -180 to 900 and x from
    // 1440 to 3360.
    const Rect second{1440, -180, 1920, 1080};
    struct Case {
        const char* name;
        Point at;
        Rect visible;
        Point origin;
    };
    // The menu is 175 wide and 88 high. At y 884 its foot would be at 972, past 900, so it opens
    // above at 884 - 88 = 796. At x 1400 it is pulled back to 1440 - 175 = 1265. From y 60 in the
    // low area it fits neither below (148 is past 125) nor above (-28 is over 25), so it starts at
    // the area's top.
    const Case cases[] = {
        {"room below and right", {130, 400}, mainVisible, {130, 400}},
        {"a task button at the foot: above the point", {130, 884}, mainVisible, {130, 796}},
        {"at the right edge: pulled left", {1400, 884}, mainVisible, {1265, 796}},
        {"no room above either: down to the top", {10, 60}, {0, 25, 1440, 100}, {10, 25}},
        {"on the second display", {3300, 800}, second, {3185, 800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placePopUpMenu(c.at, {175, 88}, c.visible), c.origin) << c.name;
}

TEST(Panel, IsAWindowOfTheMacThatFollowsTheApp) {
    FakeDesktop desktop;
    auto panel = std::make_unique<Panel>(desktop.toolkit);
    // The number is kept apart from the panel because the last check looks for the window after
    // the panel is gone.
    const std::uint32_t n = panel->windowNumber();
    ASSERT_TRUE(desktop.windows.contains(n));
    panel->setLevel(level::popUpMenu);
    panel->setFrame({1500, 40, 300, 200});
    EXPECT_EQ(desktop.windows[n].frame, (Rect{1500, 40, 300, 200}));
    // Qt is told the same frame turned over: 900 - 40 - 200 = 660.
    EXPECT_EQ(panel->geometry(), QRect(1500, 660, 300, 200));
    // Level and frame can be set while the panel is hidden; it takes orderFront to put the window
    // on screen.
    EXPECT_FALSE(desktop.windows[n].onScreen);
    panel->orderFront();
    EXPECT_TRUE(desktop.windows[n].onScreen);
    EXPECT_EQ(desktop.windows[n].timesFront, 1);
    EXPECT_EQ(desktop.windows[n].level, 101);
    panel->setAlphaValue(0.5);
    EXPECT_EQ(desktop.windows[n].alpha, 0.5);
    panel->orderOut();
    EXPECT_FALSE(desktop.windows[n].onScreen);
    panel.reset();
    EXPECT_FALSE(desktop.windows.contains(n));
}

/// A panel holding one control at (20, 20, 100, 30) of Qt's coordinates.
struct ControlOnPanel {
    // The panel's top left is (100, 700) for Qt, so the control's is (120, 720) on the screen. The
    // default inside() point is then (170, 900 - 720 - 15) = (170, 165) in screen space.
    explicit ControlOnPanel(Control::Release rule)
        : control(new Control(rule, &panel)) {
        panel.setFrame({100, 100, 200, 100}); // Qt: (100, 700)
        control->setGeometry(20, 20, 100, 30);
        // The handler captures this, so a fixture must stay where it was built and not be copied
        // or moved.
        control->onClick = [this] { ++clicks; };
        panel.orderFront();
    }
    /// A point of the control in screen space (x, y from its top left).
    Point inside(double x = 50, double y = 15) const { return {120 + x, 900 - 720 - y}; }
    // Still within the panel, at (190, 90) from its top left, but clear of the control, which ends
    // at (120, 50).
    Point outside() const { return {290, 110}; }
    void send(Kind kind, Point where) { panel.deliver({kind, 0, where}); }

    // The order of these members matters: the panel is built from the desktop's toolkit and the
    // control is given the panel, and destruction in reverse takes the panel away before the
    // desktop.
    FakeDesktop desktop;
    Panel panel{desktop.toolkit};
    Control* control;
    int clicks = 0;
};

TEST(Control, PressAndRelease) {
    struct Case {
        const char* name;
        Control::Release rule;
        std::vector<std::pair<Kind, bool>> steps; // (event, inside)
        int clicks;
    };
    // The two rules differ once the pointer leaves: whilePressed gives the click up for good, even
    // if the pointer comes back, while whenInside looks at where the release lands.
    const auto W = Control::Release::whilePressed, I = Control::Release::whenInside;
    const Case cases[] = {
        {"press and release inside", W, {{Kind::down, true}, {Kind::up, true}}, 1},
        {"release outside", W, {{Kind::down, true}, {Kind::dragged, false}, {Kind::up, false}}, 0},
        {"leave and come back, while pressed",
         W,
         {{Kind::down, true}, {Kind::dragged, false}, {Kind::dragged, true}, {Kind::up, true}},
         0},
        {"leave and come back, when inside",
         I,
         {{Kind::down, true}, {Kind::dragged, false}, {Kind::dragged, true}, {Kind::up, true}},
         1},
        {"release outside, when inside",
         I,
         {{Kind::down, true}, {Kind::dragged, false}, {Kind::up, false}},
         0},
        {"a release without a press", W, {{Kind::moved, true}, {Kind::up, true}}, 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts the click count at zero and leaves no press over from
        // the case before.
        ControlOnPanel fixture(c.rule);
        for (const auto& [kind, in] : c.steps)
            fixture.send(kind, in ? fixture.inside() : fixture.outside());
        EXPECT_EQ(fixture.clicks, c.clicks) << c.name;
        EXPECT_FALSE(fixture.control->pressing()) << c.name;
    }
}

TEST(Control, HoverPressAndTheFirstClickOnAPanelThatIsNotKey) {
    ControlOnPanel f(Control::Release::whilePressed);
    // A second panel takes the key state first; otherwise the test could not tell that the press
    // moved it.
    Panel other(f.desktop.toolkit);
    other.makeKeyAndOrderFront();
    ASSERT_FALSE(f.panel.isKeyWindow());
    f.send(Kind::moved, f.inside());
    EXPECT_TRUE(f.control->hovering());
    f.send(Kind::down, f.inside());
    EXPECT_TRUE(f.control->pressing());
    EXPECT_TRUE(f.panel.isKeyWindow()) << "the click made the panel key";
    EXPECT_FALSE(other.isKeyWindow());
    f.send(Kind::up, f.inside());
    EXPECT_EQ(f.clicks, 1) << "the first click acts";
    f.send(Kind::moved, f.outside());
    EXPECT_FALSE(f.control->hovering());

    // The press reaches the view behind through the hook, and the release
    // still comes back to the control.
    int passedOn = 0;
    f.control->onPressPassedOn = [&](QMouseEvent&) { ++passedOn; };
    f.send(Kind::down, f.inside());
    f.send(Kind::up, f.inside());
    EXPECT_EQ(passedOn, 1);
    EXPECT_EQ(f.clicks, 2);

    // Pressing through accessibility counts as a click without any mouse event, and leaves no
    // press pending.
    f.control->accessibilityPress();
    EXPECT_EQ(f.clicks, 3);
    EXPECT_FALSE(f.control->pressing());
}

TEST(AnimationGroup, RunsOnTheClockAndFinishesAtOnceUnderReduceMotion) {
    FakeDesktop desktop;
    double alpha = -1, y = -1;
    int done = 0;
    // Makes a new list for each run, with both steps writing to the locals above. The true marks
    // the second step as movement, which Reduce Motion treats differently from the fade.
    const auto steps = [&] {
        return std::vector<AnimationGroup::Step>{{[&](double t) { alpha = t; }},
                                                 {[&](double t) { y = lerp(10, 16, t); }, true}};
    };
    auto group = AnimationGroup::run(desktop, 0.14, AnimationGroup::Timing::linear, steps(),
                                     [&] { ++done; });
    // The clock has not advanced yet: run itself applies the start of the fade.
    EXPECT_EQ(alpha, 0);
    desktop.advance(0.07);
    // Half of 0.14 s has passed, so linear progress is near 0.5. The tolerance allows about 18 ms
    // of lag (0.13 x 0.14), since values change at ticks.
    EXPECT_NEAR(alpha, 0.5, 0.13);
    EXPECT_EQ(done, 0);
    desktop.advance(0.1);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(y, 16);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(desktop.timers.empty()) << "no tick left behind";

    // Reduce Motion: the move is at its end at once, the fade keeps its time.
    desktop.motionReduced = true;
    // The returned group is dropped here, yet the fade still reaches its end and completes, so a
    // group must not depend on its caller to keep it alive.
    AnimationGroup::run(desktop, 0.14, AnimationGroup::Timing::easeOut, steps(), [&] { ++done; });
    // Starting the move over would have put y back to 10, the value of lerp at 0.
    EXPECT_EQ(y, 16);
    EXPECT_EQ(alpha, 0);
    desktop.advance(0.2);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(done, 2);
    // A group of movement alone ends before run returns.
    AnimationGroup::run(desktop, 0.16, AnimationGroup::Timing::linear,
                        {{[&](double t) { y = t; }, true}}, [&] { ++done; });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(y, 1);

    // Stopped early: the completion runs once, then no more ticks apply.
    desktop.motionReduced = false;
    // Stopped a quarter of the way through its one second. The later advance goes well past the
    // natural end, so a completion that ran again would take done to 5.
    auto stopped =
        AnimationGroup::run(desktop, 1, AnimationGroup::Timing::linear, steps(), [&] { ++done; });
    desktop.advance(0.25);
    stopped->stop();
    // Read after stop, so the check is that the value no longer changes, whatever value stop left.
    const double held = alpha;
    desktop.advance(2);
    EXPECT_EQ(alpha, held);
    EXPECT_EQ(done, 4);
}

TEST(Symbols, NamesWithAnIconGiveATintedImageAndOthersNone) {
    const auto speaker = symbolImage("speaker.wave.2.fill", 14, QColor(255, 0, 0));
    ASSERT_TRUE(speaker) << "the icon theme is installed by scripts/setup";
    EXPECT_EQ(speaker->height(), 14);
    // Guards the loop below, which would pass without checking anything if the image had no opaque
    // pixel.
    bool tinted = false;
    for (int x = 0; x < speaker->width(); ++x)
        for (int y = 0; y < speaker->height(); ++y) {
            const QColor c = speaker->pixelColor(x, y);
            // Pixels on a smoothed edge are partly transparent and may not give back the exact
            // tint, so just the opaque ones are compared.
            if (c.alpha() == 255) {
                EXPECT_EQ(c, QColor(255, 0, 0));
                tinted = true;
            }
        }
    EXPECT_TRUE(tinted);
    EXPECT_FALSE(symbolImage("no.such.symbol", 14, Qt::white));
    EXPECT_FALSE(iconNameOfSymbol("car")) << "no icon in the theme: no image";
    for (const char* name : {"battery.100percent.bolt", "battery.25percent", "chevron.up", "xmark",
                             "headphones", "dot.radiowaves.left.and.right"})
        EXPECT_TRUE(symbolImage(name, 14, Qt::white)) << name;
}

TEST(Symbols, TheSameSymbolInAnotherTintOrSizeIsItsOwnImage) {
    // Drawn images are kept: each must keep to what it was asked with.
    const auto opaque = [](const QImage& image) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).alpha() == 255)
                    return image.pixelColor(x, y);
        // An invalid colour equals neither tint, so an image without an opaque pixel fails the
        // comparisons.
        return QColor();
    };
    const auto red = symbolImage("xmark", 14, QColor(255, 0, 0));
    const auto blue = symbolImage("xmark", 14, QColor(0, 0, 255));
    const auto large = symbolImage("xmark", 28, QColor(255, 0, 0));
    // The last argument is the scale: 14 points at 2 give 28 pixels, as many as the large image
    // has, but with a device pixel ratio of 2. The size in pixels alone cannot tell the two apart.
    const auto sharp = symbolImage("xmark", 14, QColor(255, 0, 0), 2);
    ASSERT_TRUE(red && blue && large && sharp);
    EXPECT_EQ(opaque(*red), QColor(255, 0, 0));
    EXPECT_EQ(opaque(*blue), QColor(0, 0, 255));
    EXPECT_EQ(large->height(), 28);
    EXPECT_EQ(sharp->height(), 28);
    EXPECT_EQ(sharp->devicePixelRatio(), 2);
    // Asked again after the other three, the first request must still give the first image, not
    // the latest one drawn.
    EXPECT_EQ(symbolImage("xmark", 14, QColor(255, 0, 0)), red);
}

TEST(MenuAction, RunsItsHandlerWhenTriggered) {
    int runs = 0;
    // The handler holds a reference to runs, and building the action must not call it.
    MenuAction action("Show desktop", [&] { ++runs; });
    action.trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(action.text(), "Show desktop");
}

} // namespace
} // namespace dovrane::ui
