// A window action of the keyboard helper, end to end over the session bus,
// as three programs of a run meet there:
//
//  - this process plays simmacd (the world served on the bus) and the
//    keyboard helper (it posts the `keys.window` notices);
//  - a child plays the main app: its window store and windows module reach
//    the world over the bus, as Dovrane does.
//
//  - KeysWindowToNewFrame: from posting a snap to the left or right half
//    until the world holds the window's new frame. The child hears the
//    notice, reads the window's state and sets its frame through
//    Accessibility calls to the world, each a bus round trip of its own.
//  - NoticeRoundTrip: a notice to the child and its answer back, through
//    the same connections, in the same run: what the bus alone costs, back
//    to back and, as each snap starts, after the child has been idle.
//
// Both in real time: the work is the child's and the world's, while this
// process turns its loop. Run under a session bus (dbus-run-session). The
// child is forked before this process makes any thread.

#include "DovraneKit/KeysMessages.h"
#include "desktop/MacScreens.h"
#include "desktop/MacWindowStore.h"
#include "mac/Connection.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "sim/World.h"
#include "sim/client/Link.h"
#include "sim/world/Server.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace dovrane;

namespace {

constexpr const char* pingName = "uk.co.kestovan.dovrane.bench.ping";
constexpr const char* pongName = "uk.co.kestovan.dovrane.bench.pong";

/// One app with one focused window on one display; the bench's own
/// program (the child is a fork of it) may use Accessibility.
sim::Json scenario(const std::string& program) {
    sim::Json scenario = sim::Json::parse(R"({
      "displays": [{"id": 1, "frame": [0, 0, 1920, 1080], "main": true, "menuBarHeight": 25}],
      "apps": [{"bundleID": "com.apple.TextEdit", "name": "TextEdit",
                "windows": [{"title": "Notes", "frame": [300, 200, 800, 600]}]}],
      "frontmost": "TextEdit"
    })");
    scenario["trust"] = sim::Json{{program, {{"accessibility", true}}}};
    return scenario;
}

// ---------------------------------------------------------------- the main app

