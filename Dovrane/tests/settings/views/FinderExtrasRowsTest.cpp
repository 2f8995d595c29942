// The Finder rows' view: two switches, each calling back only for the
// user's own clicks.

#include "settings/pages/FinderExtrasRows.h"

#include "../../ui/FakeDesktop.h"
#include "ui/FormControls.h"

#include <QLabel>
#include <gtest/gtest.h>

using dovrane::settings::FinderExtrasRows;

namespace {

// Qt lists child labels in the order they were added to their parent, so this comparison fixes the
// order of the rows and, within a row, the title before its explanation.
TEST(FinderExtrasRows, ShowsTheTwoRowsInOrderAndCallsBackForClicksOnly) {
    FinderExtrasRows rows(dovrane::ui::Palette::windows10());
    std::vector<QString> texts;
    for (const QLabel* label : rows.findChildren<QLabel*>())
        texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Right-click New › Text Document",
                                           "In a folder's empty space, as in Explorer",
                                           "Show file extensions",
                                           "Finder's own setting; Finder restarts to apply it"}));

    // The number tells which row called: 1 for the new menu, 2 for the extensions.
    std::vector<std::pair<int, bool>> calls;
    rows.onNewMenu = [&](bool on) { calls.emplace_back(1, on); };
    rows.onExtensions = [&](bool on) { calls.emplace_back(2, on); };
    // Both switches are on from here, so the press and the "0" further down must each report
    // false.
    rows.setNewMenu(true);
    rows.setExtensions(true);
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(rows.extensions());
    EXPECT_TRUE(calls.empty()) << "showing a state is no click";

    const auto switches = rows.findChildren<dovrane::ui::Switch*>();
    ASSERT_EQ(switches.size(), 2);
    switches[0]->accessiblePress();
    EXPECT_TRUE(dovrane::ui::actOnControl(rows, "Show file extensions", "0"))
        << "each row is a switch Accessibility sets by its title";
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));

    // The action above set this switch to off; it is turned on again for the picture.
    rows.setExtensions(true);
    // A fixed width with the height the layout asks for keeps the picture's size independent of
    // any window.
    rows.resize(420, rows.sizeHint().height());
    dovrane::ui::testing::keepPicture(rows.grab().toImage(), "finder-extras-rows");
}

} // namespace
