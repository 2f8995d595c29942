// An app has one icon: its task button (and the switcher, the group list
// and the tray, which draw with the button's icon) shows exactly the
// picture the simulated Mac puts in the title bars of the app's windows and
// in their thumbnails.

#include "sim/DesktopPicture.h"
#include "taskbar/views/BarView.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

namespace dovrane::taskbar {
namespace {

TEST(AppIcon, TheTaskButtonsIconIsTheOneInTheAppsTitleBar) {
    struct Case {
        const char* name;
        AppIcon icon;
    };
    const Case cases[] = {
        {"a glyph of the icon theme",
         {"accessories-text-editor", "TextEdit", "com.apple.TextEdit"}},
        {"a name in the theme's symbolic form",
         {"web-browser-symbolic", "Safari", "com.apple.Safari"}},
        {"no glyph: the name's initial", {std::nullopt, "Mail", "com.apple.mail"}},
        {"a glyph the theme lacks: the initial", {"no-such-icon", "notes", "com.apple.Notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double side : {16.0, 18.0}) {
            const std::optional<QImage> button = BarView::iconImage(c.icon, side);
            ASSERT_TRUE(button);
            const QImage titleBar = sim::drawAppIcon(
                {c.icon.themeIcon.value_or(""), c.icon.name, c.icon.seed}, side, 2);
            ASSERT_EQ(button->size(), titleBar.size()) << side;
            EXPECT_EQ(button->convertToFormat(QImage::Format_ARGB32_Premultiplied), titleBar)
                << "at " << side << " points";
        }
    }
    // Apps apart stay apart.
    EXPECT_NE(sim::drawAppIcon({"", "Mail", "com.apple.mail"}, 16, 2),
              sim::drawAppIcon({"", "Mail", "org.mozilla.thunderbird"}, 16, 2));
}

TEST(AppIcon, TheTitleBarShowsTheIconAsTheTaskButtonDrawsIt) {
    // A task button draws its icon, made at twice its size, sampled down
    // smoothly; the title bar must show the same pixels, not a glyph that
    // lost strokes to sampling one pixel in two.
    const AppIcon icon{"accessories-text-editor", "TextEdit", "com.apple.TextEdit"};
    QImage shown(16, 16, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter p(&shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 16, 16), *BarView::iconImage(icon, 16));
    }
    const QImage window =
        sim::drawWindowPicture("", {*icon.themeIcon, icon.name, icon.seed}, 400, 120, true);
    // Wherever the title bar puts it, one place holds the icon: compared
    // inside the tile's rounded corners, where the bar does not show through.
    int best = std::numeric_limits<int>::max();
    for (int top = 0; top + 16 <= 28; ++top)
        for (int left = 0; left + 16 <= window.width(); ++left) {
            int worst = 0;
            for (int y = 3; y < 13 && worst < best; ++y)
                for (int x = 3; x < 13; ++x) {
                    const QRgb a = window.pixel(left + x, top + y), b = shown.pixel(x, y);
                    worst =
                        std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            best = std::min(best, worst);
        }
    EXPECT_LE(best, 8) << "the closest the title bar comes to the task button's icon";
}

} // namespace
} // namespace dovrane::taskbar
