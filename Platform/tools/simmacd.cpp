// simmacd: serves one simulated Mac on the session bus, so that every
// program of a run (and `simmac`) shares it.
//
//   simmacd [scenario.json]
//
// The bus name is $SIMMAC_SERVICE, else "uk.co.kestovan.simmac". launchd's
// agents are started as children of this process.

#include "mac/Process.h"
#include "sim/Server.h"
#include "sim/World.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sim::World world;
    if (argc > 1) {
        try {
            world.loadFile(argv[1]);
        } catch (const std::exception& e) {
            std::cerr << "simmacd: " << e.what() << "\n";
            return 1;
        }
    }
    world.setSpawner([&world](const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment) {
        mac::LaunchSpec spec(program, arguments);
        spec.environment = mac::currentEnvironment();
        for (const auto& [key, value] : environment)
            (*spec.environment)[key] = value;
        spec.standardInput = mac::stream::NullDevice{};
        const auto started = mac::ChildProcess::start(spec, [&world](const mac::ProcessResult&) {});
        if (!started.process) {
            std::cerr << "simmacd: can't start " << program << ": " << started.error << "\n";
            return pid_t{0};
        }
        const pid_t pid = started.process->pid();
        // launchd forgets the instance when it ends.
        std::thread([process = started.process, pid, &world] {
            process->waitUntilExit();
            world.call("launchd.exited", sim::Json{{"pid", pid}}, {});
        }).detach();
        return pid;
    });

    sim::Server server(world);
    if (const auto error = server.start()) {
        std::cerr << "simmacd: " << *error << "\n";
        return 1;
    }
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe);
    QSocketNotifier quitter(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitter, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::cerr << "simmacd: serving " << sim::Server::serviceName().toStdString() << "\n";
    return app.exec();
}
