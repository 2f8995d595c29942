// The flyout's placing and open protocol, its controls and the tray item.

#include "ui/Flyout.h"

#include "FakeDesktop.h"
#include "ui/FlyoutControls.h"
#include "ui/Symbols.h"
#include "ui/TrayItem.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::ui {
namespace {

using testing::FakeDesktop;

// Drives a flyout, its controls and the tray item against a fake desktop, whose clock the tests
// advance by hand so that a fade can be stopped half way. The flyout tests open, move and close
// the fixture's flyout, then compare its own state, the fake window with its number, and the
// counts of hooks and open changes. Frames and anchors have y going up from the bottom of the
// screen, while content geometry and rendered pictures are Qt's, with y going down. The later
// tests render single widgets and read chosen pixels or widths.
QWidget* contentOf(int w, int h) {
    auto* content = new QWidget;
    content->resize(w, h);
    return content;
}

/// A flyout that counts its hooks.
class CountingFlyout : public Flyout {
public:
    using Flyout::Flyout;
    int willOpens = 0, didCloses = 0;
    // What takesKey() answers; a test can switch it between two openings to get a flyout that
    // leaves key status alone.
    bool key = true;
    bool takesKey() const override { return key; }
    void willOpen() override { ++willOpens; }
    void didClose() override { ++didCloses; }
};

class FlyoutTest : public ::testing::Test {
protected:
    // Swaps the function the toolkit answers with and does not touch the flyout, so a test can
    // move the bar while the flyout is open.
    void barAtTop(bool top) {
        desktop.toolkit.barIsAtTop = [top] { return top; };
    }
    FakeDesktop::Window& window() { return desktop.windows.at(flyout.windowNumber()); }

