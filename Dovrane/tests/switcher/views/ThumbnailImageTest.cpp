// A thumbnail as the views draw it: Qt's image over the very pixels the
// capture made, kept alive by the QImage alone, in the layout Qt reads.

#include "switcher/views/ThumbnailImage.h"

#include <gtest/gtest.h>

namespace dovrane::switcher {
namespace {

// Checks that qImageOf wraps an Image's pixel buffer without copying it and ties the buffer's
// lifetime to the QImage and its copies. A weak_ptr watches the vector while its owners go one by
// one, so expired() tells whether anything still holds it.
TEST(ThumbnailImage, TheQImageSharesTheCapturedPixelsAndKeepsThemAlive) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(
        std::vector<std::uint32_t>{0xffff0000, 0xff00ff00, 0xff0000ff, 0x80000080, 0, 0xffffffff});
    const std::weak_ptr<const std::vector<std::uint32_t>> watch = pixels;
    QImage shown;
    {
        // The move empties the local pointer, so once this block ends only shown can keep the
        // vector alive.
        const Image image(3, 2, std::move(pixels));
        shown = qImageOf(image);
        EXPECT_EQ(shown.constBits(), reinterpret_cast<const uchar*>(image.pixels().data()))
            << "no copy of the pixels";
    }
    ASSERT_FALSE(watch.expired()) << "the QImage holds the pixels after the image went";
    EXPECT_EQ(shown.size(), QSize(3, 2));
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(2, 0), QColor(0, 0, 255));
    // For this format pixel() returns the stored word as it is, while pixelColor() would undo the
    // premultiplication. Row 1, column 0 is element 1 * 3 + 0 = 3.
    EXPECT_EQ(shown.pixel(0, 1), 0x80000080u) << "premultiplied half-transparent blue";
    EXPECT_EQ(shown.pixelColor(2, 1), QColor(255, 255, 255));

    const QImage copy = shown;
    shown = QImage();
    EXPECT_FALSE(watch.expired()) << "a copy of the QImage holds them too";
    EXPECT_EQ(copy.pixelColor(1, 0), QColor(0, 255, 0));
}

TEST(ThumbnailImage, TheLastQImageLetsThePixelsGo) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(4, 0xff112233u);
    const std::weak_ptr<const std::vector<std::uint32_t>> watch = pixels;
    // The temporary Image dies with this statement, leaving shown as the sole owner.
    QImage shown = qImageOf(Image(2, 2, std::move(pixels)));
    shown = QImage();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(qImageOf(Image()).isNull());
}

} // namespace
} // namespace dovrane::switcher
