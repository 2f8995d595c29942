#pragma once

// The helper's command line. launchd starts it with none; the other modes
// are for people and scripts: the self-test, saving the clipboard's image,
// and one Finder action. Anything else is refused with the usage text and
// exit status 64 (EX_USAGE), rather than being taken for a start by hand.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane::keys {

struct CommandLine {
    enum class Mode { helper, selfTest, pasteImage, finder };
    Mode mode = Mode::helper;
    /// `selfTest`: how long to wait for a physical key, 0 for not at all.
    double seconds = 0;
    /// `finder`: every argument after "--finder".
    std::vector<std::string> finderArguments;

    /// The command line was not understood: what to tell the user, empty
    /// when they asked for the usage ("--help").
    struct Refusal {
        std::string reason;
        bool operator==(const Refusal&) const = default;
    };

    /// Reads `arguments`, the program's name first.
    static std::variant<CommandLine, Refusal> read(const std::vector<std::string>& arguments);

    bool operator==(const CommandLine&) const = default;
};

inline constexpr int usageStatus = 64;

inline constexpr std::string_view usageText =
    R"(usage: DovraneKeys                    the keyboard helper, as launchd starts it
       DovraneKeys --self-test [seconds]
                                       check the keyboard path and print a verdict;
                                       with seconds > 0, also wait that long for a
                                       key press and show what it carries
       DovraneKeys --paste-image       save the clipboard's image into Finder's
                                       front folder and print its path
       DovraneKeys --finder <verb> [folder]
                                       one Explorer action in Finder: up, back,
                                       refresh, cut-move, new-text, new-folder
)";

} // namespace dovrane::keys