    FakeDesktop desktop;
    // Declared after the desktop because it is built from the desktop's toolkit; members are
    // destroyed in reverse order, so the flyout also goes first.
    CountingFlyout flyout{contentOf(200, 100), desktop.toolkit};
    int changes = 0;
};

TEST_F(FlyoutTest, PositionTable) {
    flyout.onOpenChange = [&] { ++changes; };
    struct Case {
        const char* name;
        bool top;
        Rect anchor;
        Rect panel;
    };
    // Content 200 x 100: the panel is 248 x 121; the card's left edge is the
    // panel's + 24; 6 pt between the card and its anchor.
    const Case cases[] = {
        {"centred above a bottom bar's button", false, {600, 0, 40, 40}, {496, 41, 248, 121}},
        {"below a top bar's button", true, {600, 860, 40, 40}, {496, 738, 248, 121}},
        {"kept 6 pt inside the left edge", false, {0, 0, 40, 40}, {-18, 41, 248, 121}},
        {"kept 6 pt inside the right edge", false, {1420, 0, 20, 40}, {1210, 41, 248, 121}},
        {"on the second display, its own edges", false, {3340, 0, 20, 40}, {3130, 41, 248, 121}},
        {"an anchor on no screen: unclamped", false, {-500, 0, 40, 40}, {-604, 41, 248, 121}},
    };
    // First row: the anchor's middle is 620, so a card 200 wide starts at 520 and the panel at
    // 496. The card stands at 40 + 6 = 46 and the panel reaches 5 below it, hence 41. Under a top
    // bar the card ends at 860 - 6 = 854 and the panel at 859, and 859 - 121 = 738. At the right
    // edge the card is held at 1440 - 6 - 200 = 1234, so the panel starts at 1210.
    for (const Case& c : cases) {
        barAtTop(c.top);
        flyout.position(c.anchor);
        EXPECT_EQ(flyout.frame(), c.panel) << c.name;
        // The content sits 16 pt from the side away from the anchor.
        EXPECT_EQ(flyout.content()->geometry(), QRect(24, c.top ? 5 : 16, 200, 100)) << c.name;
    }
    EXPECT_EQ(changes, 0) << "placing is not opening";

    // Wider than the screen less 12 pt: the right-hand limit wins.
    flyout.resize({1500, 100});
    // The left limit asks for a card edge of 6, the right one for 1440 - 1500 - 6 = -66. Both
    // cannot hold, so the card ends at 1434 and runs off the screen on the left.
    flyout.position({100, 0, 40, 40});
    EXPECT_EQ(flyout.frame().minX() + 24, 1440 - 1500 - 6);
}

TEST_F(FlyoutTest, OpenSlidesAndFadesInOnTheClock) {
    flyout.onOpenChange = [&] { ++changes; };
    flyout.open({600, 0, 40, 40});
    EXPECT_TRUE(flyout.isOpen());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(flyout.willOpens, 1);
    EXPECT_TRUE(flyout.isKeyWindow());
    EXPECT_TRUE(window().onScreen);
    EXPECT_EQ(window().level, 101);
    EXPECT_EQ(window().alpha, 0);
    EXPECT_EQ(flyout.frame().minY(), 41 - 6) << "starts 6 pt nearer the anchor";
    // Enough time for slide and fade to end: the window rests at y 41, up from its start at 35.
    desktop.advance(0.2);
    EXPECT_EQ(window().alpha, 1);
    EXPECT_EQ(window().frame, (Rect{496, 41, 248, 121}));

    // Reduce Motion: no slide, only the fade.
    flyout.close();
    // Lets the fade-out end, so the next opening starts from a window that is off screen, not from
    // one half faded.
    desktop.advance(1);
    desktop.motionReduced = true;
    flyout.open({600, 0, 40, 40});
    EXPECT_EQ(flyout.frame(), (Rect{496, 41, 248, 121}));
    EXPECT_EQ(window().alpha, 0);
    desktop.advance(0.2);
    EXPECT_EQ(window().alpha, 1);
}

TEST_F(FlyoutTest, CloseFadesOutThenOrdersOutAndKeepsItsTime) {
    flyout.onOpenChange = [&] { ++changes; };
    flyout.close();
    EXPECT_EQ(changes, 0) << "closing a closed flyout does nothing";
    // A negative time stands for never closed; the close() above must not have recorded one.
    EXPECT_LT(flyout.closedAt(), 0);

    flyout.open({600, 0, 40, 40});
    desktop.advance(1);
    flyout.close();
    EXPECT_FALSE(flyout.isOpen());
    // The time is taken when close() is called, not when the fade ends. The guarded toggle counts
    // its 0.4 s from there.
    EXPECT_EQ(flyout.closedAt(), desktop.clock);
    // One, although close() ran twice: the first call found the flyout closed and did not reach
    // the hook.
    EXPECT_EQ(flyout.didCloses, 1);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(window().onScreen) << "still fading";
    desktop.advance(0.1);
    EXPECT_FALSE(window().onScreen);
    EXPECT_FALSE(flyout.isKeyWindow());
}

TEST_F(FlyoutTest, ReopeningDuringTheFadeOutKeepsItOnScreen) {
    flyout.open({600, 0, 40, 40});
    desktop.advance(1);
    flyout.close();
    // The close test allows 0.1 s for the fade-out, so at 0.05 s its completion can still come
    // after the flyout is open again. Ordering out without a look at the present state would then
    // hide an open flyout.
    desktop.advance(0.05);
    flyout.open({600, 0, 40, 40});
    desktop.advance(1);
    EXPECT_TRUE(window().onScreen) << "the fade's completion saw the flyout open";
    EXPECT_EQ(window().alpha, 1);

    flyout.close();
    desktop.advance(0.05);
    // The flyout counts as closed while it fades, so openOrMove() has to open it here and not just
    // move it.
    flyout.openOrMove({700, 0, 40, 40});
    desktop.advance(1);
    EXPECT_TRUE(window().onScreen);
    EXPECT_TRUE(flyout.isOpen());
}

TEST_F(FlyoutTest, TheGuardedToggleIgnoresAReopenWithinFourTenths) {
    const Rect anchor{600, 0, 40, 40};
    flyout.toggle(anchor, true);
    EXPECT_TRUE(flyout.isOpen());
    flyout.toggle(anchor, true);
    EXPECT_FALSE(flyout.isOpen()) << "toggle closes an open flyout, guarded or not";
    // Just inside the limit; together with the 0.401 below it pins the limit from both sides
    // without resting on two floating-point times being equal.
    desktop.advance(0.399);
    flyout.toggle(anchor, true);
    EXPECT_FALSE(flyout.isOpen());
    flyout.toggle(anchor, false);
    EXPECT_TRUE(flyout.isOpen()) << "unguarded opens at once";
    flyout.toggle(anchor, false);
    desktop.advance(0.401);
    flyout.toggle(anchor, true);
    EXPECT_TRUE(flyout.isOpen()) << "past 0.4 s it opens";

    // Clicking the opener on another panel: the mouse-down takes key
    // status, the flyout closes, and the same click's toggle does nothing.
    Panel bar(desktop.toolkit);
    bar.setFrame({0, 0, 1440, 40});
    bar.orderFront();
    bar.deliver({MouseEvent::Kind::down, 0, {620, 20}});
    EXPECT_FALSE(flyout.isOpen());
    desktop.advance(0.05);
    flyout.toggle(anchor, true);
    EXPECT_FALSE(flyout.isOpen());

    // Closed by Esc, no press is behind it: the next click opens it.
    desktop.advance(1);
    flyout.toggle(anchor, true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&flyout, &esc);
    EXPECT_FALSE(flyout.isOpen());
    desktop.advance(0.05);
    // The same 0.05 s as after the click on the bar, with the opposite result: the guard weighs
    // how the flyout was closed, not just when.
    flyout.toggle(anchor, true);
    EXPECT_TRUE(flyout.isOpen());
}

TEST_F(FlyoutTest, OneMonitorWhileOpenAndOpeningAgainOnlyPlacesAndPrepares) {
    flyout.onOpenChange = [&] { ++changes; };
    flyout.open({600, 0, 40, 40});
    EXPECT_EQ(desktop.monitors.size(), 1u);
    EXPECT_TRUE(flyout.hasClickMonitor());

    // Open while open: placed again and prepared again, nothing more.
    flyout.open({800, 0, 40, 40});
    EXPECT_EQ(desktop.monitors.size(), 1u);
    // Counts additions over the whole test, so it also catches a monitor that was removed and
    // added again, which the size alone cannot show.
    EXPECT_EQ(desktop.monitorsEverAdded, 1u);
    EXPECT_EQ(flyout.willOpens, 2);
    EXPECT_EQ(changes, 1);
    // The anchor's middle, 820, less half the card, 100, and the side margin, 24.
    EXPECT_EQ(flyout.frame().minX(), 696);

    // openOrMove while open only moves it.
    desktop.advance(1);
    flyout.openOrMove({1000, 0, 40, 40});
    EXPECT_EQ(flyout.frame(), (Rect{896, 41, 248, 121})) << "moved, no slide";
    EXPECT_EQ(window().alpha, 1) << "no animation";
    EXPECT_EQ(flyout.willOpens, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(desktop.monitorsEverAdded, 1u);

    // A mouse-down in another app closes it and removes the monitor.
    desktop.clickInAnotherApp();
    EXPECT_FALSE(flyout.isOpen());
    EXPECT_TRUE(desktop.monitors.empty());
    EXPECT_FALSE(flyout.hasClickMonitor());
    EXPECT_EQ(changes, 2);
}

TEST_F(FlyoutTest, EscResignKeyAndClicksOutsideTheCardClose) {
    const Rect anchor{600, 0, 40, 40};
    flyout.open(anchor);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&flyout, &esc);
    EXPECT_FALSE(flyout.isOpen());

    desktop.advance(1);
    flyout.open(anchor);
    flyout.resignKey();
    EXPECT_FALSE(flyout.isOpen());

    desktop.advance(1);
    flyout.open(anchor);
    desktop.advance(1);
    // Inside the card: stays open. In the shadow margin: closes.
    const Rect f = flyout.frame();
    // The frame starts at (496, 41) and the card covers x 520 to 720. This press at x 596 is on
    // the card; the later one at x 501 is still on the panel but left of the card.
    flyout.deliver({MouseEvent::Kind::down, 0, {f.minX() + 100, f.minY() + 60}});
    flyout.deliver({MouseEvent::Kind::up, 0, {f.minX() + 100, f.minY() + 60}});
    EXPECT_TRUE(flyout.isOpen());
    flyout.deliver({MouseEvent::Kind::down, 0, {f.minX() + 5, f.minY() + 60}});
    EXPECT_FALSE(flyout.isOpen());

    // A flyout that never takes key status: Esc and resign-key do nothing.
    flyout.key = false;
    desktop.advance(1);
    flyout.open(anchor);
    EXPECT_FALSE(flyout.isKeyWindow());
    QApplication::sendEvent(&flyout, &esc);
    flyout.resignKey();
    EXPECT_TRUE(flyout.isOpen());
    // Without key status there is none to lose, so the click monitor is what closes such a flyout.
    desktop.clickInAnotherApp();
    EXPECT_FALSE(flyout.isOpen());
}

TEST_F(FlyoutTest, ResizeAndTheBarSide) {
    flyout.resize({300, 50});
    EXPECT_EQ(flyout.frame().size, (Size{348, 71})) << "no anchor yet: not placed";
    flyout.position({600, 0, 40, 40});
    flyout.close();
    // The anchor outlives close(). Its middle is 620, so the smaller card starts at 570 and the
    // panel at 546.
    flyout.resize({100, 80});
    EXPECT_EQ(flyout.frame(), (Rect{546, 41, 148, 101})) << "closed, anchored: placed again";

    flyout.open({600, 0, 40, 40});
    barAtTop(true);
    EXPECT_EQ(flyout.frame().minY(), 41 - 6) << "an open flyout keeps its side";
    flyout.close();
    desktop.advance(1);
    flyout.open({600, 860, 40, 40});
    EXPECT_EQ(flyout.content()->y(), 5);
}

TEST_F(FlyoutTest, CardPicture) {
    auto* content = contentOf(200, 100);
    const Palette& palette = desktop.toolkit.palette;
    // With content as its parent the button is deleted along with it; the same goes for the row
    // and the hairline.
    auto* button = new FlyoutButton(
        palette, symbolImage("speaker.wave.2.fill", 14, palette.text), "Speakers", std::nullopt,
        [] {}, content);
    button->setGeometry(8, 8, 184, 32);
    button->setSelected(true);
    auto* row = new FlyoutButton(
        palette, std::nullopt, "A title much too long to fit in its row", std::nullopt, [] {},
        content);
    row->setCaption("2 windows");
    row->setGeometry(8, 48, 184, 32);
    auto* line = new Hairline(palette, content);
    line->setGeometry(8, 44, 184, 1);
    Flyout card(content, desktop.toolkit);
    card.open({600, 0, 40, 40});
    desktop.advance(1);
    const QImage picture = card.picture();
    testing::keepPicture(picture, "flyout");
    EXPECT_EQ(picture.size(), QSize(248, 121));
    EXPECT_EQ(picture.pixelColor(124, 100), palette.bar) << "the card's face";
    // The content starts at (24, 16) of the picture and the button at y 8 of the content, so row
    // 26 is just inside the button's top edge. The hairline at content y 44 comes out at row 60 in
    // the same way.
    EXPECT_EQ(picture.pixelColor(24 + 100, 16 + 8 + 2), palette.rowSelected) << "the selected row";
    EXPECT_EQ(picture.pixelColor(24 + 100, 16 + 44), palette.barEdge) << "the hairline";
    // The card ends at row 16 + 100 = 116, so row 119 lies in the margin below it.
    EXPECT_GT(picture.pixelColor(124, 119).alpha(), 0) << "a shadow below the card";
    EXPECT_EQ(picture.pixelColor(1, 1).alpha(), 0) << "clear outside";
}

TEST(FlyoutButton, DrawsItsStatesAndTitle) {
    FakeDesktop desktop;
    const Palette& p = desktop.toolkit.palette;
    FlyoutButton button(p, std::nullopt, "Title");
    button.resize(120, 30);
    button.setTitle("Title");
    EXPECT_EQ(button.accessibleName(), "Title");
    button.setTitle("Other");
    EXPECT_EQ(button.accessibleName(), "Other");

    // A tip wins over the title as the accessible name; without one, as above, the name follows
    // setTitle().
    FlyoutButton withTip(p, std::nullopt, "Title", QString("Close window"));
    EXPECT_EQ(withTip.accessibleName(), "Close window");
    EXPECT_EQ(withTip.toolTip(), "Close window");

    const auto face = [](QWidget& w) {
        const QImage image = testing::pixelsOf(w);
        return image.pixelColor(image.width() / 2, 2);
    };
    button.setSelected(true);
    EXPECT_EQ(face(button), p.rowSelected);

    CloseButton close(p, std::nullopt, "", QString("Close window"));
    close.resize(20, 20);
    // Selection alone fills a FlyoutButton, as just checked, whereas a CloseButton must stay clear
    // even with both flags set.
    close.setSelected(true);
    close.setOpen(true);
    const QImage plain = testing::pixelsOf(close);
    EXPECT_EQ(plain.pixelColor(10, 10).alpha(), 0) << "selected but not hovered: no background";
}

TEST(TrayItem, WidthFromImageAndText) {
    FakeDesktop desktop;
    TrayItem item(desktop.toolkit);
    EXPECT_EQ(item.intrinsicWidth(), 16);
    item.setSymbol("speaker.wave.2.fill");
    ASSERT_TRUE(item.image());
    const double imageWidth = item.image()->deviceIndependentSize().width();
    EXPECT_EQ(item.intrinsicWidth(), imageWidth + 16);
    // Qt gives newly built image data a new key, so an equal key later proves that the data was
    // kept.
    const qint64 key = item.image()->cacheKey();
    item.setSymbol("speaker.wave.2.fill");
    EXPECT_EQ(item.image()->cacheKey(), key) << "the same name does not rebuild the image";
    item.setText("12:30");
    const double textWidth = std::ceil(QFontMetricsF(item.font).horizontalAdvance("12:30"));
    // The extra 4 is the gap between image and text; it goes again below, when the image does.
    EXPECT_EQ(item.intrinsicWidth(), textWidth + imageWidth + 16 + 4);
    item.setSymbol("car");
    EXPECT_FALSE(item.image()) << "no image for a name without one";
    EXPECT_EQ(item.intrinsicWidth(), textWidth + 16);
}

TEST(TrayItem, BackgroundFollowsHoverPressOpenAndGlass) {
    FakeDesktop desktop;
    QWidget bar;
    bar.resize(100, 40);
    auto* item = new TrayItem(desktop.toolkit, &bar);
    item->setGeometry(0, 0, 60, 40);
    const Palette& p = desktop.toolkit.palette;
    const auto face = [&] { return testing::pixelsOf(*item).pixelColor(30, 20); };
    EXPECT_EQ(face().alpha(), 0);
    item->setOpen(true);
    EXPECT_EQ(face(), p.btnHover) << "open draws like hover without the pointer";
    item->setOpen(false);
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), QPointF(30, 20));
    QApplication::sendEvent(item, &enter);
    EXPECT_EQ(face(), p.btnHover);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 20), QPointF(30, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(item, &press);
    EXPECT_EQ(face(), p.btnPressed);
    // No release is sent before this, so leaving alone has to drop the pressed state.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    EXPECT_EQ(face().alpha(), 0) << "leaving clears the press";
    // On glass: the white overlays.
    bar.setProperty(glassProperty, true);
    item->setOpen(true);
    EXPECT_EQ(testing::pixelsOf(*item).pixelColor(30, 20).alpha(),
              hoverColour(p, p.btnHover)->alpha());
    // The background spans from 4 pt above the bottom to 3 pt below the top.
    const QImage image = testing::pixelsOf(*item);
    // Rows count from the top: at a height of 40 the background covers rows 3 to 35, so 2 and 37
    // are clear while 4 and 35 are painted.
    EXPECT_EQ(image.pixelColor(30, 2).alpha(), 0);
    EXPECT_GT(image.pixelColor(30, 4).alpha(), 0);
    EXPECT_GT(image.pixelColor(30, 35).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 37).alpha(), 0);
}

} // namespace
} // namespace dovrane::ui
