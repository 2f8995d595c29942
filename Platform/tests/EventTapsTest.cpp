// Events in process: hardware keys through the HID key mapping, taps in
// placement order that pass, change or swallow, the frontmost app at the end,
// and a slow tap disabled by time-out.

#include "mac/EventTaps.h"

#include "mac/KeyboardLayout.h"
#include "sim/World.h"

#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace mac;
using dovrane::Mods;
using testing::ElementsAre;

namespace {

// Virtual key codes of the Mac keyboard. They name positions on the keyboard, not characters.
constexpr CGKeyCode q = 12, w = 13, e = 14, leftControl = 59, leftCommand = 55;

// Gives each test a world with TextEdit in front and this program trusted for accessibility,
// without which no tap can be created.
class EventTapsTest : public testing::Test {
protected:
    void SetUp() override {
        world.load(
            sim::Json{{"trust", {{"PlatformTests", {{"accessibility", true}}}}},
                      {"apps", {{{"name", "TextEdit"}, {"windows", {{{"title", "Untitled"}}}}}}},
                      {"frontmost", "TextEdit"}});
        // The world hands out the pid, so it can be read only after the load.
        textEdit = world.frontmostApp()->pid;
    }

    /// Key events the front app got, as "type code flags".
    std::vector<std::string> received() {
        // Waits first, so a test can call this straight after pressing keys. The list covers
        // everything since the test began, not just what is new since the last call.
        world.waitUntilIdle();
        std::vector<std::string> lines;
        for (const auto& [to, event] : world.postedEvents())
            if (to == textEdit)
                lines.push_back(std::to_string(static_cast<int>(event.type)) + " " +
                                std::to_string(event.keycode) +
                                (event.flags & flags::command ? " cmd" : "") +
                                (event.flags & flags::control ? " ctrl" : ""));
        return lines;
    }

    // Takes the lock because a tap may be called on a thread other than the test's.
    void recordInto(std::vector<std::string>& log, std::mutex& mutex, const std::string& name,
                    CGEvent event) {
        std::lock_guard lock(mutex);
        log.push_back(name + " " + std::to_string(event.keycode));
    }

    sim::World world;
    sim::InProcess session{world};
    pid_t textEdit = 0;
};

TEST_F(EventTapsTest, HardwareKeysReachTheFrontmostAppWithPidZeroAndTheHidState) {
    world.pressKey(q, Mods::leftControl);
    // Type 12 is a change of modifier flags, 10 a key down and 11 a key up. Control goes down, q
    // is pressed and released while it is held, and the last line shows Control released with its
    // flag gone.
    EXPECT_THAT(received(), ElementsAre("12 59 ctrl", "10 12 ctrl", "11 12 ctrl", "12 59"));
    // Index 0 is the Control press, so index 1 is the key down of q.
    const CGEvent down = world.receivedEvents(textEdit).at(1);
    EXPECT_EQ(CGEventGetIntegerValueField(down, kCGEventSourceUnixProcessID), 0);
    EXPECT_EQ(CGEventGetIntegerValueField(down, kCGEventSourceStateID), 1);
    EXPECT_EQ(down.flags & 0x1, 0x1u); // left Control's device bit
    // The text is the plain letter although Control is held.
    EXPECT_EQ(down.unicode, u"q");
}

TEST_F(EventTapsTest, AnActiveTapRewritesAndTheAppGetsTheRewrittenEvent) {
    // Command+Q then quits the app, as its Quit item says.
    const auto tap =
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
                         CGEventMaskBit(CGEventType::keyDown) | CGEventMaskBit(CGEventType::keyUp),
                         [](CGEventType, CGEvent event) -> std::optional<CGEvent> {
                             // The modifier bits are cleared before left Command's are put in;
                             // otherwise the app would see both Control and Command. Bits outside
                             // the mask are kept.
                             if (event.keycode == q && (event.flags & flags::control))
                                 event.flags = (event.flags & ~std::uint64_t{0x1E207F}) |
                                               Mods::leftCommand.cgFlags();
                             return event;
                         });
    ASSERT_TRUE(tap);
    world.pressKey(q, Mods::leftControl);
    // The key down already quits the app, so neither the key up nor the release of Control reaches
    // it.
    EXPECT_THAT(received(), ElementsAre("12 59 ctrl", "10 12 cmd"));
    EXPECT_FALSE(world.app(textEdit));
}

