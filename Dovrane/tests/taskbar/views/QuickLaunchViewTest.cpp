// The Quick Launch strip: a 24-pt slot per path, buttons kept for an equal
// list, the separator, and the right-click menu of a button (and none
// beside the buttons).

#include "taskbar/views/QuickLaunchView.h"

#include "../../ui/FakeDesktop.h"
#include "ui/MenuAction.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using ui::testing::FakeDesktop;

// Runs the strip against a recorder that works out icons and names from the path's text, so the
// paths need not exist on disk. The fixture takes over the toolkit's presentMenu and keeps both
// the titles and the menu, which lets a test read a menu and trigger its entries without one
// popping up. The order is to size the strip, set its paths, right-click, and only then choose an
// entry.
struct StripActions : QuickLaunchActions {
    std::vector<std::string> calls;

    std::optional<AppIcon> fileIcon(const std::string& path) override {
        // Matches by ending, so the folder does not matter; any other path gets no icon name.
        if (path.ends_with("Safari.app"))
            return AppIcon{"web-browser", "Safari", "com.apple.Safari"};
        if (path.ends_with("Terminal.app"))
            return AppIcon{"utilities-terminal", "Terminal", "com.apple.Terminal"};
        return AppIcon{std::nullopt, "notes.txt", path};
    }
    std::string fileName(const std::string& path) override {
        // For a path without a slash, npos + 1 wraps to 0 and the whole path comes back.
        return path.substr(path.find_last_of('/') + 1);
    }
    void openPath(const std::string& path) override { calls.push_back("open " + path); }
    void revealPath(const std::string& path) override { calls.push_back("reveal " + path); }
    void removeFromQuickLaunch(const std::string& path) override {
        calls.push_back("remove " + path);
    }
};

struct QuickLaunchViewTest : ::testing::Test {
    FakeDesktop desktop;
    StripActions actions;
    // Declared after the desktop and the actions because its initialiser uses both, and members
    // are built in order of declaration.
    QuickLaunchView strip{desktop.toolkit, actions};
    std::vector<std::string> shownMenu;
    std::unique_ptr<QMenu> menu;

    QuickLaunchViewTest() {
        desktop.toolkit.presentMenu = [this](std::unique_ptr<QMenu> m, QPoint) {
            shownMenu.clear();
            for (QAction* a : m->actions())
                shownMenu.push_back(a->text().toStdString());
            // Owning the menu keeps its actions alive after this callback returns, so choose() can
            // still trigger them.
            menu = std::move(m);
        };
    }

    void rightClick(int x) {
        // Emptied first, so a click that opens no menu leaves an empty list and not the titles of
        // the one before.
        shownMenu.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 16), QPointF(x, 16), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        // sendEvent does no hit testing, so the child under the point is looked up and the
        // position mapped into it: strip x 30 is x 6 in the slot that starts at 24.
        QWidget* target = strip.childAt(x, 16);
        if (target) {
            QMouseEvent mapped(QEvent::MouseButtonPress, target->mapFrom(&strip, QPoint(x, 16)),
                               QPointF(x, 16), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(target, &mapped);
        } else {
            QApplication::sendEvent(&strip, &press);
        }
    }
    // Needs a menu captured by an earlier rightClick(); a title that is not in it triggers
    // nothing.
    void choose(const std::string& title) {
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == title)
                a->trigger();
    }
};

TEST_F(QuickLaunchViewTest, EveryPathHasASlotAndAnEqualListKeepsTheButtons) {
    strip.resize(1, 32);
    strip.setPaths({});
    EXPECT_TRUE(strip.buttons().empty());
    // With no paths the separator would fall on column 0, so that pixel has to stay transparent.
    EXPECT_EQ(ui::testing::pixelsOf(strip).pixelColor(0, 16).alpha(), 0) << "no separator";

    const std::vector<std::string> paths{
        "/Applications/Safari.app", "/Applications/Utilities/Terminal.app", "/Users/me/notes.txt"};
    // 24 for each path and 1 for the separator make 73, which puts the separator in column 72.
    strip.resize(3 * 24 + 1, 32);
    strip.setPaths(paths);
    ASSERT_EQ(strip.buttons().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip.buttons()[std::size_t(i)]->geometry(), QRect(24 * i, 0, 24, 32));
    EXPECT_EQ(strip.buttons()[0]->toolTip(), "Safari.app");
    // A copy of the pointers: comparing them afterwards shows that the same button objects are
    // still there, not just equal ones.
    const std::vector<IconButton*> before = strip.buttons();
    strip.setPaths(paths);
    EXPECT_EQ(strip.buttons(), before);

    const QImage picture = ui::testing::pixelsOf(strip);
    ui::testing::keepPicture(picture.scaled(picture.size() * 4), "quick-launch");
    EXPECT_EQ(picture.pixelColor(72, 16), desktop.toolkit.palette.barEdge);
    EXPECT_EQ(picture.pixelColor(72, 3).alpha(), 0) << "the separator spans y 6 to height - 5";

    strip.buttons()[2]->accessibilityPress();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"open /Users/me/notes.txt"});
}

TEST_F(QuickLaunchViewTest, AButtonsMenuOpensShowsOrRemovesItsPathAndNoMenuBesideTheButtons) {
    strip.resize(2 * 24 + 1, 32);
    // The same path twice still gets two slots, as paths are not merged; x 30 then falls in the
    // second, which covers 24 to 47.
    strip.setPaths({"/Users/me/notes.txt", "/Users/me/notes.txt"});
    ASSERT_EQ(strip.buttons().size(), 2u);
    rightClick(30);
    EXPECT_EQ(shownMenu,
              (std::vector<std::string>{"Open", "Show in Finder", "Remove from Quick Launch"}));
    choose("Open");
    choose("Show in Finder");
    choose("Remove from Quick Launch");
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"open /Users/me/notes.txt", "reveal /Users/me/notes.txt",
                                        "remove /Users/me/notes.txt"}));

    // The separator column at the right edge belongs to no button.
    rightClick(48);
    EXPECT_TRUE(shownMenu.empty());
}

} // namespace
} // namespace dovrane::taskbar
