// The Alt+Space window menu, tracked for real from its key panel with keys
// sent to it while it is open, and the move/size hint on the test's clock.

#include "windows/views/WindowMenu.h"

#include "../../ui/FakeDesktop.h"
#include "windows/views/MoveSizeHint.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace dovrane::windows {
namespace {

using ui::testing::FakeDesktop;
using enum WindowMenu::Choice;

// Opens the window menu in its real tracking loop and types into it from inside, then checks what
// the caller is told; the second half steps the move/size hint through the fake clock.
// WindowMenu::show does not return until the menu has closed, so showMenu queues the test's
// actions before calling it. The choice arrives later still, on the fake main queue, so a test
// calls desktop.advance(0) before it reads picks. Each test has its own desktop, but the active
// popup belongs to the whole application, so no menu may be left open.
const std::set<WindowMenu::Choice> everyChoice{restore, move, size, minimise, maximise, close};

// Sends a press and a release straight to the open popup. sendEvent delivers at once, so the
// effect can be checked on the next line. The assertion ends this helper alone, not the test that
// called it.
void typeInMenu(int key, const QString& text = {}) {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr) << "no menu is open";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &release);
}

// The desktop comes first because the panel takes its toolkit, so it must be built earlier and
// destroyed later.
struct WindowMenuTest : ::testing::Test {
    FakeDesktop desktop;
    ui::KeyPanel panel{desktop.toolkit};
    // Every callback is appended, so comparing the whole list checks the number of calls as well
    // as the choice. An entry of none is a dismissal.
    std::vector<std::optional<WindowMenu::Choice>> picks;

    /// Shows the menu for a window and runs `whileOpen` inside its tracking;
    /// a menu still open after that is closed, so a test never hangs.
    void showMenu(const std::set<WindowMenu::Choice>& enabled, std::function<void()> whileOpen,
                  Rect frame = {200, 150, 800, 500}) {
        // Must be queued before show(), which blocks: the zero timer then fires in the menu's own
        // event loop, while the menu is open.
        QTimer::singleShot(0, [whileOpen] {
            whileOpen();
            if (QWidget* still = QApplication::activePopupWidget())
                still->close();
        });
        WindowMenu::show(
            enabled, [this](std::optional<WindowMenu::Choice> c) { picks.push_back(c); }, frame,
            panel);
    }
    FakeDesktop::Window& keyWindow() { return desktop.windows.at(panel.windowNumber()); }
};

TEST_F(WindowMenuTest, ItemsCarryTheirTitlesLettersAndEnablement) {
    const auto built = WindowMenu::menu({move, minimise, close}, [](WindowMenu::Choice) {});
    struct Row {
        const char* text;
        QChar letter;
        bool enabled;
    };
    // The ampersand marks the letter Qt underlines, and the text after the tab goes in the
    // shortcut column. Minimise and Maximise use N and X because M belongs to Move.
    const Row rows[] = {
        {"&Restore\tR", 'R', false}, {"&Move\tM", 'M', true},      {"&Size\tS", 'S', false},
        {"Mi&nimise\tN", 'N', true}, {"Ma&ximise\tX", 'X', false}, {"&Close\tC", 'C', true},
    };
    const QList<QAction*> actions = built->actions();
    // Six items and one separator, which sits at index 5 just before Close.
    ASSERT_EQ(actions.size(), 7);
    EXPECT_TRUE(actions[5]->isSeparator()) << "Close stands apart";
    std::size_t row = 0;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        // Advances for items alone, so the separator does not shift the table against the actions.
        const Row& want = rows[row++];
        EXPECT_EQ(action->text(), QString::fromUtf8(want.text));
        // Qt reads a mnemonic as Alt plus the letter; key() drops the modifier and leaves the
        // letter to compare.
        EXPECT_EQ(QKeySequence::mnemonic(action->text())[0].key(), Qt::Key(want.letter.unicode()))
            << want.text;
        EXPECT_EQ(action->isEnabled(), want.enabled) << want.text;
    }

    int ran = 0;
    std::optional<WindowMenu::Choice> ranWith;
    const auto all = WindowMenu::menu(everyChoice, [&](WindowMenu::Choice c) {
        ++ran;
        ranWith = c;
    });
    // Index 4 is Maximise, the last item before the separator.
    all->actions()[4]->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranWith, maximise);
}

