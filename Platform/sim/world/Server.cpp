/*
 * Serves one simulated world to other processes by two routes: a D-Bus object answered on the main
 * thread, and a Unix socket whose connections are accepted on a second thread. The first frame on
 * a socket connection decides whether it becomes an event tap or a line for verbs, the latter with
 * a thread of its own. All routes end in the same world, so its verbs are called from several
 * threads. The caller table and the held hot key calls are touched by the bus side alone and have
 * no lock; the set of open lines has one.
 */
#include "sim/world/Server.h"

#include "sim/wire/TapSocket.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim {

namespace {

/// The executable's name of a process of this user, as the kernel says.
std::string programOfPid(pid_t pid) {
    // With an error code given, a process that has already exited, or pid 0, yields an empty name
    // instead of an exception.
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : exe.filename().string();
}

} // namespace

QString Server::serviceName() {
    const char* name = std::getenv("SIMMAC_SERVICE");
    return name && *name ? QString::fromUtf8(name) : QStringLiteral("uk.co.kestovan.simmac");
}

Server::Server(World& world, QObject* parent)
    : QObject(parent)
    , world_(world) {
    // The sink captures nothing of the server: the static names and the shared session bus are all
    // it needs.
    world_.addNoticeSink([](const Json& notice) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceName(), "Notice");
        signal << QString::fromStdString(notice.dump());
        QDBusConnection::sessionBus().send(signal);
    });
}

Server::~Server() {
    // Shutting the listener down makes a blocked accept fail, which ends acceptTaps; closing it
    // alone need not wake that thread.
    if (listener_ >= 0) {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
    }
    // Joined before the lines are shut down, so no new line can be added behind the loop below.
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        // The world may go with the server: no verb may reach it after this.
        std::unique_lock lock(linesMutex_);
        // Only shut down here: serveVerbs still owns the descriptor and closes it once its read
        // fails.
        for (const int fd : lines_)
            ::shutdown(fd, SHUT_RDWR);
        // The wait gives up the mutex, which each serving thread needs to take itself out of the
        // set. A verb already running finishes first.
        linesGone_.wait(lock, [this] { return lines_.empty(); });
    }
    if (!socketPath_.empty())
        ::unlink(socketPath_.c_str());
}

std::optional<std::string> Server::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return "no session bus";
    // The object is registered before the name is claimed, so whoever sees the name appear can
    // already call it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots))
        return "can't register " + objectPath().toStdString();
    if (!bus.registerService(serviceName()))
        return serviceName().toStdString() + " is taken";

    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        // A program that went away without saying so: forget it.
        const auto it = peers_.find(name);
        if (it == peers_.end())
            return;
        // The entry is erased last, as both calls into the world still read the caller from it.
        world_.call("goodbye", Json::object(), it->second);
        world_.removeTapsOf(it->second.pid);
        peers_.erase(it);
        watcher_->removeWatchedService(name);
    });

    // The tap socket: only this user may connect (0600, and the peer's
    // credentials are checked on every connection).
    const QString dir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                            ? qEnvironmentVariable("XDG_RUNTIME_DIR")
                            : QDir::tempPath();
    // User and process id keep servers apart: uid 1000 and pid 4242 give "simmac-1000-4242.sock".
    // A file left by an earlier process with the same pid would make bind fail, hence the unlink.
    socketPath_ =
        (dir + "/simmac-" + QString::number(getuid()) + "-" + QString::number(getpid()) + ".sock")
            .toStdString();
    ::unlink(socketPath_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because the zeroed array must keep one byte for the terminator.
    if (socketPath_.size() >= sizeof address.sun_path)
        return "socket path too long: " + socketPath_;
    std::copy(socketPath_.begin(), socketPath_.end(), address.sun_path);
    // The mask applies as bind creates the file, so there is no moment with wider permissions. It
    // is process-wide and therefore put back at once.
    const mode_t old = ::umask(077);
    const int bound = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::listen(listener_, 16) != 0)
        return "can't listen on " + socketPath_;
    acceptThread_ = std::thread([this] { acceptTaps(); });
    return std::nullopt;
}

Caller Server::callerOf(pid_t pid) {
    return Caller{pid, programOfPid(pid)};
}

bool Server::busOnly(std::string_view verb) {
    // "hotkey.set" is a verb of the world, but it may have to be held, and that takes a D-Bus
    // message to reply to later.
    return verb == "tap.socket" || verb == "idle" || verb.starts_with("hotkey.");
}

