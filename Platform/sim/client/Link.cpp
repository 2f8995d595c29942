#include "sim/client/Link.h"

#include "mac/Bundle.h"
#include "mac/Connection.h"
#include "sim/World.h"
#include "sim/wire/TapChannel.h"
#include "sim/wire/TapSocket.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sim {

namespace {

std::mutex linkMutex;
std::shared_ptr<Link> inProcess;
// Never destroyed: work still in flight as the process exits (a queue's
// block, a status item's last word) may reach for it after main returns.
std::shared_ptr<Link>& bus = *new std::shared_ptr<Link>;

std::mutex noticeMutex;
// Never destroyed, as the link: a handler may be removed as the process exits.
std::map<std::uint64_t, NoticeHandler>& noticeHandlers =
    *new std::map<std::uint64_t, NoticeHandler>;
std::uint64_t nextNoticeToken = 1;

/// The world's way to a tap of this process.
class LocalChannel : public TapChannel {
public:
    explicit LocalChannel(std::shared_ptr<TapHost> host)
        : host_(std::move(host)) {}

    Verdict call(std::uint64_t, mac::CGEventType type, const mac::CGEvent& event,
                 double timeout) override {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        auto result = host_->run(type, event, timeout);
        // A callback run on the world's own thread cannot be cut short; one
        // that ran past the limit counts as not having answered.
        if (!result || std::chrono::duration<double>(clock::now() - start).count() > timeout)
            return {false, std::nullopt};
        return {true, std::move(*result)};
    }

    void tell(std::uint64_t, mac::CGEventType type, const mac::CGEvent& event) override {
        host_->run(type, event, 0.0);
    }

private:
    std::shared_ptr<TapHost> host_;
};

class LocalLink : public Link {
public:
    LocalLink(World& world, Caller caller)
        : world_(world)
        , caller_(std::move(caller)) {}

    Json call(const std::string& verb, const Json& args) override {
        return world_.call(verb, args, caller_);
    }

    std::uint64_t createTap(const Json& details, std::shared_ptr<TapHost> host) override {
        return world_.createTap(caller_, details, std::make_shared<LocalChannel>(std::move(host)));
    }

    void dropTap(std::uint64_t) override {}

private:
    World& world_;
    Caller caller_;
};

} // namespace

std::shared_ptr<Link> makeBusLink(); // BusLink.cpp

// ---------------------------------------------------------------- TapHost

TapHost::TapHost(mac::CGEventTapCallBack callback)
    : callback_(std::move(callback)) {}

/// A tap's socket connection to the world. Whoever reads it (the serving
/// thread, or the run loop's thread) holds `readMutex`, so each request is
/// read and answered once, in order.
struct TapHost::Connection {
    explicit Connection(int fd)
        : fd(fd)
        , server(fd)
        , wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Connection() {
        ::close(fd);
        if (wake >= 0)
            ::close(wake);
    }

    const int fd;
    std::mutex readMutex;
    TapServer server;
    /// Interrupts the serving thread's wait when a run loop takes over.
    const int wake;

    std::mutex mutex;
    std::condition_variable changed;
    /// The run loop waiting on the socket; none while the thread serves.
    std::shared_ptr<mac::RunLoop> loop;
    bool closed = false;

    void wakeThread() {
        changed.notify_all();
        if (wake < 0)
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
    }

    /// The world has gone: nobody waits on the socket any more.
    void close() {
        std::shared_ptr<mac::RunLoop> old;
        {
            std::lock_guard lock(mutex);
            closed = true;
            old = std::exchange(loop, nullptr);
        }
        if (old)
            old->removeDescriptorSource(fd);
        wakeThread();
    }
};

void TapHost::setRunLoop(std::shared_ptr<mac::RunLoop> loop) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        loop_ = loop;
        connection = connection_.lock();
    }
    if (connection)
        placeConnection(connection, loop);
}

