// The taskbar's hover previews, offscreen on the test's clock: the preview
// flyout's grid for 1 to 12 windows and its tiles kept by window, and the
// previews module's preconditions, open and close timers, the following
// from button to button, the flyout's own pointer, picks, closes and Esc.

#include "../../ui/FakeDesktop.h"
#include "switcher/views/PreviewsView.h"
#include "taskbar/views/TaskbarButtonView.h"
#include "ui/FlyoutControls.h"

#include <gtest/gtest.h>

namespace dovrane::switcher {
namespace {

using ui::testing::FakeDesktop;

// Fills the button's need for an actions object and does nothing. The tests feed hover events
// straight to the view or the module, so no click or drop on the bar matters here.
struct PreviewBarActions : taskbar::TaskButtonActions {
    void click(const BarItem&, bool, const taskbar::ButtonPlace&) override {}
    void newWindow(const BarItem::Kind&) override {}
    void activateForDrop(const BarItem::Kind&) override {}
};

TaskbarButton windowButton(std::uint32_t id) {
    return {TaskbarButton::Window{id}, "com.example.app", "Window " + std::to_string(id)};
}

// Ids run upwards from `first`: groupOf(3, 20) holds windows 20, 21 and 22. Tiles are matched by
// window id, so groups that must not share tiles need ranges that don't overlap.
BarItem groupOf(int count, std::uint32_t first = 1) {
    std::vector<TaskbarButton> buttons;
    for (int i = 0; i < count; ++i)
        buttons.push_back(windowButton(first + std::uint32_t(i)));
    return BarItem(BarItem::Group{"com.example.app", buttons});
}

BarItem launcher() {
    return BarItem(
        BarItem::Single{{TaskbarButton::Pinned{"com.example.app"}, "com.example.app", ""}});
}

// Works for window buttons only: std::get throws std::bad_variant_access for a pinned one, so a
// launcher must never reach it.
SwitcherTileView::Model modelOf(const TaskbarButton& b) {
    return {std::get<TaskbarButton::Window>(b.kind).id, QString::fromStdString(b.title),
            std::nullopt, std::nullopt};
}

/// A bar-like window holding task buttons side by side at the bottom of
/// the main screen, which report to `previews`.
struct Host {
    ui::Toolkit& toolkit;
    taskbar::PreviewReports& previews;
    QWidget window;
    PreviewBarActions actions;
    // Not owning: each button is a child of `window`, which deletes those still there. A test that
    // deletes a button itself must also take it out of this list.
    std::vector<taskbar::TaskbarButtonView*> buttons;

