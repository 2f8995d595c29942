// The Bluetooth item: paired devices sorted as Finder sorts names with their
// symbols, the flyout's rows and sizes with and without devices, the busy
// guard while a connection changes, stop, the settings button, and pictures.

#include "tray/views/BluetoothItem.h"

#include "FakeDevices.h"
#include "FakeTray.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

using testing::FakeDevices;
using ui::testing::FakeDesktop;

// Clicks a Bluetooth item and its flyout rows against fake devices, then compares the rows,
// captions and geometry with what the fake holds. A connection change stays pending in the fake
// until finishConnection, which lets the tests look at the busy state in between. The buttons
// helper gives the rows by position on screen, so index 0 is the top row and the settings link
// comes last. As the item is bar's child and bar is declared after the fakes, it is destroyed
// before them.
struct BluetoothTest : ::testing::Test {
    BluetoothTest() {
        // The constructor's body runs after the member initialisers, so the item already exists
        // when the list is filled; it reads the devices at a click or a reload. The order here is
        // deliberately not the sorted one.
        devices.paired = std::vector<PairedDevice>{
            {"aa-10", "Mouse 10", 5, 0x20, true},
            {"aa-01", "Keyboard", 5, 0x10, false},
            {"aa-09", "mouse 9", 4, 5, false},
        };
        item->resize(34, 40); // as the bar lays it out
    }

    FakeDesktop desktop;
    FakeDevices devices;
    QWidget bar;
    BluetoothItem* item = new BluetoothItem(desktop.toolkit, devices, &bar);

    // Press and release both land on the widget's centre, so it needs a size first.
    static void click(QWidget& w) {
        const QPointF at(w.width() / 2.0, w.height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &up);
    }
    /// The list's buttons, top to bottom, as shown now.
    std::vector<ui::FlyoutButton*> buttons() {
        std::vector<ui::FlyoutButton*> shown;
        // isHidden asks for the button's own state, not whether the flyout around it is on screen,
        // so this works with the flyout closed too.
        for (auto* b : item->list().findChildren<ui::FlyoutButton*>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                shown.push_back(b);
        // findChildren returns child order, which need not be the order on screen.
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return shown;
    }
};

TEST_F(BluetoothTest, ListsPairedDevicesSortedWithTheirState) {
    click(*item);
    ASSERT_TRUE(item->flyout());
    EXPECT_TRUE(item->flyout()->isOpen());
    EXPECT_TRUE(item->isOpen());
    // Case is ignored and digits compare as numbers, so "mouse 9" precedes "Mouse 10"; a plain
    // byte comparison would swap them. Symbols follow the two numbers of each device: 5 with 0x20
    // gives the mouse, 5 with 0x10 the keyboard.
    const std::vector<BluetoothItem::Paired> want{
        {"Keyboard", "aa-01", "keyboard", false, false},
        {"mouse 9", "aa-09", "hifispeaker", false, false},
        {"Mouse 10", "aa-10", "computermouse", true, false},
    };
    EXPECT_EQ(item->rows(), want);
    const auto shown = buttons();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0]->geometry(), QRect(6, 6, 288, 32));
    EXPECT_EQ(shown[2]->title(), "Mouse 10");
    EXPECT_EQ(shown[2]->caption(), "Connected");
    EXPECT_EQ(shown[0]->caption(), "Not connected");
    EXPECT_EQ(shown[3]->title(), "Bluetooth settings…");
    // Three rows of 32 from y 6 end at 102; a gap of 9 puts the link at 111. With its 32 and a
    // margin of 6 the list is 149 high.
    EXPECT_EQ(shown[3]->geometry(), QRect(6, 111, 288, 32));
    EXPECT_EQ(item->list().size(), QSize(300, 149));
    EXPECT_EQ(item->flyout()->frame().size, (Size{348, 170}));

    click(*shown[3]);
    EXPECT_EQ(devices.writes, std::vector<std::string>{
                                  "open x-apple.systempreferences:com.apple.BluetoothSettings"});
    EXPECT_FALSE(item->flyout()->isOpen());
}

// No list at all and an empty list must look the same.
TEST_F(BluetoothTest, WithoutPairedDevicesOnlyTheSettingsRemain) {
    for (const auto& paired :
         {std::optional<std::vector<PairedDevice>>{}, std::optional(std::vector<PairedDevice>{})}) {
        devices.paired = paired;
        item->reload();
        const auto shown = buttons();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0]->title(), "No paired devices");
        EXPECT_EQ(shown[0]->titleColour, desktop.toolkit.palette.textDim);
        // The notice takes up one row, so the link is at 6 + 32 + 9 = 47 and the list ends at 47 +
        // 32 + 6 = 85.
        EXPECT_EQ(shown[1]->geometry(), QRect(6, 47, 288, 32));
        EXPECT_EQ(item->list().size(), QSize(300, 85));
    }
}

