/*
 * Scales a size in points to pixels, shrinking it in proportion when its longer side exceeds the
 * limit, and keeps both sides at one pixel or more.
 */
#include "DovraneKit/ThumbnailLoader.h"

#include <cmath>
#include <limits>

namespace dovrane {

namespace {

int pixelCount(double v) {
    const double rounded = std::round(v); // halves away from zero
    // Written as a negation so that NaN, which fails the comparison, also gives 1.
    if (!(rounded >= 1))
        return 1;
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(rounded);
}

} // namespace

PixelSize thumbnailPixels(Size points, double scale, int maxPixel) {
    const double w = points.width * scale;
    const double h = points.height * scale;
    const double f = std::min(1.0, maxPixel / std::max(1.0, std::max(w, h)));
    return {pixelCount(w * f), pixelCount(h * f)};
}

} // namespace dovrane
