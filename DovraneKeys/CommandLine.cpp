/*
 * Turns the argument list into a mode with its values, or into a Refusal holding the reason. The
 * first argument after the program's name selects the mode, and each mode then checks its own
 * remaining arguments.
 */
#include "CommandLine.h"

#include <charconv>
#include <cmath>

namespace dovrane::keys {

namespace {

using Refusal = CommandLine::Refusal;

/// A decimal number of seconds, 0 or more.
std::variant<double, Refusal> secondsOf(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "2.5" passes. "5s" fails because parsing stops before the end, and "inf" fails the finite
    // check although from_chars accepts it.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0)
        return Refusal{"--self-test takes a number of seconds (0 or more), not \"" + text + "\""};
    return value;
}

} // namespace

std::variant<CommandLine, Refusal> CommandLine::read(const std::vector<std::string>& arguments) {
    CommandLine command;
    // With only the program's name, or nothing at all, the defaults stand: helper mode, 0 seconds.
    if (arguments.size() < 2)
        return command;
    const std::string& first = arguments[1];
    if (first == "--self-test") {
        command.mode = Mode::selfTest;
        if (arguments.size() > 2) {
            const auto seconds = secondsOf(arguments[2]);
            if (const auto* refused = std::get_if<Refusal>(&seconds))
                return *refused;
            command.seconds = std::get<double>(seconds);
        }
        if (arguments.size() > 3)
            return Refusal{"--self-test takes one number of seconds, not also \"" + arguments[3] +
                           "\""};
        return command;
    }
    if (first == "--paste-image") {
        if (arguments.size() > 2)
            return Refusal{"--paste-image takes no argument, not \"" + arguments[2] + "\""};
        command.mode = Mode::pasteImage;
        return command;
    }
    if (first == "--finder") {
        command.mode = Mode::finder;
        // Not checked here: FinderActions::runFinderCommand judges the verb and folder.
        command.finderArguments.assign(arguments.begin() + 2, arguments.end());
        return command;
    }
    // An empty reason marks a request for the usage text, not a mistake.
    if ((first == "--help" || first == "-h") && arguments.size() == 2)
        return Refusal{};
    if (first == "--help" || first == "-h")
        return Refusal{first + " takes no argument, not \"" + arguments[2] + "\""};
    return Refusal{"unknown argument \"" + first + "\""};
}

} // namespace dovrane::keys