TEST_F(WindowMenuTest, EachLetterPicksItsItemAfterTheMenuHasGone) {
    const std::pair<QString, WindowMenu::Choice> letters[] = {
        {"r", restore}, {"m", move}, {"s", size}, {"n", minimise}, {"x", maximise}, {"c", close},
    };
    for (const auto& [letter, choice] : letters) {
        picks.clear();
        bool panelWasKey = false;
        showMenu(everyChoice, [&, letter = letter] {
            // Read before the letter is typed, since the pick closes the menu and takes the panel
            // off screen with it.
            panelWasKey = panel.isKeyWindow() && keyWindow().onScreen;
            typeInMenu(QKeySequence(letter)[0].key(), letter);
        });
        EXPECT_TRUE(panelWasKey) << "the key panel takes the keyboard while the menu is open";
        EXPECT_FALSE(keyWindow().onScreen) << "and goes with the menu";
        EXPECT_TRUE(picks.empty()) << "the caller hears only on the next turn of the main queue";
        // Runs what is queued on the main queue without moving the clock on.
        desktop.advance(0);
        EXPECT_EQ(picks, (std::vector<std::optional<WindowMenu::Choice>>{choice})) << letter.data();
    }
}

// With Move, Minimise and Close enabled, the first Down passes Restore and lands on Move, the
// second passes Size and lands on Minimise, and Return picks that.
TEST_F(WindowMenuTest, ArrowsSkipDisabledItemsAndReturnPicks) {
    showMenu({move, minimise, close}, [] {
        typeInMenu(Qt::Key_Down);
        typeInMenu(Qt::Key_Down);
        typeInMenu(Qt::Key_Return);
    });
    desktop.advance(0);
    EXPECT_EQ(picks, (std::vector<std::optional<WindowMenu::Choice>>{minimise}));
}

TEST_F(WindowMenuTest, DismissalCallsBackOnceWithNone) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Esc", [] { typeInMenu(Qt::Key_Escape); }},
        {"a click in another app", [this] { desktop.clickInAnotherApp(); }},
        {"the letter of a disabled item, then Esc",
         [] {
             // X and R belong to disabled items here and must leave the menu open: typeInMenu
             // asserts an open popup on each call, so a letter that closed it would fail the next
             // one.
             typeInMenu(Qt::Key_X, "x");
             typeInMenu(Qt::Key_R, "r");
             typeInMenu(Qt::Key_Escape);
         }},
    };
    for (const auto& [name, way] : ways) {
        picks.clear();
        showMenu({move, minimise, close}, [&, way = way, name = name] {
            way();
            // Checked inside the tracking, before showMenu closes a leftover menu, which would
            // otherwise hide a way that did not work.
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << name << " closed the menu";
        });
        desktop.advance(0);
        EXPECT_EQ(picks, (std::vector<std::optional<WindowMenu::Choice>>{std::nullopt})) << name;
        EXPECT_TRUE(desktop.monitors.empty()) << name << ": the click monitor went with the menu";
    }
}

