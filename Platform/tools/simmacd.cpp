// simmacd: serves one simulated Mac on the session bus, so that every
// program of a run (and `simmac`) shares it.
//
//   simmacd [scenario.json]      (simmacd --help for more)
//
// The bus name is $SIMMAC_SERVICE, else "uk.co.kestovan.simmac". launchd's
// agents are started as children of this process and end with it, as a
// Mac's agents end when the user logs out: on SIGTERM or SIGINT it asks each
// to quit and serves the world while they put things back, for a few seconds
// at most. Should simmacd itself be killed, the programs see
// its bus name go and leave by themselves; should the bus go, simmacd ends
// as if asked to.

#include "mac/Process.h"
#include "sim/World.h"
#include "sim/world/Server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// The agents running, each with the thread that tells the world when it
// ends. An agent that ended is let go at the next start, so that a session
// that restarts agents for hours holds only those still running.
class Agents {
public:
    void add(std::shared_ptr<mac::ChildProcess> process, std::function<void()> ended) {
        std::lock_guard lock(mutex_);
        reapLocked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread waiter([process, ended = std::move(ended), done] {
            process->waitUntilExit();
            ended();
            *done = true;
        });
        running_.push_back({std::move(process), std::move(waiter), std::move(done)});
    }

    void askToQuit() {
        std::lock_guard lock(mutex_);
        for (const Agent& agent : running_)
            agent.process->terminate(SIGTERM);
    }

    bool anyRunning() {
        std::lock_guard lock(mutex_);
        return std::any_of(running_.begin(), running_.end(),
                           [](const Agent& agent) { return agent.process->isRunning(); });
    }

    /// Ends those still running and waits until the world has heard of each.
    void endAll() {
        std::lock_guard lock(mutex_);
        for (const Agent& agent : running_)
            agent.process->terminate(SIGKILL);
        for (Agent& agent : running_)
            agent.waiter.join();
        running_.clear();
    }

private:
    struct Agent {
        std::shared_ptr<mac::ChildProcess> process;
        std::thread waiter;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapLocked() {
        std::erase_if(running_, [](Agent& agent) {
            if (!*agent.done)
                return false;
            agent.waiter.join();
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<Agent> running_;
};

constexpr std::string_view usage = R"(usage: simmacd [scenario.json]

Serves one simulated Mac on the session bus, seeded by the scenario (its form
is described in Platform/sim/world/Scenario.cpp), until SIGTERM or SIGINT. The bus
name is $SIMMAC_SERVICE, else uk.co.kestovan.simmac. Drive it with simmac.
)";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> commandLine(argv + 1, argv + argc);
    if (!commandLine.empty() && (commandLine[0] == "--help" || commandLine[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (commandLine.size() == 1 && commandLine[0] == "--version") {
        std::cout << "simmacd " << DOVRANE_VERSION << "\n";
        return 0;
    }
    const auto refuse = [](const std::string& what) {
        std::cerr << "simmacd: " << what << "\n" << usage;
        return 64;
    };
    if (commandLine.size() > 1)
        return refuse("unexpected argument \"" + std::string(commandLine[1]) + "\"");
    if (!commandLine.empty() && commandLine[0].starts_with("-"))
        return refuse("unknown option \"" + std::string(commandLine[0]) + "\"");

    QCoreApplication app(argc, argv);
    sim::World world;
    if (!commandLine.empty()) {
        try {
            world.loadFile(std::string(commandLine[0]));
        } catch (const std::exception& e) {
            std::cerr << "simmacd: " << e.what() << "\n";
            return 1;
        }
    }
    Agents agents;
    world.setSpawner(
        [&world, &agents](const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
            mac::LaunchSpec details(program, arguments);
            details.environment = mac::currentEnvironment();
            for (const auto& [key, value] : environment)
                (*details.environment)[key] = value;
            details.standardInput = mac::stream::NullDevice{};
            const auto started = mac::ChildProcess::start(details);
            if (!started.process) {
                std::cerr << "simmacd: can't start " << program << ": " << started.error << "\n";
                return pid_t{0};
            }
            const pid_t pid = started.process->pid();
            // launchd forgets the instance when it ends.
            agents.add(started.process, [pid, &world] {
                world.call("launchd.exited", sim::Json{{"pid", pid}}, {});
            });
            return pid;
        });

    sim::Server server(world);
    if (const auto error = server.start()) {
        std::cerr << "simmacd: " << *error << "\n";
        return 1;
    }
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe);
    QSocketNotifier quitter(signalPipe[0], QSocketNotifier::Read);
    QTimer ending;
    QObject::connect(&quitter, &QSocketNotifier::activated, &app, [&] {
        quitter.setEnabled(false);
        agents.askToQuit();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        QObject::connect(&ending, &QTimer::timeout, &app, [&app, &agents, deadline] {
            if (!agents.anyRunning() || std::chrono::steady_clock::now() >= deadline)
                app.quit();
        });
        ending.start(10);
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // The world lives in its session: when the bus goes (the shell of
    // dbus-run-session has ended), it ends as if asked to.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&busWatch] {
        if (QDBusConnection::sessionBus().isConnected())
            return;
        busWatch.stop();
        std::cerr << "simmacd: the session bus has gone; ending\n";
        onSignal(SIGTERM);
    });
    busWatch.start(250);
    std::cerr << "simmacd: serving " << sim::Server::serviceName().toStdString() << "\n";
    const int status = app.exec();
    agents.endAll();
    return status;
}
