// The simulated Mac's screenshot of one window: the same picture of it the
// desktop's picture draws, at the size the configuration asks, taken on a
// queue of its own as the framework does.

#include "mac/ScreenCaptureKit.h"
#include "sim/DesktopPicture.h"
#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

#include <QPainter>
#include <algorithm>
#include <cstddef>

namespace mac {

// Returns at once; the completion runs later on the background queue, not on the caller's thread.
// It gets either an image and an empty error, or no image and a message.
void SCScreenshotManagerCaptureImage(
    const SCContentFilter& filter, const SCStreamConfiguration& configuration,
    std::function<void(std::optional<CGImage>, std::string error)> completion) {
    // The work outlives this call, so the window's number and the configuration are captured as
    // copies and not through the references.
    globalQueue(QoS::userInitiated)
        .async([window = filter.window.windowID, configuration,
                completion = std::move(completion)] {
            sim::Json answer;
            try {
                answer = sim::link().call("sc.window", sim::Json{{"window", window}});
            } catch (const std::exception& e) {
                completion(std::nullopt, e.what());
                return;
            }
            if (answer.is_object() && answer.contains("error")) {
                completion(std::nullopt, answer.at("error").get<std::string>());
                return;
            }
            if (answer.value("panel", false)) {
                // A program's own panel is drawn by its program; there is
                // nothing to take here.
                completion(std::nullopt, "The window cannot be captured");
                return;
            }
            // Only the size matters, as the window is drawn alone. Fractions are dropped and each
            // side is at least 1.
            const dovrane::Size frame = dovrane::decode<dovrane::Rect>(answer.at("frame")).size;
            const int pointsWide = std::max(1, static_cast<int>(frame.width));
            const int pointsHigh = std::max(1, static_cast<int>(frame.height));
            const QImage full = sim::drawWindowPicture(
                answer.value("title", ""),
                {answer.value("icon", ""), answer.value("app", ""), answer.value("bundleID", "")},
                pointsWide, pointsHigh, answer.value("active", false));
            const int width = std::max(1, configuration.width);
            const int height = std::max(1, configuration.height);
            // The window is drawn at one pixel a point and then stretched without keeping its
            // proportions: 400 by 300 asked for as 800 by 800 comes out twice as wide and 2.67
            // times as high. The conversion guarantees 32 bits a pixel, which the copy below
            // depends on.
            QImage picture =
                full.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            auto pixels = std::make_shared<std::vector<std::uint32_t>>(
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            // Each row is fetched through constScanLine, so the packed result does not depend on
            // how QImage spaces its rows. At a width of 10, row 3 starts at index 30.
            for (int y = 0; y < height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
                std::copy(row, row + width,
                          pixels->begin() + static_cast<std::ptrdiff_t>(y) * width);
            }
            completion(CGImage{width, height, std::move(pixels)}, "");
        });
}

} // namespace mac
