// The hardware mouse in process: events through the taps to the app under
// the pointer, click counting, global monitors, and what the window server
// itself does with a title bar, a double click and the green button.

#include "mac/AppKit.h"
#include "mac/EventTaps.h"
#include "mac/UserDefaults.h"
#include "sim/World.h"

#include <QCoreApplication>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

using namespace mac;
using dovrane::Mods;
using dovrane::Rect;
using testing::ElementsAre;

namespace {

constexpr CGKeyCode mouseTestShiftKey = 56;

/// Types and click counts of mouse events, as "type×clicks".
std::string mouseLine(const CGEvent& e) {
    // The separator is a plain letter x and the type is its raw number: 1 left press, 2 left
    // release, 5 move, 6 left drag.
    return std::to_string(static_cast<int>(e.type)) + "x" + std::to_string(e.clickState);
}

// Every test starts from its own world with two apps. Events are delivered asynchronously, so the
// tests wait until the world is idle before they look at windows or received events.
class MouseTest : public testing::Test {
protected:
    void SetUp() override {
        world.load(sim::Json{
            {"trust", {{"PlatformTests", {{"accessibility", true}}}}},
            {"displays",
             {{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}, {"dockHeight", 70}}}},
            {"apps",
             {{{"name", "TextEdit"},
               {"windows", {{{"title", "Notes"}, {"frame", {100, 100, 600, 400}}}}}},
              {{"name", "Preview"},
               {"windows",
                {{{"title", "Fixed"}, {"frame", {800, 500, 300, 200}}, {"resizable", false}}}}}}},
            {"frontmost", "TextEdit"}});
        // Click counting depends on the time between presses, so the world reads the fixture's
        // clock; real delays in a test run then change no result.
        world.setClock([this] { return clock; });
        for (const sim::Window& w : world.windows())
            (w.title == "Notes" ? notes : fixed) = w;
    }

    /// The mouse events an app got, as "type×clicks".
    std::vector<std::string> received(pid_t pid) {
        world.waitUntilIdle();
        std::vector<std::string> lines;
        for (const CGEvent& e : world.receivedEvents(pid))
            lines.push_back(mouseLine(e));
        return lines;
    }

    // Asks the world anew, because notes and fixed keep the frames they had at SetUp. The window
    // must still exist.
    Rect frame(const sim::Window& w) { return world.window(w.number)->frame; }

