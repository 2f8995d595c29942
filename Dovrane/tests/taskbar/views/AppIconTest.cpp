// An app has one icon: its task button (and the switcher, the group list
// and the tray, which draw with the button's icon) shows exactly the
// picture the simulated Mac puts in the title bars of the app's windows and
// in their thumbnails.

#include "sim/DesktopPicture.h"
#include "taskbar/views/BarView.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace dovrane::taskbar
