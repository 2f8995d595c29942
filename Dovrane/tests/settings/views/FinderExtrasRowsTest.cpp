// The Finder rows' view: two switches, each calling back only for the
// user's own clicks.

#include "settings/pages/FinderExtrasRows.h"

#include "../../ui/FakeDesktop.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

using dovrane::settings::FinderExtrasRows;

namespace {

TEST(FinderExtrasRows, ShowsTheTwoRowsInOrderAndCallsBackForClicksOnly) {
    FinderExtrasRows rows;
    std::vector<QString> texts;
    for (const QLabel* label : rows.findChildren<QLabel*>())
        texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Right-click New › Text Document",
                                           "In a folder's empty space, as in Explorer",
                                           "Show file extensions",
                                           "Finder's own setting; Finder restarts to apply it"}));

    std::vector<std::pair<int, bool>> calls;
    rows.onNewMenu = [&](bool on) { calls.emplace_back(1, on); };
    rows.onExtensions = [&](bool on) { calls.emplace_back(2, on); };
    rows.setNewMenu(true);
    rows.setExtensions(true);
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(rows.extensions());
    EXPECT_TRUE(calls.empty()) << "showing a state is no click";

    const auto boxes = rows.findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    boxes[0]->click();
    boxes[1]->click();
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));

    rows.setExtensions(true);
    rows.resize(420, rows.sizeHint().height());
    dovrane::ui::testing::keepPicture(rows.grab().toImage(), "finder-extras-rows");
}

} // namespace