    /// Runs what the world handed to the main queue.
    void runMainQueue() {
        // Waiting first makes sure that everything has been handed over before the queue is run.
        // Several rounds let work posted by an earlier round run too.
        world.waitUntilIdle();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void setDoubleClickAction(const std::string& action) {
        preferences::setAppValue("AppleActionOnDoubleClick", dovrane::PlistValue(action),
                                 globalDomain);
    }

    // Declared before world so that it outlives it: world holds a callback that reads clock. For
    // the same reason session, which refers to world, comes after it and is destroyed first.
    double clock = 100;
    sim::World world;
    sim::InProcess session{world};
    sim::Window notes, fixed;
    /// The green button's middle and a point on the title bar, of Notes.
    const dovrane::Point green{155, 114}, titleBar{400, 110};
};

TEST_F(MouseTest, EventsPassTheTapsInOrderThenReachTheAppThatGotThePress) {
    std::mutex mutex;
    std::vector<std::string> log;
    // Moves are left out of the mask, so the mouseMove below reaches TextEdit as 5x0 but leaves no
    // line in log.
    const CGEventMask left = CGEventMaskBit(CGEventType::leftMouseDown) |
                             CGEventMaskBit(CGEventType::leftMouseUp) |
                             CGEventMaskBit(CGEventType::leftMouseDragged);
    // The head tap adds Option to every press and swallows releases at x 0.
    const auto head = CGEventTapCreate(
        kCGAnnotatedSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, left,
        [&](CGEventType type, CGEvent event) -> std::optional<CGEvent> {
            std::lock_guard lock(mutex);
            log.push_back("head " + std::to_string(static_cast<int>(type)));
            if (type == CGEventType::leftMouseUp && event.location.x == 0)
                return std::nullopt;
            if (type == CGEventType::leftMouseDown)
                event.flags |= flags::alternate;
            return event;
        });
    // Made second and appended at the tail, yet it logs before head: the session tap point comes
    // before the annotated session one, and placement orders only taps at the same point. Being
    // listen-only, it cannot change or stop an event.
    const auto watcher = CGEventTapCreate(
        kCGSessionEventTap, kCGTailAppendEventTap, kCGEventTapOptionListenOnly, left,
        [&](CGEventType type, CGEvent event) -> std::optional<CGEvent> {
            std::lock_guard lock(mutex);
            log.push_back("session " + std::to_string(static_cast<int>(type)) + " at " +
                          std::to_string(static_cast<int>(event.location.x)) + " window " +
                          std::to_string(event.windowUnderPointer));
            return event;
        });
    ASSERT_TRUE(head && watcher);

    world.mouseMove({300, 300});
    world.mouseDown({300, 300});
    // Dragged off the window onto Preview's: the drag and the release still
    // go to TextEdit, which got the press.
    world.mouseDrag({900, 600});
    world.mouseUp({900, 600});
    // The log is read without the mutex from here on, so the taps must have finished with these
    // events.
    world.waitUntilIdle();
    const std::string notesWindow = std::to_string(notes.number);
    const std::string fixedWindow = std::to_string(fixed.number);
    // The window under the pointer follows the location, so the drag and the release name
    // Preview's window although TextEdit receives them.
    EXPECT_THAT(log, ElementsAre("session 1 at 300 window " + notesWindow, "head 1",
                                 "session 6 at 900 window " + fixedWindow, "head 6",
                                 "session 2 at 900 window " + fixedWindow, "head 2"));
    EXPECT_THAT(received(notes.pid), ElementsAre("5x0", "1x1", "6x1", "2x1"));
    EXPECT_TRUE(world.receivedEvents(fixed.pid).empty());
    EXPECT_TRUE(world.receivedEvents(notes.pid).at(1).flags & flags::alternate);
    const CGEvent up = world.receivedEvents(notes.pid).back();
    // Source process 0 and state 1, the HID system state, mark an event as coming from the
    // hardware rather than posted by a program.
    EXPECT_EQ(CGEventGetIntegerValueField(up, kCGEventSourceUnixProcessID), 0);
    EXPECT_EQ(CGEventGetIntegerValueField(up, kCGEventSourceStateID), 1);
    EXPECT_EQ(CGEventGetLocation(up).x, 900);
    EXPECT_EQ(NSEventMouseLocation().y, 300) << "screen space: 900 - 600";

    // A release the tap swallows never arrives; the button is up all the same.
    world.mouseDown({0, 300});
    world.mouseUp({0, 300});
    world.waitUntilIdle();
    EXPECT_FALSE(CGEventSourceButtonState(CGEventSourceStateID::hidSystemState, 0));
    EXPECT_EQ(world.receivedEvents(notes.pid).back().type, CGEventType::leftMouseDown)
        << "the press at x 0 went to the frontmost app; its release was swallowed";
}

TEST_F(MouseTest, ClicksAreCountedByTimeAndPlaceUnlessACountIsGiven) {
    // One press, drag and release per row. A 0 in clicks leaves the counting to the world; the 2
    // in the eighth row is used as it is.
    struct Case {
        double after;
        dovrane::Point at;
        std::int64_t button;
        std::int64_t clicks;
        std::int64_t expected;
    };
    // Each press follows the one before it by `after` seconds.
    const Case cases[] = {
        {0, {300, 300}, 0, 0, 1},    {0.3, {302, 301}, 0, 0, 2}, {0.45, {300, 300}, 0, 0, 3},
        {0.51, {300, 300}, 0, 0, 1}, {0.1, {305, 300}, 0, 0, 1}, {0.1, {305, 300}, 1, 0, 1},
        {0.1, {305, 300}, 0, 0, 1},  {5, {305, 300}, 0, 2, 2},   {0.1, {305, 300}, 0, 0, 3},
    };
    // Rows two and three are soon enough and near enough to the press before them and count up to
    // 3. Then 0.51 s is too long, 5 points is too far, and a change of button starts again at 1,
    // in both directions. The given 2 becomes the base for the last row, which reaches 3.
    for (const Case& c : cases) {
        clock += c.after;
        world.mouseDown(c.at, c.button, {}, c.clicks);
        world.mouseDrag(c.at, c.button);
        world.mouseUp(c.at, c.button);
        world.waitUntilIdle();
        const auto events = world.receivedEvents(notes.pid);
        const auto last3 = std::vector<CGEvent>(events.end() - 3, events.end());
        for (const CGEvent& e : last3)
            EXPECT_EQ(e.clickState, c.expected)
                << mouseLine(e) << " after " << c.after << " s at " << c.at.x;
    }
}

TEST_F(MouseTest, ModifiersGivenForAnEventJoinThoseHeldOnTheKeyboard) {
    world.keyDown(mouseTestShiftKey);
    world.click({300, 300}, 0, Mods::leftCommand);
    world.keyUp(mouseTestShiftKey);
    world.click({300, 300});
    world.waitUntilIdle();
    std::vector<CGEventFlags> flagsSeen;
    // The mask keeps bits 17 to 20, where shift, control, option and command live, and drops the
    // others, so the comparison below can be exact.
    for (const CGEvent& e : world.receivedEvents(notes.pid))
        if (e.type == CGEventType::leftMouseDown)
            flagsSeen.push_back(e.flags & 0x1E0000);
    EXPECT_THAT(flagsSeen, ElementsAre(flags::shift | flags::command, 0));
}

TEST_F(MouseTest, GlobalMonitorsHearWhatGoesToOtherAppsByTypeOnTheMainQueue) {
    int argc = 1;
    char name[] = "PlatformTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<std::string> heard;
    const auto drags = NSEventAddGlobalMonitorForEvents(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, [&](const CGEvent& e) {
            EXPECT_EQ(QThread::currentThread(), app.thread());
            heard.push_back("drag/up " + mouseLine(e) + " " + std::to_string(e.location.x));
        });
    int downs = 0;
    // This monitor takes no mask and no event: the left press and the right click below each add
    // 1, giving 2.
    const auto anyDown = NSEventAddGlobalMouseDownMonitor([&] { ++downs; });
    ASSERT_NE(drags, 0u);
    EXPECT_EQ(NSEventAddGlobalMonitorForEvents(0, [](const CGEvent&) {}), 0u);

    world.mouseDown({300, 300});
    world.mouseDrag({310, 300});
    world.mouseUp({310, 300});
    world.click({300, 300}, 1);
    runMainQueue();
    EXPECT_THAT(heard, ElementsAre("drag/up 6x1 310.000000", "drag/up 2x1 310.000000"));
    EXPECT_EQ(downs, 2);

    // A swallowed event is heard by no monitor.
    const auto swallow =
        CGEventTapCreate(kCGHIDEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
                         CGEventMaskBit(CGEventType::leftMouseUp),
                         [](CGEventType, CGEvent) -> std::optional<CGEvent> { return {}; });
    ASSERT_TRUE(swallow);
    heard.clear();
    // The right click broke the run of left clicks, so this press counts as 1 again and the drag
    // reads 6x1, although clock has not moved.
    world.mouseDown({300, 300});
    world.mouseDrag({320, 300});
    world.mouseUp({320, 300});
    runMainQueue();
    EXPECT_THAT(heard, ElementsAre("drag/up 6x1 320.000000"));
    EXPECT_EQ(downs, 3);

    // A monitor removed before its queued event runs hears nothing more.
    world.mouseDown({300, 300});
    world.mouseDrag({330, 300});
    // Waiting lets the press and the drag be queued for the main queue without running them.
    // Calling runMainQueue here would deliver them while the monitors are still there.
    world.waitUntilIdle();
    NSEventRemoveMonitor(drags);
    NSEventRemoveMonitor(anyDown);
    runMainQueue();
    EXPECT_THAT(heard, ElementsAre("drag/up 6x1 320.000000"));
    EXPECT_EQ(downs, 3);
    CFMachPortInvalidate(swallow);
}

TEST_F(MouseTest, ATitleBarDragMovesTheWindowAndKeepsItBelowTheMenuBar) {
    world.mouseDown(titleBar);
    world.mouseDrag({450, 160});
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), (Rect{150, 150, 600, 400}));
    // Still measured from the press at (400, 110), the move is (-200, -110), which would put the
    // window at (-100, -10). Only y is held, at 24 under the menu bar; x may leave the display.
    world.mouseDrag({200, 0});
    world.mouseUp({200, 0});
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), (Rect{-100, 24, 600, 400}));

    // A press below the title bar, or after the release, moves nothing.
    world.mouseDrag({600, 600});
    world.mouseDown({300, 300});
    world.mouseDrag({500, 500});
    world.mouseUp({500, 500});
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), (Rect{-100, 24, 600, 400}));
}