    Host(ui::Toolkit& toolkit, taskbar::PreviewReports& previews)
        : toolkit(toolkit)
        , previews(previews) {
        window.setGeometry(0, 868, 1440, 32);
    }
    taskbar::TaskbarButtonView& add(BarItem item) {
        auto* b =
            new taskbar::TaskbarButtonView(toolkit, previews, std::move(item), actions, &window);
        // The place comes from the count before the push: the first button starts at x 100, the
        // second at 260, with 10 pt between them.
        b->setGeometry(int(100 + 160 * buttons.size()), 0, 150, 32);
        buttons.push_back(b);
        return *b;
    }
};

// ---------------------------------------------------------------- flyout

struct PreviewFlyoutTest : ::testing::Test {
    FakeDesktop desktop;
    // Only gives the buttons something to report to. No module is attached to it, so these tests
    // fill the flyout by hand.
    PreviewsView idle{desktop.toolkit};
    Host host{desktop.toolkit, idle};
    PreviewFlyout flyout{desktop.toolkit, modelOf};
};

TEST_F(PreviewFlyoutTest, TheGridShrinksToOneRowThenWrapsAtHalfSize) {
    struct Case {
        int windows;
        Size picture;
        int columns;
        Size row;
    };
    // A 1440-pt screen: 1428 pt for the layout.
    const Case cases[] = {
        {1, {200, 125}, 1, {228, 181}},  {6, {200, 125}, 6, {1328, 181}},
        {7, {180, 112}, 7, {1408, 168}}, {10, {120, 75}, 10, {1408, 131}},
        {12, {100, 63}, 6, {728, 230}},
    };
    // A tile is its picture plus 16 by 44, tiles stand 4 pt apart, and the row adds 6 pt all
    // round. Six tiles make 6 * 216 + 5 * 4 + 12 = 1328. Seven at full size would need 1548, over
    // the 1428 allowed, so the pictures shrink to 180. Twelve at half size would still need 1448
    // in one row, so they go into two rows of six.
    for (const Case& c : cases) {
        // The first id is 100 times the count, so no case shares a window with an earlier one and
        // every tile is made for its own case.
        auto& button = host.add(groupOf(c.windows, 100 * std::uint32_t(c.windows)));
        flyout.fill(button, 1428);
        ASSERT_EQ(flyout.tiles().size(), std::size_t(c.windows));
        const QRect first = flyout.tiles().front()->geometry();
        EXPECT_EQ(first.size(), QSize(int(c.picture.width + 16), int(c.picture.height + 44)))
            << c.windows;
        EXPECT_EQ(first.topLeft(), QPoint(6, 6));
        EXPECT_EQ(flyout.row().size(), QSize(int(c.row.width), int(c.row.height))) << c.windows;
        EXPECT_EQ(flyout.tiles()[std::size_t(c.columns - 1)]->geometry().y(), 6)
            << "the first tiles fill the top row";
        const QRect close = flyout.tiles().front()->findChild<ui::CloseButton*>()->geometry();
        // The button keeps 6 pt to the tile's right edge and 8 pt to its bottom: in a 216 by 169
        // tile it sits at (190, 141).
        EXPECT_EQ(close, QRect(first.width() - 26, first.height() - 28, 20, 20));
    }
    // One window: the panel is 48 pt wider and 21 pt taller than its row.
    flyout.fill(host.add(groupOf(1, 5000)), 1428);
    EXPECT_EQ(flyout.frame().size, (Size{276, 202}));
}

TEST_F(PreviewFlyoutTest, RefillingKeepsTilesByWindowAndTheirPictures) {
    auto& button = host.add(groupOf(3));
    flyout.fill(button, 1428);
    SwitcherTileView* third = flyout.tiles()[2];
    // Set by hand as a mark: the refill below must bring back this very widget with its picture,
    // now in first place.
    third->thumbnail = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);

    // The first window closed; the others come in another order.
    button.setItem(BarItem(BarItem::Group{"com.example.app", {windowButton(3), windowButton(2)}}));
    flyout.fill(button, 1428);
    ASSERT_EQ(flyout.tiles().size(), 2u);
    EXPECT_EQ(flyout.tiles()[0], third);
    EXPECT_TRUE(third->thumbnail);
    // findChildren counts hidden widgets too, so the tile of window 1 must have left the row
    // itself and not merely the list of tiles.
    EXPECT_EQ(flyout.row().findChildren<SwitcherTileView*>().size(), 2);

    // A launcher has no windows: an empty row.
    flyout.fill(host.add(launcher()), 1428);
    EXPECT_TRUE(flyout.tiles().empty());
    // The sum for a full row with no tiles in it: 12 pt of margins less one 4-pt gap.
    EXPECT_EQ(flyout.row().size(), QSize(8, 8));
}

TEST_F(PreviewFlyoutTest, TheCloseButtonShowsOnHoverAndClosesWithoutPicking) {
    std::vector<std::uint32_t> picked, closed;
    flyout.onPick = [&](std::uint32_t id) { picked.push_back(id); };
    flyout.onClose = [&](std::uint32_t id) { closed.push_back(id); };
    flyout.fill(host.add(groupOf(2, 40)), 1428);
    // The group starts at 40, so the second tile is window 41, the id both callbacks must report.
    SwitcherTileView* tile = flyout.tiles()[1];
    auto* close = tile->findChild<ui::CloseButton*>();
    EXPECT_TRUE(close->isHidden());
    tile->onHover();
    EXPECT_FALSE(close->isHidden());
    close->accessibilityPress();
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{41}));
    EXPECT_TRUE(picked.empty());
    tile->onExit();
    EXPECT_TRUE(close->isHidden());
    tile->accessibilityPress();
    EXPECT_EQ(picked, (std::vector<std::uint32_t>{41}));

    // The first button's place on the screen: x 100 within a bar window whose top is at 868.
    flyout.openOrMove({100, 868, 150, 32});
    EXPECT_FALSE(flyout.isKeyWindow()) << "the key window keeps the keyboard";
}

// ---------------------------------------------------------------- module

