#pragma once

// Private to the simulation: how the world reaches a tap. In process the
// channel calls the callback directly; across processes it is the tap's own
// Unix-socket connection (TapSocket.cpp).

#include "mac/CGEvent.h"

#include <cstdint>
#include <optional>

namespace sim {

class TapChannel {
public:
    virtual ~TapChannel() = default;

    struct Verdict {
        /// False when the tap did not answer within the time-out.
        bool answered = false;
        /// The event to pass on; none when the tap swallowed it.
        std::optional<mac::CGEvent> event;
    };

    /// Asks an active tap for its verdict, waiting at most `timeout` seconds.
    virtual Verdict call(std::uint64_t tap, mac::CGEventType type, const mac::CGEvent& event,
                         double timeout) = 0;
    /// Shows a listen-only tap an event, or tells a tap it was disabled; no
    /// answer is awaited.
    virtual void tell(std::uint64_t tap, mac::CGEventType type, const mac::CGEvent& event) = 0;
    /// The tap's process has gone (its connection closed).
    virtual bool closed() const { return false; }
};

} // namespace sim