TEST_F(MouseTest, TheGreenButtonTakesAWindowFullScreenAndWithOptionZoomsIt) {
    const Rect visible{0, 24, 1440, 900 - 24 - 70};
    // The point green is 55 right of and 14 below the window's corner, an offset that moves with
    // the window: (55, 14) in full screen, (55, 38) once zoomed to y 24.
    world.click(green);
    world.waitUntilIdle();
    EXPECT_TRUE(world.window(notes.number)->fullScreen);
    EXPECT_EQ(frame(notes), (Rect{0, 0, 1440, 900}));
    // Its button, now at the display's corner, brings it back; its title bar
    // moves nothing while it is full screen.
    world.mouseDown({400, 10});
    world.mouseDrag({500, 200});
    world.mouseUp({500, 200});
    world.click({55, 14});
    world.waitUntilIdle();
    ASSERT_FALSE(world.window(notes.number)->fullScreen);
    ASSERT_EQ(frame(notes), (Rect{100, 100, 600, 400}));

    world.click(green, 0, Mods::leftOption);
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), visible);
    world.click({48 + 7, 24 + 6 + 8}, 0, Mods::leftOption);
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), (Rect{100, 100, 600, 400})) << "zoomed back";

    // Pressed on the button but released off it; a disabled button.
    world.mouseDown(green);
    world.mouseUp({200, 114});
    // The window fixed is not resizable, which is what disables its green button; the offset is
    // the same 55 and 14.
    world.click({fixed.frame.minX() + 55, fixed.frame.minY() + 14});
    world.waitUntilIdle();
    EXPECT_EQ(frame(notes), (Rect{100, 100, 600, 400}));
    EXPECT_FALSE(world.window(notes.number)->fullScreen);
    EXPECT_FALSE(world.window(fixed.number)->fullScreen);
}