void TapHost::placeConnection(const std::shared_ptr<Connection>& connection,
                              const std::shared_ptr<mac::RunLoop>& loop) {
    std::shared_ptr<mac::RunLoop> old;
    {
        std::lock_guard lock(connection->mutex);
        if (connection->closed)
            return;
        old = std::exchange(connection->loop, nullptr);
    }
    if (old)
        old->removeDescriptorSource(connection->fd);
    // Weak: a source left on a loop must not keep the tap or its socket.
    const bool onLoop =
        loop && connection->wake >= 0 &&
        loop->addDescriptorSource(
            connection->fd, [weakHost = weak_from_this(), weak = std::weak_ptr(connection)] {
                const auto host = weakHost.lock();
                const auto connection = weak.lock();
                if (!host || !connection)
                    return;
                bool open;
                {
                    // Held by the serving thread, which may be waiting for
                    // this very loop to run the callback: let the loop turn.
                    std::unique_lock lock(connection->readMutex, std::try_to_lock);
                    if (!lock)
                        return;
                    open = connection->server.serve(
                        [&](mac::CGEventType type, const mac::CGEvent& event, bool) {
                            return host->live_ ? host->callback_(type, event)
                                               : std::optional<mac::CGEvent>(event);
                        });
                }
                if (!open)
                    connection->close();
            });
    if (onLoop) {
        std::lock_guard lock(connection->mutex);
        if (connection->closed)
            loop->removeDescriptorSource(connection->fd);
        else
            connection->loop = loop;
    }
    connection->wakeThread();
}

void TapHost::serveConnection(int fd) {
    const auto connection = std::make_shared<Connection>(fd);
    std::shared_ptr<mac::RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        connection_ = connection;
        loop = loop_;
    }
    if (loop)
        placeConnection(connection, loop);

    const TapAnswer toTap = [&](mac::CGEventType type, const mac::CGEvent& event,
                                bool wantsAnswer) {
        auto verdict = run(type, event, wantsAnswer ? std::nullopt : std::optional<double>(0.0));
        return verdict ? std::move(*verdict) : std::optional<mac::CGEvent>(event);
    };
    for (;;) {
        {
            // While a run loop waits on the socket, this thread only waits
            // for the connection to come back to it or to end.
            std::unique_lock lock(connection->mutex);
            connection->changed.wait(lock, [&] { return connection->closed || !connection->loop; });
            if (connection->closed)
                break;
        }
        pollfd polled[2] = {{fd, POLLIN, 0}, {connection->wake, POLLIN, 0}};
        const int count = connection->wake >= 0 ? 2 : 1;
        if (::poll(polled, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            connection->close();
            break;
        }
        if (count == 2 && polled[1].revents) {
            std::uint64_t n = 0;
            [[maybe_unused]] const auto r = ::read(connection->wake, &n, sizeof n);
        }
        if (polled[0].revents) {
            bool open;
            {
                std::lock_guard lock(connection->readMutex);
                open = connection->server.serve(toTap);
            }
            if (!open) {
                connection->close();
                break;
            }
        }
    }
    std::lock_guard lock(mutex_);
    connection_.reset();
}

void TapHost::drop() {
    live_ = false;
}

std::optional<std::optional<mac::CGEvent>>
TapHost::run(mac::CGEventType type, const mac::CGEvent& event, std::optional<double> timeout) {
    if (!live_)
        return std::optional<mac::CGEvent>(event);
    std::shared_ptr<mac::RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = loop_;
    }
    if (!loop)
        return callback_(type, event);

    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::optional<mac::CGEvent>> result;
    };
    auto pending = std::make_shared<Pending>();
    loop->perform(
        // Weak: a block left on a loop that stopped must not keep the tap, and
        // with it the loop, alive.
        [weak = weak_from_this(), self = pending, type, event] {
            const auto host = weak.lock();
            auto verdict = host && host->live_ ? host->callback_(type, event)
                                               : std::optional<mac::CGEvent>(event);
            std::lock_guard lock(self->mutex);
            self->result = std::move(verdict);
            self->done.notify_all();
        },
        mac::RunLoopMode::common);
    std::unique_lock lock(pending->mutex);
    if (!timeout)
        pending->done.wait(lock, [&] { return pending->result.has_value(); });
    else
        pending->done.wait_for(lock, std::chrono::duration<double>(*timeout),
                               [&] { return pending->result.has_value(); });
    return pending->result;
}

Link& link() {
    std::lock_guard lock(linkMutex);
    if (inProcess)
        return *inProcess;
    if (!bus)
        bus = makeBusLink();
    return *bus;
}

// ------------------------------------------------- permissions, display options

