// The key engine's taps on an in-process simulated Mac: hardware keys go
// through the helper's keyboard tap to the frontmost app, the helper's own
// posted keys pass it unrouted, and the pointer tap is on only while a lone
// tap could be spoilt.

#include "DovraneKit/KeysBridge.h"
#include "KeyEngine.h"
#include "TextEditWorld.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace dovrane;
using namespace dovrane::keys;
using mac::CGEvent;
using mac::CGEventType;

namespace {

constexpr std::uint16_t leftControlKey = 59;

class KeyEngineTapTest : public ::testing::Test {
protected:
    KeyEngineTapTest() {
        world.load(textEditWorld());
        textEdit = world.frontmostApp()->pid;
        KeyEngine::Outside o = KeyEngine::Outside::system();
        o.mainQueue = &loop.mainQueue();
        engine = std::make_unique<KeyEngine>(false, o);
        engine->onEffect = [this](const KeyRouter::Effect& e) {
            std::lock_guard guard(mutex);
            effects.push_back(e);
        };
    }

    ~KeyEngineTapTest() override {
        engine->stop();
        world.waitUntilIdle();
    }

    void start(KeyboardLayout layout) {
        KeyboardPrefs prefs;
        prefs.layout = layout;
        engine->configure({prefs, false, WindowsPrefs(), ExtrasPrefs()});
        engine->setFrontmost("com.apple.TextEdit");
        engine->refreshLayout();
        ASSERT_TRUE(engine->start());
    }

    /// The key events TextEdit got.
    std::vector<CGEvent> received() {
        world.waitUntilIdle();
        std::vector<CGEvent> keys;
        for (const CGEvent& e : world.receivedEvents(textEdit))
            if (e.type == CGEventType::keyDown || e.type == CGEventType::keyUp)
                keys.push_back(e);
        return keys;
    }

    /// Waits (up to 10 s) until the pointer tap's enabled state is `want`:
    /// the switch runs on the tap thread.
    bool pointerTapBecomes(bool want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            world.waitUntilIdle();
            for (const auto& tap : world.taps())
                if (tap.listenOnly && tap.enabled == want)
                    return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    sim::World world;
    sim::InProcess session{world, "DovraneKeysTests"};
    mac::ManualLoop loop;
    mac::pid_t textEdit = 0;
    std::unique_ptr<KeyEngine> engine;
    std::mutex mutex;
    std::vector<KeyRouter::Effect> effects;
};

} // namespace

TEST_F(KeyEngineTapTest, HardwareControlCReachesTheAppAsCommandC) {
    start(KeyboardLayout::pcStyle);
    const auto taps = world.taps();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_FALSE(taps[0].listenOnly);
    EXPECT_TRUE(taps[0].enabled);
    EXPECT_TRUE(taps[1].listenOnly);
    EXPECT_FALSE(taps[1].enabled) << "the pointer tap waits for a lone tap";

    world.pressKey(KeyCode::c, Mods::leftControl);
    const auto keys = received();
    ASSERT_EQ(keys.size(), 2u);
    for (const CGEvent& e : keys) {
        EXPECT_EQ(e.keycode, KeyCode::c);
        EXPECT_EQ(Mods::fromCGFlags(e.flags), Mods::leftCommand);
    }
    EXPECT_EQ(keys[0].unicode, u"c");
}

TEST_F(KeyEngineTapTest, PostedKeysPassTheTapUnrouted) {
    start(KeyboardLayout::pcStyle);
    // Control+C posted by the helper itself would be rewritten if routed.
    engine->post({KeyCode::c, Mods::leftControl});
    const auto keys = received();
    ASSERT_EQ(keys.size(), 2u);
    for (const CGEvent& e : keys) {
        EXPECT_EQ(Mods::fromCGFlags(e.flags), Mods::leftControl);
        EXPECT_EQ(e.userData, EventTag::dovrane);
    }
    EXPECT_TRUE(engine->withStateForTests([](KeyEngine::State& s) {
        return !s.router.winTap().pressedAt;
    })) << "the posted Control never reached the lone-tap tracker";
}

TEST_F(KeyEngineTapTest, PointerTapFollowsTheLoneWinTap) {
    start(KeyboardLayout::pcStyle);
    world.keyDown(leftControlKey);
    EXPECT_TRUE(pointerTapBecomes(true));
    world.click({300, 300});
    EXPECT_TRUE(pointerTapBecomes(false)) << "a click ends the lone tap";
    world.keyUp(leftControlKey);
    world.waitUntilIdle();
    std::lock_guard guard(mutex);
    EXPECT_TRUE(effects.empty()) << "no Start menu after the click";
}

TEST_F(KeyEngineTapTest, TheMacLayoutNeverWatchesThePointer) {
    start(KeyboardLayout::mac);
    world.keyDown(leftControlKey);
    world.waitUntilIdle();
    EXPECT_FALSE(engine->pointerOn());
    world.keyUp(leftControlKey);
}

TEST_F(KeyEngineTapTest, StoppingWaitsForAKeyStillInHand) {
    // The owner frees the engine once `stop` returns: a key still in
    // `handle` on the tap thread would go on in freed memory.
    std::atomic<bool> inHandle{false}, stopReturned{false}, overlapped{false};
    KeyEngine::Outside o = KeyEngine::Outside::system();
    o.mainQueue = &loop.mainQueue();
    const auto mainThread = std::this_thread::get_id();
    o.translate = [&, translate = o.translate](const std::vector<std::uint8_t>& layout,
                                               std::uint16_t code, std::uint32_t modifiers,
                                               std::uint32_t keyboardType) {
        if (std::this_thread::get_id() != mainThread) {
            inHandle = true;
            // Holds the rewrite a while; `stop` must not return meanwhile.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!stopReturned && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            overlapped = overlapped || stopReturned;
        }
        return translate(layout, code, modifiers, keyboardType);
    };
    engine = std::make_unique<KeyEngine>(false, o);
    start(KeyboardLayout::pcStyle);

    std::thread press([&] { world.pressKey(KeyCode::c, Mods::leftControl); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!inHandle && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(inHandle);
    engine->stop();
    stopReturned = true;
    press.join();
    EXPECT_FALSE(overlapped);
}
