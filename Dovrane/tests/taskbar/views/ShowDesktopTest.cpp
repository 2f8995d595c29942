// The desktop peek's covers: one per display with its own wallpaper, above
// the windows and letting the mouse through, fading in over 0.2 s and gone
// at once; and the wallpapers it keeps in memory.

#include "taskbar/views/ShowDesktop.h"

#include "../../ui/FakeDesktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

struct ShowDesktopTest : ::testing::Test {
    ui::testing::FakeDesktop desktop;
    QTemporaryDir dir;

    std::string picture(const char* name, QColor colour) {
        QImage image(160, 100, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path);
        return path.toStdString();
    }
};

TEST_F(ShowDesktopTest, EveryDisplayGetsACoverOfItsWallpaperThatFadesIn) {
    const std::string evening = picture("evening.png", QColor(90, 60, 140));
    desktop.pictures = {evening, std::nullopt};
    ShowDesktop peek(desktop.toolkit);
    peek.show();
    ASSERT_EQ(peek.peeks().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& w = desktop.windows.at(peek.peeks()[i]->windowNumber());
        EXPECT_EQ(w.frame, desktop.screenList[i]) << i;
        EXPECT_EQ(w.level, 24) << i;
        EXPECT_TRUE(w.onScreen) << i;
        EXPECT_TRUE(w.ignoresMouse) << i;
        EXPECT_EQ(w.alpha, 0) << i;
    }
    desktop.advance(0.1);
    EXPECT_NEAR(peek.peeks()[0]->alphaValue(), 0.5, 0.1);
    desktop.advance(0.15);
    EXPECT_EQ(peek.peeks()[1]->alphaValue(), 1);

    // The first display shows its picture; the second, without one, black.
    const QImage first = peek.peeks()[0]->picture();
    const QImage second = peek.peeks()[1]->picture();
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        first.save(QString::fromLocal8Bit(keep) + "/peek.png");
    EXPECT_EQ(first.pixelColor(700, 450), QColor(90, 60, 140));
    EXPECT_EQ(second.pixelColor(900, 500), QColor(Qt::black));

    // Shown again while shown: nothing new. Hidden: gone at once.
    const auto* cover = peek.peeks()[0].get();
    peek.show();
    EXPECT_EQ(peek.peeks()[0].get(), cover);
    const std::size_t before = desktop.windows.size();
    peek.hide();
    EXPECT_TRUE(peek.peeks().empty());
    EXPECT_EQ(desktop.windows.size(), before - 2);
}

TEST_F(ShowDesktopTest, OnlyTheCurrentWallpapersStayInMemory) {
    const std::string a = picture("a.png", Qt::red);
    const std::string b = picture("b.png", Qt::green);
    ShowDesktop peek(desktop.toolkit);

    // The same file on two displays is loaded once.
    desktop.pictures = {a, a};
    peek.show();
    peek.hide();
    peek.show();
    peek.hide();
    EXPECT_EQ(peek.loads(), 1);

    // A rotating wallpaper: the pictures no display shows any more go.
    desktop.pictures = {b, a};
    peek.show();
    peek.hide();
    desktop.pictures = {b, b};
    peek.show();
    EXPECT_EQ(peek.cachedWallpapers(), (std::vector<std::string>{b}));
    EXPECT_EQ(peek.loads(), 2);

    // A file that cannot be read is black and tried again next time.
    peek.hide();
    desktop.pictures = {dir.filePath("gone.png").toStdString(), b};
    peek.show();
    peek.hide();
    peek.show();
    EXPECT_EQ(peek.loads(), 4);
    EXPECT_EQ(peek.cachedWallpapers(), (std::vector<std::string>{b}));
}

} // namespace
} // namespace dovrane::taskbar
