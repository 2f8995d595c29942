/*
 * Routes calls by verb to a simulated Mac and fans its notices out to handlers in this process.
 * link() picks the route: a link installed by InProcess wins, otherwise the bus link is used.
 * Requests go out through Link::call, and notices come back from the world's sink through
 * dispatchNotice. linkMutex guards the choice of link, noticeMutex the handler table, and each
 * LocalLink locks its own taps.
 */
#include "sim/Link.h"

#include "sim/TapChannel.h"
#include "sim/World.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <unistd.h>

namespace sim {

namespace {

std::mutex linkMutex;
std::shared_ptr<Link> inProcess;
std::shared_ptr<Link> bus;

std::mutex noticeMutex;
std::map<std::uint64_t, NoticeHandler> noticeHandlers;
std::uint64_t nextNoticeToken = 1;

/// A tap of this process, called directly on the world's event thread.
class LocalChannel : public TapChannel {
public:
    explicit LocalChannel(mac::CGEventTapCallBack callback)
        : callback_(std::move(callback)) {}

    void drop() { live_ = false; }

    Verdict call(std::uint64_t, mac::CGEventType type, const mac::CGEvent& event,
                 double timeout) override {
        // A dropped tap answers at once with the event unchanged, so events still reaching it pass
        // through.
        if (!live_)
            return {true, event};
        using clock = std::chrono::steady_clock;
        // The limit is in seconds: with a timeout of 0.5, a callback that took 0.7 has its result
        // discarded.
        const auto start = clock::now();
        auto result = callback_(type, event);
        // A callback in this process cannot be interrupted; one that ran past
        // the limit counts as not having answered, as across processes.
        if (std::chrono::duration<double>(clock::now() - start).count() > timeout)
            return {false, std::nullopt};
        return {true, std::move(result)};
    }

    void tell(std::uint64_t, mac::CGEventType type, const mac::CGEvent& event) override {
        if (live_)
            callback_(type, event);
    }

private:
    mac::CGEventTapCallBack callback_;
    std::atomic<bool> live_{true};
};

class LocalLink : public Link {
public:
    LocalLink(World& world, Caller caller)
        : world_(world)
        , caller_(std::move(caller)) {}

    Json call(const std::string& verb, const Json& args) override {
        return world_.call(verb, args, caller_);
    }

    std::uint64_t createTap(const Json& spec, mac::CGEventTapCallBack callback) override {
        auto channel = std::make_shared<LocalChannel>(std::move(callback));
        const std::uint64_t id = world_.createTap(caller_, spec, channel);
        // Id 0 means no tap was made, so nothing is kept for dropTap to find.
        if (id != 0) {
            std::lock_guard lock(mutex_);
            channels_[id] = channel;
        }
        return id;
    }

    void dropTap(std::uint64_t id) override {
        std::lock_guard lock(mutex_);
        if (const auto it = channels_.find(id); it != channels_.end()) {
            // The channel is silenced before it is erased, because the world was handed a shared
            // pointer to it too and may still call it.
            it->second->drop();
            channels_.erase(it);
        }
    }

private:
    World& world_;
    Caller caller_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<LocalChannel>> channels_;
};

} // namespace

std::shared_ptr<Link> makeBusLink(); // BusLink.cpp

Link& link() {
    std::lock_guard lock(linkMutex);
    if (inProcess)
        return *inProcess;
    if (!bus)
        bus = makeBusLink();
    return *bus;
}

void setInProcessLink(std::shared_ptr<Link> link) {
    std::lock_guard lock(linkMutex);
    inProcess = std::move(link);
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
    // Handlers are copied and then run without the lock, so one may add or remove handlers without
    // deadlocking on noticeMutex. One removed meanwhile can still get this notice. Tokens rise, so
    // handlers run in order of registration.
    std::vector<NoticeHandler> handlers;
    {
        std::lock_guard lock(noticeMutex);
        for (const auto& [token, handler] : noticeHandlers)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers)
        handler(notice);
}

std::optional<Json> callOrNone(const std::string& verb, const Json& args) {
    try {
        Json answer = link().call(verb, args);
        // An answer holding "error" and a thrown exception look the same to the caller: no value.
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
    // The sink captures the flag and the pid, not this object, so it can outlive InProcess;
    // clearing the flag silences it. A missing owner reads as 0, so an "ax" notice without one is
    // dropped.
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

// States are matched by position, so InProcess objects must be destroyed in reverse order of
// creation.
InProcess::~InProcess() {
    *inProcessStack.back().alive = false;
    inProcessStack.pop_back();
    setInProcessLink(nullptr);
}

} // namespace sim
