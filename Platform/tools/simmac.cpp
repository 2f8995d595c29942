// simmac: drives the simulated Mac that simmacd serves.

#include "sim/EventJson.h"
#include "sim/Link.h"
#include "sim/UsKeyboard.h"

#include <iostream>
#include <sstream>
#include <string_view>

namespace {

using sim::Json;

constexpr std::string_view help = R"(usage: simmac <verb> [arguments]

Scenario and apps
  load <scenario.json>            replace the world by a scenario
  launch <bundle id or name>      launch an installed app
  quit <app>                      quit an app (name, bundle id or pid)
  activate <app>                  bring an app to the front
  approve <label>                 approve a launchd agent waiting for it
Windows
  open <app> <title> [x y w h]    open a window
  close <window>                  close a window (by number)
  move <window> <x> <y> <w> <h>   set a window's frame
  focus <window>                  raise a window and activate its app
  minimise <window> [on|off]      minimise or restore a window
Input
  key <keys>                      press and release, e.g. ctrl+q, cmd+shift+4, #12
  key down|up <key>               press or release one key
  click <x> <y> [button]          click (button 0 left, 1 right, 2 other)
  trust <program> accessibility|screen-recording on|off
Read-backs
  windows                         the window list, front to back
  frontmost                       the frontmost app
  apps                            running apps
  taps                            event taps in placement order
  events [count]                  recently delivered events
  describe                        a summary of the world
  requests                        the network's requests, which it never sends
  activities                      process activities the programs hold
  idle                            wait until every event handed in has arrived
Raw
  call <verb> [json]              any verb of the world, answer as JSON
  help                            this text
)";

Json call(const std::string& verb, const Json& args = Json::object()) {
    Json answer = sim::callService(verb, args);
    if (answer.is_object() && answer.contains("error"))
        throw std::runtime_error(answer.at("error").get<std::string>());
    return answer;
}

