#pragma once

// Points, sizes and rectangles in points, as doubles. Which space a value is
// in (window-server space, y down; or screen space, y up) is said where it is
// used; these types do not know. Apart from them, a size in whole pixels.

#include <algorithm>
#include <cmath>

namespace dovrane {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

/// A rectangle whose edges are those of its normalised form: a negative
/// width or height extends from the origin the other way.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s) {}
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}
        , size{width, height} {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }
    Point centre() const { return {midX(), midY()}; }

    /// The same rectangle with a non-negative width and height.
    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    bool isEmpty() const { return width() == 0 || height() == 0; }

    /// Half-open: the left and top edges are inside, the right and bottom
    /// edges are not.
    bool contains(Point p) const {
        return minX() <= p.x && p.x < maxX() && minY() <= p.y && p.y < maxY();
    }
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
    /// The overlap, or the empty rectangle when the two do not overlap.
    Rect intersection(const Rect& other) const {
        const double x0 = std::max(minX(), other.minX());
        const double y0 = std::max(minY(), other.minY());
        const double x1 = std::min(maxX(), other.maxX());
        const double y1 = std::min(maxY(), other.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }

    /// Each of the left edge, top edge, width and height differs from
    /// `other`'s by at most `tolerance`; a not-a-number anywhere is never near.
    bool isNear(const Rect& other, double tolerance) const {
        // The edges hide a not-a-number size (std::min and std::max keep
        // their first argument), so look at the stored values too.
        if (hasNaN() || other.hasNaN() || std::isnan(tolerance))
            return false;
        return std::abs(other.minX() - minX()) <= tolerance &&
               std::abs(other.minY() - minY()) <= tolerance &&
               std::abs(other.width() - width()) <= tolerance &&
               std::abs(other.height() - height()) <= tolerance;
    }

    bool hasNaN() const {
        return std::isnan(origin.x) || std::isnan(origin.y) || std::isnan(size.width) ||
               std::isnan(size.height);
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A size in whole pixels, as an image has or a capture asks for.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

} // namespace dovrane
