// The link to `simmacd` on the session bus: verbs as D-Bus calls, notices as
// D-Bus signals, each tap on a Unix socket of its own to the server. A thread
// other than the main one calls verbs over a Unix socket of its own too: a
// blocking D-Bus call from such a thread is handed to QtDBus's connection
// thread and its answer handed back, two wake-ups of idle threads besides
// the bus daemon's, where a Mac app's thread messages the app it asks
// directly. The main thread keeps the bus, where its calls stay in order
// with the posts it does not wait for.
//
// A program that has introduced itself lives in simmacd's session: when the
// server's bus name goes (simmacd ended or was killed), the program is sent
// SIGTERM, as launchd sends it to every agent when the user logs out, so
// that it leaves by its ordinary way and puts back what it can.

#include "mac/Log.h"
#include "sim/client/Link.h"
#include "sim/wire/TapSocket.h"
#include "sim/world/Server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

/// The world's one method, Call(verb, JSON arguments).
QDBusMessage worldCall(const std::string& verb, const Json& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        Server::serviceName(), Server::objectPath(), Server::interfaceName(), "Call");
    message << QString::fromStdString(verb) << QString::fromStdString(args.dump());
    return message;
}

/// Connects to the server's socket; -1 when it cannot.
int connectTo(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socketPath.size() >= sizeof address.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// A thread's own connection for verbs, closed when the thread ends.
struct VerbLine {
    int fd = -1;
    /// Whether a connection was tried: a server without one is not asked
    /// again on every call.
    bool tried = false;
    VerbLine() = default;
    VerbLine(const VerbLine&) = delete;
    VerbLine& operator=(const VerbLine&) = delete;
    ~VerbLine() {
        if (fd >= 0)
            ::close(fd);
    }

    Json call(const std::string& verb, const Json& args) {
        std::string request = verb;
        request += '\n';
        request += args.dump();
        std::string answer;
        if (!writeFrame(fd, request) || !readFrame(fd, answer, maxVerbFrame)) {
            // The verb may have been done: it is not sent again on the bus.
            ::close(fd);
            fd = -1;
            throw std::runtime_error("simulated Mac not reachable: simmacd closed the connection");
        }
        auto parsed = dovrane::parseJson(answer);
        if (!parsed)
            throw std::runtime_error("simulated Mac answered no JSON");
        return std::move(*parsed);
    }
};

bool onTheMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

/// Hears the server's Notice signal on the main thread and hands it on.
class NoticeReceiver : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void notice(const QString& json) {
        const auto parsed = dovrane::parseJson(json.toStdString());
        if (!parsed)
            return;
        // Accessibility notices belong to the observer's owner alone.
        if (parsed->value("notice", "") == "ax" && parsed->value("owner", 0) != getpid())
            return;
        dispatchNotice(*parsed);
    }
};