Json appArgument(std::string_view app) {
    if (!app.empty() && std::ranges::all_of(app, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return Json{{"pid", std::stoi(std::string(app))}};
    return Json{{"name", app}};
}

double number(std::string_view text) {
    return std::stod(std::string(text));
}

Json frameOf(const std::vector<std::string_view>& a, std::size_t from) {
    return Json::array({number(a.at(from)), number(a.at(from + 1)), number(a.at(from + 2)),
                        number(a.at(from + 3))});
}

/// "ctrl+shift+q" → the key and the modifiers.
std::pair<std::uint16_t, std::uint64_t> chord(std::string_view text) {
    std::uint64_t mods = 0;
    std::optional<std::uint16_t> key;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        if (plus == start && plus + 1 == text.size()) // a lone "+" names no key
            plus = std::string_view::npos;
        const std::string_view part =
            text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        const auto code = sim::keyCodeNamed(part);
        if (!code)
            throw std::runtime_error("no key called \"" + std::string(part) + "\"");
        const auto modifier = sim::modifierOfKey(*code);
        if (plus != std::string_view::npos && !modifier.empty())
            mods |= modifier.rawValue();
        else if (plus != std::string_view::npos)
            throw std::runtime_error("\"" + std::string(part) + "\" is no modifier");
        else
            key = *code;
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    if (!key)
        throw std::runtime_error("no key in \"" + std::string(text) + "\"");
    return {*key, mods};
}

std::string frameText(const Json& frame) {
    std::ostringstream out;
    out << frame[0].get<double>() << "," << frame[1].get<double>() << " " << frame[2].get<double>()
        << "x" << frame[3].get<double>();
    return out.str();
}

void printApp(const Json& app) {
    std::cout << app.value("pid", 0) << "  " << app.value("name", "") << "  "
              << app.value("bundleID", "") << "  " << app.value("policy", "")
              << (app.value("active", false) ? "  active" : "")
              << (app.value("hidden", false) ? "  hidden" : "") << "\n";
}

int run(const std::vector<std::string_view>& a) {
    const std::string_view verb = a.empty() ? "help" : a[0];
    const auto need = [&](std::size_t count) {
        if (a.size() < count + 1)
            throw std::runtime_error(std::string(verb) + " needs " + std::to_string(count) +
                                     " argument(s)");
    };
    if (verb == "help" || verb == "--help" || verb == "-h") {
        std::cout << help;
    } else if (verb == "load") {
        need(1);
        call("load", {{"file", std::filesystem::absolute(std::string(a[1])).string()}});
    } else if (verb == "launch") {
        need(1);
        std::cout << call("launch", {{"name", a[1]}}).value("pid", 0) << "\n";
    } else if (verb == "quit" || verb == "activate") {
        need(1);
        call(std::string(verb), appArgument(a[1]));
    } else if (verb == "approve") {
        need(1);
        call("sm.approve", {{"label", a[1]}});
    } else if (verb == "open") {
        need(2);
        Json args = appArgument(a[1]);
        args["title"] = a[2];
        if (a.size() >= 7)
            args["frame"] = frameOf(a, 3);
        std::cout << call("open", args).value("window", 0) << "\n";
    } else if (verb == "close" || verb == "focus") {
        need(1);
        call(std::string(verb), {{"window", std::stoul(std::string(a[1]))}});
    } else if (verb == "move") {
        need(5);
        call("move", {{"window", std::stoul(std::string(a[1]))}, {"frame", frameOf(a, 2)}});
    } else if (verb == "minimise" || verb == "minimize") {
        need(1);
        call("minimise",
             {{"window", std::stoul(std::string(a[1]))}, {"on", a.size() < 3 || a[2] != "off"}});
    } else if (verb == "key") {
        need(1);
        if ((a[1] == "down" || a[1] == "up") && a.size() >= 3) {
            const auto code = sim::keyCodeNamed(a[2]);
            if (!code)
                throw std::runtime_error("no key called \"" + std::string(a[2]) + "\"");
            call(a[1] == "down" ? "keydown" : "keyup", {{"code", *code}});
        } else {
            const auto [key, mods] = chord(a[1]);
            call("key", {{"code", key}, {"mods", mods}});
        }
    } else if (verb == "click") {
        need(2);
        call("click", {{"x", number(a[1])},
                       {"y", number(a[2])},
                       {"button", a.size() > 3 ? std::stoi(std::string(a[3])) : 0}});
    } else if (verb == "trust") {
        need(3);
        const bool on = a[3] == "on" || a[3] == "true" || a[3] == "yes";
        const std::string kind = a[2] == "screen-recording" ? "screenRecording" : "accessibility";
        call("trust", {{"program", a[1]}, {kind, on}});
    } else if (verb == "windows") {
        for (const Json& w : call("windows"))
            std::cout << w.value("number", 0u) << "  " << w.value("owner", "") << " ("
                      << w.value("pid", 0) << ")  \"" << w.value("title", "") << "\"  "
                      << frameText(w.at("frame"))
                      << (w.value("minimised", false) ? "  minimised" : "")
                      << (w.value("onScreen", true) ? "" : "  off-screen")
                      << (w.value("layer", 0) ? "  layer " + std::to_string(w.value("layer", 0))
                                              : "")
                      << "\n";
    } else if (verb == "frontmost") {
        const Json app = call("frontmost");
        if (app.is_null())
            std::cout << "none\n";
        else
            printApp(app);
    } else if (verb == "apps") {
        for (const Json& app : call("apps"))
            printApp(app);
    } else if (verb == "taps") {
        static const char* locations[] = {"hid", "session", "annotated session"};
        for (const Json& t : call("taps"))
            std::cout << t.value("id", 0) << "  " << t.value("program", "") << " ("
                      << t.value("owner", 0) << ")  "
                      << locations[std::min(t.value("location", 1u), 2u)] << "  "
                      << (t.value("listenOnly", false) ? "listen-only" : "active") << "  mask 0x"
                      << std::hex << t.value("mask", std::uint64_t{0}) << std::dec
                      << (t.value("enabled", true) ? "" : "  disabled") << "\n";
    } else if (verb == "events") {
        const Json events = call("events");
        const std::size_t count = a.size() > 1 ? std::stoul(std::string(a[1])) : 20;
        const std::size_t from = events.size() > count ? events.size() - count : 0;
        for (std::size_t i = from; i < events.size(); ++i)
            std::cout << events[i].value("text", "") << "  → pid " << events[i].value("to", 0)
                      << "\n";
    } else if (verb == "requests") {
        for (const Json& r : call("net.requests")) {
            std::cout << r.value("method", "") << " " << r.value("url", "") << "  (from "
                      << r.value("from", "") << ")\n";
            const Json headers = r.value("headers", Json::object());
            for (const auto& [name, value] : headers.items())
                std::cout << "  " << name << ": " << value.get<std::string>() << "\n";
            std::cout << "  " << r.value("body", "") << "\n";
        }
    } else if (verb == "activities") {
        for (const Json& a : call("activities"))
            std::cout << a.value("program", "") << " (" << a.value("pid", 0) << ")  0x" << std::hex
                      << a.value("options", std::uint64_t{0}) << std::dec << "  \""
                      << a.value("reason", "") << "\"\n";
    } else if (verb == "describe") {
        std::cout << call("describe").value("text", "");
    } else if (verb == "idle") {
        call("idle");
    } else if (verb == "call") {
        need(1);
        Json args = Json::object();
        if (a.size() > 2) {
            const auto parsed = dovrane::parseJson(a[2]);
            if (!parsed)
                throw std::runtime_error("arguments are not JSON");
            args = *parsed;
        }
        std::cout << sim::callService(std::string(a[1]), args).dump() << "\n";
    } else {
        std::cerr << "simmac: no verb \"" << verb << "\"\n" << help;
        return 64;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "simmac: " << e.what() << "\n";
        return 1;
    }
}
