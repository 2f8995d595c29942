#include "mac/SignalSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace mac {

namespace {

// One pipe for the whole process: the signal handler only writes the
// signal's number into it; a reader thread hands it to the sources' queues.
struct Hub {
    std::mutex mutex;
    std::map<int, std::map<std::uint64_t, std::pair<Queue*, std::shared_ptr<Block>>>> sources;
    std::uint64_t nextId = 1;
    int pipe[2] = {-1, -1};
};

Hub& hub() {
    static Hub* h = [] {
        auto* h = new Hub; // lives for the process; the reader never ends
        if (::pipe2(h->pipe, O_CLOEXEC) != 0)
            std::abort();
        std::thread([h] {
            for (;;) {
                unsigned char number = 0;
                const ssize_t n = ::read(h->pipe[0], &number, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                std::lock_guard guard(h->mutex);
                for (auto& [id, source] : h->sources[number])
                    source.first->async([block = source.second] { (*block)(); });
            }
        }).detach();
        return h;
    }();
    return *h;
}

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(hub().pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

std::shared_ptr<void> makeSignalSource(int signal, Queue& queue, Block handler) {
    Hub& h = hub();
    std::uint64_t id = 0;
    {
        std::lock_guard guard(h.mutex);
        id = h.nextId++;
        h.sources[signal][id] = {&queue, std::make_shared<Block>(std::move(handler))};
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
    struct Token {
        int signal;
        std::uint64_t id;
        ~Token() {
            std::lock_guard guard(hub().mutex);
            hub().sources[signal].erase(id);
        }
    };
    return std::shared_ptr<Token>(new Token{signal, id});
}

void exitProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Messages leave a connection in order: once the bus has answered a call
    // made after them, every notification posted before has reached it. The
    // distributed notification centre posts on a connection of its own.
    for (const QString& name : {QStringLiteral("mac.DistributedNotificationCenter"),
                                QDBusConnection::sessionBus().name()}) {
        QDBusConnection bus(name);
        if (!bus.isConnected())
            continue;
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("GetId")),
                 QDBus::Block, 5000);
    }
    std::_Exit(status);
}

} // namespace mac
