// killall stand-in: ends the simulated Mac's apps of a name (Finder and the
// Dock come back, as launchd starts them again).
//
//   killall [-<signal>] <name>...

#include "ToolCommandLine.h"
#include "sim/client/Link.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    constexpr std::string_view text = "usage: killall [-signal] procname ...\n";
    if (const auto answered = tool::answerHelpOrVersion("killall", text, argc, argv))
        return *answered;
    std::vector<std::string_view> names;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            names.emplace_back(argv[i]);
    if (names.empty())
        return tool::refuse("killall", "which process?", text);
    int ended = 0;
    try {
        for (std::string_view name : names) {
            const sim::Json answer = sim::callService("killall", sim::Json{{"name", name}});
            ended += answer.is_number() ? answer.get<int>() : 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "killall: " << e.what() << "\n";
        return 1;
    }
    if (ended == 0) {
        std::cerr << "No matching processes belonging to you were found\n";
        return 1;
    }
    return 0;
}