/// The child: the window store and the windows module over the world on the
/// bus, and an echo of the ping. Runs until it is killed.
[[noreturn]] void playTheMainApp() {
    int argc = 1;
    char name[] = "WindowNoticeBench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // The world comes up in the parent after the fork.
    for (int tries = 0; mac::unreachable() && tries < 500; ++tries)
        ::usleep(10'000);
    mac::Scheduler& scheduler = mac::systemScheduler();
    // The app reads the displays once for each change of them (its screens
    // snapshot), not for each window action: so does its stand-in.
    static const Screens screens = dovrane::desktop::readScreens();
    static windows::WindowStore store(
        scheduler, dovrane::desktop::windowStoreOutside(scheduler, [] { return screens; }));
    windows::WindowsModule::Outside o =
        windows::WindowsModule::Outside::live(store, scheduler, [] { return screens; });
    o.leaveSettingsAlone();
    // No taskbar in this run: the display's visible frame.
    o.areas = [] { return screens.areas(); };
    o.cycle = [] { return false; };
    static windows::WindowsModule module(store, std::move(o));
    module.start();
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    auto echo = center.addObserver(pingName, std::nullopt, nullptr,
                                   [&center](const auto&) { center.post(pongName); });
    application.exec();
    std::_Exit(0);
}

// ---------------------------------------------------------------- simmacd and the helper

struct Run {
    pid_t child = 0;
    std::filesystem::path home;
    QCoreApplication* application = nullptr;
    sim::World* world = nullptr;
    sim::Server* server = nullptr;
    mac::Subscription pong;
    int pongs = 0;
    std::uint32_t window = 0;
    bool ready = false;

    static Run& shared() {
        static Run run;
        return run;
    }

    /// Turns the main loop (answering the child's calls to the world) until
    /// `done`, for at most `seconds`.
    template <class Done>
    bool turnUntil(Done done, double seconds = 5) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > seconds * 1000)
                return false;
            // The main queue rides on the Qt loop.
            QCoreApplication::processEvents();
        }
        return true;
    }

    void post(WindowAction action) {
        const KeysBridge::Notice n = KeysBridge::encode(KeysBridge::Window{action});
        mac::DistributedNotificationCenter::defaultCenter().post(n.name, n.object, n.userInfo);
    }

    Rect frame() const { return world->window(window).value_or(sim::Window{}).frame; }

    /// Turns the loop until the main app's stand-in has made no call to
    /// the world for 5 ms, for at most a second.
    void settle() {
        QElapsedTimer quiet;
        quiet.start();
        std::size_t calls = world->callsFrom("WindowNoticeBench");
        turnUntil(
            [&] {
                if (const std::size_t now = world->callsFrom("WindowNoticeBench"); now != calls) {
                    calls = now;
                    quiet.restart();
                }
                return quiet.elapsed() >= 5;
            },
            1);
    }

    /// Untimed: turns the loop until the stand-in has made no call to the
    /// world for 5 ms, and 2 ms at least.
    void rest(benchmark::State& state) {
        state.PauseTiming();
        turnUntil([] { return false; }, 0.002);
        settle();
        state.ResumeTiming();
    }

    /// A snap to the half the window is not on, waited for until the window
    /// has moved; false when it did not within `seconds`.
    bool snap(double seconds = 5) {
        const Rect before = frame();
        post(before.minX() <= 0 ? WindowAction::rightHalf : WindowAction::leftHalf);
        return turnUntil([&] { return frame() != before; }, seconds);
    }

    /// The world served, the child answering pings and moving the window.
    void start(pid_t mainApp, std::filesystem::path folder) {
        child = mainApp;
        home = std::move(folder);
        static int argc = 1;
        static char name[] = "WindowNoticeBench";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        world = new sim::World;
        world->load(scenario("WindowNoticeBench"));
        server = new sim::Server(*world);
        if (const auto error = server->start()) {
            std::cerr << "The world could not be served: " << *error << "\n";
            return;
        }
        for (const sim::Window& w : world->windows())
            if (w.title == "Notes")
                window = w.number;
        auto& center = mac::DistributedNotificationCenter::defaultCenter();
        pong =
            center.addObserver(pongName, std::nullopt, nullptr, [this](const auto&) { ++pongs; });
        // The child is ready when it echoes and its module moves the window.
        const bool echoes = turnUntil(
            [&] {
                center.post(pingName);
                return turnUntil([&] { return pongs > 0; }, 0.1);
            },
            20);
        if (!echoes)
            std::cerr << "The main app's stand-in does not answer.\n";
        // Until the child's window store has its first list of windows, a
        // snap finds no window to move: snaps are tried until one moves it.
        else if (!turnUntil([&] { return snap(1); }, 30))
            std::cerr << "The main app's stand-in does not move the window.\n";
        else {
            // What the tries left on their way lands first.
            turnUntil([] { return false; }, 0.5);
            ready = snap();
        }
    }

    ~Run() {
        if (child > 0) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

void BM_KeysWindowToNewFrame(benchmark::State& state) {
    Run& run = Run::shared();
    if (!run.ready) {
        state.SkipWithError("the main app's stand-in did not come up");
        return;
    }
    for (auto _ : state) {
        if (!run.snap()) {
            state.SkipWithError("the window did not move");
            return;
        }
        // The module's job ends with a read of the new state, and the
        // store reads the moved window; let them, so that the next snap
        // does not wait behind them.
        run.rest(state);
    }
}
BENCHMARK(BM_KeysWindowToNewFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NoticeRoundTrip(benchmark::State& state) {
    Run& run = Run::shared();
    if (!run.ready) {
        state.SkipWithError("the main app's stand-in did not come up");
        return;
    }
    auto& center = mac::DistributedNotificationCenter::defaultCenter();
    for (auto _ : state) {
        const int before = run.pongs;
        center.post(pingName);
        if (!run.turnUntil([&] { return run.pongs > before; })) {
            state.SkipWithError("no answer");
            return;
        }
        if (state.range(0) != 0)
            run.rest(state);
    }
}
// Back to back, the threads on both ends are still awake; rested, each
// round trip starts as each snap does, from a child idle for 7 ms at least.
BENCHMARK(BM_NoticeRoundTrip)
    ->ArgName("rested")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A world of this run's own, on a bus name and in a home of its own.
    const std::string service = "uk.co.kestovan.simmac.bench" + std::to_string(::getpid());
    ::setenv("SIMMAC_SERVICE", service.c_str(), 1);
    const auto home = std::filesystem::temp_directory_path() /
                      ("window-notice-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "No session bus: run under dbus-run-session.\n";
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0)
        playTheMainApp();
    Run::shared().start(child, home);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
