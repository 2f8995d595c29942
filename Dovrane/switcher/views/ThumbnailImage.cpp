#include "switcher/views/ThumbnailImage.h"

namespace dovrane::switcher {

QImage qImageOf(const Image& image) {
    if (image.isNull())
        return {};
    // QImage's clean-up hook takes a plain pointer: a heap copy of the
    // owner holds the pixels until the last QImage sharing them goes.
    auto* owner = new Image::Pixels(image.sharedPixels());
    return QImage(
        reinterpret_cast<const uchar*>(image.pixels().data()), image.width(), image.height(),
        static_cast<qsizetype>(image.width()) * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* held) { delete static_cast<Image::Pixels*>(held); }, owner);
}

} // namespace dovrane::switcher