TEST_F(BluetoothTest, AConnectionChangeShowsASpinnerAndIgnoresMoreClicks) {
    click(*item);
    click(*buttons()[2]); // Mouse 10, connected
    ASSERT_EQ(devices.connecting.size(), 1u);
    EXPECT_EQ(item->busy(), std::set<std::string>{"aa-10"});
    // The row is fetched again after the click, to be read in its busy state.
    auto row = buttons()[2];
    EXPECT_TRUE(item->rows()[2].busy);
    EXPECT_EQ(row->accessibleDescription(), "Disconnecting…");
    EXPECT_EQ(row->caption(), "");
    EXPECT_EQ(row->accessoryWidth, 24);
    EXPECT_EQ(row->findChildren<QWidget*>().size(), 1u) << "the spinner";

    // The guard has to hold on both ways in, a click on the row and a direct call.
    click(*row);
    item->toggleConnection("aa-10");
    EXPECT_EQ(devices.connecting.size(), 1u) << "busy: one attempt at a time";
    item->toggleConnection("gone");
    EXPECT_EQ(item->busy().size(), 1u) << "no such device: nothing happens";

    devices.finishConnection();
    EXPECT_TRUE(item->busy().empty());
    // With the flyout open, the end of the attempt also reads the devices again, so the caption
    // changes.
    EXPECT_EQ(buttons()[2]->caption(), "Not connected");

    // Finishing after the flyout closed only clears the mark.
    click(*buttons()[0]);
    // Keyboard was not connected, so the same click now connects instead of disconnecting.
    EXPECT_EQ(buttons()[0]->accessibleDescription(), "Connecting…");
    item->stop();
    EXPECT_FALSE(item->flyout()->isOpen());
    devices.finishConnection();
    EXPECT_TRUE(item->busy().empty());
    EXPECT_EQ(buttons()[0]->accessibleDescription(), "Connecting…") << "not re-read while closed";
}

TEST_F(BluetoothTest, StopBeforeAnyClickMakesNoFlyout) {
    item->stop();
    // The flyout is made only when first needed, so stopping must cope without one.
    EXPECT_FALSE(item->flyout());
    EXPECT_EQ(item->image()->deviceIndependentSize(), QSizeF(10, 16));
    EXPECT_EQ(item->sizeHint().width(), 26);
}

TEST_F(BluetoothTest, PicturesOfTheFlyout) {
    for (const auto& [theme, name] :
         {std::pair{BarTheme::windows10, "windows10"}, std::pair{BarTheme::xp, "xp"}}) {
        // Set before the item is built, so that its flyout and its symbol are both drawn in this
        // look.
        desktop.toolkit.palette = ui::Palette::of(theme);
        BluetoothItem shown(desktop.toolkit, devices, &bar);
        shown.resize(34, 40);
        click(shown);
        // Leaves the attempt pending, so the picture catches row 1 with its spinner.
        shown.toggleConnection("aa-09");
        const QImage picture = shown.flyout()->picture();
        ui::testing::keepPicture(picture, QString("bluetooth-") + name);
        const ui::Palette& palette = desktop.toolkit.palette;
        std::vector<ui::FlyoutButton*> rows;
        for (auto* b : shown.list().findChildren<ui::FlyoutButton*>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                rows.push_back(b);
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        ASSERT_EQ(rows.size(), 4u) << name << ": three devices, then the settings link";
        // The settings link goes, which leaves the device rows for the text check.
        rows.pop_back();
        for (const auto* row : rows) {
            const QRect at = ui::testing::rectIn(*row, *shown.flyout());
            EXPECT_GT(ui::testing::pixelsNear(picture, at, palette.text), 8)
                << name << ": the name of " << row->accessibleName().toStdString();
        }
        // "mouse 9", connecting, shows the spinner where the others say
        // whether they are connected.
        const QRect spinner =
            ui::testing::rectIn(*rows[1], *shown.flyout()).adjusted(rows[1]->width() - 24, 0, 0, 0);
        EXPECT_GT(ui::testing::inkIn(picture, spinner, 40), 6) << name << ": the spinner";
        const QImage button = ui::testing::pixelsOf(shown);
        ui::testing::keepPicture(button, QString("bluetooth-item-") + name);
        EXPECT_GT(ui::testing::pixelsNear(button, button.rect(), palette.text, 60), 10)
            << name << ": the symbol on the bar";
        shown.stop();
        // The pending attempt was begun by an item that ends with this pass, so it is dropped
        // before the next look starts its own.
        devices.connecting.clear();
    }
    desktop.toolkit.palette = ui::Palette::of(BarTheme::windows10);
}

} // namespace
} // namespace dovrane::tray
