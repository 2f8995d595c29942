// hidutil stand-in: sets and reads HID properties of the simulated Mac.
//
//   hidutil property [--matching <JSON>] --set <JSON>
//   hidutil property [--matching <JSON>] --get <key>
//
// {"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":n,
// "HIDKeyboardModifierMappingDst":m},…]} maps keys of the matching keyboards;
// an empty list clears the mapping.

#include "ToolCommandLine.h"
#include "sim/client/Link.h"

#include <iostream>
#include <string_view>

// Turns one property command into a single service call. The loop first reads every option into
// request or get, so a command line with a bad option is refused before anything is sent. A read
// then goes out as hid.get and a change as hid.set, and exceptions from either call end as status
// 1.
int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    constexpr std::string_view text =
        "usage: hidutil property [--matching <json>] (--set <json> | --get <key>)\n";
    if (const auto answered = tool::answerHelpOrVersion("hidutil", text, argc, argv))
        return *answered;
    if (args.empty())
        return tool::refuse("hidutil", "which command?", text);
    if (args[0] != "property")
        return tool::refuse("hidutil", "unknown command " + tool::quoted(args[0]), text);
    sim::Json request = sim::Json::object();
    std::optional<std::string> get;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // An option in last place has no value to take. It then misses its own branch and reaches
        // the final one, which tells a missing value from an unknown option.
        const bool last = i + 1 == args.size();
        if ((args[i] == "--matching" || args[i] == "-m") && !last) {
            // The increment steps over the value, so the loop does not read it as an option.
            // Matching may be any JSON value, while the properties below must be an object.
            const auto matching = dovrane::parseJson(args[++i]);
            if (!matching)
                return tool::refuse("hidutil", "--matching needs JSON", text);
            request["matching"] = *matching;
        } else if ((args[i] == "--set" || args[i] == "-s") && !last) {
            const auto properties = dovrane::parseJson(args[++i]);
            if (!properties || !properties->is_object())
                return tool::refuse("hidutil", "--set needs a JSON object", text);
            request["properties"] = *properties;
        } else if ((args[i] == "--get" || args[i] == "-g") && !last)
            get = std::string(args[++i]);
        else {
            const bool takesValue = args[i] == "--matching" || args[i] == "-m" ||
                                    args[i] == "--set" || args[i] == "-s" || args[i] == "--get" ||
                                    args[i] == "-g";
            return tool::refuse("hidutil",
                                takesValue ? tool::quoted(args[i]) + " needs a value"
                                           : "unknown option " + tool::quoted(args[i]),
                                text);
        }
    }
    try {
        // A read is served first, so a command line with both --get and --set only reads.
        if (get) {
            const sim::Json value = sim::callService("hid.get", sim::Json{{"key", *get}});
            std::cout << (value.is_null() ? "(null)" : value.dump()) << "\n";
            return 0;
        }
        // Reached when neither was given, for example with --matching alone.
        if (!request.contains("properties"))
            return tool::refuse("hidutil", "nothing to set or get", text);
        const sim::Json answer = sim::callService("hid.set", request);
        // The service reports a refusal inside its answer, not as an exception, so it has to be
        // looked for here.
        if (answer.contains("error")) {
            std::cerr << "hidutil: " << answer.at("error").get<std::string>() << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hidutil: " << e.what() << "\n";
        return 1;
    }
}
