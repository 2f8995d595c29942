// The picture value: what makes an image null, copies that share their
// pixels, row order, and equality by content.

#include "DovraneKit/Image.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>

using namespace dovrane;

namespace {

// Each pixel's value is its own index, so a value read back tells which element of the buffer it
// came from.
Image::Pixels counting(std::size_t n) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(n);
    std::iota(pixels->begin(), pixels->end(), 0u);
    return pixels;
}

} // namespace

TEST(Image, PixelsThatDoNotCoverTheSizeGiveTheNullImage) {
    struct Case {
        std::string name;
        int width, height;
        Image::Pixels pixels;
        bool null;
    };
    const Case cases[] = {
        {"exactly enough", 3, 2, counting(6), false},
        {"more than enough: the first ones", 2, 2, counting(6), false},
        {"one too few", 3, 2, counting(5), true},
        {"no pixels", 3, 2, nullptr, true},
        {"no width", 0, 2, counting(6), true},
        {"negative height", 3, -2, counting(6), true},
    };
    for (const Case& c : cases) {
        const Image image(c.width, c.height, c.pixels);
        EXPECT_EQ(image.isNull(), c.null) << c.name;
        // A null image keeps nothing of what it was given: 3 by 2 with five pixels reads back as
        // size zero and no pixels, not as a picture cut short.
        if (c.null) {
            EXPECT_EQ(image.size(), PixelSize{}) << c.name;
            EXPECT_TRUE(image.pixels().empty()) << c.name;
        } else {
            EXPECT_EQ(image.size(), (PixelSize{c.width, c.height})) << c.name;
            // Surplus pixels are left out of the view: 2 by 2 over a buffer of six shows four.
            EXPECT_EQ(image.pixels().size(), std::size_t(c.width * c.height)) << c.name;
        }
    }
    EXPECT_TRUE(Image::filled(0, 5, 0xff000000).isNull());
}

TEST(Image, CopiesShareTheirPixelsWhichAreReadRowByRowFromTheTop) {
    const Image original(3, 2, counting(6));
    const Image copy = original;
    EXPECT_EQ(copy.pixels().data(), original.pixels().data()) << "a copy copies no pixels";
    // The two owners are the two images; the pointer that filled them is gone by now.
    EXPECT_EQ(original.sharedPixels().use_count(), 2);
    // The index is y * 3 + x, so (0, 1) is element 3 and (2, 1) is the last, 5.
    EXPECT_EQ(copy.pixel(2, 0), 2u);
    EXPECT_EQ(copy.pixel(0, 1), 3u);
    EXPECT_EQ(copy.pixel(2, 1), 5u);
}

TEST(Image, ImagesAreEqualWithTheSameSizeAndPixels) {
    const Image red = Image::filled(4, 2, 0xffff0000);
    EXPECT_EQ(red, Image(4, 2, std::make_shared<std::vector<std::uint32_t>>(8, 0xffff0000)))
        << "stored apart";
    EXPECT_EQ(red, Image(4, 2, std::make_shared<std::vector<std::uint32_t>>(9, 0xffff0000)))
        << "pixels past the size do not count";
    EXPECT_NE(red, Image::filled(2, 4, 0xffff0000)) << "same count, other shape";
    // These colours differ in the top byte alone, so that byte takes part in the comparison.
    EXPECT_NE(red, Image::filled(4, 2, 0xfeff0000));
    EXPECT_NE(red, Image());
    // Both are null, and the buffer offered to the second makes no difference.
    EXPECT_EQ(Image(), Image(0, 0, counting(1)));
}
