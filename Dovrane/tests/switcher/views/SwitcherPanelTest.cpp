// The switcher's panel and its window tiles, offscreen: the grid's numbers,
// the panel centred on its display, the warm-up, tiles kept by window, the
// pool of spare tiles, the hover rule, and what a tile draws (letterbox,
// placeholder, badge, title).

#include "switcher/views/SwitcherPanel.h"

#include "../../ui/FakeDesktop.h"
#include "ui/Palettes.h"

#include <QMouseEvent>
#include <algorithm>
#include <gtest/gtest.h>

namespace dovrane::switcher {
namespace {

using ui::testing::FakeDesktop;
using ui::testing::keepPicture;
using ui::testing::pixelsOf;

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

/// A thumbnail as the switcher module hands it over.
Image thumbnail(int w, int h, QColor colour) {
    // The pixel is passed premultiplied. The opaque colours used here come out of qPremultiply
    // unchanged.
    return Image::filled(w, h, qPremultiply(colour.rgba()));
}

// Ids start at 100 and titles at 1, so tilesOf(3) gives windows 100 to 102, named "Window 1" to
// "Window 3". Calls with different counts share their first ids, and with them their tiles. The
// icon seeds repeat every three tiles.
std::vector<SwitcherTile> tilesOf(int n) {
    std::vector<SwitcherTile> tiles;
    for (int i = 0; i < n; ++i)
        tiles.push_back({std::uint32_t(100 + i), "Window " + std::to_string(i + 1),
                         taskbar::AppIcon{std::nullopt, "App", "seed" + std::to_string(i % 3)},
                         std::nullopt});
    return tiles;
}

TEST(SwitcherLayout, TheGridFollowsTheDisplaysVisibleFrame) {
    struct Case {
        Size room;
        int count;
        double thumbHeight, thumbWidth;
        Size tile;
        Size panel;
    };
    // The picture's height is about 17 % of the room's, held between 110 and 230, and its width
    // 1.6 times that. For 1055 pt this gives 179 and 286. The tile adds 16 by 44, tiles stand 8 pt
    // apart and the panel pads 12 pt on each side: 3 * 302 + 2 * 8 + 24 = 946.
    const Case cases[] = {
        {{1920, 1055}, 3, 179, 286, {302, 223}, {946, 247}},
        {{1440, 900}, 1, 153, 245, {261, 197}, {285, 221}},
        {{1024, 600}, 1, 110, 176, {192, 154}, {216, 178}},  // the floor
        {{2560, 1500}, 2, 230, 368, {384, 274}, {800, 298}}, // the ceiling
    };
    for (const Case& c : cases) {
        const SwitcherLayout l = switcherLayout(c.count, c.room);
        EXPECT_EQ(l.thumbHeight, c.thumbHeight) << c.room.height;
        EXPECT_EQ(l.thumbWidth, c.thumbWidth) << c.room.height;
        EXPECT_EQ((Size{l.tileWidth, l.tileHeight}), c.tile) << c.room.height;
        EXPECT_EQ(l.size, c.panel) << c.room.height;
    }
    // With no tiles only the padding is left, 12 pt on each side.
    EXPECT_EQ(switcherLayout(0, {1920, 1055}).size, (Size{24, 24}));
}

TEST(SwitcherLayout, AShortLastRowIsCentredUnderTheFullOnes) {
    // 1440 wide: four 302-pt tiles fit a row, so seven take two rows of four.
    const SwitcherLayout l = switcherLayout(7, {1440, 1055});
    // Four tiles make a panel 4 * 302 + 3 * 8 + 24 = 1256 pt wide. A fifth would bring it to 1566,
    // wider than the display.
    ASSERT_EQ(l.grid.columns, 4);
    ASSERT_EQ(l.grid.rows, 2);
    EXPECT_EQ(l.frames[0], (Rect{12, 12, 302, 223}));
    // 12 pt of padding and three steps of 310. The second row starts at 12 + 223 + 8 = 243.
    EXPECT_EQ(l.frames[3], (Rect{942, 12, 302, 223}));
    // Three tiles of 310-pt steps under 1232 pt: 155 pt in from each side.
    EXPECT_EQ(l.frames[4], (Rect{167, 243, 302, 223}));
    EXPECT_EQ(l.frames[6], (Rect{787, 243, 302, 223}));
}

TEST(SwitcherLayout, TilesShrinkToHalfSizeAndNoFurther) {
    const SwitcherLayout some = switcherLayout(40, {1920, 1055});
    EXPECT_LT(some.grid.scale, 1);
    EXPECT_GE(some.grid.scale, 0.5);
    // While shrinking is enough, the panel keeps within nine tenths of the room's height, here
    // 949.5 pt.
    EXPECT_LE(some.size.height, 0.9 * 1055);
    const SwitcherLayout many = switcherLayout(300, {1920, 1055});
    EXPECT_EQ(many.grid.scale, 0.5);
    EXPECT_GT(many.size.height, 1055) << "beyond half size the grid outgrows the room";
}

struct SwitcherPanelTest : ::testing::Test {
    FakeDesktop desktop;
    SwitcherPanel panel{desktop.toolkit};
    std::vector<int> hovers, clicks;

