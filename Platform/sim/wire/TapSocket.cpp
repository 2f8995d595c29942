/*
 * Carries tap events over a stream socket between the world, which uses SocketTapChannel, and a
 * tap's process, which uses TapServer. Both cut the stream into frames, a 4-byte length and then
 * the payload. A request holds a kind byte (1 wants an answer, 2 does not), a sequence number and
 * an event; a reply holds the sequence, a verdict byte and, for verdict 1, an event. Each end
 * keeps unfinished frames in its buffer_ between calls. Once the channel finds its connection
 * broken it stays closed and lets events pass unchanged.
 */
#include "sim/wire/TapSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sim {

namespace {

/// The fixed part of an event on the wire.
struct WireEvent {
    // Copied to the socket byte for byte in host order, so both ends must agree on field order,
    // sizes and padding. With 64-bit fields aligned to 8 bytes it takes 88 bytes: 84 of fields and
    // 4 of padding.
    std::uint32_t type;
    std::uint32_t sourceState;
    std::uint64_t flags;
    std::int64_t keyboardType;
    std::int64_t userData;
    std::int64_t button;
    std::int64_t clickState;
    double x, y, timestamp;
    std::int32_t sourcePid;
    std::uint32_t window;
    std::uint16_t keycode;
    std::uint8_t autorepeat;
    std::uint8_t unicodeLength;
};

template <class T>
void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(const char*& at, const char* end, T& value) {
    if (end - at < static_cast<std::ptrdiff_t>(sizeof value))
        return false;
    // Copied with memcpy because the position in the buffer need not be aligned for T.
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return in place of a SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Limits the payload to 65536 bytes, far above the largest request's 137: 1 for the kind, 8 for
// the sequence, 88 for the struct and 40 for 20 text units.
constexpr std::uint32_t maxFrame = 1 << 16;

} // namespace

void appendEvent(std::string& out, const mac::CGEvent& e) {
    // Longer text is cut to 20 UTF-16 units, the bound readEvent enforces; a higher count would
    // make it reject the event.
    const auto units = std::min<std::size_t>(e.unicode.size(), 20);
    WireEvent w{static_cast<std::uint32_t>(e.type),
                static_cast<std::uint32_t>(e.sourceState),
                e.flags,
                e.keyboardType,
                e.userData,
                e.mouseButton,
                e.clickState,
                e.location.x,
                e.location.y,
                e.timestamp,
                e.sourcePid,
                e.windowUnderPointer,
                e.keycode,
                static_cast<std::uint8_t>(e.autorepeat),
                static_cast<std::uint8_t>(units)};
    append(out, w);
    out.append(reinterpret_cast<const char*>(e.unicode.data()), units * sizeof(char16_t));
}

bool readEvent(const char*& at, const char* end, mac::CGEvent& e) {
    WireEvent w;
    // The count is tested only once take has filled it, and the bytes left must cover the text
    // before it is copied. On failure e is untouched, but at may already be past the struct.
    if (!take(at, end, w) || w.unicodeLength > 20 ||
        end - at < static_cast<std::ptrdiff_t>(w.unicodeLength * sizeof(char16_t)))
        return false;
    e.type = static_cast<mac::CGEventType>(w.type);
    e.sourceState =
        static_cast<mac::CGEventSourceStateID>(static_cast<std::int32_t>(w.sourceState));
    e.flags = w.flags;
    e.keyboardType = w.keyboardType;
    e.userData = w.userData;
    e.mouseButton = w.button;
    e.clickState = w.clickState;
    e.location = {w.x, w.y};
    e.timestamp = w.timestamp;
    e.sourcePid = w.sourcePid;
    e.windowUnderPointer = w.window;
    e.keycode = w.keycode;
    e.autorepeat = w.autorepeat != 0;
    e.unicode.resize(w.unicodeLength);
    std::memcpy(e.unicode.data(), at, w.unicodeLength * sizeof(char16_t));
    at += w.unicodeLength * sizeof(char16_t);
    return true;
}

bool writeFrame(int fd, const std::string& payload) {
    std::string frame;
    frame.reserve(4 + payload.size());
    // The length leaves out its own 4 bytes. Joined to the payload, it can go out in the same
    // send.
    append(frame, static_cast<std::uint32_t>(payload.size()));
    frame += payload;
    return writeAll(fd, frame.data(), frame.size());
}

bool readFrame(int fd, std::string& payload) {
    return readFrame(fd, payload, maxFrame);
}

bool readFrame(int fd, std::string& payload, std::uint32_t limit) {
    std::uint32_t length = 0;
    // The limit is tested before the resize, so a corrupt length cannot ask for gigabytes.
    if (!readAll(fd, reinterpret_cast<char*>(&length), sizeof length) || length > limit)
        return false;
    payload.resize(length);
    return readAll(fd, payload.data(), length);
}

// ---------------------------------------------------------------- the world's end

SocketTapChannel::SocketTapChannel(int fd)
    : fd_(fd) {}

SocketTapChannel::~SocketTapChannel() {
    ::close(fd_);
}

TapChannel::Verdict SocketTapChannel::call(std::uint64_t, mac::CGEventType type,
                                           const mac::CGEvent& event, double timeout) {
    // With no tap left to ask, the event goes on unchanged and counts as answered, not as timed
    // out.
    if (closed_)
        return {true, event};
    const std::uint64_t sequence = ++sequence_;
    std::string& request = request_;
    // Holds four bytes for the length, known only once the event is appended. The string is a
    // member so that its memory is reused.
    request.assign(4, '\0');
    append(request, std::uint8_t{1});
    append(request, sequence);
    mac::CGEvent sent = event;
    // The type argument replaces the event's own, and is what the tap's end hands to its callback.
    sent.type = type;
    appendEvent(request, sent);
    const auto length = static_cast<std::uint32_t>(request.size() - 4);
    std::memcpy(request.data(), &length, sizeof length);
    if (!writeAll(fd_, request.data(), request.size())) {
        closed_ = true;
        return {true, event};
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(timeout);
    // The answer usually comes whole and first: one blocking read, bounded
    // by the socket's receive time-out, takes it. Anything else (late
    // answers, pieces) goes through the loop with the exact deadline.
    if (buffer_.empty() && setReceiveTimeout(timeout)) {
        char chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // A time-out shows as EAGAIN or EWOULDBLOCK and is left, like EINTR, to the loop below;
        // other errors and end of stream close the channel.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            closed_ = true;
            return {true, event};
        }
        if (n > 0)
            buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    for (;;) {
        // Whole frames already read come first.
        while (buffer_.size() >= 4) {
            std::uint32_t size = 0;
            std::memcpy(&size, buffer_.data(), 4);
            if (size > maxFrame) {
                closed_ = true;
                return {true, event};
            }
            if (buffer_.size() < 4 + size)
                break;
            const char* at = buffer_.data() + 4;
            const char* end = at + size;
            std::uint64_t answered = 0;
            std::uint8_t verdict = 0;
            mac::CGEvent changed;
            const bool whole = take(at, end, answered) && take(at, end, verdict);
            const bool changedRead = whole && verdict != 0 && readEvent(at, end, changed);
            // The pointers at and end lead into buffer_, so the event has to be decoded before
            // this erase.
            buffer_.erase(0, 4 + size);
            // If request 7 timed out, its answer may arrive while request 8 waits; the sequence
            // number keeps it from being taken for the answer to 8.
            if (!whole || answered != sequence)
                continue; // a late answer to an earlier request
            if (verdict == 0)
                return {true, std::nullopt};
            // A changed event that cannot be decoded falls back to the original, so the input is
            // not lost.
            if (!changedRead)
                return {true, event};
            return {true, std::move(changed)};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() < 0)
            return {false, std::nullopt};
        pollfd p{fd_, POLLIN, 0};
        // The time left is cut to whole milliseconds: 0.4 ms becomes 0, and the added 1 keeps poll
        // from returning at once and spinning.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue; // the deadline check above ends it
        char chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0) {
            closed_ = true;
            return {true, event};
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool SocketTapChannel::setReceiveTimeout(double seconds) {
    if (seconds == receiveTimeout_)
        return true;
    const double whole = std::max(seconds, 0.0);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(whole);
    // 0.25 seconds gives 0 s and 250000 µs; 1.5 gives 1 s and 500000 µs.
    tv.tv_usec = static_cast<suseconds_t>((whole - static_cast<double>(tv.tv_sec)) * 1e6);
    if (tv.tv_sec == 0 && tv.tv_usec == 0)
        tv.tv_usec = 1; // zero would mean no time-out at all
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return false;
    // Stored only after success, so a failed setting is tried again and an unchanged one skips the
    // system call.
    receiveTimeout_ = seconds;
    return true;
}

void SocketTapChannel::tell(std::uint64_t, mac::CGEventType type, const mac::CGEvent& event) {
    if (closed_)
        return;
    std::string request;
    append(request, std::uint8_t{2});
    append(request, std::uint64_t{0});
    mac::CGEvent sent = event;
    sent.type = type;
    appendEvent(request, sent);
    if (!writeFrame(fd_, request))
        closed_ = true;
}

// ---------------------------------------------------------------- the tap's end

bool TapServer::serve(const TapAnswer& answer) {
    char chunk[1024];
    ssize_t n;
    do
        n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (n <= 0)
        return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));

    std::size_t used = 0;
    while (buffer_.size() - used >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, buffer_.data() + used, sizeof length);
        if (length > maxFrame)
            return false;
        if (buffer_.size() - used - 4 < length)
            break;
        const char* at = buffer_.data() + used + 4;
        const char* end = at + length;
        used += 4 + length;
        std::uint8_t kind = 0;
        std::uint64_t sequence = 0;
        mac::CGEvent event;
        if (!take(at, end, kind) || !take(at, end, sequence) || !readEvent(at, end, event))
            return false;
        const bool wantsAnswer = kind == 1;
        auto verdict = answer(event.type, event, wantsAnswer);
        // The callback sees events of kind 2 as well, but its result is dropped and no reply is
        // sent.
        if (!wantsAnswer)
            continue;
        reply_.assign(4, '\0');
        append(reply_, sequence);
        append(reply_, static_cast<std::uint8_t>(verdict ? 1 : 0));
        if (verdict)
            appendEvent(reply_, *verdict);
        const auto size = static_cast<std::uint32_t>(reply_.size() - 4);
        std::memcpy(reply_.data(), &size, sizeof size);
        if (!writeAll(fd_, reply_.data(), reply_.size()))
            return false;
    }
    // Handled frames are removed in one go; the start of an unfinished one moves to the front for
    // the next call.
    buffer_.erase(0, used);
    return true;
}

} // namespace sim
