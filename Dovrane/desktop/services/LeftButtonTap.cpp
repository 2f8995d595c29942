// The tap of the left mouse button on a thread of its own, for the green
// button's clicks.

#include "desktop/MacWindowServices.h"
#include "mac/EventTaps.h"
#include "mac/RunLoop.h"

#include <mutex>
#include <semaphore>

namespace dovrane::desktop {

namespace {

/// Shift, Control, Option and Command: a click with any of them is no
/// plain click.
constexpr mac::CGEventFlags modifierMask = 0x1E0000;

/// A tap on its thread. The lock guards the tap and the loop, which the
/// thread sets and the owner takes back; it is never held across a call to
/// the tap's handler.
struct RunningTap {
    std::mutex lock;
    mac::CFMachPortRef tap;
    std::shared_ptr<mac::RunLoop> loop;
    mac::Thread thread;

    ~RunningTap() {
        mac::CFMachPortRef port;
        std::shared_ptr<mac::RunLoop> runLoop;
        {
            std::lock_guard guard(lock);
            port = std::exchange(tap, nullptr);
            runLoop = std::exchange(loop, nullptr);
        }
        if (port) {
            mac::CGEventTapEnable(port, false);
            mac::CFMachPortInvalidate(port);
        }
        if (runLoop) {
            runLoop->perform([] { mac::RunLoop::current()->stop(); }, mac::RunLoopMode::common);
            runLoop->wakeUp();
            runLoop->stop();
        }
        thread.join();
    }
};

} // namespace

std::optional<mac::CGEvent>
leftButtonEvent(mac::CGEventType type, mac::CGEvent event,
                const std::function<TapVerdict(const TapEvent&)>& handle) {
    using T = mac::CGEventType;
    if (type != T::leftMouseDown && type != T::leftMouseUp)
        return event;
    const mac::CGEventFlags flags = mac::CGEventGetFlags(event);
    const TapEvent seen{
        .down = type == T::leftMouseDown,
        .posted = mac::CGEventGetIntegerValueField(event, mac::kCGEventSourceUnixProcessID) != 0,
        .window = static_cast<std::uint32_t>(
            mac::CGEventGetIntegerValueField(event, mac::kCGMouseEventWindowUnderMousePointer)),
        .at = mac::CGEventGetLocation(event),
        .modified = (flags & modifierMask) != 0,
    };
    switch (handle(seen)) {
    case TapVerdict::pass:
        return event;
    case TapVerdict::drop:
        return std::nullopt;
    case TapVerdict::addOption:
        break;
    }
    mac::CGEventSetFlags(event, flags | mac::flags::alternate);
    return event;
}

std::shared_ptr<void> runLeftButtonTap(std::string threadName,
                                       std::function<TapVerdict(const TapEvent&)> handle) {
    auto running = std::make_shared<RunningTap>();
    std::binary_semaphore ready{0};
    // The thread reaches `running` through a plain pointer: its owner joins
    // the thread before it goes.
    RunningTap* self = running.get();
    const auto callback =
        [self, handle = std::move(handle)](mac::CGEventType type,
                                           mac::CGEvent event) -> std::optional<mac::CGEvent> {
        if (type == mac::kCGEventTapDisabledByTimeout ||
            type == mac::kCGEventTapDisabledByUserInput) {
            mac::CFMachPortRef tap;
            {
                std::lock_guard guard(self->lock);
                tap = self->tap;
            }
            if (tap)
                mac::CGEventTapEnable(tap, true);
            return event;
        }
        return leftButtonEvent(type, std::move(event), handle);
    };
    running->thread =
        mac::startThread(std::move(threadName), QoS::userInteractive, [self, &ready, callback] {
            auto tap =
                mac::CGEventTapCreate(mac::kCGAnnotatedSessionEventTap, mac::kCGHeadInsertEventTap,
                                      mac::kCGEventTapOptionDefault,
                                      mac::CGEventMaskBit(mac::CGEventType::leftMouseDown) |
                                          mac::CGEventMaskBit(mac::CGEventType::leftMouseUp),
                                      callback);
            if (!tap) {
                ready.release();
                return;
            }
            auto loop = mac::RunLoop::current();
            mac::CFRunLoopAddSource(loop, mac::CFMachPortCreateRunLoopSource(tap),
                                    mac::RunLoopMode::common);
            {
                std::lock_guard guard(self->lock);
                self->tap = std::move(tap);
                self->loop = loop;
            }
            // Past the signal the thread is reached only through the loop,
            // which the owner ends.
            ready.release();
            loop->run();
        });
    ready.acquire();
    {
        std::lock_guard guard(running->lock);
        if (!running->tap)
            return nullptr;
    }
    return running;
}

} // namespace dovrane::desktop