class BusLink : public Link {
public:
    BusLink() {
        // Without a bus there is nothing to hear, and every call fails.
        if (QCoreApplication::instance() && QDBusConnection::sessionBus().isConnected()) {
            receiver_ = new NoticeReceiver;
            receiver_->moveToThread(QCoreApplication::instance()->thread());
            QDBusConnection::sessionBus().connect(Server::serviceName(), Server::objectPath(),
                                                  Server::interfaceName(), "Notice", receiver_,
                                                  SLOT(notice(QString)));
            auto* watcher =
                new QDBusServiceWatcher(Server::serviceName(), QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForUnregistration);
            watcher->moveToThread(QCoreApplication::instance()->thread());
            QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, watcher,
                             [this] { worldGone(); });
        }
    }

    Json call(const std::string& verb, const Json& args) override {
        introduce();
        if (VerbLine* line = ownLine(verb))
            return line->call(verb, args);
        return send(verb, args);
    }

    std::uint64_t createTap(const Json& details, std::shared_ptr<TapHost> host) override {
        introduce();
        const Json path = send("tap.socket", Json::object());
        if (!path.is_string())
            return 0;
        const int fd = connectTo(path.get<std::string>());
        if (fd < 0)
            return 0;
        std::string reply;
        if (!writeFrame(fd, details.dump()) || !readFrame(fd, reply) || reply.size() != 8) {
            ::close(fd);
            return 0;
        }
        std::uint64_t id = 0;
        std::memcpy(&id, reply.data(), sizeof id);
        if (id == 0) {
            ::close(fd);
            return 0;
        }
        {
            // A descriptor of the link's own: the serving thread closes its
            // one when the connection ends, and the number may then name
            // another file by the time the tap is dropped.
            std::lock_guard lock(mutex_);
            sockets_[id] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        // The tap's connection thread: serves the socket while the tap's
        // run loop does not wait on it itself.
        std::thread([fd, host] { host->serveConnection(fd); }).detach();
        return id;
    }

    void post(const std::string& verb, const Json& args) override {
        introduce();
        // Waited for on a thread's own connection, so that the thread's
        // later calls, which take it too, find it done.
        if (VerbLine* line = ownLine(verb)) {
            line->call(verb, args);
            return;
        }
        // The bus keeps one connection's messages in order and simmacd
        // answers them one at a time, so a later call still finds this one
        // done; sent without waiting, the call asks for no reply at all.
        QDBusConnection::sessionBus().send(worldCall(verb, args));
    }

    bool hearsNotices() const override { return receiver_ != nullptr; }

    void dropTap(std::uint64_t id) override {
        std::lock_guard lock(mutex_);
        if (const auto it = sockets_.find(id); it != sockets_.end()) {
            if (it->second >= 0) {
                ::shutdown(it->second, SHUT_RDWR);
                ::close(it->second);
            }
            sockets_.erase(it);
        }
    }

private:
    Json send(const std::string& verb, const Json& args) { return callService(verb, args); }

    /// The calling thread's own connection for the verb; none on the main
    /// thread, for the server's own verbs, and where there is no socket.
    VerbLine* ownLine(std::string_view verb) {
        if (onTheMainThread() || Server::busOnly(verb))
            return nullptr;
        thread_local VerbLine line;
        if (line.fd < 0 && !line.tried) {
            line.tried = true;
            std::call_once(socketAsked_, [&] {
                const Json path = send("tap.socket", Json::object());
                if (path.is_string())
                    socketPath_ = path.get<std::string>();
            });
            if (!socketPath_.empty())
                line.fd = connectTo(socketPath_);
            if (line.fd >= 0 && !writeFrame(line.fd, Json{{"verbs", true}}.dump())) {
                ::close(line.fd);
                line.fd = -1;
            }
            if (line.fd >= 0) {
                // As long as a bus call may take.
                const timeval limit{30, 0};
                ::setsockopt(line.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            }
        }
        return line.fd >= 0 ? &line : nullptr;
    }

    /// A program says hello once, so the world lists it as a running app.
    void introduce() {
        std::call_once(introduced_, [&] {
            send("hello", helloArguments());
            inSession_ = true;
        });
    }

    void worldGone() {
        if (!inSession_.exchange(false))
            return;
        mac::Logger("uk.co.kestovan.simmac", "session")
            .log("the simulated Mac has gone away; ending with its session");
        ::kill(::getpid(), SIGTERM);
    }

    NoticeReceiver* receiver_ = nullptr;
    std::once_flag introduced_;
    std::once_flag socketAsked_;
    std::string socketPath_;
    std::atomic<bool> inSession_{false};
    std::mutex mutex_;
    std::map<std::uint64_t, int> sockets_;
};

} // namespace

Json callService(const std::string& verb, const Json& args) {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(worldCall(verb, args), QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (!QDBusConnection::sessionBus().isConnected())
            throw std::runtime_error("simulated Mac not reachable: no session bus (start the "
                                     "programs under dbus-run-session)");
        if (reply.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown")
            throw std::runtime_error("simulated Mac not reachable: simmacd does not serve " +
                                     Server::serviceName().toStdString() + " on this session bus");
        throw std::runtime_error("simulated Mac not reachable: " +
                                 reply.errorMessage().toStdString());
    }
    const auto answer = dovrane::parseJson(reply.arguments().first().toString().toStdString());
    if (!answer)
        throw std::runtime_error("simulated Mac answered no JSON");
    return *answer;
}

std::shared_ptr<Link> makeBusLink() {
    return std::make_shared<BusLink>();
}

} // namespace sim

#include "BusLink.moc"
