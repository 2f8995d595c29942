// A program the cross-process tests start against simmacd.
//
//   SimTapHelper tap rewrite|record|slow <file>   install a session tap on a
//       thread of its own and write one line per call to <file> ("ready"
//       first); rewrite turns Control+Q into Command+Q, slow takes 300 ms
//       per key down. Runs until killed.
//       With "mouse" for the behaviour: a tap of left mouse down and up at
//       the head of the annotated session, which adds Option to them and
//       swallows those at x 0.
//   SimTapHelper post <keycode> <tag>             post a key down tagged <tag>
//   SimTapHelper agent <file>                     write XPC_SERVICE_NAME to <file>

#include "mac/EventTaps.h"
#include "mac/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace mac;

namespace {

std::mutex fileMutex;

void line(const std::string& file, const std::string& text) {
    std::lock_guard lock(fileMutex);
    std::ofstream(file, std::ios::app) << text << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "agent" && argc == 3) {
        const char* name = std::getenv("XPC_SERVICE_NAME");
        line(argv[2], std::string("XPC_SERVICE_NAME=") + (name ? name : "<none>"));
        return 0;
    }
    if (mode == "post" && argc == 4) {
        auto event =
            CGEventCreateKeyboardEvent(CGEventSourceCreate(CGEventSourceStateID::privateState),
                                       static_cast<CGKeyCode>(std::stoi(argv[2])), true);
        CGEventSetIntegerValueField(*event, kCGEventSourceUserData, std::stoll(argv[3]));
        CGEventPost(kCGHIDEventTap, *event);
        return 0;
    }
    if (mode != "tap" || argc != 4)
        return 64;
    const std::string behaviour = argv[2];
    const std::string file = argv[3];

    std::promise<bool> installed;
    const bool mouse = behaviour == "mouse";
    std::thread tapThread([&] {
        const auto tap = CGEventTapCreate(
            mouse ? kCGAnnotatedSessionEventTap : kCGSessionEventTap, kCGHeadInsertEventTap,
            kCGEventTapOptionDefault,
            mouse ? CGEventMaskBit(CGEventType::leftMouseDown) |
                        CGEventMaskBit(CGEventType::leftMouseUp)
                  : CGEventMaskBit(CGEventType::keyDown) | CGEventMaskBit(CGEventType::keyUp),
            [&](CGEventType type, CGEvent event) -> std::optional<CGEvent> {
                if (mouse) {
                    line(file, std::to_string(static_cast<std::uint32_t>(type)) + " at " +
                                   std::to_string(static_cast<int>(event.location.x)) + "," +
                                   std::to_string(static_cast<int>(event.location.y)) + " clicks " +
                                   std::to_string(event.clickState) + " window " +
                                   std::to_string(event.windowUnderPointer) + " flags " +
                                   std::to_string(event.flags));
                    if (event.location.x == 0)
                        return std::nullopt;
                    event.flags |= flags::alternate;
                    return event;
                }
                line(file, std::to_string(static_cast<std::uint32_t>(type)) + " " +
                               std::to_string(event.keycode) + " flags " +
                               std::to_string(event.flags) + " pid " +
                               std::to_string(event.sourcePid) + " tag " +
                               std::to_string(event.userData));
                if (behaviour == "slow" && type == CGEventType::keyDown)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (behaviour == "rewrite" && event.keycode == 12 && (event.flags & flags::control))
                    event.flags = (event.flags & ~std::uint64_t{0x1E207F}) | 0x8 | flags::command;
                return event;
            });
        if (!tap) {
            installed.set_value(false);
            return;
        }
        auto loop = RunLoop::current();
        CFRunLoopAddSource(loop, CFMachPortCreateRunLoopSource(tap));
        installed.set_value(true);
        loop->run();
    });
    if (!installed.get_future().get()) {
        line(file, "refused");
        tapThread.join();
        return 1;
    }
    line(file, "ready");
    tapThread.join();
    return 0;
}