    SwitcherPanelTest() {
        panel.onHover = [this](int i) { hovers.push_back(i); };
        panel.onClick = [this](int i) { clicks.push_back(i); };
    }
    // The desktop's record of the panel's window. at() throws if the panel has no window there
    // yet.
    FakeDesktop::Window& window() { return desktop.windows.at(panel.windowNumber()); }
    // Spare tiles stay in the grid as hidden children, so they have to be left out. isHidden()
    // looks at the tile's own state and not at its parents', which keeps the count right
    // offscreen.
    int shownTiles() const {
        int shown = 0;
        for (const SwitcherTileView* tile : panel.grid().findChildren<SwitcherTileView*>())
            shown += tile->isHidden() ? 0 : 1;
        return shown;
    }
};

TEST_F(SwitcherPanelTest, ShowsCentredOnTheDisplayWithoutTakingKeyStatus) {
    // Must be set before show(), which notes where the pointer was. The hover rule below compares
    // against that point.
    desktop.where = {700, 500};
    panel.show(tilesOf(3), 1, {1440, 25, 1920, 1055});
    // Centred within the display's own origin: (1920 - 946) / 2 = 487 and (1055 - 247) / 2 = 404.
    EXPECT_EQ(window().frame, (Rect{1440 + 487, 25 + 404, 946, 247}));
    EXPECT_TRUE(window().onScreen);
    EXPECT_EQ(window().level, 101);
    EXPECT_FALSE(panel.isKeyWindow());
    EXPECT_EQ(panel.appearedAt(), (Point{700, 500}));
    ASSERT_EQ(panel.tiles().size(), 3u);
    EXPECT_TRUE(panel.tiles()[1]->isSelected);
    EXPECT_EQ(panel.tiles()[1]->accessibleName(), "Window 2");

    // A pointer that has not moved since selects nothing; any move does.
    panel.tiles()[0]->onHover();
    EXPECT_TRUE(hovers.empty());
    // Half a point is enough to count as a move.
    desktop.where = {700.5, 500};
    panel.tiles()[0]->onHover();
    EXPECT_EQ(hovers, (std::vector<int>{0}));
    panel.tiles()[2]->accessibilityPress();
    EXPECT_EQ(clicks, (std::vector<int>{2}));

    desktop.transparencyReduced = true;
    const QImage opaque = panel.picture();
    // (40, 5) lies in the 12-pt padding above the tiles, so only the panel's background is
    // measured. The setting is changed between two pictures without a new show(), so it has to be
    // read at drawing time.
    EXPECT_EQ(qAlpha(opaque.pixel(40, 5)), 255) << "Reduce Transparency: a solid tint";
    desktop.transparencyReduced = false;
    EXPECT_NEAR(qAlpha(panel.picture().pixel(40, 5)), 199, 2);
}

TEST_F(SwitcherPanelTest, TheWarmUpEndsOnTheNextTurnOrAtTheFirstShow) {
    panel.warm();
    EXPECT_TRUE(window().onScreen);
    // The warm-up really puts the window on screen, but far outside any display, so nobody sees
    // it.
    EXPECT_EQ(window().frame, (Rect{-30000, -30000, 64, 64}));
    desktop.advance(0);
    EXPECT_FALSE(window().onScreen);

    panel.warm();
    // The end of the second warm-up is still due when the panel is shown. Showing has to call the
    // warm-up off, or that late turn would hide a panel in use.
    panel.show(tilesOf(1), 0, {0, 0, 1440, 875});
    EXPECT_FALSE(panel.warming());
    desktop.advance(0);
    EXPECT_TRUE(window().onScreen) << "the warm-up's end leaves a real showing alone";
    panel.warm();
    EXPECT_FALSE(panel.warming()) << "nothing to warm while it shows";
}

TEST_F(SwitcherPanelTest, TilesAreKeptByWindowWithTheirPictures) {
    panel.show(tilesOf(3), 0, {0, 0, 1920, 1055});
    SwitcherTileView* second = panel.tiles()[1];
    panel.setThumbnail(thumbnail(80, 50, Qt::red), 101);
    panel.setThumbnail(thumbnail(80, 50, Qt::red), 999); // no such tile: nothing
    ASSERT_TRUE(second->thumbnail);

    auto next = tilesOf(3);
    // Window 100 goes, so window 101 moves from index 1 to 0. Its tile must follow the id and not
    // the position.
    next.erase(next.begin());
    next[0].title = "Renamed";
    panel.show(next, 1, {0, 0, 1920, 1055});
    ASSERT_EQ(panel.tiles().size(), 2u);
    EXPECT_EQ(panel.tiles()[0], second);
    EXPECT_TRUE(second->thumbnail) << "a reused tile keeps its picture";
    EXPECT_EQ(second->model().title, "Renamed");
    EXPECT_EQ(shownTiles(), 2) << "the first window's tile left";
    EXPECT_FALSE(panel.tiles()[0]->isSelected);
    EXPECT_TRUE(panel.tiles()[1]->isSelected);

    panel.select(0);
    EXPECT_TRUE(panel.tiles()[0]->isSelected);
    EXPECT_FALSE(panel.tiles()[1]->isSelected);
}

TEST_F(SwitcherPanelTest, TilesTakenFromThePoolDrawExactlyAsFreshOnes) {
    const Rect screen{0, 0, 1920, 1055};
    panel.warm();
    // Warming also fills the pool. No turn of the loop runs from here to the end of the test, so
    // no refill blurs the counts.
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles);
    // A first session leaves pictures, a status, a mark and a hover on its
    // tiles; all four windows then go.
    auto before = tilesOf(4);
    before[1].status = "Minimised";
    before[3].title = "A window whose title is far too long for the line under its picture";
    panel.show(before, 2, screen);
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles - 4);
    for (std::uint32_t id = 100; id < 104; ++id)
        panel.setThumbnail(thumbnail(1600, 1000, QColor(240, 240, 245)), id);
    panel.tiles()[1]->setHovered(true);
    const std::vector<SwitcherTileView*> used = panel.tiles();

