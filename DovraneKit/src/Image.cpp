/*
 * A pixel image whose buffer can be shared between copies, checked once on construction so that
 * later reads can rely on its size.
 */
#include "DovraneKit/Image.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace dovrane {

namespace {

// Widened before multiplying, since the product of two large ints could overflow.
std::size_t area(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

Image::Image(int width, int height, Pixels pixels) {
    // Bad input leaves an empty image instead of raising an error. A buffer larger than needed is
    // accepted.
    if (width <= 0 || height <= 0 || !pixels || pixels->size() < area(width, height))
        return;
    size_ = {width, height};
    pixels_ = std::move(pixels);
}

Image Image::filled(int width, int height, std::uint32_t argb) {
    if (width <= 0 || height <= 0)
        return {};
    return {width, height, std::make_shared<std::vector<std::uint32_t>>(area(width, height), argb)};
}

std::span<const std::uint32_t> Image::pixels() const {
    if (!pixels_)
        return {};
    // Limited to the image's area, so surplus buffer elements stay out of sight and out of
    // comparisons.
    return {pixels_->data(), area(size_.width, size_.height)};
}

std::uint32_t Image::pixel(int x, int y) const {
    assert(0 <= x && x < size_.width && 0 <= y && y < size_.height &&
           "a pixel is read inside the image");
    // Rows are stored one after another: at width 10, pixel (3, 2) is element 23.
    return (*pixels_)[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.width) +
                      static_cast<std::size_t>(x)];
}

bool operator==(const Image& a, const Image& b) {
    if (a.size_ != b.size_)
        return false;
    const auto pa = a.pixels();
    const auto pb = b.pixels();
    // Images sharing a buffer are equal without reading any pixels.
    return pa.data() == pb.data() || std::equal(pa.begin(), pa.end(), pb.begin(), pb.end());
}

} // namespace dovrane
