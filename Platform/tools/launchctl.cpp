// launchctl stand-in: launchd of the simulated Mac.
//
//   launchctl print gui/<uid>/<label>
//   launchctl kickstart [-k] [-p] gui/<uid>/<label>
//
// A kickstart starts the agent's program (a child of simmacd) with
// XPC_SERVICE_NAME set to the label; -k ends a running instance first.

#include "ToolCommandLine.h"
#include "sim/client/Link.h"

#include <iostream>
#include <string_view>

// Sends a print or kickstart request to the simulated launchd and passes its answer on. The
// subcommand and the presence of a target are checked first, then each subcommand checks the rest
// of its own arguments before calling the service. The status in the answer becomes the exit
// status.
int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    constexpr std::string_view text = "usage: launchctl print <service-target>\n"
                                      "       launchctl kickstart [-k] [-p] <service-target>\n";
    if (const auto answered = tool::answerHelpOrVersion("launchctl", text, argc, argv))
        return *answered;
    const auto usage = [&](std::string_view what) { return tool::refuse("launchctl", what, text); };
    if (args.empty())
        return usage("which subcommand?");
    if (args[0] != "print" && args[0] != "kickstart")
        return usage("unknown subcommand " + tool::quoted(args[0]));
    if (args.size() < 2)
        return usage(std::string(args[0]) + " needs a service target");
    try {
        if (args[0] == "print" && args.size() > 2)
            return usage("unexpected argument " + tool::quoted(args[2]));
        if (args[0] == "print") {
            const sim::Json answer =
                sim::callService("launchd.print", sim::Json{{"target", args[1]}});
            // An answer without a status counts as a failure. The status also picks the stream, so
            // an error text does not mix with printed output.
            const int status = answer.value("status", 1);
            (status == 0 ? std::cout : std::cerr) << answer.value("text", "");
            return status;
        }
        if (args[0] == "kickstart") {
            bool kill = false, printPid = false;
            std::string_view target;
            // Flags may stand before or after the target. The first argument without a dash is the
            // target; a second one, or an unknown flag, is refused before anything is started.
            for (std::size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "-k")
                    kill = true;
                else if (args[i] == "-p")
                    printPid = true;
                else if (target.empty() && !args[i].starts_with('-'))
                    target = args[i];
                else
                    return usage(
                        (args[i].starts_with('-') ? "unknown option " : "unexpected argument ") +
                        tool::quoted(args[i]));
            }
            if (target.empty())
                return usage("kickstart needs a service target");
            const sim::Json answer = sim::callService(
                "launchd.kickstart", sim::Json{{"target", target}, {"kill", kill}});
            const int status = answer.value("status", 1);
            // The text is shown only on failure. On success the tool prints nothing, unless -p
            // asked for the process id.
            if (status != 0)
                std::cerr << answer.value("text", "") << "\n";
            else if (printPid)
                std::cout << answer.value("pid", 0) << "\n";
            return status;
        }
    } catch (const std::exception& e) {
        std::cerr << "launchctl: " << e.what() << "\n";
        return 1;
    }
    return usage("unknown subcommand " + tool::quoted(args[0]));
}