    // None of these ids was shown before, so every tile changes its window. The status moves from
    // the second tile to the third and the selection from the third to the first, so that anything
    // left over would show in the picture.
    std::vector<SwitcherTile> after;
    for (std::uint32_t i = 0; i < 4; ++i)
        after.push_back({200 + i, "Other " + std::to_string(i),
                         taskbar::AppIcon{std::nullopt, "App", "seed" + std::to_string(i)},
                         i == 2 ? std::optional<std::string>("Hidden") : std::nullopt});
    panel.show(after, 0, screen);
    for (SwitcherTileView* tile : panel.tiles())
        EXPECT_NE(std::find(used.begin(), used.end(), tile), used.end())
            << "the tiles of the windows that went are taken first";
    EXPECT_EQ(shownTiles(), 4);

    // The yardstick: a panel that never showed anything else, given the same tiles, selection and
    // display.
    SwitcherPanel fresh{desktop.toolkit};
    fresh.show(after, 0, screen);
    const QImage pooled = panel.picture();
    keepPicture(pooled, "switcher-panel-pooled-tiles");
    keepPicture(fresh.picture(), "switcher-panel-fresh-tiles");
    EXPECT_TRUE(pooled == fresh.picture()) << "not a pixel of the first session shows";
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(panel.tiles()[i]->accessibleName(), fresh.tiles()[i]->accessibleName());
        EXPECT_EQ(panel.tiles()[i]->isHovered(), fresh.tiles()[i]->isHovered());
    }
    // The handler must report the tile's new index, and only once, even though the tile was set up
    // for an earlier showing too.
    panel.tiles()[3]->onClick();
    EXPECT_EQ(clicks, (std::vector<int>{3}));
}