TEST_F(EventTapsTest, TapsRunInPlacementOrderAndASwallowedEventStopsThere) {
    std::mutex mutex;
    std::vector<std::string> log;
    const CGEventMask keys = CGEventMaskBit(CGEventType::keyDown);
    // Creates a tap that logs its name and, if asked, swallows the e key. The name and the flag
    // are captured by value because they are parameters of this helper and are gone by the time
    // the tap is called.
    auto tap = [&](const char* name, CGEventTapPlacement placement, CGEventTapLocation location,
                   bool swallowE) {
        return CGEventTapCreate(
            location, placement, kCGEventTapOptionDefault, keys,
            [&, name, swallowE](CGEventType, CGEvent event) -> std::optional<CGEvent> {
                recordInto(log, mutex, name, event);
                if (swallowE && event.keycode == e)
                    return std::nullopt;
                return event;
            });
    };
    // Created in a different order from the one they run in. Among the session taps, head is
    // inserted in front of first, and tail and the listener are added behind, giving head, first,
    // tail, listen. The HID tap runs before all of these and the annotated one after them.
    const auto first = tap("first", kCGTailAppendEventTap, kCGSessionEventTap, false);
    const auto head = tap("head", kCGHeadInsertEventTap, kCGSessionEventTap, true);
    const auto tail = tap("tail", kCGTailAppendEventTap, kCGSessionEventTap, false);
    const auto hid = tap("hid", kCGTailAppendEventTap, kCGHIDEventTap, false);
    const auto annotated =
        tap("annotated", kCGHeadInsertEventTap, kCGAnnotatedSessionEventTap, false);
    const auto watcher =
        CGEventTapCreate(kCGSessionEventTap, kCGTailAppendEventTap, kCGEventTapOptionListenOnly,
                         keys, [&](CGEventType, CGEvent event) -> std::optional<CGEvent> {
                             recordInto(log, mutex, "listen", event);
                             return std::nullopt; // ignored: it only listens
                         });
    world.keyDown(w);
    world.keyDown(e);
    world.waitUntilIdle();
    // The w key passes every tap. The e key is logged by hid and then swallowed by head, so
    // nothing behind head sees it, and neither does the app.
    EXPECT_THAT(log, ElementsAre("hid 13", "head 13", "first 13", "tail 13", "listen 13",
                                 "annotated 13", "hid 14", "head 14"));
    EXPECT_THAT(received(), ElementsAre("10 13"));

    log.clear();
    // Disabling keeps the tap but takes it out of the path, while invalidating ends it. With head
    // out of the way the e key is no longer swallowed and reaches the taps that remain.
    CGEventTapEnable(head, false);
    EXPECT_FALSE(CGEventTapIsEnabled(head));
    CFMachPortInvalidate(first);
    world.keyDown(e);
    world.waitUntilIdle();
    EXPECT_THAT(log, ElementsAre("hid 14", "tail 14", "listen 14", "annotated 14"));
}

TEST_F(EventTapsTest, APostedEventCarriesThePostersPidAndTagAndReachesOnlyEarlierTaps) {
    std::mutex mutex;
    std::vector<CGEvent> seen;
    const auto tap =
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                         CGEventMaskBit(CGEventType::keyDown), [&](CGEventType, CGEvent event) {
                             std::lock_guard lock(mutex);
                             seen.push_back(event);
                             return std::optional<CGEvent>(event);
                         });
    // An event made from the HID system state source reports state 1, the same value as a hardware
    // key; its pid is what sets it apart.
    auto source = CGEventSourceCreate(CGEventSourceStateID::hidSystemState);
    auto event = CGEventCreateKeyboardEvent(source, w, true);
    ASSERT_TRUE(event);
    CGEventSetIntegerValueField(*event, kCGEventSourceUserData, 0x44767265);
    // Posted at the HID location, which comes before the session, so the session tap still sees
    // it.
    CGEventPost(kCGHIDEventTap, *event);
    world.waitUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(CGEventGetIntegerValueField(seen[0], kCGEventSourceUserData), 0x44767265);
    EXPECT_EQ(CGEventGetIntegerValueField(seen[0], kCGEventSourceUnixProcessID), getpid());
    EXPECT_EQ(CGEventGetIntegerValueField(seen[0], kCGEventSourceStateID), 1);

    CGEventPostToPid(textEdit, *event); // past every tap
    world.waitUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
    // One copy came through the taps and one was posted straight to the app, though the tap saw
    // only the first.
    EXPECT_EQ(world.receivedEvents(textEdit).size(), 2u);
}

