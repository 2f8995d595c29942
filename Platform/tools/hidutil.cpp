// hidutil stand-in: sets and reads HID properties of the simulated Mac.
//
//   hidutil property [--matching <JSON>] --set <JSON>
//   hidutil property [--matching <JSON>] --get <key>
//
// {"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":n,
// "HIDKeyboardModifierMappingDst":m},…]} maps keys of the matching keyboards;
// an empty list clears the mapping.

#include "sim/client/Link.h"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "property") {
        std::cerr << "usage: hidutil property [--matching <json>] (--set <json> | --get <key>)\n";
        return 64;
    }
    sim::Json request = sim::Json::object();
    std::optional<std::string> get;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const bool last = i + 1 == args.size();
        if ((args[i] == "--matching" || args[i] == "-m") && !last) {
            const auto matching = dovrane::parseJson(args[++i]);
            if (!matching) {
                std::cerr << "hidutil: --matching needs JSON\n";
                return 1;
            }
            request["matching"] = *matching;
        } else if ((args[i] == "--set" || args[i] == "-s") && !last) {
            const auto properties = dovrane::parseJson(args[++i]);
            if (!properties || !properties->is_object()) {
                std::cerr << "hidutil: --set needs a JSON object\n";
                return 1;
            }
            request["properties"] = *properties;
        } else if ((args[i] == "--get" || args[i] == "-g") && !last)
            get = std::string(args[++i]);
        else {
            std::cerr << "hidutil: unknown option " << args[i] << "\n";
            return 64;
        }
    }
    try {
        if (get) {
            const sim::Json value = sim::callService("hid.get", sim::Json{{"key", *get}});
            std::cout << (value.is_null() ? "(null)" : value.dump()) << "\n";
            return 0;
        }
        if (!request.contains("properties")) {
            std::cerr << "hidutil: nothing to set\n";
            return 64;
        }
        const sim::Json answer = sim::callService("hid.set", request);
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
