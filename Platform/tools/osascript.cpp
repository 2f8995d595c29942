// osascript stand-in: runs the Finder scripts the programs send against the
// simulated Mac's Finder (see sim/AppleScript.h for what it understands).
//
//   osascript -e <script>

#include "sim/AppleScript.h"
#include "sim/client/Link.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string script;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-e" && i + 1 < argc)
            script += (script.empty() ? "" : "\n") + std::string(argv[++i]);
        else {
            std::cerr << "usage: osascript -e statement\n";
            return 1;
        }
    }
    try {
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
