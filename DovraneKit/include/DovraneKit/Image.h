#pragma once

// A picture as the controllers pass it, window thumbnails above all:
// 32-bit premultiplied ARGB pixels in the machine's byte order (0xAARRGGBB
// read as one integer), row by row from the top, without padding. This is
// the layout ScreenCaptureKit's `CGImage` gives and the one QImage calls
// `Format_ARGB32_Premultiplied`, so a picture goes from the capture through
// the cache to a view's image without its pixels being copied.
//
// The pixels are shared and never change once made: a copy of an image is
// a pointer's copy, however large the picture, and any thread may read it.

#include "DovraneKit/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dovrane {

class Image {
public:
    using Pixels = std::shared_ptr<const std::vector<std::uint32_t>>;

    /// The null image: no size, no pixels.
    Image() = default;
    /// Shares the first `width` × `height` of `pixels`. The null image when
    /// a side is not positive or there are fewer pixels than that, so a
    /// non-null image can always be read in full.
    Image(int width, int height, Pixels pixels);
    /// `width` × `height` pixels of one premultiplied ARGB colour.
    static Image filled(int width, int height, std::uint32_t argb);

    bool isNull() const { return !pixels_; }
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    PixelSize size() const { return size_; }
    /// Row by row from the top, `width` × `height` of them; none when null.
    std::span<const std::uint32_t> pixels() const;
    /// The pixel at column `x` of row `y` (from the top), inside the image.
    std::uint32_t pixel(int x, int y) const;
    /// The pixels' owner, for an image of another toolkit that shares them
    /// and keeps them alive.
    const Pixels& sharedPixels() const { return pixels_; }

    /// The same size and the same pixels, wherever they are stored.
    friend bool operator==(const Image& a, const Image& b);

private:
    PixelSize size_;
    Pixels pixels_;
};

} // namespace dovrane
