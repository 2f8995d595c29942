#pragma once

// Private to the platform layer: how this process reaches the world. In
// process (sim::InProcess) the link calls the world directly; otherwise it
// talks to `simmacd` on the session bus (BusLink.cpp), with taps on their own
// Unix-socket connections.

#include "DovraneKit/Json.h"
#include "mac/EventTaps.h"
#include "mac/RunLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

using dovrane::Json;

/// One tap of this process: its callback and where it runs. Shared by the
/// tap's port, its run-loop source and the channel that delivers its events.
class TapHost : public std::enable_shared_from_this<TapHost> {
public:
    explicit TapHost(mac::CGEventTapCallBack callback);

    /// Runs the callback where the tap lives: on the run loop that holds its
    /// source, else on the calling thread. With a time-out (seconds, not
    /// negative) answers none when the callback has not finished by then;
    /// without, waits for it.
    std::optional<std::optional<mac::CGEvent>> run(mac::CGEventType type, const mac::CGEvent& event,
                                                   std::optional<double> timeout);
    void setRunLoop(std::shared_ptr<mac::RunLoop> loop);
    /// After this the callback is never called again.
    void drop();

    /// Serves the tap's own socket connection to the world until it closes,
    /// then closes `fd`. While the tap's source is on a run loop that can
    /// wait on descriptors, that loop's thread waits on the socket and runs
    /// the callback itself, as a run loop waits on a tap's port; otherwise
    /// the calling thread reads and hands each event to `run`.
    void serveConnection(int fd);

    std::uint64_t id = 0;

private:
    struct Connection;
    /// Moves the connection's socket to `loop`, or back to its own thread.
    void placeConnection(const std::shared_ptr<Connection>& connection,
                         const std::shared_ptr<mac::RunLoop>& loop);

    mac::CGEventTapCallBack callback_;
    std::mutex mutex_;
    std::shared_ptr<mac::RunLoop> loop_;
    std::weak_ptr<Connection> connection_;
    std::atomic<bool> live_{true};
};

class Link {
public:
    virtual ~Link() = default;
    /// One verb of the world; throws std::runtime_error when the world cannot
    /// be reached at all.
    virtual Json call(const std::string& verb, const Json& args) = 0;
    /// Creates a tap served by `host`; 0 when refused.
    virtual std::uint64_t createTap(const Json& details, std::shared_ptr<TapHost> host) = 0;
    /// Stops calling the tap (the world has forgotten it already).
    virtual void dropTap(std::uint64_t id) = 0;
    /// One verb whose answer nobody reads, in order with this thread's other
    /// verbs; the caller does not wait for it where the link can help it.
    virtual void post(const std::string& verb, const Json& args) { call(verb, args); }
    /// Each change notice of the world reaches this process (`dispatchNotice`).
    virtual bool hearsNotices() const { return false; }
};

/// One verb of simmacd's world, sent without introducing this process as a
/// running app (for the stand-in tools and `simmac`). Throws
/// std::runtime_error when simmacd cannot be reached.
Json callService(const std::string& verb, const Json& args);

/// What a program tells the world when it introduces itself: an accessory
/// app with its bundle identifier ($SIMMAC_BUNDLE_ID, else the main
/// bundle's), so that other processes find it by that identifier.
Json helloArguments();

/// The link of this process: the in-process world when one is set, else the
/// session bus (connected on first use).
Link& link();
void setInProcessLink(std::shared_ptr<Link> link);

/// Change notices for this process (Accessibility observers, workspace
/// notifications), in the form World::NoticeSink hands them out.
using NoticeHandler = std::function<void(const Json& notice)>;
/// Adds a handler; answers a token for `removeNoticeHandler`.
std::uint64_t addNoticeHandler(NoticeHandler handler);
void removeNoticeHandler(std::uint64_t token);
/// Called by the links with each notice.
void dispatchNotice(const Json& notice);

/// Whether this process holds a permission, by the verb that asks the world
/// ("ax.trusted", "screen.trusted"; never one that prompts). A Mac answers
/// such a question from the process's side at no cost, so a process that
/// hears the world's notices asks once and keeps the answer until the world
/// tells of a change of trust; false when the world cannot be reached.
bool permitted(const std::string& verb);
/// The answer of a verb without arguments that only a notice of the world
/// changes (trust, the display options): kept as `permitted` keeps its
/// answers, asked again after such a notice; none when it answered an
/// error or the world cannot be reached.
std::optional<Json> keptAnswer(const std::string& verb);

/// The answer of a verb, or none when it answered {"error": ...}.
std::optional<Json> callOrNone(const std::string& verb, const Json& args);
/// A verb whose answer would be thrown away: the caller goes on at once
/// (see Link::post); a world that cannot be reached is not said.
void postOrNone(const std::string& verb, const Json& args);

} // namespace sim
