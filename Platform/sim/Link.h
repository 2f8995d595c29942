#pragma once

// Private to the platform layer: how this process reaches the world. In
// process (sim::InProcess) the link calls the world directly; otherwise it
// talks to `simmacd` on the session bus (BusLink.cpp), with taps on their own
// Unix-socket connections.

#include "DovraneKit/Json.h"
#include "mac/EventTaps.h"

#include <functional>
#include <memory>
#include <string>

namespace sim {

using dovrane::Json;

class Link {
public:
    virtual ~Link() = default;
    /// One verb of the world; throws std::runtime_error when the world cannot
    /// be reached at all.
    virtual Json call(const std::string& verb, const Json& args) = 0;
    /// Creates a tap served by `callback`; 0 when refused.
    virtual std::uint64_t createTap(const Json& spec, mac::CGEventTapCallBack callback) = 0;
    /// Stops calling the tap (the world has forgotten it already).
    virtual void dropTap(std::uint64_t id) = 0;
};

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

/// The answer of a verb, or none when it answered {"error": ...}.
std::optional<Json> callOrNone(const std::string& verb, const Json& args);

} // namespace sim