TEST_F(WindowMenuTest, OpensTwentyEightPointsBelowTheWindowsCornerOnEitherDisplay) {
    // Frames in window-server space; the key panel in screen space against
    // the first screen's height (900), whichever display the window is on.
    const std::pair<Rect, Rect> rows[] = {
        {{200, 150, 800, 500}, {200, 722, 1, 1}},
        {{1600, 100, 800, 600}, {1600, 772, 1, 1}},
        {{1600, -120, 800, 600}, {1600, 992, 1, 1}},
    };
    for (const auto& [window, keyPanel] : rows) {
        // Filled in while the menu is open and compared once showMenu has returned. For the first
        // row the panel's y is 900 - 150 - 28 = 722, and the menu's top in Qt's coordinates, which
        // run downwards, is 150 + 28 = 178.
        Rect placed;
        QPoint menuAt;
        showMenu(
            everyChoice,
            [&] {
                placed = panel.frame();
                menuAt = panel.contentOriginInQt();
            },
            window);
        EXPECT_EQ(placed, keyPanel);
        EXPECT_EQ(menuAt, QPoint(int(window.minX()), int(window.minY()) + 28))
            << "the menu's top-left corner in Qt's coordinates";
    }
}

TEST_F(WindowMenuTest, AskingAgainWhileOpenClosesTheMenu) {
    std::vector<std::optional<WindowMenu::Choice>> second;
    showMenu(everyChoice, [&] {
        // The second request works as a toggle: it closes the open menu, opens none of its own and
        // drops its callback, while the first caller hears a dismissal.
        WindowMenu::show(
            everyChoice, [&](std::optional<WindowMenu::Choice> c) { second.push_back(c); },
            {0, 0, 100, 100}, panel);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
    desktop.advance(0);
    EXPECT_EQ(picks, (std::vector<std::optional<WindowMenu::Choice>>{std::nullopt}));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(WindowMenu::openMenu(panel), nullptr);
}

TEST_F(WindowMenuTest, Picture) {
    showMenu({move, minimise, close}, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failure here leaves the lambda alone; showMenu still closes the menu afterwards.
        ASSERT_NE(menu, nullptr);
        const QImage picture = menu->grab().toImage();
        ui::testing::keepPicture(picture, "window-menu");
        // Each entry's title is drawn in its own row, one under the other;
        // the three the window does not allow are greyed.
        int rows = 0, below = -1;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const std::string title = action->text().toStdString();
            const QRect row = menu->actionGeometry(action);
            EXPECT_GT(row.top(), below) << title;
            below = row.bottom();
            EXPECT_GT(ui::testing::inkIn(picture, row, 40), 15) << title;
            int darkest = 255;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    darkest = std::min(darkest, picture.pixelColor(x, y).lightness());
            // Comparing the two booleans checks both directions: an enabled title must have a
            // pixel darker than 100, and a greyed one must have none.
            EXPECT_EQ(darkest < 100, action->isEnabled()) << title << ": darkest " << darkest;
            ++rows;
        }
        // Guards against a loop that skipped rows and so passed without checking them.
        EXPECT_EQ(rows, 6);
    });
}

// ---------------------------------------------------------------- hint

struct MoveSizeHintTest : ::testing::Test {
    FakeDesktop desktop;
    MoveSizeHint hint{desktop.toolkit};
    int changes = 0;
    std::vector<bool> openAtChange;

    MoveSizeHintTest() {
        // Set before any show, so the first opening is counted too. Recording isOpen() inside the
        // callback shows that the state has already changed when the listener hears of it.
        hint.onOpenChange = [this] {
            ++changes;
            openAtChange.push_back(hint.isOpen());
        };
    }
    FakeDesktop::Window& window() { return desktop.windows.at(hint.windowNumber()); }
    /// The card: the panel less its margins (24 each side, 16 below, 5 above).
    Rect card() const {
        // Screen y runs upwards, so the margin below is added to minY, and both vertical margins,
        // 16 + 5 = 21, come off the height.
        const Rect f = hint.frame();
        return {f.minX() + 24, f.minY() + 16, f.width() - 48, f.height() - 21};
    }
};

