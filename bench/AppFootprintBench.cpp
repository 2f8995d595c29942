// The main app's footprint over a working session, read from /proc: the
// built app started by launchd on a simmacd of its own (a private home,
// its own bus name), then 10,000 window operations of other apps driven
// through the world's verbs (windows opening, moving, minimised and back,
// closing, apps quitting and starting again), then 10 s of a still desktop.
//
//  - peakMB: the app's peak resident memory (VmHWM) after the operations;
//    startMB the same once it had settled after start-up.
//  - stillCpuMs: the app's CPU time, user and system, over the 10 s of a
//    still desktop, from /proc/<pid>/stat: every thread's, those that
//    ended too, counted in clock ticks (10 ms here), so a figure of 0 or 10
//    says "under a tick" or "about one".
//  - stillRunMs: the same 10 s as the scheduler measures its running
//    threads' time (/proc/<pid>/task/*/schedstat), to the microsecond; a
//    thread that ends meanwhile is not counted.
//
// Measure the release build: a sanitizer build's memory is mostly the
// sanitizer's. One iteration is a whole session (about a minute). Run under
// a session bus (dbus-run-session or scripts/session-bus).

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Prefs.h"
#include "mac/Process.h"
#include "mac/UserDefaults.h"
#include "sim/client/Link.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dovrane;
using sim::Json;
namespace fs = std::filesystem;

namespace {

constexpr const char* appLabel = "uk.co.kestovan.dovrane";
constexpr int operations = 10'000;
constexpr int appCount = 8;
/// Windows the desktop holds at most, as a busy person's would.
constexpr std::size_t windowCap = 60;

std::string appName(int i) {
    return "App " + std::to_string(i);
}

/// Installed apps the operations launch and quit; the app itself as
/// launchd's agent, trusted.
Json scenario() {
    Json installed = Json::array();
    for (int i = 0; i < appCount; ++i)
        installed.push_back({{"path", "/Applications/" + appName(i) + ".app"},
                             {"bundleID", "com.example.app" + std::to_string(i)},
                             {"name", appName(i)}});
    return {{"displays", Json::array({Json{{"frame", {0, 0, 1440, 900}}, {"main", true}}})},
            {"trust", {{"Dovrane", {{"accessibility", true}}}}},
            {"installed", std::move(installed)},
            {"apps", Json::array({Json{{"bundleID", "com.apple.finder"}, {"name", "Finder"}}})},
            {"frontmost", "Finder"},
            {"agents", Json::array({Json{{"plist", std::string(appLabel) + ".plist"},
                                         {"label", appLabel},
                                         {"program", DOVRANE_APP_EXECUTABLE}}})}};
}

/// A line of /proc/<pid>/status, in kB; 0 when it cannot be read.
long statusKB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + ":"))
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

/// The process's CPU time so far, user and system, in milliseconds: its
/// threads' and those that ended (Linux counts it in clock ticks).
double cpuMilliseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command, which may hold spaces, in brackets.
    const auto end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double user = 0, system = 0;
    // State is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14)
            user = std::stod(field);
        else if (i == 15)
            system = std::stod(field);
    return (user + system) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

/// The time the process's live threads have run so far, in milliseconds,
/// as the scheduler counts it (nanoseconds).
double runMilliseconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total / 1e6;
}

