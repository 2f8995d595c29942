// pluginkit stand-in: the simulated Mac's app extensions and the user's
// election of each.
//
//   pluginkit -m -i <identifier>                   the extension, with its election:
//                                                  "+" used, "-" ignored, " " neither
//   pluginkit -e use|ignore|default -i <identifier>   elect it
//
// -m prints nothing for an identifier it does not know, as the real tool
// prints no match.

#include "sim/client/Link.h"

#include <iostream>
#include <optional>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: pluginkit -m -i <identifier> | -e use|ignore|default -i <identifier>\n";
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    bool match = false;
    std::optional<std::string> election;
    std::optional<std::string> id;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-m")
            match = true;
        else if (arg == "-e" && i + 1 < argc)
            election = argv[++i];
        else if (arg == "-i" && i + 1 < argc)
            id = argv[++i];
        else if (arg == "-v" || arg == "-A" || arg == "-D")
            continue; // more detail, which the stand-in does not give
        else
            return usage();
    }
    if (!id || match == election.has_value())
        return usage();
    try {
        if (match) {
            const sim::Json found = sim::callService("pluginkit.match", sim::Json{{"id", *id}});
            if (!found.is_object())
                return 0;
            const std::string elected = found.value("election", "");
            const char* mark = elected == "use" ? "+" : elected == "ignore" ? "-" : " ";
            std::cout << "     " << mark << "    " << found.value("id", "") << "("
                      << found.value("version", "") << ")\n";
            return 0;
        }
        const sim::Json answer =
            sim::callService("pluginkit.elect", sim::Json{{"id", *id}, {"election", *election}});
        if (answer.is_object() && answer.contains("error")) {
            std::cerr << "pluginkit: " << answer.at("error").get<std::string>() << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "pluginkit: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