TEST_F(EventTapsTest, ASlowTapIsDisabledByTimeoutAndToldSo) {
    // The limit of 0.05 s is well below the 200 ms the tap sleeps, so the first key is certain to
    // run over it.
    world.setTapTimeout(0.05);
    std::mutex mutex;
    std::vector<CGEventType> told;
    const auto tap = CGEventTapCreate(
        kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
        CGEventMaskBit(CGEventType::keyDown), [&](CGEventType type, CGEvent event) {
            {
                // The lock is held only for the push and is released before the sleep.
                std::lock_guard lock(mutex);
                told.push_back(type);
            }
            // The notice of the time-out comes through this same callback, and only real key downs
            // are meant to be slow.
            if (type == CGEventType::keyDown)
                // A tap that takes too long.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            event.keycode = e; // too late to count
            return std::optional<CGEvent>(event);
        });
    world.keyDown(w);
    world.keyDown(q);
    // The w key goes on unchanged because the late answer with e is dropped. By the time q comes
    // the tap is disabled, so q passes without being shown to it.
    EXPECT_THAT(received(), ElementsAre("10 13", "10 12"));
    EXPECT_FALSE(CGEventTapIsEnabled(tap));
    EXPECT_THAT(told, ElementsAre(CGEventType::keyDown, kCGEventTapDisabledByTimeout));
}

TEST_F(EventTapsTest, ATapWhoseSourceIsOnARunLoopIsCalledOnThatLoopsThread) {
    // Hands the thread's run loop back to the test, which needs it to add the source and later to
    // stop it.
    std::promise<std::shared_ptr<RunLoop>> ready;
    std::thread tapThread([&] {
        // Has to be called on the new thread, since it returns the loop of the calling thread.
        auto loop = RunLoop::current();
        ready.set_value(loop);
        loop->run();
    });
    const auto loop = ready.get_future().get();
    // Written on the tap's thread and read on the test's, hence atomic.
    std::atomic<std::thread::id> calledOn;
    const auto tap =
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
                         CGEventMaskBit(CGEventType::keyDown), [&](CGEventType, CGEvent event) {
                             calledOn = std::this_thread::get_id();
                             return std::optional<CGEvent>(event);
                         });
    // Added before any key is pressed, so that the first event is already delivered on that
    // thread.
    CFRunLoopAddSource(loop, CFMachPortCreateRunLoopSource(tap));
    world.keyDown(w);
    world.waitUntilIdle();
    EXPECT_EQ(calledOn.load(), tapThread.get_id());
    // The tap goes first, while its loop can still serve it. Then the loop is stopped so that
    // run() returns, and the thread is joined, because destroying a std::thread that is still
    // joinable ends the program.
    CFMachPortInvalidate(tap);
    loop->stop();
    tapThread.join();
}

TEST_F(EventTapsTest, TakingAwayTrustDisablesTheTapsAndATapNeedsTrust) {
    std::mutex mutex;
    std::vector<CGEventType> told;
    const auto tap = CGEventTapCreate(
        kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault,
        CGEventMaskBit(CGEventType::keyDown), [&](CGEventType type, CGEvent event) {
            std::lock_guard lock(mutex);
            told.push_back(type);
            return std::optional<CGEvent>(event);
        });
    // An empty trust takes away the accessibility right that the fixture gave.
    world.setTrust("PlatformTests", {});
    world.waitUntilIdle();
    EXPECT_FALSE(CGEventTapIsEnabled(tap));
    // The tap hears that it was disabled although its mask asks only for key downs: such notices
    // do not depend on the mask.
    EXPECT_THAT(told, ElementsAre(kCGEventTapDisabledByUserInput));
    // A new tap is refused with a null result, which is how a program notices that it lacks the
    // right.
    EXPECT_FALSE(
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, 0,
                         [](CGEventType, CGEvent event) { return std::optional<CGEvent>(event); }));
}

