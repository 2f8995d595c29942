// The round trip of one event through a tap in another process, beside a raw
// Unix-socket round trip between two processes measured in the same run.
//
//  - RawSocketRoundTrip: one byte to a child that echoes it, with one write
//    and one read on each side: the least any round trip costs.
//  - TapChannelRoundTrip: the world's channel asks a tap in a child process
//    for its verdict and reads it (what the world pays per tap).
//  - HardwareKeyThroughRemoteTap: a hardware key handed to the world, through
//    the child's tap, to the frontmost app, waited for by the injector (adds
//    the world's event thread on both ways).
//  - …OnRunLoop: the same with the child's tap on a run loop of its own
//    thread, as the keyboard helper has it.
//  - MouseDownThroughGreenButtonTap/titleBar and /greenButton: a hardware
//    left mouse-down or mouse-up (in turns) handed to the world, through the
//    main app's green-button tap (its own callback, on a run loop of its own
//    thread) in a child process, and on to the app: a click on a title bar,
//    which the tap passes, and one on the green button, which it drops and
//    hands over as a maximise.

#include "desktop/MacWindowServices.h"
#include "mac/RunLoop.h"
#include "sim/World.h"
#include "sim/client/Link.h"
#include "sim/wire/TapSocket.h"
#include "windows/GreenButtonTap.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <future>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Child {
    pid_t pid = 0;
    int fd = -1;
    ~Child() {
        ::close(fd);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

/// Forks before any thread exists in this process, so the child is safe.
template <class Body>
std::unique_ptr<Child> fork(Body body) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->fd = fds[0];
    return child;
}

void serveTap(int fd, bool onRunLoop) {
    auto host = std::make_shared<sim::TapHost>(
        [](mac::CGEventType, mac::CGEvent e) { return std::optional(e); });
    std::shared_ptr<mac::RunLoop> loop;
    std::thread tapThread;
    if (onRunLoop) {
        std::promise<std::shared_ptr<mac::RunLoop>> ready;
        tapThread = std::thread([&] {
            auto mine = mac::RunLoop::current();
            ready.set_value(mine);
            mine->run();
        });
        loop = ready.get_future().get();
        host->setRunLoop(loop);
    }
    host->serveConnection(fd);
    if (loop) {
        loop->stop();
        tapThread.join();
    }
}

/// The one window of the world the mouse benchmarks click on, as the
/// z-order snapshot has it: the first window number the world gives.
constexpr std::uint32_t benchWindow = 100;
const dovrane::Rect benchFrame{100, 100, 600, 400};

void serveGreenButtonTap(int fd) {
    dovrane::windows::GreenButtonTap::Outside outside;
    outside.targets = [] {
        return std::vector<dovrane::ClickTarget>{
            {benchWindow, benchFrame, dovrane::Rect{148, 106, 14, 16}}};
    };
    outside.fire = [](std::uint32_t, std::function<void()> done) { done(); };
    outside.uptime = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    outside.observe = [](std::string_view, std::function<void()>) {
        return dovrane::Subscription();
    };
    outside.log = [](std::string_view) {};
    dovrane::windows::GreenButtonTap tap(std::move(outside));
    auto host = std::make_shared<sim::TapHost>([&tap](mac::CGEventType type, mac::CGEvent e) {
        return dovrane::desktop::leftButtonEvent(
            type, std::move(e),
            [&tap](const dovrane::desktop::TapEvent& event) { return tap.handle(event); });
    });
    std::promise<std::shared_ptr<mac::RunLoop>> ready;
    std::thread tapThread([&] {
        auto mine = mac::RunLoop::current();
        ready.set_value(mine);
        mine->run();
    });
    const auto loop = ready.get_future().get();
    host->setRunLoop(loop);
    host->serveConnection(fd);
    loop->stop();
    tapThread.join();
}

void MouseDownThroughGreenButtonTap(benchmark::State& state, dovrane::Point at) {
    const auto child = fork([](int fd) { serveGreenButtonTap(fd); });
    sim::World world;
    world.load(sim::Json{{"trust", {{"bench", {{"accessibility", true}}}}},
                         {"apps",
                          {{{"name", "TextEdit"},
                            {"windows", {{{"title", "Doc"}, {"frame", {100, 100, 600, 400}}}}}}}},
                         {"frontmost", "TextEdit"}});
    if (world.windows().front().number != benchWindow) {
        state.SkipWithError("the window's number is not the one the tap knows");
        return;
    }
    const std::uint64_t mask = (1u << 1) | (1u << 2); // left mouse down and up
    world.createTap(sim::Caller{child->pid, "bench"},
                    sim::Json{{"location", 2}, {"placement", 0}, {"mask", mask}},
                    std::make_shared<sim::SocketTapChannel>(::dup(child->fd)));
    bool down = true;
    for (auto _ : state) {
        if (down)
            world.mouseDown(at);
        else
            world.mouseUp(at);
        down = !down;
        world.waitUntilIdle();
    }
}
BENCHMARK_CAPTURE(MouseDownThroughGreenButtonTap, titleBar, dovrane::Point{400, 110})
    ->UseRealTime();
BENCHMARK_CAPTURE(MouseDownThroughGreenButtonTap, greenButton, dovrane::Point{155, 114})
    ->UseRealTime();

mac::CGEvent keyEvent() {
    mac::CGEvent e;
    e.type = mac::CGEventType::keyDown;
    e.keycode = 12;
    e.unicode.push_back(u'q');
    return e;
}

void RawSocketRoundTrip(benchmark::State& state) {
    // The least a round trip can cost: one write and one read on each side.
    const auto child = fork([](int fd) {
        char byte = 0;
        while (::recv(fd, &byte, 1, 0) == 1)
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
    });
    char byte = 'k';
    for (auto _ : state) {
        ::send(child->fd, &byte, 1, MSG_NOSIGNAL);
        ::recv(child->fd, &byte, 1, 0);
    }
}
BENCHMARK(RawSocketRoundTrip)->UseRealTime();

void TapChannelRoundTrip(benchmark::State& state) {
    const auto child = fork([](int fd) { serveTap(fd, false); });
    sim::SocketTapChannel channel(::dup(child->fd));
    const mac::CGEvent event = keyEvent();
    for (auto _ : state)
        benchmark::DoNotOptimize(channel.call(1, event.type, event, 1.0));
}
BENCHMARK(TapChannelRoundTrip)->UseRealTime();

void throughWorld(benchmark::State& state, bool onRunLoop) {
    const auto child = fork([onRunLoop](int fd) { serveTap(fd, onRunLoop); });
    sim::World world;
    world.load(sim::Json{{"trust", {{"bench", {{"accessibility", true}}}}},
                         {"apps", {{{"name", "TextEdit"}}}},
                         {"frontmost", "TextEdit"}});
    world.createTap(sim::Caller{child->pid, "bench"},
                    sim::Json{{"location", 1}, {"placement", 0}, {"mask", 0xC00}},
                    std::make_shared<sim::SocketTapChannel>(::dup(child->fd)));
    bool down = true;
    for (auto _ : state) {
        if (down)
            world.keyDown(0);
        else
            world.keyUp(0);
        down = !down;
        world.waitUntilIdle();
    }
}

void HardwareKeyThroughRemoteTap(benchmark::State& state) {
    throughWorld(state, false);
}
BENCHMARK(HardwareKeyThroughRemoteTap)->UseRealTime();

void HardwareKeyThroughRemoteTapOnRunLoop(benchmark::State& state) {
    throughWorld(state, true);
}
BENCHMARK(HardwareKeyThroughRemoteTapOnRunLoop)->UseRealTime();

} // namespace