TEST_F(MouseTest, ADoubleClickOnTheTitleBarDoesTheUsersAction) {
    const Rect visible{0, 24, 1440, 900 - 24 - 70};
    const Rect start{100, 100, 600, 400};
    const auto doubleClick = [&](dovrane::Point at) {
        // Ten seconds keep this pair apart from the previous one, so the first click counts 1 and
        // the second, 0.2 s later, counts 2.
        clock += 10;
        world.click(at);
        clock += 0.2;
        world.click(at);
        world.waitUntilIdle();
    };
    // Maximize by default; Fill the same: to the visible frame and back.
    doubleClick(titleBar);
    EXPECT_EQ(frame(notes), visible);
    doubleClick({400, 30});
    EXPECT_EQ(frame(notes), start);

    // A window moved off its filled frame fills again rather than going back.
    setDoubleClickAction("Fill");
    doubleClick(titleBar);
    // A height of 760 is not the visible 806, so the window no longer counts as filled. The next
    // double click fills it and remembers this frame, which is the one the double click after that
    // brings back, not start.
    world.moveWindow(notes.number, {0, 24, 1440, 760});
    doubleClick({400, 30});
    EXPECT_EQ(frame(notes), visible);
    doubleClick({400, 30});
    EXPECT_EQ(frame(notes), (Rect{0, 24, 1440, 760}));

    setDoubleClickAction("None");
    doubleClick({400, 30});
    EXPECT_EQ(frame(notes), (Rect{0, 24, 1440, 760}));
    setDoubleClickAction("Minimize");
    doubleClick({400, 30});
    EXPECT_TRUE(world.window(notes.number)->minimised);
}

} // namespace
