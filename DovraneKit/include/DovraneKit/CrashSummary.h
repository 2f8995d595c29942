#pragma once

// The short form of a macOS crash report of one of our programs, as the main
// app's crash scanner sends it: a reason that groups like crashes, the
// faulting thread's stack on one line, and the app version.

#include <optional>
#include <string>
#include <string_view>

namespace dovrane {

struct CrashSummary {
    /// "crash_", the exception type, "_", and the top frame in the image asked
    /// for (that image's name followed by "+none" when no frame lies in it).
    std::string reason;
    /// The faulting thread's frames ("image+0xoffset"), innermost first,
    /// joined with " < " and cut to 500 user-perceived characters.
    std::string frames;
    /// The app version the report records; "0" when it has none.
    std::string version;

    /// Reads one ".ips" report: a JSON header line, then a JSON body. `image`
    /// names the program whose frames matter ("DovraneKeys" for the helper's
    /// reports). Nothing for a report that is malformed, holds no usable
    /// frame, or whose process was ended by anyone but its exception handler.
    /// Pure; never throws.
    static std::optional<CrashSummary> parse(std::string_view ips, std::string_view image);

    friend bool operator==(const CrashSummary&, const CrashSummary&) = default;
};

} // namespace dovrane