namespace {

struct Kept {
    std::mutex mutex;
    /// Counts the changes heard: an answer asked for before one and
    /// arriving after it is not kept.
    std::uint64_t changes = 0;
    std::map<std::string, Json, std::less<>> answers;
};

/// A change of trust, or of the display options, that the world tells of.
bool changesKeptAnswers(const Json& notice) {
    const std::string kind = notice.value("notice", "");
    return kind == "trust" || (kind == "workspace" &&
                               notice.value("name", "") == "accessibilityDisplayOptionsDidChange");
}

Kept& kept() {
    static Kept* const shared = [] {
        auto* k = new Kept;
        addNoticeHandler([k](const Json& notice) {
            if (!changesKeptAnswers(notice))
                return;
            std::lock_guard lock(k->mutex);
            ++k->changes;
            k->answers.clear();
        });
        return k;
    }();
    return *shared;
}

/// Another world answers from now on.
void forgetKept() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    ++k.changes;
    k.answers.clear();
}

} // namespace

void setInProcessLink(std::shared_ptr<Link> link) {
    {
        std::lock_guard lock(linkMutex);
        inProcess = std::move(link);
    }
    forgetKept();
}

std::optional<Json> keptAnswer(const std::string& verb) {
    Kept& k = kept();
    const bool keeps = link().hearsNotices();
    std::uint64_t changes = 0;
    {
        std::lock_guard lock(k.mutex);
        if (const auto it = k.answers.find(verb); keeps && it != k.answers.end())
            return it->second;
        changes = k.changes;
    }
    auto answer = callOrNone(verb, Json::object());
    if (answer && keeps) {
        std::lock_guard lock(k.mutex);
        if (k.changes == changes)
            k.answers[verb] = *answer;
    }
    return answer;
}

bool permitted(const std::string& verb) {
    const auto answer = keptAnswer(verb);
    return answer && answer->is_boolean() && answer->get<bool>();
}

std::uint64_t addNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(noticeMutex);
    const std::uint64_t token = nextNoticeToken++;
    noticeHandlers.emplace(token, std::move(handler));
    return token;
}

void removeNoticeHandler(std::uint64_t token) {
    std::lock_guard lock(noticeMutex);
    noticeHandlers.erase(token);
}

void dispatchNotice(const Json& notice) {
    std::vector<NoticeHandler> handlers;
    {
        std::lock_guard lock(noticeMutex);
        for (const auto& [token, handler] : noticeHandlers)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        handler(notice);
}

Json helloArguments() {
    Json hello{{"policy", "accessory"}};
    if (const char* id = std::getenv("SIMMAC_BUNDLE_ID"))
        hello["bundleID"] = id;
    else if (auto main = mac::Bundle::main().bundleIdentifier())
        hello["bundleID"] = *main;
    return hello;
}

void postOrNone(const std::string& verb, const Json& args) {
    try {
        link().post(verb, args);
    } catch (const std::exception&) {
    }
}

std::optional<Json> callOrNone(const std::string& verb, const Json& args) {
    try {
        Json answer = link().call(verb, args);
        if (answer.is_object() && answer.contains("error"))
            return std::nullopt;
        return answer;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- InProcess

namespace {
struct InProcessState {
    std::shared_ptr<std::atomic<bool>> alive;
};
std::vector<InProcessState> inProcessStack;
} // namespace

InProcess::InProcess(World& world, std::string program) {
    const Caller caller{getpid(), std::move(program)};
    auto alive = std::make_shared<std::atomic<bool>>(true);
    world.addNoticeSink([alive, pid = caller.pid](const Json& notice) {
        if (!*alive)
            return;
        // Accessibility notices go to the observer's owner; the rest to all.
        if (notice.value("notice", "") == "ax" && notice.value("owner", 0) != pid)
            return;
        dispatchNotice(notice);
    });
    world.call("hello", Json{{"policy", "accessory"}}, caller);
    setInProcessLink(std::make_shared<LocalLink>(world, caller));
    inProcessStack.push_back({alive});
}

InProcess::~InProcess() {
    *inProcessStack.back().alive = false;
    inProcessStack.pop_back();
    setInProcessLink(nullptr);
}

} // namespace sim

std::optional<std::string> mac::unreachable() {
    try {
        sim::link().call("frontmost", sim::Json::object());
        return std::nullopt;
    } catch (const std::exception& e) {
        return e.what();
    }
}