TEST_F(SwitcherPanelTest, ThePoolIsMadeAgainAFewTilesATurnAfterAShowing) {
    const Rect screen{0, 0, 1920, 1055};
    const auto tileWidgets = [this] {
        return panel.grid().findChildren<SwitcherTileView*>().size();
    };
    // One turn of the loop: only what was due before it.
    const auto turn = [this] {
        // The list is taken away before the blocks run, so whatever they schedule waits for the
        // next turn. The clear() is needed because a moved-from container may hold anything. The
        // due times are ignored.
        auto due = std::move(desktop.timers);
        desktop.timers.clear();
        for (auto& [at, block] : due)
            block();
    };
    panel.warm();
    turn(); // the warm-up ends
    panel.show(tilesOf(30), 0, screen);
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles - 30) << "no refill within the showing";
    turn();
    // The refill runs one batch a turn, and only in turns after the showing.
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles - 30 + SwitcherPanel::refillBatch);

    // A showing between two turns of the refill is served from what is
    // there, and the refill goes on after it.
    panel.show(tilesOf(60), 0, screen);
    // The first 30 windows keep their tiles, so only 30 more come from the pool, on top of the
    // batch already added.
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles - 60 + SwitcherPanel::refillBatch);
    EXPECT_EQ(shownTiles(), 60);
    for (int i = 0; i < 4; ++i)
        turn();
    // Five batches have run by now. The second showing must not have started a refill of its own
    // beside the first, or the pool would be fuller. With a batch of 10 the count is 60 - 50 = 10
    // short, and one more turn fills it.
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles - SwitcherPanel::refillBatch);
    turn();
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles);
    EXPECT_TRUE(desktop.timers.empty()) << "a full pool asks for no more turns";

    // Beyond the pool's size the tiles of windows that went are let go.
    panel.show(tilesOf(150), 0, screen);
    // 149 tiles lose their windows at once. The pool takes them only up to its size, and the rest
    // must leave the grid within this call, as the count of widgets below shows.
    panel.show(tilesOf(1), 0, screen);
    EXPECT_EQ(panel.spares(), SwitcherPanel::spareTiles);
    EXPECT_EQ(shownTiles(), 1);
    EXPECT_EQ(tileWidgets(), SwitcherPanel::spareTiles + 1);

    // A refill still due when the panel goes does nothing.
    {
        SwitcherPanel gone{desktop.toolkit};
        gone.show(tilesOf(2), 0, screen);
    }
    EXPECT_FALSE(desktop.timers.empty());
    // Runs the refill after its panel was destroyed at the end of the block, so the block it
    // scheduled must not touch the panel.
    desktop.advance(0);
}

TEST_F(SwitcherPanelTest, APictureOfThePanel) {
    auto tiles = tilesOf(5);
    tiles[3].status = "Minimised";
    tiles[4].title = "A window whose title is far too long for the line under its picture";
    panel.show(tiles, 1, {0, 0, 1920, 1055});
    // Windows 100 and 103 get a wide picture and 101 a tall one. 102 and 104 get none, so the
    // placeholder is in the picture too.
    panel.setThumbnail(thumbnail(1600, 1000, QColor(240, 240, 245)), 100);
    panel.setThumbnail(thumbnail(500, 900, QColor(90, 140, 220)), 101);
    panel.setThumbnail(thumbnail(1600, 1000, QColor(240, 240, 245)), 103);
    const QImage picture = panel.picture();
    keepPicture(picture, "switcher-panel");
    // Five tiles in one row: 5 * 302 + 4 * 8 + 24 = 1566.
    EXPECT_EQ(picture.size(), QSize(1566, 247));
}

// ---------------------------------------------------------------- tiles

struct SwitcherTileTest : ::testing::Test {
    FakeDesktop desktop;
    SwitcherTileView tile{desktop.toolkit.palette, {7, "Document", std::nullopt, std::nullopt}};

    // The tile size a 1055-pt-high display gives. No panel lays this tile out, so it is set here,
    // and the pixel positions in the tests below depend on it.
    SwitcherTileTest() { tile.resize(302, 223); }
    QImage pixels() { return pixelsOf(tile); }
};

TEST_F(SwitcherTileTest, AWideThumbnailIsLetterboxedInThePictureArea) {
    tile.thumbnail = solid(400, 100, Qt::red);
    const QImage p = pixels();
    // Area 286 x 179 from (8, 8); the picture 286 x 72, centred: rows 61-132.
    EXPECT_EQ(p.pixelColor(150, 97), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(150, 63), QColor(Qt::red));
    // The picture area covers rows 8 to 186, so rows 20 and 175 lie inside it but outside the
    // 72-pt picture.
    EXPECT_EQ(qAlpha(p.pixel(150, 20)), 0) << "above the picture nothing is drawn";
    EXPECT_EQ(qAlpha(p.pixel(150, 175)), 0) << "nor below it";
}

