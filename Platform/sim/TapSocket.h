#pragma once

// Private to the simulation: the tap channel between the world and a tap in
// another process, a Unix stream socket of its own per tap. It carries no
// method calls through the bus daemon, so an event's round trip costs about
// what a raw socket round trip costs.
//
// Frames are a 32-bit length and a payload, in the host's byte order (both
// ends are on this machine):
//   hello, tap → world:  the tap's spec as JSON text
//   hello, world → tap:  the tap id, 64-bit (0: refused)
//   request, world → tap: kind (1 answer wanted, 2 no answer), 64-bit sequence,
//                         the event
//   reply, tap → world:  64-bit sequence, verdict (0 swallowed, 1 event
//                         follows), the event
// The world drops replies whose sequence is not the one it waits for (an
// answer that came after the time-out).

#include "sim/TapChannel.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

/// Event ⇄ bytes.
void appendEvent(std::string& out, const mac::CGEvent& event);
bool readEvent(const char*& at, const char* end, mac::CGEvent& event);

/// Whole frames over a blocking socket; false when the peer has gone.
bool writeFrame(int fd, const std::string& payload);
bool readFrame(int fd, std::string& payload);

/// The world's end of a tap's connection. Only the world's event thread
/// writes requests, so calls never interleave.
class SocketTapChannel : public TapChannel {
public:
    explicit SocketTapChannel(int fd);
    ~SocketTapChannel() override;

    Verdict call(std::uint64_t tap, mac::CGEventType type, const mac::CGEvent& event,
                 double timeout) override;
    void tell(std::uint64_t tap, mac::CGEventType type, const mac::CGEvent& event) override;
    bool closed() const override { return closed_; }

private:
    int fd_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> closed_{false};
    std::string buffer_; // bytes read past the last whole frame
};

/// The tap's end: serves requests on the calling thread until the socket
/// closes. `answer` gets each event and returns the verdict.
void serveTapConnection(
    int fd, const std::function<std::optional<mac::CGEvent>(mac::CGEventType, const mac::CGEvent&,
                                                            bool wantsAnswer)>& answer);

} // namespace sim