TEST_F(MoveSizeHintTest, HangsBelowTheWindowsTopEdgeCentredAndOnItsScreen) {
    struct Row {
        const char* name;
        Rect window; // window-server space
        bool centred;
    };
    const Row rows[] = {
        {"a window on the main display", {200, 150, 800, 500}, true},
        {"a window at the top of the main display", {300, 0, 600, 400}, true},
        {"a window on the second display", {1700, 100, 900, 600}, true},
        {"a narrow window at the left edge", {-40, 200, 100, 300}, false},
        {"a narrow window at the second display's right edge", {3300, 200, 60, 300}, false},
    };
    for (const Row& row : rows) {
        // One hint serves all the rows, so from the second on this moves a hint that is already
        // open, across displays as well.
        hint.show(MoveSizeMode::move, row.window);
        desktop.advance(1);
        const Rect c = card();
        // The first row gives 900 - 150 - 6 = 744. The main screen's height is used for windows on
        // the second display too.
        EXPECT_EQ(c.maxY(), 900 - row.window.minY() - 6) << row.name << ": 6 pt below the edge";
        // The narrow windows at the edges cannot have it centred: the one at x = -40 has its
        // middle at 10, so a centred card would run off the left. For those the 6 pt limits below
        // are what counts.
        if (row.centred) {
            EXPECT_EQ(c.midX(), row.window.midX()) << row.name;
        }
        const Rect screen =
            row.window.minX() < 1440 ? Rect{0, 0, 1440, 900} : Rect{1440, 0, 1920, 1080};
        EXPECT_GE(c.minX(), screen.minX() + 6) << row.name;
        EXPECT_LE(c.maxX(), screen.maxX() - 6) << row.name;
    }
}

TEST_F(MoveSizeHintTest, LabelSetsTheSize) {
    hint.show(MoveSizeMode::size, {200, 150, 800, 500});
    const QLabel& label = hint.label();
    EXPECT_EQ(label.text(), "Arrow keys to size · Enter to finish · Esc to cancel");
    EXPECT_EQ(label.pos(), QPoint(12, 12));
    EXPECT_EQ(hint.content()->size(), label.size() + QSize(24, 24));
    // The label has 12 of padding on each side, then the card's margins: 24 + 48 = 72 across and
    // 24 + 21 = 45 down.
    EXPECT_EQ(hint.frame().size, (Size{label.width() + 72.0, label.height() + 45.0}));
}

TEST_F(MoveSizeHintTest, ASecondShowChangesTextAndPlaceInPlace) {
    hint.show(MoveSizeMode::move, {200, 150, 800, 500});
    desktop.advance(1);
    EXPECT_TRUE(hint.isOpen());
    EXPECT_FALSE(hint.isKeyWindow()) << "the arrows stay with the keys helper";
    // Taken after the first show has settled, so any further ordering to the front by the second
    // would show.
    const int fronts = window().timesFront;

    hint.show(MoveSizeMode::size, {260, 170, 800, 500});
    EXPECT_EQ(hint.label().text(), MoveSizeHint::text(MoveSizeMode::size));
    // No time has passed since the second show, so a restarted fade would be caught here at less
    // than 1.
    EXPECT_EQ(window().alpha, 1) << "no second fade-in";
    EXPECT_EQ(window().timesFront, fronts);
    // The new window's middle: 260 + 800 / 2.
    EXPECT_EQ(card().midX(), 660);
    EXPECT_EQ(changes, 1);
    // The click monitor from the first show is kept; a second one would mean a click handled
    // twice.
    EXPECT_EQ(desktop.monitorsEverAdded, 1u);
    ui::testing::keepPicture(hint.picture(), "move-size-hint");
}

TEST_F(MoveSizeHintTest, AClickAnywhereClosesItAndSaysSo) {
    hint.show(MoveSizeMode::move, {200, 150, 800, 500});
    desktop.advance(1);
    desktop.clickInAnotherApp();
    // Closed counts at once: the state, the notice and the monitor's removal are all checked
    // before the clock moves. The window itself is checked for having left the screen after the
    // next advance.
    EXPECT_FALSE(hint.isOpen());
    EXPECT_EQ(openAtChange, (std::vector<bool>{true, false}));
    EXPECT_TRUE(desktop.monitors.empty());
    desktop.advance(1);
    EXPECT_FALSE(window().onScreen);
}

} // namespace
} // namespace dovrane::windows