QString Server::Call(const QString& verb, const QString& arguments) {
    Caller caller;
    if (calledFromDBus()) {
        const QString sender = message().service();
        if (const auto known = peers_.find(sender); known != peers_.end()) {
            caller = known->second;
        } else {
            // Blocks for a round trip to the bus. A failed lookup gives pid 0, which is not
            // remembered, so the sender's next call asks again.
            const auto reply = connection().interface()->servicePid(sender);
            caller = callerOf(reply.isValid() ? static_cast<pid_t>(reply.value()) : 0);
            if (caller.pid != 0) {
                peers_.emplace(sender, caller);
                watcher_->addWatchedService(sender);
            }
        }
    }
    const std::string name = verb.toStdString();
    // Answered before the arguments are parsed, so they may be anything, even empty.
    if (name == "tap.socket")
        return QString::fromStdString(Json(socketPath_).dump());
    const auto args = dovrane::parseJson(arguments.toStdString());
    if (!args)
        return QString::fromStdString(Json{{"error", "arguments are not JSON"}}.dump());
    if (name == "idle" && calledFromDBus()) {
        // Waiting here would hold up every other call, the taps' own among
        // them: answer from a thread once the events are through.
        setDelayedReply(true);
        // Message and connection are copied now, since the D-Bus context holds only while this
        // slot runs. The value returned below is ignored once the reply is marked as delayed.
        std::thread([this, reply = message().createReply(QString("{}")),
                     bus = connection()]() mutable {
            world_.waitUntilIdle();
            bus.send(reply);
        }).detach();
        return {};
    }
    if (name == "hotkey.hold") {
        // A missing "on" counts as true. When holding ends, the waiting calls are carried out and
        // answered before this one is.
        holdingHotKeysOff_ = args->value("on", true);
        if (!holdingHotKeysOff_)
            releaseHeldHotKeys();
        return QStringLiteral("{}");
    }
    if (name == "hotkey.held") {
        Json held = Json::array();
        for (const HeldCall& call : heldHotKeys_)
            held.push_back(call.args);
        return QString::fromStdString(held.dump());
    }
    // Only switching off is held: {"on": false} waits, while {"on": true} or no "on" goes straight
    // to the world, even past calls already waiting.
    if (name == "hotkey.set" && holdingHotKeysOff_ && !args->value("on", true) &&
        calledFromDBus()) {
        // The caller waits for its answer, as a program switching a hot key
        // off waits for the window server: a test sees what it did before.
        setDelayedReply(true);
        heldHotKeys_.push_back({message(), *args, caller});
        return {};
    }
    return QString::fromStdString(world_.call(name, *args, caller).dump());
}

void Server::releaseHeldHotKeys() {
    // The list is emptied before the first call is made, and the calls run in the order they
    // arrived. They go to the world directly, not through Call.
    for (HeldCall& call : std::exchange(heldHotKeys_, {})) {
        const Json answer = world_.call("hotkey.set", call.args, call.caller);
        QDBusConnection::sessionBus().send(
            call.message.createReply(QString::fromStdString(answer.dump())));
    }
}

void Server::acceptTaps() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // the listener was closed
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        std::string hello;
        // Greetings are read on the accepting thread, so a silent client would otherwise keep
        // everyone else from connecting.
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid() ||
            !readFrame(fd, hello)) {
            ::close(fd);
            continue;
        }
        // A zero timeout means none: after the greeting a connection may stay quiet for as long as
        // it likes.
        timeval none{0, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        const auto details = dovrane::parseJson(hello);
        if (!details || !details->is_object()) {
            ::close(fd);
            continue;
        }
        if (details->value("verbs", false)) {
            {
                // Entered before its thread starts, so the destructor, having joined this thread,
                // finds every line it must wait for.
                const std::lock_guard lock(linesMutex_);
                lines_.insert(fd);
            }
            std::thread([this, fd, caller = callerOf(peer.pid)] {
                serveVerbs(fd, caller);
            }).detach();
            continue;
        }
        auto channel = std::make_shared<SocketTapChannel>(fd);
        // The id goes out before the tap is in the world, so the first frame
        // the tap reads is always its id.
        const std::uint64_t id =
            world_.createTap(callerOf(peer.pid), *details, channel, [fd](std::uint64_t made) {
                std::string payload(reinterpret_cast<const char*>(&made), sizeof made);
                writeFrame(fd, payload);
            });
        if (id == 0) {
            // Zero stands for a refused tap and has the same eight-byte form as an id, so the
            // client reads one frame either way.
            const std::uint64_t refused = 0;
            writeFrame(fd, std::string(reinterpret_cast<const char*>(&refused), sizeof refused));
        }
    }
}

void Server::serveVerbs(int fd, Caller caller) {
    // A request is the verb, a line feed and the arguments' JSON text; the
    // answer is the verb's JSON text.
    std::string request;
    // Ends when the program closes its side, a frame can't be read, or the destructor shuts the
    // line down.
    while (readFrame(fd, request, maxVerbFrame)) {
        // For "goodbye\n{}" the split is 7: the verb is the first seven characters and the JSON
        // starts at 8. Without a line feed the whole request is the verb, and the answer is the
        // JSON error.
        const std::size_t split = request.find('\n');
        const std::string_view verb =
            std::string_view(request).substr(0, std::min(split, request.size()));
        std::optional<Json> args;
        if (split != std::string::npos)
            args = dovrane::parseJson(std::string_view(request).substr(split + 1));
        Json answer;
        if (!args)
            answer = Json{{"error", "arguments are not JSON"}};
        else if (busOnly(verb))
            answer = Json{{"error", "\"" + std::string(verb) + "\" is answered on the bus"}};
        else
            answer = world_.call(std::string(verb), *args, caller);
        if (!writeFrame(fd, answer.dump()))
            break;
    }
    // Close and erase share one lock: the kernel may hand the same number to a new connection at
    // once, and its insert must come after this erase.
    const std::lock_guard lock(linesMutex_);
    ::close(fd);
    lines_.erase(fd);
    // Notified under the lock, so the destructor can't go on while the condition variable is still
    // in use here.
    linesGone_.notify_all();
}

} // namespace sim