TEST_F(SwitcherTileTest, WithoutAUsableThumbnailThePlaceholderShowsTheIcon) {
    // An optional that holds a null image must count as no thumbnail, just like an empty one.
    for (const std::optional<QImage>& thumbnail :
         {std::optional<QImage>(), std::optional(QImage())}) {
        tile.thumbnail = thumbnail;
        // Takes the icon away again, which the round before left on the tile.
        tile.setModel({7, "Document", std::nullopt, std::nullopt});
        QImage p = pixels();
        const int faint = qAlpha(p.pixel(151, 97));
        EXPECT_GT(faint, 5) << "only the faint placeholder";
        EXPECT_LT(faint, 30);

        tile.setModel({7, "Document", solid(64, 64, Qt::blue), std::nullopt});
        p = pixels();
        // A 90-pt icon centred on the area: columns 106-195, rows 52-141.
        EXPECT_EQ(p.pixelColor(151, 97), QColor(Qt::blue));
        EXPECT_EQ(p.pixelColor(107, 53), QColor(Qt::blue));
        EXPECT_NE(p.pixelColor(104, 97), QColor(Qt::blue));
    }
}

TEST_F(SwitcherTileTest, AMinimisedWindowIsFadedWithItsBadgeInTheTopRightCorner) {
    tile.thumbnail = solid(286, 179, Qt::red);
    tile.setModel({7, "Document", std::nullopt, QString("Minimised")});
    EXPECT_EQ(tile.accessibilityText(), "Document, Minimised");
    const QImage p = pixels();
    // Measured in the lower half of the picture, well clear of the badge.
    EXPECT_NEAR(qAlpha(p.pixel(150, 120)), 128, 2) << "half opacity";
    // The badge's right end is 6 pt in from the picture's (x 294), its top
    // 6 pt down (y 14).
    const QColor badge = p.pixelColor(286, 16);
    // The badge ends at x 294 - 6 = 288, so x 286 is inside it and x 291 beside it.
    EXPECT_GT(badge.alpha(), 190);
    EXPECT_LT(badge.red(), 90);
    EXPECT_NEAR(p.pixelColor(291, 16).alpha(), 128, 2) << "right of the badge: the picture";
}

TEST_F(SwitcherTileTest, ALongTitleIsCutShortOfTheRoomKeptAtItsEnd) {
    tile.setModel({7, QString(200, 'W'), std::nullopt, std::nullopt});
    // Finds the last column with text in the strip under the picture, which ends at row 186. Faint
    // pixels don't count, and -1 means no text at all, which fails the lower bounds below.
    const auto rightmostInk = [&] {
        const QImage p = pixels();
        int right = -1;
        for (int y = 193; y < 217; ++y)
            for (int x = 0; x < p.width(); ++x)
                if (qAlpha(p.pixel(x, y)) > 60)
                    right = std::max(right, x);
        return right;
    };
    const int full = rightmostInk();
    EXPECT_GT(full, 260);
    EXPECT_LE(full, 294);
    // Both bounds move in by these 28 pt: 294 becomes 266 and 260 becomes 232. The lower bound
    // makes sure that the title still uses the room it has.
    tile.labelTrailing = 28;
    const int kept = rightmostInk();
    EXPECT_GT(kept, 232);
    EXPECT_LE(kept, 266);
}

TEST_F(SwitcherTileTest, SelectionAndHoverDrawTheirBackgrounds) {
    tile.isSelected = true;
    QImage p = pixels();
    const QColor accent = desktop.toolkit.palette.accentColour();
    // x 5 lies between the 2-pt ring and the picture area, which starts at x 8, so only the
    // background is measured.
    const QColor fill = p.pixelColor(5, 100);
    EXPECT_NEAR(fill.alpha(), 56, 3);
    EXPECT_NEAR(fill.blue(), accent.blue(), 8);
    EXPECT_EQ(p.pixelColor(2, 100).alpha(), 255) << "the 2-pt ring inside the edge";

    tile.isSelected = false;
    tile.setHovered(true);
    p = pixels();
    EXPECT_NEAR(p.pixelColor(5, 100).alpha(), desktop.toolkit.palette.rowHover.alpha(), 1);
    tile.setHovered(false);
    EXPECT_EQ(qAlpha(pixels().pixel(5, 100)), 0);
}

TEST_F(SwitcherTileTest, AClickCountsOnlyWhenReleasedInside) {
    int clicks = 0;
    tile.onClick = [&] { ++clicks; };
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, at, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        // sendEvent delivers at once, so the count can be checked straight after.
        QApplication::sendEvent(&tile, &e);
    };
    send(QEvent::MouseButtonPress, {50, 50});
    // x 400 is beyond the tile's 302 pt. The press is dropped for good, since the later press and
    // release must count as one click.
    send(QEvent::MouseButtonRelease, {400, 50});
    EXPECT_EQ(clicks, 0);
    send(QEvent::MouseButtonPress, {50, 50});
    send(QEvent::MouseButtonRelease, {60, 60});
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace dovrane::switcher
