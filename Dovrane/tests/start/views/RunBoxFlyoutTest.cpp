// The Run box's panel: where its parts sit, the keys it hands the box, the
// completion list over or under the field, and the toast's size and timer.

#include "start/views/RunBoxFlyout.h"

#include "../../ui/FakeDesktop.h"
#include "start/views/SearchField.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace dovrane::start {
namespace {

using ui::testing::FakeDesktop;

/// The box's side: records what the panel hands it.
struct Actions final : RunBoxActions {
    std::vector<std::string> calls;
    // What keyCommand answers the panel. It stays true here, so the panel is told that the box
    // took every key it offered.
    bool handles = true;
    bool isBrowsing = false;
    void willOpen() override { calls.push_back("willOpen"); }
    void didClose() override { calls.push_back("didClose"); }
    void submit() override { calls.push_back("submit"); }
    void browse() override { calls.push_back("browse"); }
    void textChanged() override { calls.push_back("textChanged"); }
    bool keyCommand(RunKey key) override {
        // The key is logged as its enum number, so expectations depend on the order of RunKey:
        // reordering it would change "key 0" to "key 3" below.
        calls.push_back("key " + std::to_string(int(key)));
        return handles;
    }
    void toggleHistory() override { calls.push_back("toggleHistory"); }
    void pick(const std::string& entry) override { calls.push_back("pick " + entry); }
    bool browsing() const override { return isBrowsing; }
};

// Declaration order matters: box is built from desktop.toolkit and actions, so both come before it
// and are destroyed after it.
struct RunBoxFlyoutFixture : testing::Test {
    // The body runs after the members are built, so the flag is set when box already exists but
    // before a test opens it.
    RunBoxFlyoutFixture() { desktop.motionReduced = true; }
    FakeDesktop desktop;
    Actions actions;
    RunBoxFlyout box{desktop.toolkit, actions};

    void press(int key, const QString& text = {}) {
        // The event goes straight to the inner text widget, so the test needs no real keyboard
        // focus. sendEvent delivers it before returning and takes no ownership, which is why a
        // local event will do.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(box.field()->text(), &event);
    }
};

TEST_F(RunBoxFlyoutFixture, OpensAtTheStartButtonsLeftEdgeAboveABottomBar) {
    box.open(StartAnchor{{100, 0, 48, 40}, true});
    EXPECT_TRUE(box.isOpen());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"willOpen"});
    // The content's left edge on the anchor's, 6 points above it.
    EXPECT_EQ(box.frame().minX(), 100 - 24);
    // y grows upwards here: the anchor's top edge is 0 + 40 = 40, and the frame's lower edge comes
    // out at 41.
    EXPECT_EQ(box.frame().minY(), 40 + 6 - 5);
    EXPECT_EQ(box.content()->size(), QSize(420, 172));
    // Qt's own coordinates, measured from the content's top left: 64 + 344 = 408, which leaves 12
    // of the 420 points at the right.
    EXPECT_EQ(box.field()->geometry(), QRect(64, 56, 344, 28));

    box.setText("notepad", true);
    // Set after the size check, so 172 is the height without an error.
    box.setError("Dovrane can’t find ‘frobnicate’. Check the name and try again.");
    ui::testing::keepPicture(box.picture(), "run-box");
}

TEST_F(RunBoxFlyoutFixture, OffTheBarOrUnderATopBar) {
    // Replaced after box was built from this toolkit, so the test relies on the box asking again
    // when it opens.
    desktop.toolkit.barIsAtTop = [] { return true; };
    // An anchor off the bar: the panel opens above it although the bar is at the top. With a
    // height of 0 its top edge is 72, so the frame starts at 73.
    box.open(StartAnchor{{8, 72, 0, 0}, false});
    EXPECT_EQ(box.frame().minY(), 72 + 6 - 5);
    box.close();
    box.open(StartAnchor{{0, 860, 48, 40}, true});
    // Under a top bar the panel hangs from the anchor's lower edge, 860, so it is the frame's top
    // that is checked: 859.
    EXPECT_EQ(box.frame().maxY(), 860 - 6 + 5);
}