struct PreviewsTest : ::testing::Test {
    FakeDesktop desktop;
    bool granted = true;
    bool covered = false;
    bool popupOpen = false;
    std::vector<std::uint32_t> asked, focused, closed;
    // Thumbnail answers are held back until a test gives them. Both lists grow together, so
    // pending[i] answers the request for asked[i].
    std::vector<std::function<void(std::optional<QImage>)>> pending;
    // source() runs while the fixture is still being built. Its lambdas only keep `this` and read
    // the flags when called, which is why the flags are declared above.
    TaskbarPreviews module{source()};
    std::unique_ptr<PreviewsView> previews = makePreviews();
    Host host{desktop.toolkit, *previews};
    taskbar::TaskbarButtonView* a = nullptr;
    taskbar::TaskbarButtonView* b = nullptr;

    PreviewsTest() {
        a = &host.add(groupOf(2, 10));
        b = &host.add(groupOf(3, 20));
        // The view has to be attached before the module starts, so that the module has something
        // to open its flyout on. Access to screen recording is read in start(), so a test that
        // changes `granted` must stop and start the module again.
        previews->attach(module);
        module.start();
    }
    PreviewSource source() {
        PreviewSource s;
        s.granted = [this] { return granted; };
        s.popupOpen = [this] { return popupOpen; };
        // The module's delays run on the desktop's clock, so desktop.advance() is what fires them.
        s.after = [this](double seconds, std::function<void()> block) {
            desktop.after(seconds, std::move(block));
        };
        return s;
    }
    std::unique_ptr<PreviewsView> makePreviews() {
        PreviewsView::Outside o;
        o.covered = [this] { return covered; };
        o.thumbnail = [this](std::uint32_t id, auto done) {
            asked.push_back(id);
            pending.push_back(std::move(done));
        };
        o.focus = [this](std::uint32_t id) { focused.push_back(id); };
        // Only notes the id. The button keeps listing the window until a test gives it a new item.
        o.close = [this](std::uint32_t id) { closed.push_back(id); };
        o.tileModel = modelOf;
        return std::make_unique<PreviewsView>(desktop.toolkit, std::move(o));
    }
    // Deletes the buttons while the view and the module they report to still exist. A button that
    // a test has deleted must be gone from the list by now, or it would be deleted twice.
    ~PreviewsTest() override {
        for (auto* button : host.buttons)
            delete button;
    }
    using Hover = TaskbarPreviews::Hover;
    // There may be no flyout object at all before the first opening, hence the null check here and
    // in shownButton().
    bool open() const { return previews->flyout() && previews->flyout()->isOpen(); }
    taskbar::TaskbarButtonView* shownButton() const {
        return previews->flyout() ? previews->flyout()->button() : nullptr;
    }
};