bool within(double seconds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// simmacd serving the scenario, the app started by launchd; ends both.
class Session {
public:
    Session() {
        dir_ = fs::temp_directory_path() / ("app-footprint-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("SIMMAC_SERVICE",
                 ("uk.co.kestovan.simmac.footprint" + std::to_string(::getpid())).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::ofstream(dir_ / "scenario.json") << scenario().dump();
        mac::LaunchSpec details(std::string(DOVRANE_TOOLS_DIR) + "/simmacd",
                                {(dir_ / "scenario.json").string()});
        details.standardError = mac::stream::NullDevice{};
        daemon_ = mac::ChildProcess::start(details).process;
        if (!daemon_ || !within(20, [] { return reachable(); }))
            return;
        // Set up before, with the modules that follow other apps' windows.
        Prefs prefs;
        prefs.enabled = {Module::taskbar, Module::quitOnClose, Module::switcher, Module::windows};
        const std::string text = *writeJson(Codec<Prefs>::encode(prefs));
        mac::preferences::setAppValue(
            "prefs", PlistValue(PlistValue::Data(text.begin(), text.end())), KeysBridge::appID);
        mac::preferences::setAppValue("setupShown", PlistValue(true), KeysBridge::appID);
        sim::callService("sm.register", Json{{"plist", std::string(appLabel) + ".plist"}});
        const Json started = sim::callService(
            "launchd.kickstart",
            Json{{"target", "gui/" + std::to_string(::getuid()) + "/" + appLabel}});
        app = started.value("pid", 0);
        if (app > 0 && !within(60, [this] { return logged("started windows"); }))
            app = 0;
    }

    ~Session() {
        if (app > 0)
            ::kill(app, SIGKILL);
        if (daemon_) {
            daemon_->terminate(SIGTERM);
            daemon_->waitUntilExit();
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static bool reachable() {
        try {
            sim::callService("frontmost", Json::object());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool logged(const std::string& text) const {
        std::ifstream in(dir_ / "home/Library/Logs/Dovrane.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str().find(text) != std::string::npos;
    }

    /// The app has run for under 2 ms in a second: it has caught up. Read
    /// to the microsecond: in clock ticks a catching-up app that mostly
    /// waits for simmacd's answers (its scans of every Space) often grows
    /// by none in a second, and its last scans then fell into the still 10 s.
    void settle() const {
        double before = runMilliseconds(app);
        for (int tries = 0; tries < 60; ++tries) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double now = runMilliseconds(app);
            if (now - before < 2)
                return;
            before = now;
        }
    }

    pid_t app = 0;

private:
    fs::path dir_;
    std::shared_ptr<mac::ChildProcess> daemon_;
};

/// Other apps' windows as the world has them: by app name, the numbers of
/// their regular windows, minimised or not.
struct Desk {
    std::map<std::string, pid_t> running;
    std::vector<std::pair<std::uint32_t, bool>> windows;

    void read() {
        running.clear();
        windows.clear();
        std::map<pid_t, bool> ours;
        for (const Json& a : sim::callService("apps", Json::object()))
            if (a.value("name", "").starts_with("App ")) {
                running[a.value("name", "")] = a.value("pid", 0);
                ours[a.value("pid", 0)] = true;
            }
        for (const Json& w : sim::callService("windows", Json::object()))
            if (ours.contains(w.value("pid", 0)) && w.value("layer", 0) == 0)
                windows.emplace_back(w.value("number", 0u), w.value("minimised", false));
    }
};

/// The mix of a working session: most operations move windows, open them
/// and minimise them; some close; a few quit an app, which the next
/// opening of one of its windows starts again.
void operate(int count) {
    std::mt19937 random(45);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    Desk desk;
    for (int done = 0; done < count;) {
        if (done % 50 == 0) {
            desk.read();
            // The app keeps up at its own pace, as with a person at work.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const int roll = int(pick(100));
        if (desk.windows.size() < 10 || (roll < 30 && desk.windows.size() < windowCap)) {
            const std::string name = appName(int(pick(appCount)));
            if (!desk.running.contains(name)) {
                const Json launched = sim::callService("launch", Json{{"name", name}});
                desk.running[name] = launched.value("pid", 0);
                ++done;
            }
            const double x = double(pick(600)), y = double(30 + pick(300));
            const Json opened =
                sim::callService("open", Json{{"name", name},
                                              {"title", "Document " + std::to_string(done)},
                                              {"frame", {x, y, 640.0, 480.0}}});
            if (opened.contains("window"))
                desk.windows.emplace_back(opened["window"].get<std::uint32_t>(), false);
        } else if (roll < 65) {
            auto& [number, minimised] = desk.windows[pick(desk.windows.size())];
            const double x = double(pick(800)), y = double(25 + pick(400));
            sim::callService("move", Json{{"window", number}, {"frame", {x, y, 600.0, 420.0}}});
        } else if (roll < 85) {
            auto& [number, minimised] = desk.windows[pick(desk.windows.size())];
            minimised = !minimised;
            sim::callService("minimise", Json{{"window", number}, {"on", minimised}});
        } else if (roll < 98) {
            const std::size_t at = pick(desk.windows.size());
            sim::callService("close", Json{{"window", desk.windows[at].first}});
            desk.windows.erase(desk.windows.begin() + std::ptrdiff_t(at));
        } else if (!desk.running.empty()) {
            auto it = desk.running.begin();
            std::advance(it, std::ptrdiff_t(pick(desk.running.size())));
            sim::callService("quit", Json{{"pid", it->second}});
            desk.running.erase(it);
            desk.read();
        }
        ++done;
    }
}

void BM_TenThousandWindowOperationsThenStill(benchmark::State& state) {
    for (auto _ : state) {
        Session session;
        if (session.app <= 0) {
            state.SkipWithError("the app did not come up on the simulated Mac");
            return;
        }
        session.settle();
        const long startKB = statusKB(session.app, "VmHWM");
        const auto began = std::chrono::steady_clock::now();
        operate(operations);
        std::cerr << "The operations took "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()
                  << " s; the app's CPU so far " << cpuMilliseconds(session.app) << " ms.\n";
        session.settle();
        const long peakKB = statusKB(session.app, "VmHWM");
        const double before = cpuMilliseconds(session.app);
        const double ranBefore = runMilliseconds(session.app);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double still = cpuMilliseconds(session.app) - before;
        const double ran = runMilliseconds(session.app) - ranBefore;
        if (::kill(session.app, 0) != 0) {
            state.SkipWithError("the app ended during the session");
            return;
        }
        state.counters["startMB"] = double(startKB) / 1024;
        state.counters["peakMB"] = double(peakKB) / 1024;
        state.counters["stillCpuMs"] = still;
        state.counters["stillRunMs"] = ran;
    }
}
BENCHMARK(BM_TenThousandWindowOperationsThenStill)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "No session bus: run under dbus-run-session.\n";
        return 1;
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
