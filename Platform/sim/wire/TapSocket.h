#pragma once

// Private to the simulation: the tap channel between the world and a tap in
// another process, a Unix stream socket of its own per tap. It carries no
// method calls through the bus daemon, so an event's round trip costs about
// what a raw socket round trip costs.
//
// Frames are a 32-bit length and a payload, in the host's byte order (both
// ends are on this machine):
//   hello, tap → world:  the tap's details as JSON text
//   hello, world → tap:  the tap id, 64-bit (0: refused)
//   request, world → tap: kind (1 answer wanted, 2 no answer), 64-bit sequence,
//                         the event
//   reply, tap → world:  64-bit sequence, verdict (0 swallowed, 1 event
//                         follows), the event
// The world drops replies whose sequence is not the one it waits for (an
// answer that came after the time-out).
//
// A thread's verb connection (see Server.h) opens with the hello {"verbs":
// true} and then carries requests (the verb, a line feed, the arguments'
// JSON text) and their answers (JSON text), one at a time.

#include "sim/wire/TapChannel.h"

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
/// A frame of up to `limit` bytes (a tap's frames hold one event; a verb's
/// may hold a whole defaults domain).
bool readFrame(int fd, std::string& payload, std::uint32_t limit);
/// The largest verb frame: the bus's own largest message.
constexpr std::uint32_t maxVerbFrame = 128u << 20;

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
    /// Sets the socket's receive time-out unless it is set so already.
    bool setReceiveTimeout(double seconds);

    int fd_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> closed_{false};
    std::string buffer_;  // bytes read past the last whole frame
    std::string request_; // the frame being sent, kept for its capacity
    double receiveTimeout_ = -1;
};

/// How the tap's end answers a request: the verdict for the event (none:
/// swallowed); `wantsAnswer` is false for a notice that is only told.
using TapAnswer = std::function<std::optional<mac::CGEvent>(mac::CGEventType, const mac::CGEvent&,
                                                            bool wantsAnswer)>;

/// The tap's end of a connection: reads requests as they come, whole or in
/// pieces, and answers each whole one, one read and one write per event.
class TapServer {
public:
    explicit TapServer(int fd)
        : fd_(fd) {}

    /// Reads what the socket has, without waiting, and answers every whole
    /// request read so far; false when the world has gone or sent
    /// something unreadable.
    bool serve(const TapAnswer& answer);

private:
    int fd_;
    std::string buffer_;
    std::string reply_;
};

} // namespace sim
