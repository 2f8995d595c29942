// osascript stand-in: runs the Finder scripts the programs send against the
// simulated Mac's Finder (see sim/AppleScript.h for what it understands).
//
//   osascript -e <script>

#include "ToolCommandLine.h"
#include "sim/AppleScript.h"
#include "sim/client/Link.h"

#include <iostream>
#include <string>

// Joins the statements of the command line into one script and runs it, with the world's services
// within reach. Both output streams and the exit status come from the script's result.
int main(int argc, char** argv) {
    constexpr std::string_view text = "usage: osascript -e statement [-e statement ...]\n";
    if (const auto answered = tool::answerHelpOrVersion("osascript", text, argc, argv))
        return *answered;
    std::string script;
    // Each -e adds a line, so -e a -e b runs as the two lines a and b of one script. A -e in last
    // place has no statement and is refused.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-e" && i + 1 < argc)
            script += (script.empty() ? "" : "\n") + std::string(argv[++i]);
        else
            return tool::refuse("osascript",
                                argument == "-e" ? "-e needs a statement"
                                                 : "unknown argument " + tool::quoted(argument),
                                text);
    }
    if (argc < 2)
        return tool::refuse("osascript", "no statement (-e)", text);
    try {
        // The interpreter reaches the simulated Mac only through this function. An exception from
        // the service that it lets through ends as status 1 below.
        const sim::ScriptResult result =
            sim::runAppleScript(script, [](const std::string& verb, const sim::Json& args) {
                return sim::callService(verb, args);
            });
        std::cout << result.output;
        std::cerr << result.error;
        return result.status;
    } catch (const std::exception& e) {
        std::cerr << "osascript: " << e.what() << "\n";
        return 1;
    }
}