TEST_F(RunBoxFlyoutFixture, HandsTheFieldsKeysToTheBox) {
    box.open(StartAnchor{{100, 0, 48, 40}, true});
    actions.calls.clear();
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_A, "a");
    // The first four keys reach the box as commands and leave the text alone. The letter is no
    // command, so it is typed and reported as an edit.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"key 0", "key 1", "key 2", "key 3", "textChanged"}));
    EXPECT_EQ(box.text(), "a");
    // Text the box puts there is no edit.
    actions.calls.clear();
    box.setText("calc", false);
    EXPECT_TRUE(actions.calls.empty());
    // The caret stands after the fourth letter of "calc", ready for more typing.
    EXPECT_EQ(box.field()->text()->cursorPosition(), 4);
    EXPECT_FALSE(box.field()->text()->hasSelectedText());
}

TEST_F(RunBoxFlyoutFixture, TheListSitsOverTheFieldOrUnderIt) {
    box.open(StartAnchor{{100, 0, 48, 40}, true});
    box.showList({"notepad", "calc", "~/Documents/"}, true);
    ASSERT_TRUE(box.listVisible());
    // The field's rectangle turned from Qt's downward y to the screen's upward one: from the
    // frame's top take 16 to the content, 56 to the field's top and 28 for its height. The left
    // edge is 76 + 24 + 64 = 164.
    const Rect field{box.frame().minX() + 24 + 64, box.frame().maxY() - 16 - 56 - 28, 344, 28};
    // Three rows of 28 and 8 points of padding make 92. The list starts 2 points above the field's
    // top edge.
    EXPECT_EQ(box.list().frame(), (Rect{field.minX(), field.maxY() + 2, 344, 3 * 28 + 8}));
    box.selectRow(1);
    EXPECT_TRUE(box.list().rows()[1]->isSelected());
    // Selecting another row has to clear the former one, as at most one row is marked.
    box.selectRow(2);
    EXPECT_FALSE(box.list().rows()[1]->isSelected());
    ui::testing::keepPicture(box.list().picture(), "run-box-list");

    // Called while the first list is still up: the rows are replaced and the list moves under the
    // field. One row gives 28 + 8 = 36, so its lower edge is 2 + 36 below the field's.
    box.showList({"notepad"}, false);
    EXPECT_EQ(box.list().frame(), (Rect{field.minX(), field.minY() - 2 - 36, 344, 36}));
    box.list().rows()[0]->onClick();
    EXPECT_EQ(actions.calls.back(), "pick notepad");
    box.hideList();
    EXPECT_FALSE(box.listVisible());
}

TEST_F(RunBoxFlyoutFixture, LosingKeyClosesTheBoxUnlessBrowsing) {
    box.open(StartAnchor{{100, 0, 48, 40}, true});
    actions.isBrowsing = true;
    box.resignKey();
    EXPECT_TRUE(box.isOpen());
    actions.isBrowsing = false;
    // The box lost key above but stayed open, so it must take key again before it can lose it a
    // second time.
    box.makeKey();
    box.resignKey();
    EXPECT_FALSE(box.isOpen());
}

TEST(RunToastView, FitsItsReasonAndGoesAfterFiveSeconds) {
    FakeDesktop desktop;
    desktop.motionReduced = true;
    RunToast toast(desktop.toolkit);
    toast.show("Couldn’t run ‘sh -c boom’", "boom", StartAnchor{{8, 72, 0, 0}, false});
    EXPECT_TRUE(toast.isOpen());
    EXPECT_EQ(toast.frame().minX(), 8 - 24);
    // Kept as the measure for the wrapped text below, so the test does not depend on the font's
    // exact line height.
    const int oneLine = toast.content()->height();
    EXPECT_GE(oneLine, 46 + 14);
    ui::testing::keepPicture(toast.picture(), "run-toast");

    desktop.advance(4);
    // Shown again: new texts, five seconds anew.
    toast.show("Couldn’t run ‘x’", std::string(300, 'w') + " a long reason that wraps",
               StartAnchor{{8, 72, 0, 0}, false});
    EXPECT_GT(toast.content()->height(), oneLine);
    // Eight seconds after the first showing but four after the second: a timer left from the first
    // would have closed the toast at five.
    desktop.advance(4);
    EXPECT_TRUE(toast.isOpen());
    // Now 5.5 seconds after the second showing, past its limit.
    desktop.advance(1.5);
    EXPECT_FALSE(toast.isOpen());
}

} // namespace
} // namespace dovrane::start
