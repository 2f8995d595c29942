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
// its bus name go and leave by themselves.

#include "mac/Process.h"
#include "sim/World.h"
#include "sim/world/Server.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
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

// The agents started so far, each with the thread that tells the world when
// it ends.
class Agents {
public:
    void add(std::shared_ptr<mac::ChildProcess> process, std::thread waiter) {
        std::lock_guard lock(mutex_);
        processes_.push_back(std::move(process));
        waiters_.push_back(std::move(waiter));
    }

    void askToQuit() {
        std::lock_guard lock(mutex_);
        for (const auto& process : processes_)
            process->terminate(SIGTERM);
    }

    bool anyRunning() {
        std::lock_guard lock(mutex_);
        return std::any_of(processes_.begin(), processes_.end(),
                           [](const auto& process) { return process->isRunning(); });
    }

    /// Ends those still running and waits until the world has heard of each.
    void endAll() {
        std::lock_guard lock(mutex_);
        for (const auto& process : processes_)
            process->terminate(SIGKILL);
        for (auto& waiter : waiters_)
            waiter.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<mac::ChildProcess>> processes_;
    std::vector<std::thread> waiters_;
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
            agents.add(started.process, std::thread([process = started.process, pid, &world] {
                           process->waitUntilExit();
                           world.call("launchd.exited", sim::Json{{"pid", pid}}, {});
                       }));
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
    std::cerr << "simmacd: serving " << sim::Server::serviceName().toStdString() << "\n";
    const int status = app.exec();
    agents.endAll();
    return status;
}
