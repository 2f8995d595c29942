#pragma once

// Window thumbnails cross from the controllers to the views here: the
// library's picture becomes Qt's image once, as it reaches a view. The
// pixels stay where the capture put them, since both lay them out alike.
//
// Any thread; the images are read only.

#include "DovraneKit/Image.h"

#include <QImage>

namespace dovrane::switcher {

/// `image` as a QImage that shares its pixels and keeps them alive for as
/// long as any copy of it lives; a null QImage for the null image. Drawing
/// reads the pixels in place; only a write to the QImage would copy them.
QImage qImageOf(const Image& image);

} // namespace dovrane::switcher