TEST_F(EventTapsTest, TheHidKeyMappingChangesLaterHardwareCodesUntilAnEmptyMappingClearsIt) {
    // Left Control (E0) becomes left Command (E3).
    const sim::Caller hidutil{0, "hidutil"};
    world.call("hid.set",
               {{"properties",
                 {{"UserKeyMapping",
                   {{{"HIDKeyboardModifierMappingSrc", 0x7000000E0},
                     {"HIDKeyboardModifierMappingDst", 0x7000000E3}}}}}}},
               hidutil);
    world.pressKey(e, Mods::leftControl);
    // The key pressed is Control, but key code 55 and the Command flag arrive, for the release as
    // well. The mapping is applied before the flags are worked out.
    EXPECT_THAT(received(), ElementsAre("12 55 cmd", "10 14 cmd", "11 14 cmd", "12 55"));
    world.call("hid.set", {{"properties", {{"UserKeyMapping", sim::Json::array()}}}}, hidutil);
    world.keyDown(leftControl);
    // Only the last line is compared, because the earlier presses are still in the list.
    EXPECT_EQ(received().back(), "12 59 ctrl");
    // A mapping for other keyboards leaves this one alone.
    world.call("hid.set",
               {{"matching", {{"VendorID", 76}}},
                {"properties",
                 {{"UserKeyMapping",
                   {{{"HIDKeyboardModifierMappingSrc", 0x7000000E1},
                     {"HIDKeyboardModifierMappingDst", 0x7000000E3}}}}}}},
               hidutil);
    // Control is released first so that its flag does not show up in the next line. Key 56 is left
    // Shift, which the mapping would have turned into 55 with Command had it applied to this
    // keyboard.
    world.keyUp(leftControl);
    world.keyDown(56);
    EXPECT_EQ(received().back(), "12 56");
    (void)leftCommand;
}

TEST_F(EventTapsTest, ACommandKeyThatMatchesAMenuItemPerformsIt) {
    // The scenario describes no menus, so the item that Command+W matches is one the world gives
    // the app by itself. Performing it closes the only window.
    world.pressKey(w, Mods::leftCommand);
    world.waitUntilIdle();
    EXPECT_TRUE(world.windows().empty());
    EXPECT_THAT(world.menuPresses(textEdit), ElementsAre("Close Window"));
}

TEST(KeyboardLayout, TranslatesKeysOfTheUsLayout) {
    const auto source = TISCopyCurrentKeyboardLayoutInputSource();
    ASSERT_TRUE(source.unicodeKeyLayoutData);
    // The modifiers are the classic flags shifted down by eight bits: 1 is Command, 2 Shift, 4
    // Caps Lock and 0x10 Control. So key 8 gives "c" with Command, but the control character 3
    // with Control.
    const struct {
        CGKeyCode key;
        std::uint32_t modifiers;
        std::u16string want;
    } cases[] = {{q, 0, u"q"}, {q, 2, u"Q"},  {q, 4, u"Q"},      {18, 2, u"!"}, {8, 0x10, u"\x03"},
                 {8, 1, u"c"}, {49, 0, u" "}, {123, 0, u"\x1C"}, {59, 0, u""}};
    for (const auto& c : cases) {
        // Fresh for each case, so that no dead-key state or text carries over from the one before.
        std::uint32_t dead = 0;
        std::u16string out;
        EXPECT_EQ(UCKeyTranslate(*source.unicodeKeyLayoutData, c.key, kUCKeyActionDown, c.modifiers,
                                 LMGetKbdType(), kUCKeyTranslateNoDeadKeysMask, dead, 4, out),
                  noErr);
        // A key that types nothing, such as Control itself (59), still succeeds and gives an empty
        // string.
        EXPECT_EQ(out, c.want) << c.key << " with " << c.modifiers;
    }
    std::uint32_t dead = 0;
    std::u16string out;
    const std::uint8_t junk[] = {1, 2, 3};
    // Data that is not a keyboard layout is refused with an error code.
    EXPECT_EQ(UCKeyTranslate(junk, q, kUCKeyActionDown, 0, 40, 0, dead, 4, out), paramErr);
}

} // namespace
