#pragma once

// What every tool of the simulated Mac says of its command line: --help (or
// -h) prints its usage and --version its version, both with status 0; a
// command line it cannot take is refused on standard error, the first line
// naming what it refuses, with status 64 (EX_USAGE).

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#ifndef DOVRANE_VERSION
#define DOVRANE_VERSION "?"
#endif

namespace tool {

inline constexpr int usageStatus = 64;

/// The status when the command line is only --help, -h or --version, which
/// have been answered; none otherwise.
inline std::optional<int> answerHelpOrVersion(std::string_view name, std::string_view usage,
                                              int argc, char** argv) {
    if (argc != 2)
        return std::nullopt;
    const std::string_view only = argv[1];
    if (only == "--help" || only == "-h") {
        std::cout << usage;
        return 0;
    }
    if (only == "--version") {
        std::cout << name << " (simulated Mac) " << DOVRANE_VERSION << "\n";
        return 0;
    }
    return std::nullopt;
}

/// Refuses the command line: "<name>: <what>", then the usage.
inline int refuse(std::string_view name, std::string_view what, std::string_view usage) {
    std::cerr << name << ": " << what << "\n" << usage;
    return usageStatus;
}

inline std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace tool