TEST_F(PreviewsTest, RestingOpensAfterTheDelayAndTheFlyoutFollowsThePointer) {
    previews->entered(*a);
    desktop.advance(0.39);
    // Entries go through the view, which checks the preconditions, while leaves are handed to the
    // module directly. This one comes 0.01 s before the delay ends and must disarm the timer.
    module.handle(Hover::Exit{a});
    EXPECT_FALSE(module.timerArmed());
    desktop.advance(1);
    EXPECT_FALSE(open()) << "left before 0.4 s";

    previews->entered(*a);
    desktop.advance(0.4);
    ASSERT_TRUE(open());
    EXPECT_EQ(shownButton(), a);
    EXPECT_EQ(previews->flyout()->tiles().size(), 2u);
    EXPECT_TRUE(a->previewing());
    // One request per tile, in tile order. Windows 10 and 11 appear once each, so the visit cut
    // short above asked for nothing.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{10, 11}));

    // Straight to the neighbour: switched at once.
    module.handle(Hover::Exit{a});
    // The clock does not move between the leave and this entry, so the switch cannot be owed to a
    // timer.
    previews->entered(*b);
    EXPECT_EQ(shownButton(), b);
    EXPECT_FALSE(a->previewing());
    EXPECT_EQ(previews->flyout()->tiles().size(), 3u);

    // A picture of the earlier tile set is dropped; one of this set lands.
    ASSERT_EQ(asked, (std::vector<std::uint32_t>{10, 11, 20, 21, 22}));
    // Requests 0 and 1 belong to the first button's tiles, 2 to 4 to the second's. Window 10's
    // picture arrives late, when its tile is no longer shown.
    pending[0](QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    for (const SwitcherTileView* tile : previews->flyout()->tiles())
        EXPECT_FALSE(tile->thumbnail);
    pending[2](QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    EXPECT_TRUE(previews->flyout()->tiles()[0]->thumbnail) << "window 20's picture";
}

TEST_F(PreviewsTest, LeavingClosesAfterTheDelayUnlessThePointerRestsOnTheFlyout) {
    previews->entered(*a);
    desktop.advance(0.4);
    module.handle(Hover::Exit{a});
    desktop.advance(0.2);
    module.handle(Hover::EnterPreview{});
    desktop.advance(1);
    EXPECT_TRUE(open()) << "the pointer reached the flyout in time";

    module.handle(Hover::ExitPreview{});
    desktop.advance(0.2);
    module.handle(Hover::ExitPreview{}); // a second leave does not restart it
    // The closing delay counts from the first leave: 0.2 s and 0.1 s make 0.3 s. Had the second
    // leave started it again, the flyout would still be open here.
    desktop.advance(0.1);
    EXPECT_FALSE(open());
    EXPECT_EQ(shownButton(), nullptr);
    EXPECT_FALSE(a->previewing());
    EXPECT_EQ(module.hover(), (Hover{std::nullopt, std::nullopt, false, std::nullopt}));
}

TEST_F(PreviewsTest, NothingOpensForALauncherABusyBarOrWithoutScreenRecording) {
    auto& pinned = host.add(launcher());
    previews->entered(pinned);
    // An unchanged state shows that the entry was turned away before it reached the module, so no
    // timer was armed either.
    EXPECT_EQ(module.hover(), Hover{});

    popupOpen = true;
    previews->entered(*a);
    EXPECT_EQ(module.hover(), Hover{});
    popupOpen = false;
    covered = true;
    previews->entered(*a);
    EXPECT_EQ(module.hover(), Hover{});
    covered = false;

    // Access is read when the module starts, so the refusal takes effect only after a stop and a
    // new start.
    module.stop();
    granted = false;
    module.start();
    previews->entered(*a);
    desktop.advance(1);
    EXPECT_FALSE(open());
    granted = true;
    previews->entered(*a);
    EXPECT_EQ(module.hover(), Hover{}) << "access is read at start only";
}

TEST_F(PreviewsTest, PicksClosesEscAndClicksElsewhere) {
    previews->entered(*b);
    desktop.advance(0.4);
    ASSERT_TRUE(open());
    previews->flyout()->onClose(21);
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{21}));
    EXPECT_TRUE(open()) << "closing a window leaves the flyout open";

    // The closed window is still in the button's item, so there are three tiles and the last is
    // window 22.
    previews->flyout()->tiles()[2]->accessibilityPress();
    EXPECT_EQ(focused, (std::vector<std::uint32_t>{22}));
    EXPECT_FALSE(open()) << "a pick closes it first";

    previews->entered(*b);
    desktop.advance(0.4);
    ASSERT_TRUE(open());
    // Any key other than Esc must leave the flyout alone.
    desktop.pressKey(12, true);
    EXPECT_TRUE(open());
    desktop.pressKey(PreviewsView::escKeyCode, true);
    EXPECT_FALSE(open()) << "Esc in another app";
    EXPECT_TRUE(desktop.keyMonitors.empty()) << "the monitors go with the flyout";

    previews->entered(*b);
    desktop.advance(0.4);
    ASSERT_TRUE(open());
    desktop.clickInAnotherApp();
    EXPECT_FALSE(open());
    // This closing starts in the flyout and not in the module, so the module has to be told.
    // Otherwise it would still take the button as shown at the next entry.
    EXPECT_EQ(module.hover().shown, std::nullopt) << "the reducer follows the flyout";
    EXPECT_FALSE(module.timerArmed());
}

TEST_F(PreviewsTest, ABarLayoutRefreshesRebuildsOrDismisses) {
    previews->entered(*b);
    desktop.advance(0.4);
    ASSERT_TRUE(open());
    SwitcherTileView* first = previews->flyout()->tiles()[0];
    previews->flyout()->tiles()[0]->thumbnail = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);

    // Window 21 went: the tiles are made again for the two left.
    b->setItem(BarItem(BarItem::Group{"com.example.app", {windowButton(20), windowButton(22)}}));
    previews->refresh(host.window);
    ASSERT_EQ(previews->flyout()->tiles().size(), 2u);
    EXPECT_EQ(previews->flyout()->tiles()[0], first);
    EXPECT_TRUE(first->thumbnail);

    // The button went away.
    delete b;
    // `b` is the second button. Without this the fixture's destructor would delete it again.
    host.buttons.erase(host.buttons.begin() + 1);
    EXPECT_FALSE(open());
    EXPECT_EQ(module.hover().shown, std::nullopt);
}

} // namespace
} // namespace dovrane::switcher
