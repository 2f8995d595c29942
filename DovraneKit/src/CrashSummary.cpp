/*
 * Reduces a crash report, one JSON header line followed by a JSON body, to a signature, a list of
 * stack frames and a version. The body is checked in stages, exception type first, then images,
 * threads, the faulting thread's frames and the termination, and the first stage that fails yields
 * nullopt. The helpers return pointers into the parsed header and body, so both must outlive every
 * lookup. Frames become text in stack order, and that one list feeds both the signature and the
 * joined stack.
 */
#include "DovraneKit/CrashSummary.h"

#include "DovraneKit/Json.h"
#include "DovraneKit/Text.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace dovrane {

namespace {

constexpr std::size_t framesLimit = 500;

// Null stands for an absent key. The pointer reaches into `object` and is valid only while that
// value lives unchanged.
const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts null so that it can wrap `member` directly: an absent key and a value of another type
// both come out as null.
const std::string* textOf(const Json* v) {
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

/// A JSON integer (not a real number that happens to be whole).
std::optional<std::int64_t> integer(const Json* v) {
    if (!v)
        return std::nullopt;
    // The library counts unsigned numbers as integers too, and its parser stores literals without
    // a minus sign as unsigned. So -3 is taken here and 3 goes through the next branch.
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // Tested before the cast: 9223372036854775807 passes, while one more has no signed
        // counterpart and gives nullopt.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

// An empty array passes, so callers still need their own range or emptiness checks. Once it
// returns true, elements can be searched by key without testing their type again.
bool isListOfObjects(const Json* v) {
    if (!v || !v->is_array())
        return false;
    for (const auto& e : *v) {
        if (!e.is_object())
            return false;
    }
    return true;
}

/// Lower-case hexadecimal without leading zeros. Offsets past the signed
/// range come as unsigned JSON numbers and are written as they stand.
std::string hex(const Json& offset) {
    char buf[24];
    if (offset.is_number_unsigned()) {
        std::snprintf(buf, sizeof buf, "%llx",
                      static_cast<unsigned long long>(offset.get<std::uint64_t>()));
        return buf;
    }
    const auto v = offset.get<std::int64_t>();
    // The negation is done in unsigned arithmetic because the smallest 64-bit value has no
    // positive signed counterpart. For example, -16 has magnitude 16 and is written "-10".
    const auto magnitude =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::snprintf(buf, sizeof buf, "%s%llx", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude));
    return buf;
}

std::string firstCharacters(std::string s, std::size_t limit) {
    // Each user-perceived character takes at least one byte.
    if (s.size() <= limit)
        return s;
    // Cutting by whole characters keeps a multi-byte one from being split, so the result may hold
    // more bytes than `limit`.
    const auto chars = text::characters(s);
    if (chars.size() <= limit)
        return s;
    std::string out;
    for (std::size_t i = 0; i < limit; ++i)
        out += chars[i];
    return out;
}

} // namespace

std::optional<CrashSummary> CrashSummary::parse(std::string_view ips, std::string_view image) {
    // Header line, then body.
    const auto lineFeed = ips.find('\n');
    if (lineFeed == std::string_view::npos)
        return std::nullopt;
    const auto header = parseJson(ips.substr(0, lineFeed));
    if (!header || !header->is_object())
        return std::nullopt;
    // Everything after the first line feed is the body, which may itself span many lines.
    const auto body = parseJson(ips.substr(lineFeed + 1));
    if (!body || !body->is_object())
        return std::nullopt;

    const Json* exception = member(*body, "exception");
    const std::string* exceptionType =
        exception && exception->is_object() ? textOf(member(*exception, "type")) : nullptr;
    if (!exceptionType)
        return std::nullopt;

    const Json* images = member(*body, "usedImages");
    const Json* threads = member(*body, "threads");
    if (!isListOfObjects(images) || !isListOfObjects(threads))
        return std::nullopt;

    const auto faulting = integer(member(*body, "faultingThread"));
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. With three threads 0 to 2 pass; with none, every index fails.
    if (!faulting || *faulting < 0 || static_cast<std::uint64_t>(*faulting) >= threads->size())
        return std::nullopt;
    const Json* stack = member((*threads)[static_cast<std::size_t>(*faulting)], "frames");
    if (!isListOfObjects(stack))
        return std::nullopt;

    // Frames that name no known image or carry no offset are left out.
    std::vector<std::string> frameTexts;
    for (const auto& frame : *stack) {
        const auto index = integer(member(frame, "imageIndex"));
        if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= images->size())
            continue;
        const std::string* name =
            textOf(member((*images)[static_cast<std::size_t>(*index)], "name"));
        const Json* offset = member(frame, "imageOffset");
        // Signed and unsigned integers both pass, the two forms `hex` can write; a real such as
        // 16.0 drops the frame.
        if (!name || !offset || !offset->is_number_integer())
            continue;
        frameTexts.push_back(*name + "+0x" + hex(*offset));
    }
    if (frameTexts.empty())
        return std::nullopt;

    // Only crashes that the exception handler ended are ours to report.
    if (const Json* termination = member(*body, "termination");
        termination && termination->is_object()) {
        // A missing termination object or a `byProc` that is not text does not reject the report;
        // only a different name does.
        if (const std::string* byProc = textOf(member(*termination, "byProc"));
            byProc && *byProc != "exc handler")
            return std::nullopt;
    }

    // The plus sign belongs to the prefix so that image "App" does not match a frame such as
    // "AppHelper+0x10".
    const std::string prefix = std::string(image) + "+";
    std::string top = prefix + "none";
    // The frame nearest the start of the stack wins. With "Lib+0x10" then "App+0x20" and image
    // "App", `top` is "App+0x20"; without a match it stays "App+none".
    for (const auto& f : frameTexts) {
        if (f.starts_with(prefix)) {
            top = f;
            break;
        }
    }

    std::string joined;
    for (std::size_t i = 0; i < frameTexts.size(); ++i) {
        if (i > 0)
            joined += " < ";
        joined += frameTexts[i];
    }

    const std::string* version = textOf(member(*header, "app_version"));
    return CrashSummary{"crash_" + *exceptionType + "_" + top,
                        firstCharacters(std::move(joined), framesLimit), version ? *version : "0"};
}

} // namespace dovrane
