// simmac: drives the simulated Mac that simmacd serves.

#include "sim/DesktopPicture.h"
#include "sim/client/Link.h"
#include "sim/wire/Wire.h"
#include "sim/world/UsKeyboard.h"

#include <QGuiApplication>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

using sim::Json;

/// One verb of the command line: its arguments as the help shows them, and
/// how many it takes.
struct Verb {
    std::string_view name;
    // Shown in the help and also in the refusal when too few arguments are given, so it should
    // read well after "needs".
    std::string_view arguments;
    std::string_view what;
    // The bounds count the arguments after the verb. Where a name has two rows, as key and mouse
    // do, run checks only the first row's bounds, so those must be wide enough for both forms; the
    // second row serves the help.
    std::size_t least = 0, most = 0;
};

struct Section {
    std::string_view title;
    std::vector<Verb> verbs;
};

// One table feeds both the help text and the argument counts. It is built once and lives until the
// program ends, which lets verbNamed hand out pointers into it. A row alone does not make a verb
// work: run needs a branch of the same name.
const std::vector<Section>& sections() {
    static const std::vector<Section> all{
        {"Scenario and apps",
         {{"load", "<scenario.json>", "replace the world by a scenario", 1, 1},
          {"launch", "<bundle id or name>", "launch an installed app", 1, 1},
          {"quit", "<app>", "quit an app (name, bundle id or pid)", 1, 1},
          {"activate", "<app>", "bring an app to the front", 1, 1},
          {"approve", "<label>", "approve a launchd agent waiting for it", 1, 1}}},
        {"Windows",
         {{"open", "<app> <title> [x y w h]", "open a window", 2, 6},
          {"close", "<window>", "close a window (by number)", 1, 1},
          {"move", "<window> <x> <y> <w> <h>", "set a window's frame", 5, 5},
          {"focus", "<window>", "raise a window and activate its app", 1, 1},
          {"minimise", "<window> [on|off]", "minimise or restore a window", 1, 2}}},
        {"Input",
         {{"key", "<keys>", "press and release, e.g. ctrl+q, cmd+shift+4, #12", 1, 2},
          {"key", "down|up <key>", "press or release one key", 2, 2},
          {"type", "<text>", "type text on the US keyboard, key by key", 1, 1},
          {"open-panel", "<path>... | --cancel",
           "choose paths in the open panel an app waits on, or cancel it", 1, 32},
          {"click", "<x> <y> [button] [mods] [xN]",
           "click (button 0 left, 1 right, 2 other) holding modifiers (e.g. alt+shift), as the "
           "Nth click of a multiple click",
           2, 5},
          {"mouse", "down|up <x> <y> [button] [mods] [xN]", "press or release a mouse button", 3,
           6},
          {"mouse", "move|drag <x> <y> [button] [mods]",
           "move the pointer, or drag it with a button held", 3, 5},
          {"trust", "<program> accessibility|screen-recording on|off",
           "allow or refuse a program a service", 3, 3},
          {"display", "add <id> [x y w h] | remove <id>", "plug in or unplug a display", 2, 6},
          {"reduce-motion", "on|off", "the display's Reduce Motion setting", 1, 1},
          {"reduce-transparency", "on|off", "the display's Reduce Transparency setting", 1, 1},
          {"memory-pressure", "warning|critical", "tell the programs memory is short", 1, 1}}},
        {"Clock and region",
         {{"clock", "[+N|-N|<seconds since 1970>]",
           "show the Mac's clock, move it by N seconds or set it", 0, 1},
          {"sleep", "<seconds>", "sleep that long (the clock moves on) and wake", 1, 1},
          {"locale", "[<id>]", "show or set the region format, e.g. de_DE", 0, 1},
          {"timezone", "[<id>]", "show or set the time zone, e.g. Europe/Berlin", 0, 1},
          {"notification-centre", "", "whether Notification Centre is open", 0, 0}}},
        {"Dock",
         {{"dock", "[badge <bundle id> [<label>]]",
           "the Dock's hiding, tiles and badges; or set (clear without a label) a tile's badge", 0,
           3},
          {"mission-control", "[show|hide]", "whether Mission Control shows; show or hide it", 0,
           1}}},
        {"Devices",
         {{"volume", "[0-100]", "show or set the default output device's volume, in per cent", 0,
           1},
          {"mute", "on|off", "mute or unmute the default output device", 1, 1},
          {"output", "[<device>]", "the audio devices; or make one (id or name) the default", 0, 1},
          {"audio-plug", "<name> [id]", "plug in an audio output device", 1, 2},
          {"audio-unplug", "<device>", "unplug an audio device (id or name)", 1, 1},
          {"power", "[ac|battery]", "the power sources; or plug in or unplug the power", 0, 1},
          {"battery", "<percent> [charging|not-charging]", "the internal battery's charge", 1, 2},
          {"bluetooth", "[pair <address> <name> [major minor] | unpair <address>]",
           "the paired Bluetooth devices; or pair or forget one", 0, 5},
          {"bluetooth-range", "<address> in|out", "a paired device comes in or goes out of range",
           2, 2}}},
        {"Menu bar",
         {{"status-items", "[move <name> <position>]",
           "the menu bar's items right to left, the programs' and other apps' extras, with "
           "their frames and whether they show; or move one, as a Command-drag does",
           0, 3},
          {"status-click", "<name>", "click a status item and show the menu it opens", 1, 1},
          {"status-choose", "<name> <title>", "choose an item of that menu", 2, 2}}},
        {"Finder",
         {{"finder-menu", "[background|items|sidebar|toolbar]",
           "right-click Finder's front folder window (its background by default) and show the "
           "context menu",
           0, 1},
          {"finder-point", "<title>...",
           "rest the pointer on an item of that menu, opening its menu", 1, 8},
          {"finder-choose", "<title>...", "choose an item of that menu, e.g. New \"Text Document\"",
           1, 8}}},
        {"Programs' windows",
         {{"controls", "<window title>",
           "the controls of a program's window: role, title, value, enabled", 1, 1},
          {"press", "<window title> <control title>", "press a control of a program's window", 2,
           2},
          {"set", "<window title> <control title> <value>",
           "give a control a value: a switch 1 or 0, a picker's item, a slider's number", 3, 3}}},
        {"Read-backs",
         {{"windows", "", "the window list, front to back", 0, 0},
          {"frontmost", "", "the frontmost app", 0, 0},
          {"apps", "", "running apps", 0, 0},
          {"taps", "", "event taps in placement order", 0, 0},
          {"events", "[count]", "recently delivered events and the app each reached", 0, 1},
          {"describe", "", "a summary of the world", 0, 0},
          {"requests", "", "the network's requests, which it never sends", 0, 0},
          {"opened", "", "URLs and files opened and files revealed through the workspace", 0, 0},
          {"system-events", "[status <N>]",
           "what the programs told System Events; or the status osascript then exits with", 0, 2},
          {"locks", "", "how many times the screen was locked", 0, 0},
          {"activities", "", "process activities the programs hold", 0, 0},
          {"screenshot", "<file.png> [--display N]",
           "a picture of a display (the main one by default) as a person sees it, the "
           "programs' panels included",
           1, 3},
          {"idle", "", "wait until every event handed in has arrived", 0, 0}}},
        {"Raw",
         {{"call", "<verb> [json]", "any verb of the world, answer as JSON", 1, 2},
          {"help", "", "this text", 0, 0}}},
    };
    return all;
}

std::string helpText() {
    std::string text = "usage: simmac <verb> [arguments]\n";
    for (const Section& section : sections()) {
        text += "\n" + std::string(section.title) + "\n";
        for (const Verb& verb : section.verbs) {
            // "  load <scenario.json>" has 22 characters and gets 12 spaces, which brings it to
            // 34. A line already that long, such as the one for trust, moves its description to
            // the next line instead.
            std::string line = "  " + std::string(verb.name);
            if (!verb.arguments.empty())
                line += " " + std::string(verb.arguments);
            // The description starts in column 35, or on the next line.
            line +=
                line.size() < 34 ? std::string(34 - line.size(), ' ') : "\n" + std::string(34, ' ');
            text += line + std::string(verb.what) + "\n";
        }
    }
    return text;
}

// Returns the first row of that name, or null when there is none. The American spelling is mapped
// only for this lookup; run still sees the word as typed, which is why its branch accepts both.
const Verb* verbNamed(std::string_view name) {
    if (name == "minimize")
        name = "minimise";
    for (const Section& section : sections())
        for (const Verb& verb : section.verbs)
            if (verb.name == name)
                return &verb;
    return nullptr;
}

/// A command line simmac does not understand: exit status 64 (EX_USAGE).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns an error in the answer into an exception, so the branches of run can use the result
// directly. It is a plain runtime_error, which main reports with status 1, unlike a UsageError
// with its 64.
Json call(const std::string& verb, const Json& args = Json::object()) {
    Json answer = sim::callService(verb, args);
    if (answer.is_object() && answer.contains("error"))
        throw std::runtime_error(answer.at("error").get<std::string>());
    return answer;
}

/// Reads the arguments of one verb, naming the one that is wrong.
class Arguments {
public:
    // Keeps a reference to the list, not a copy, so the vector has to outlive this object. A
    // temporary list works only within the one expression that uses it.
    Arguments(std::string_view verb, const std::vector<std::string_view>& all)
        : verb_(verb)
        , all_(all) {}

    // In run the list includes the verb at index 0, so size() is one more than the number of
    // arguments and the first argument is a[1].
    std::size_t size() const { return all_.size(); }
    std::string_view verb() const { return verb_; }
    // An index past the end throws instead of reading beyond the list. The messages would then be
    // poor, so the branches check size() before they use an optional argument.
    std::string_view operator[](std::size_t i) const { return all_.at(i); }

    // Does not return, so callers go on without an else after it, and choice can end in it without
    // a return value.
    [[noreturn]] void refuse(const std::string& what) const {
        throw UsageError(std::string(verb_) + ": " + what);
    }

    double number(std::size_t i, std::string_view name) const {
        double value = 0;
        const std::string_view text = all_.at(i);
        // from_chars takes no leading space or plus sign and stops at the first character that
        // does not fit. Comparing end with the end of the text refuses "12px", and the test for a
        // finite value refuses "inf" and "nan", which from_chars does read.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            !std::isfinite(value))
            refuse(std::string(name) + " is not a number: " + std::string(text));
        return value;
    }

    template <class Whole>
    Whole whole(std::size_t i, std::string_view name) const {
        Whole value = 0;
        const std::string_view text = all_.at(i);
        // The type asked for sets the range. For an unsigned one "-1" is refused because a minus
        // sign does not fit, and a number too large for the type gets the same message as a word.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            refuse(std::string(name) + " is not a whole number: " + std::string(text));
        return value;
    }

    /// `all_[i]`, which must be one of `choices`.
    std::size_t choice(std::size_t i, std::string_view name,
                       std::initializer_list<std::string_view> choices) const {
        // The index returned is the position in choices, and callers compare it with numbers, so
        // reordering a list changes its meaning. The text for the refusal grows along the way and
        // is complete only when nothing matched: for on and off with "maybe" it reads "is on or
        // off, not maybe".
        std::size_t index = 0;
        std::string list;
        for (const std::string_view c : choices) {
            if (all_.at(i) == c)
                return index;
            list += (index == 0                    ? ""
                     : index + 1 == choices.size() ? " or "
                                                   : ", ") +
                    std::string(c);
            ++index;
        }
        refuse(std::string(name) + " is " + list + ", not " + std::string(all_.at(i)));
    }

    /// An app by pid (all digits) or else by name or bundle identifier.
    Json app(std::size_t i) const {
        const std::string_view text = all_.at(i);
        // An app whose name is all digits cannot be reached by that name, because 2048 is taken as
        // a pid. Empty text is excluded since all_of is true for it; it goes on as a name.
        if (!text.empty() && std::ranges::all_of(text, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return Json{{"pid", whole<int>(i, "pid")}};
        return Json{{"name", text}};
    }

    Json frame(std::size_t from) const {
        // Reads four arguments from index from on, and the caller has to make sure they are there.
        // Zero is allowed for width and height, and x and y may be negative.
        const dovrane::Rect rect{number(from, "x"), number(from + 1, "y"), number(from + 2, "w"),
                                 number(from + 3, "h")};
        if (rect.size.width < 0 || rect.size.height < 0)
            refuse("a frame's width and height are not negative, not " +
                   std::string(all_.at(from + 2)) + " " + std::string(all_.at(from + 3)));
        return dovrane::encode(rect);
    }

private:
    std::string_view verb_;
    const std::vector<std::string_view>& all_;
};

/// "ctrl+shift+q" → the key and the modifiers.
std::pair<std::uint16_t, std::uint64_t> chord(std::string_view text) {
    // In "ctrl+shift+q" the parts before a plus collect in mods, and the last part becomes the
    // key.
    std::uint64_t mods = 0;
    std::optional<std::uint16_t> key;
    std::size_t start = 0;
    while (start <= text.size()) {
        // In "ctrl++" the search from index 5 finds the plus at index 5, which is also the end of
        // the text. It is then treated as the last part and looked up as a name, not as another
        // separator.
        std::size_t plus = text.find('+', start);
        if (plus == start && plus + 1 == text.size()) // a lone "+" names no key
            plus = std::string_view::npos;
        const std::string_view part =
            text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        const auto code = sim::keyCodeNamed(part);
        if (!code)
            throw UsageError("key: no key called \"" + std::string(part) + "\"");
        // What a part may be depends on its place. Before a plus it must be a modifier, while the
        // last part may be any key, so "shift" alone presses the Shift key itself with no
        // modifiers held.
        const auto modifier = dovrane::modifierOfKey(*code);
        if (plus != std::string_view::npos && !modifier.empty())
            mods |= modifier.rawValue();
        else if (plus != std::string_view::npos)
            throw UsageError("key: \"" + std::string(part) + "\" is no modifier");
        else
            key = *code;
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    if (!key)
        throw UsageError("key: no key in \"" + std::string(text) + "\"");
    return {*key, mods};
}

/// "alt+shift" → the modifiers; none when a part is no modifier key.
std::optional<std::uint64_t> modifiers(std::string_view text) {
    std::uint64_t mods = 0;
    while (true) {
        // Here every part has to be a modifier, the last one too, unlike in chord. When no plus is
        // left, substr takes the rest of the text, and the loop ends after that part.
        const std::size_t plus = text.find('+');
        const auto code = sim::keyCodeNamed(text.substr(0, plus));
        const auto modifier = code ? dovrane::modifierOfKey(*code) : dovrane::Mods();
        if (modifier.empty())
            return std::nullopt;
        mods |= modifier.rawValue();
        if (plus == std::string_view::npos)
            return mods;
        text.remove_prefix(plus + 1);
    }
}

/// The mouse verbs' arguments from `from` on: x, y, then in any order a
/// button (0, 1 or 2), modifiers ("alt+shift") and, where `clicks`, a click
/// count ("x2").
Json mouseArguments(const Arguments& a, std::size_t from, bool clicks) {
    // x and y are required and read first. The rest are told apart by how they begin, so "10 20 x2
    // alt 1" and "10 20 1 alt x2" give the same result. When one kind is given twice, the last one
    // counts.
    Json args{{"x", a.number(from, "x")}, {"y", a.number(from + 1, "y")}};
    for (std::size_t i = from + 2; i < a.size(); ++i) {
        const std::string_view text = a[i];
        // A leading digit settles that this is a button, so "1b" is refused as a bad number and
        // not tried as a modifier.
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            const int button = a.whole<int>(i, "button");
            if (button > 2)
                a.refuse("button is 0, 1 or 2, not " + std::to_string(button));
            args["button"] = button;
        } else if (clicks && text.size() > 1 && text[0] == 'x' &&
                   std::isdigit(static_cast<unsigned char>(text[1]))) {
            // The digits after the x are put in a list of their own so that whole can read and
            // refuse them like any other argument. The list is a named variable because Arguments
            // only refers to it.
            const std::vector<std::string_view> count{text.substr(1)};
            const auto n = Arguments(a.verb(), count).whole<int>(0, "click count");
            if (n < 1)
                a.refuse("a click count is 1 or more");
            args["clicks"] = n;
        } else if (const auto mods = modifiers(text))
            args["mods"] = *mods;
        else
            a.refuse("\"" + std::string(text) + "\" is no button, modifier" +
                     (clicks ? " or click count (x2)" : ""));
    }
    return args;
}

std::string frameText(const Json& json) {
    // A frame at the origin of 800 by 600 is written as 0,0 800x600.
    const auto frame = dovrane::decode<dovrane::Rect>(json);
    std::ostringstream out;
    out << frame.origin.x << "," << frame.origin.y << " " << frame.size.width << "x"
        << frame.size.height;
    return out.str();
}

void printApp(const Json& app) {
    // Fields the answer lacks print as 0 or empty, and the marks for active and hidden are then
    // left out.
    std::cout << app.value("pid", 0) << "  " << app.value("name", "") << "  "
              << app.value("bundleID", "") << "  " << app.value("policy", "")
              << (app.value("active", false) ? "  active" : "")
              << (app.value("hidden", false) ? "  hidden" : "") << "\n";
}

// Checks the verb and the number of arguments against the table, then runs the one branch that
// matches. A branch may therefore use the required arguments without asking, but must test for the
// optional ones. Refusals leave as exceptions; the returned value is the exit status for the rest.
int run(const std::vector<std::string_view>& all) {
    // No arguments at all act as the verb help, which is in the table and takes none.
    const std::string_view verb = all.empty() ? "help" : all[0];
    if (verb == "--help" || verb == "-h") {
        std::cout << helpText();
        return 0;
    }
    // With anything after it, --version is looked up as a verb below and refused as unknown.
    if (verb == "--version" && all.size() == 1) {
        std::cout << "simmac " << DOVRANE_VERSION << "\n";
        return 0;
    }
    const Verb* known = verbNamed(verb);
    if (!known) {
        std::cerr << "simmac: no verb \"" << verb << "\"\n" << helpText();
        return 64;
    }
    const Arguments a(verb, all);
    // The verb does not count as an argument, and the empty list is kept apart because 0 - 1 would
    // wrap to a huge number.
    const std::size_t given = all.empty() ? 0 : all.size() - 1;
    if (given < known->least)
        a.refuse("needs " + std::string(known->arguments));
    // Index most + 1 is the first argument too many, since the verb takes index 0. With most at 1,
    // that is all[2].
    if (given > known->most)
        a.refuse("unexpected argument \"" + std::string(all[known->most + 1]) + "\"");

    if (verb == "help") {
        std::cout << helpText();
    } else if (verb == "load") {
        // The path is made absolute here because the process that answers the call need not share
        // this one's working directory.
        call("load", {{"file", std::filesystem::absolute(std::string(a[1])).string()}});
    } else if (verb == "launch") {
        std::cout << call("launch", {{"name", a[1]}}).value("pid", 0) << "\n";
    } else if (verb == "quit" || verb == "activate") {
        call(std::string(verb), a.app(1));
    } else if (verb == "approve") {
        call("sm.approve", {{"label", a[1]}});
    } else if (verb == "open") {
        // The table allows two to six arguments, but a frame is all or nothing: size 3 has none,
        // size 7 has all four numbers, and sizes between are refused.
        Json args = a.app(1);
        args["title"] = a[2];
        if (a.size() == 7)
            args["frame"] = a.frame(3);
        else if (a.size() > 3)
            a.refuse("a frame is x y w h");
        std::cout << call("open", args).value("window", 0) << "\n";
    } else if (verb == "close" || verb == "focus") {
        call(std::string(verb), {{"window", a.whole<std::uint32_t>(1, "window")}});
    } else if (verb == "move") {
        call("move", {{"window", a.whole<std::uint32_t>(1, "window")}, {"frame", a.frame(2)}});
    } else if (verb == "minimise" || verb == "minimize") {
        // Without a state the window is minimised.
        const bool on = a.size() < 3 || a.choice(2, "the state", {"on", "off"}) == 0;
        call("minimise", {{"window", a.whole<std::uint32_t>(1, "window")}, {"on", on}});
    } else if (verb == "key") {
        // down and up are matched before chords, so these two words are always taken as actions.
        // The table's limit of two arguments serves both forms, which is why a plain chord has to
        // refuse a second argument itself.
        if (a[1] == "down" || a[1] == "up") {
            if (a.size() < 3)
                a.refuse(std::string(a[1]) + " needs a key");
            const auto code = sim::keyCodeNamed(a[2]);
            if (!code)
                a.refuse("no key called \"" + std::string(a[2]) + "\"");
            call(a[1] == "down" ? "keydown" : "keyup", {{"code", *code}});
        } else {
            if (a.size() > 2)
                a.refuse("unexpected argument \"" + std::string(a[2]) + "\"");
            const auto [key, mods] = chord(a[1]);
            call("key", {{"code", key}, {"mods", mods}});
        }
    } else if (verb == "type") {
        // Each character on the key that types it, with Shift where needed.
        const std::uint64_t shift = dovrane::modifierOfKey(*sim::keyCodeNamed("shift")).rawValue();
        // The whole text is turned into keys before the first one is pressed. A character that no
        // key types is refused with nothing typed, instead of leaving half the text in an app.
        std::vector<std::pair<std::uint16_t, std::uint64_t>> keys;
        for (const char c : a[1]) {
            const sim::KeyRow* found = nullptr;
            bool shifted = false;
            for (const sim::KeyRow& row : sim::usKeyboard()) {
                // A plain match wins and ends the search, even over a shifted match found earlier.
                // For a character found only as a shifted one, the first such row is kept and sent
                // with Shift.
                if (row.plain == char16_t(c)) {
                    found = &row;
                    shifted = false;
                    break;
                }
                if (!found && row.shifted == char16_t(c)) {
                    found = &row;
                    shifted = true;
                }
            }
            // Control characters and anything outside ASCII are refused even when a row matched.
            // The bytes of an accented letter fail one of the two comparisons whether char is
            // signed or not.
            if (!found || c < ' ' || static_cast<unsigned char>(c) > 126)
                a.refuse("no key types \"" + std::string(1, c) + "\"");
            keys.emplace_back(found->code, shifted ? shift : 0);
        }
        for (const auto& [code, mods] : keys)
            call("key", {{"code", code}, {"mods", mods}});
    } else if (verb == "open-panel") {
        Json args;
        // --cancel counts only as the first argument. Later it would be sent as a path like the
        // others.
        if (a[1] == "--cancel") {
            if (a.size() > 2)
                a.refuse("--cancel takes no paths");
            args = {{"cancel", true}};
        } else {
            Json paths = Json::array();
            for (std::size_t i = 1; i < a.size(); ++i)
                paths.push_back(std::string(a[i]));
            args = {{"paths", paths}};
        }
        // The answer names the program whose panel was waiting, and that name is all this prints.
        const Json answered = call("openPanel.choose", args);
        std::cout << "answered the open panel of " << answered.value("from", "") << "\n";
    } else if (verb == "click") {
        call("click", mouseArguments(a, 1, true));
    } else if (verb == "mouse") {
        // The index picks the service verb from the array below, so the two lists must stay in the
        // same order. Indexes 0 and 1 are down and up, the only actions that take a click count.
        const std::size_t action = a.choice(1, "the action", {"down", "up", "move", "drag"});
        const char* verbs[] = {"mousedown", "mouseup", "mousemove", "mousedrag"};
        if (a.size() < 4)
            a.refuse("needs <x> <y>");
        Json args = mouseArguments(a, 2, action < 2);
        // A move with button 1 or 2 is refused and a drag has to be used. A button of 0 passes, as
        // it equals the value assumed when none was given.
        if (action == 2 && args.value("button", 0) != 0)
            a.refuse("the pointer moves with no button held");
        call(verbs[action], args);
    } else if (verb == "trust") {
        // The service chooses the name of the field that is sent, so one call changes one
        // permission and does not mention the other.
        const bool screen = a.choice(2, "the service", {"accessibility", "screen-recording"}) == 1;
        const bool on = a.choice(3, "the state", {"on", "off"}) == 0;
        call("trust", {{"program", a[1]}, {screen ? "screenRecording" : "accessibility", on}});
    } else if (verb == "windows") {
        // The order of the answer is kept. A window without an onScreen field counts as on screen,
        // so only an explicit false is marked; a layer of 0 is left out.
        for (const Json& w : call("windows"))
            std::cout << w.value("number", 0u) << "  " << w.value("owner", "") << " ("
                      << w.value("pid", 0) << ")  \"" << w.value("title", "") << "\"  "
                      << frameText(w.at("frame"))
                      << (w.value("minimised", false) ? "  minimised" : "")
                      << (w.value("onScreen", true) ? "" : "  off-screen")
                      << (w.value("layer", 0) ? "  layer " + std::to_string(w.value("layer", 0))
                                              : "")
                      << "\n";
    } else if (verb == "status-items") {
        if (a.size() > 1) {
            // The index is not needed: with a single choice this only refuses any other word. A
            // move then needs exactly a name and a position, which the table's 0 to 3 cannot
            // express.
            a.choice(1, "the action", {"move"});
            if (a.size() != 4)
                a.refuse("move needs <name> <position>");
            call("statusItem.move", {{"name", a[2]}, {"position", a.number(3, "position")}});
            return 0;
        }
        for (const Json& item : call("menuBar.layout")) {
            std::cout << item.value("name", "") << "  " << item.value("app", "") << " ("
                      << item.value("pid", 0) << ")  ";
            // Items marked as extra have no symbol or description printed, just the word.
            if (item.value("extra", false))
                std::cout << "extra";
            else
                std::cout << item.value("symbol", "") << "  \"" << item.value("description", "")
                          << "\"";
            std::cout << "  x " << item.value("x", 0.0) << " width " << item.value("width", 0.0)
                      << (item.value("shown", false) ? "" : "  off the bar") << "\n";
        }
    } else if (verb == "status-click") {
        // The serial ties the click to the menu it opens. Polling for the name alone could print
        // the menu of an earlier click.
        const auto serial = call("statusItem.click", {{"name", a[1]}}).value("serial", 0ULL);
        // The program builds the menu as it opens; wait for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The list is read before the time is checked, so it is asked for at least once. The pause
        // keeps the wait from flooding the service, and the steady clock keeps the limit right if
        // the system time changes.
        for (;;) {
            for (const Json& item : call("statusItem.list")) {
                if (item.value("name", "") != a[1] || item.value("menuSerial", 0ULL) != serial)
                    continue;
                for (const Json& entry : item.at("menu")) {
                    // A separator has no title or state worth reading, so it becomes a dash and
                    // the rest of the entry is skipped.
                    if (entry.value("separator", false)) {
                        std::cout << "—\n";
                        continue;
                    }
                    const std::string key = entry.value("key", "");
                    std::cout << (entry.value("checked", false) ? "✓ " : "  ")
                              << entry.value("title", "") << (key.empty() ? "" : "  ⌘" + key)
                              << (entry.value("enabled", true) ? "" : "  (disabled)") << "\n";
                }
                return 0;
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the program did not open the menu of \"" +
                                         std::string(a[1]) + "\"");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else if (verb == "finder-menu") {
        // The index is sent as the kind, so the order of the words matters here and differs from
        // the help. The 1 used without an argument is background.
        const int kind =
            a.size() > 1 ? static_cast<int>(a.choice(1, "the place",
                                                     {"items", "background", "sidebar", "toolbar"}))
                         : 1;
        const auto serial = call("finder.rightClick", {{"kind", kind}}).value("serial", 0ULL);
        // The extensions build their parts of the menu as it opens; wait for them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const Json menu = call("finder.contextMenu");
            // A different serial means that the menu asked for is no longer the current one.
            // Waiting longer could not bring it back, so this fails at once instead of at the
            // deadline.
            if (menu.value("serial", 0ULL) != serial)
                throw std::runtime_error("the context menu closed");
            if (menu.value("waiting", 0) == 0) {
                // A lambda cannot name itself while its own type is being deduced, so the
                // recursion goes through std::function. Each level of submenu is indented by two
                // spaces more.
                const std::function<void(const Json&, int)> print = [&](const Json& items,
                                                                        int depth) {
                    for (const Json& item : items) {
                        std::cout << std::string(depth * 2, ' ') << item.value("title", "")
                                  << (item.value("enabled", true) ? "" : "  (disabled)") << "\n";
                        if (item.contains("submenu"))
                            print(item.at("submenu").value("items", Json::array()), depth + 1);
                    }
                };
                print(menu.at("items"), 0);
                return 0;
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("an extension did not answer for the context menu");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else if (verb == "finder-point" || verb == "finder-choose") {
        // The titles are a path through the menu, from the outer item to the inner one. Each
        // command line argument is one title, so a title with spaces has to be quoted in the
        // shell.
        std::vector<std::string> titles;
        for (std::size_t i = 1; i < a.size(); ++i)
            titles.emplace_back(a[i]);
        call(verb == "finder-point" ? "finder.highlight" : "finder.choose", {{"titles", titles}});
    } else if (verb == "controls" || verb == "press" || verb == "set") {
        // The program lists its controls when asked; wait for the answer to
        // this very request.
        auto answer = [&](const Json& asked) {
            // asked is the reply to a request and carries the serial and window to wait for. Both
            // panel.describe and panel.act go through here, so an action's result is not mistaken
            // for the list read before it.
            const auto serial = asked.value("serial", 0ULL);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                const Json list = call("panel.controlList", {{"window", asked.at("window")}});
                if (list.value("serial", 0ULL) == serial)
                    return list;
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("the program did not answer for \"" +
                                             std::string(a[1]) + "\"");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        // All three verbs start with the current list. It gives press and set the window's number
        // and lets them refuse a missing or disabled control before anything is sent.
        const Json listed = answer(call("panel.describe", {{"title", a[1]}}));
        if (verb == "controls") {
            for (const Json& c : listed.at("controls"))
                std::cout << c.value("role", "") << "  \"" << c.value("title", "") << "\""
                          << (c.value("value", "").empty() ? "" : "  = " + c.value("value", ""))
                          << (c.value("enabled", true) ? "" : "  (disabled)") << "\n";
            return 0;
        }
        const std::string title(a[2]);
        // Points into listed, which therefore has to stay alive and unchanged while found is used.
        // When two controls share a title, the first one is examined.
        const Json* found = nullptr;
        for (const Json& c : listed.at("controls"))
            if (c.value("title", "") == title) {
                found = &c;
                break;
            }
        if (!found)
            throw std::runtime_error("\"" + std::string(a[1]) + "\" has no control \"" + title +
                                     "\"");
        if (!found->value("enabled", true))
            throw std::runtime_error("\"" + title + "\" is disabled");
        // The control is named by its title, not by its place in the list. Only set adds a value,
        // and always as text, even for a number or a switch.
        Json act{{"window", listed.at("window")}, {"control", title}};
        if (verb == "set")
            act["value"] = std::string(a[3]);
        // The reply to the request only says that it was passed on; the program's own answer tells
        // whether the control acted. A missing acted field counts as no.
        if (!answer(call("panel.act", act)).value("acted", false))
            throw std::runtime_error("\"" + title + "\" did not take that");
    } else if (verb == "status-choose") {
        call("statusItem.choose", {{"name", a[1]}, {"title", a[2]}});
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
        // Indexed by the location in the answer. A larger number is held at 2 below, so it reads
        // as the last name instead of running past the array.
        static const char* locations[] = {"hid", "session", "annotated session"};
        // std::hex stays in force on the stream until it is changed, so std::dec has to follow the
        // mask or the ids of the next lines would print in hex.
        for (const Json& t : call("taps"))
            std::cout << t.value("id", 0) << "  " << t.value("program", "") << " ("
                      << t.value("owner", 0) << ")  "
                      << locations[std::min(t.value("location", 1u), 2u)] << "  "
                      << (t.value("listenOnly", false) ? "listen-only" : "active") << "  mask 0x"
                      << std::hex << t.value("mask", std::uint64_t{0}) << std::dec
                      << (t.value("enabled", true) ? "" : "  disabled") << "\n";
    } else if (verb == "events") {
        const std::size_t count = a.size() > 1 ? a.whole<std::size_t>(1, "count") : 20;
        // The events are fetched before the apps, so an app that ends between the two calls shows
        // up as ended.
        const Json events = call("events");
        // Who received each event, by name while the app runs.
        std::map<int, std::string> names;
        for (const Json& app : call("apps"))
            names[app.value("pid", 0)] = app.value("name", "");
        // The comparison keeps the unsigned subtraction from wrapping. With 50 events and a count
        // of 20 the loop starts at 30; with 5 events it starts at 0 and prints them all.
        const std::size_t from = events.size() > count ? events.size() - count : 0;
        for (std::size_t i = from; i < events.size(); ++i) {
            const int pid = events[i].value("to", 0);
            const auto name = names.find(pid);
            std::cout << events[i].value("text", "") << "  → "
                      << (name != names.end() ? name->second + " (pid " + std::to_string(pid) + ")"
                                              : "pid " + std::to_string(pid) + ", ended since")
                      << "\n";
        }
    } else if (verb == "requests") {
        for (const Json& r : call("net.requests")) {
            std::cout << r.value("method", "") << " " << r.value("url", "") << "  (from "
                      << r.value("from", "") << ")\n";
            // The headers are copied into a variable because items() only refers to its object,
            // and a temporary one would be gone before the loop ran.
            const Json headers = r.value("headers", Json::object());
            for (const auto& [name, value] : headers.items())
                std::cout << "  " << name << ": " << value.get<std::string>() << "\n";
            std::cout << "  " << r.value("body", "") << "\n";
        }
    } else if (verb == "system-events") {
        if (a.size() > 1) {
            // The table accepts one or two arguments here, but only the word status followed by a
            // number makes sense. Without arguments the branch below lists what was received.
            if (a[1] != "status" || a.size() < 3)
                a.refuse("expected status <N>");
            call("systemEvents.status", {{"status", a.whole<int>(2, "the status")}});
        } else {
            for (const Json& told : call("systemEvents.list"))
                std::cout << told.value("verb", "") << "  (from " << told.value("from", "")
                          << ")\n";
        }
    } else if (verb == "locks") {
        std::cout << call("screen.locks").value("locks", 0) << "\n";
    } else if (verb == "opened") {
        for (const Json& o : call("ws.opened")) {
            // An entry is one of three kinds, told apart by the field it has. The last kind has to
            // have a reveal list, and at throws if it is missing.
            if (o.contains("url"))
                std::cout << o.value("url", "");
            else if (o.contains("open"))
                std::cout << "open " << o.value("open", "") << " with " << o.value("with", "");
            else
                for (const Json& path : o.at("reveal"))
                    std::cout << "reveal " << path.get<std::string>() << " ";
            std::cout << "  (from " << o.value("from", "") << ")\n";
        }
    } else if (verb == "activities") {
        for (const Json& activity : call("activities"))
            std::cout << activity.value("program", "") << " (" << activity.value("pid", 0)
                      << ")  0x" << std::hex << activity.value("options", std::uint64_t{0})
                      << std::dec << "  \"" << activity.value("reason", "") << "\"\n";
    } else if (verb == "describe") {
        std::cout << call("describe").value("text", "");
    } else if (verb == "screenshot") {
        std::uint32_t display = 0;
        // The option is accepted only after the file name and only with its number. A single word
        // after the file, or any other option, is refused before a picture is made.
        if (a.size() == 4 && a[2] == "--display")
            display = a.whole<std::uint32_t>(3, "display");
        else if (a.size() > 2)
            a.refuse("a display is --display N");
        // Drawing text needs the QGuiApplication that main creates for this verb. The function
        // passed in is callService itself and not call, so an error answer reaches the drawing
        // code as it came.
        const QImage picture = sim::screenshot(
            [](const std::string& v, const Json& args) { return sim::callService(v, args); },
            display);
        if (!picture.save(QString::fromUtf8(a[1].data(), static_cast<int>(a[1].size())), "PNG"))
            throw std::runtime_error("cannot write " + std::string(a[1]));
    } else if (verb == "display") {
        const bool add = a.choice(1, "the change", {"add", "remove"}) == 0;
        Json args{{"id", a.whole<std::uint32_t>(2, "display")}};
        // Only adding takes a frame, and only a complete one. Without one the service receives
        // just the id; for remove, anything after the id is refused.
        if (add && a.size() == 7)
            args["frame"] = a.frame(3);
        else if (a.size() > 3)
            a.refuse(add ? "a frame is x y w h"
                         : "unexpected argument \"" + std::string(a[3]) + "\"");
        call(add ? "display.add" : "display.remove", args);
    } else if (verb == "dock") {
        if (a.size() > 1) {
            a.choice(1, "the change", {"badge"});
            if (a.size() < 3)
                a.refuse("badge needs a bundle id");
            // A missing label is left out of the request, which is how a badge is cleared.
            Json args{{"bundleID", a[2]}};
            if (a.size() > 3)
                args["label"] = a[3];
            call("dock.badge", args);
        } else {
            const Json dock = call("dock");
            std::cout << (dock.value("running", false) ? "running" : "not running")
                      << (dock.value("autohide", false) ? ", hides itself" : ", shown") << "\n";
            for (const Json& tile : dock.at("tiles"))
                std::cout << "  " << tile.value("name", "") << "  " << tile.value("bundleID", "")
                          << (tile.contains("badge") ? "  badge \"" + tile.value("badge", "") + "\""
                                                     : "")
                          << "\n";
        }
    } else if (verb == "volume" || verb == "mute") {
        // The argument is read before anything is built around it: a refusal
        // thrown from inside a braced list of temporaries unwinds through
        // storage already out of scope.
        Json device;
        if (verb == "mute") {
            const bool mute = a.choice(1, "the state", {"on", "off"}) == 0;
            device = call("audio.mute", {{"mute", mute}});
        } else if (a.size() > 1) {
            const double volume = a.number(1, "the volume");
            // The user gives per cent and the service takes a fraction, so 45 is sent as 0.45.
            // Both ends of the range are allowed.
            if (volume < 0 || volume > 100)
                a.refuse("the volume is 0 to 100, not " + std::string(a[1]));
            device = call("audio.volume", {{"volume", volume / 100}});
        } else {
            // Asking without a change has to find the default device in the list by its id. The
            // two calls above return the device directly, and from here on all three cases print
            // the same way.
            const Json audio = call("audio");
            for (const Json& d : audio.at("devices"))
                if (d.value("id", 0u) == audio.value("default", 0u))
                    device = d;
            if (device.is_null())
                throw std::runtime_error("no default output device");
        }
        // A device need not have a volume, so the type is tested before it is read. The result is
        // rounded because 0.29 * 100 is slightly below 29 in binary and cutting it off would show
        // 28.
        const Json& volume = device.at("volume");
        std::cout << (device.at("name").is_string() ? device.at("name").get<std::string>() : "?")
                  << "  "
                  << (volume.is_number()
                          ? std::to_string(std::lround(volume.get<double>() * 100)) + "%"
                          : "no volume")
                  << (device.at("mute") == Json(true) ? "  muted" : "") << "\n";
    } else if (verb == "output") {
        if (a.size() > 1) {
            const std::string_view which = a[1];
            // All digits means an id, sent as a number; anything else is a name, sent as text. A
            // device whose name is only digits has to be given by id.
            const bool id = std::ranges::all_of(
                which, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            call("audio.default",
                 {{"device", id ? Json(a.whole<std::uint32_t>(1, "the device")) : Json(which)}});
        }
        // The list is fetched after any change, so the star already marks the new default.
        const Json audio = call("audio");
        // The name's type is tested because value with a default helps only when a field is
        // missing; a null in its place would throw.
        for (const Json& d : audio.at("devices"))
            std::cout << (d.value("id", 0u) == audio.value("default", 0u) ? "* " : "  ")
                      << d.value("id", 0u) << "  "
                      << (d.at("name").is_string() ? d.at("name").get<std::string>() : "?")
                      << (d.value("outputStreams", 0) > 0 ? "" : "  (input only)") << "\n";
    } else if (verb == "audio-plug") {
        Json args{{"name", a[1]}};
        if (a.size() > 2)
            args["id"] = a.whole<std::uint32_t>(2, "the id");
        std::cout << call("audio.plug", args).value("id", 0u) << "\n";
    } else if (verb == "audio-unplug") {
        const std::string_view which = a[1];
        // The same rule as for output tells an id from a name, so what one verb accepts the other
        // does too.
        const bool id = std::ranges::all_of(
            which, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        call("audio.unplug",
             {{"device", id ? Json(a.whole<std::uint32_t>(1, "the device")) : Json(which)}});
    } else if (verb == "power" || verb == "battery") {
        Json power = call("power");
        if (verb == "power" && a.size() > 1) {
            const bool ac = a.choice(1, "the power", {"ac", "battery"}) == 0;
            // The state read first shows whether there is a source at all. Without one, as on a
            // Mac with no battery, the change is refused before it is sent.
            if (power.at("sources").empty())
                a.refuse("this Mac has no power source to change");
            // Switching to battery also sends charging as false, since nothing charges without
            // power. Switching to ac leaves charging out of the request.
            Json args{{"ac", ac}};
            if (!ac)
                args["charging"] = false;
            power = call("power.set", args);
        } else if (verb == "battery") {
            // The maximum is always sent as 100, so the charge is a percentage. Without a second
            // argument the request says nothing about charging.
            Json args{{"current", a.whole<std::int64_t>(1, "the charge")}, {"max", 100}};
            if (a.size() > 2)
                args["charging"] = a.choice(2, "the state", {"charging", "not-charging"}) == 0;
            power = call("power.set", args);
        }
        // power holds the first answer or the one to the change, so the lines show the state after
        // it. A maximum that is not a number prints as a question mark.
        for (const Json& source : power.at("sources"))
            std::cout << source.value("name", "") << "  " << source.value("type", "") << "  "
                      << source.value("current", 0) << "/"
                      << (source.at("max").is_number() ? std::to_string(source.value("max", 0))
                                                       : "?")
                      << (source.value("ac", false) ? "  AC Power" : "  Battery Power")
                      << (source.value("charging", false) ? "  charging" : "") << "\n";
    } else if (verb == "bluetooth") {
        if (a.size() > 1) {
            // The table's limits cover the longest form only, so each change checks its own needs.
            // The two class numbers are optional, but the minor one can be given only after the
            // major one.
            if (a.choice(1, "the change", {"pair", "unpair"}) == 0) {
                if (a.size() < 4)
                    a.refuse("pair needs an address and a name");
                Json args{{"address", a[2]}, {"name", a[3]}};
                if (a.size() > 4)
                    args["major"] = a.whole<std::uint32_t>(4, "the major class");
                if (a.size() > 5)
                    args["minor"] = a.whole<std::uint32_t>(5, "the minor class");
                call("bluetooth.pair", args);
            } else {
                if (a.size() < 3)
                    a.refuse("unpair needs an address");
                call("bluetooth.unpair", {{"address", a[2]}});
            }
        }
        for (const Json& d : call("bluetooth").at("devices"))
            std::cout << d.value("address", "") << "  "
                      << (d.at("name").is_string() ? d.at("name").get<std::string>() : "?") << "  "
                      << (d.value("connected", false) ? "connected" : "not connected")
                      << (d.value("inRange", true) ? "" : "  out of range") << "\n";
    } else if (verb == "bluetooth-range") {
        call("bluetooth.set",
             {{"address", a[1]}, {"inRange", a.choice(2, "the range", {"in", "out"}) == 0}});
    } else if (verb == "mission-control") {
        // An empty request only asks; the shown field makes it a change. Either way the answer is
        // a bare true or false, which is printed.
        Json args = Json::object();
        if (a.size() > 1)
            args["shown"] = a.choice(1, "the state", {"show", "hide"}) == 0;
        std::cout << (call("dock.missionControl", args).get<bool>() ? "shown" : "hidden") << "\n";
    } else if (verb == "reduce-motion" || verb == "reduce-transparency") {
        const bool on = a.choice(1, "the state", {"on", "off"}) == 0;
        call("display.setOptions",
             {{verb == "reduce-motion" ? "reduceMotion" : "reduceTransparency", on}});
    } else if (verb == "memory-pressure") {
        const bool critical = a.choice(1, "the level", {"warning", "critical"}) == 1;
        call("memory.pressure", {{"level", critical ? "critical" : "warning"}});
    } else if (verb == "clock") {
        // The simulated clock is kept as an offset in seconds from the machine's clock, so both
        // setting and showing it need the machine's time.
        const auto machine = [] {
            return std::chrono::duration<double>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
        Json args = Json::object();
        if (a.size() == 2) {
            const std::string_view text = a[1];
            // A sign means a change and no sign a moment, so a moment before 1970 cannot be given.
            // The plus is cut off because number does not accept one, and a[0] fills index 0 so
            // that the number is still argument 1. If the machine reads 1700000000, the moment
            // 1700000060 is sent as an offset of about 60.
            if (text.starts_with('+'))
                args["by"] = Arguments(verb, {a[0], text.substr(1)}).number(1, "the change");
            else if (text.starts_with('-'))
                args["by"] = a.number(1, "the change");
            else
                args["offset"] = a.number(1, "the moment") - machine();
        }
        const double offset = call("system.clock", args).value("offset", 0.0);
        // The offset is added to a fresh reading of the clock. Rounding down keeps a moment before
        // 1970 in the right second, where a cast alone would round towards zero.
        const auto seconds = static_cast<std::time_t>(std::floor(machine() + offset));
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
        std::cout << stamp << " (" << offset << " s from the machine's clock)\n";
    } else if (verb == "sleep") {
        const double seconds = a.number(1, "the time asleep");
        if (seconds < 0)
            a.refuse("the time asleep is not negative");
        // The clock moves first and the wake follows, so whoever hears of the wake already finds
        // the later time. The tool does not wait those seconds itself.
        call("system.clock", {{"by", seconds}, {"silent", true}});
        call("wake");
    } else if (verb == "locale" || verb == "timezone") {
        // The same word is the field of the request and of the answer, so one line can set and
        // print. Without an argument the request is empty and only asks.
        const char* key = verb == "locale" ? "locale" : "timeZone";
        Json args = Json::object();
        if (a.size() == 2)
            args[key] = std::string(a[1]);
        std::cout
            << call(verb == "locale" ? "system.locale" : "system.timeZone", args).value(key, "")
            << "\n";
    } else if (verb == "notification-centre") {
        std::cout << (call("notificationCentre").value("open", false) ? "open" : "closed") << "\n";
    } else if (verb == "idle") {
        // The call returns when the service answers, which is the whole wait; nothing is printed.
        call("idle");
    } else if (verb == "call") {
        Json args = Json::object();
        if (a.size() > 2) {
            // Parsed before the service is called, so text that is not JSON is refused with status
            // 64 and changes nothing. Without it an empty object is sent.
            const auto parsed = dovrane::parseJson(a[2]);
            if (!parsed)
                a.refuse("the arguments are not JSON: " + std::string(a[2]));
            args = *parsed;
        }
        // The answer as it came, for scripts; an error answer also fails.
        const Json answer = sim::callService(std::string(a[1]), args);
        std::cout << answer.dump() << "\n";
        if (answer.is_object() && answer.contains("error")) {
            const Json& error = answer.at("error");
            std::cerr << "simmac: " << a[1] << ": "
                      << (error.is_string() ? error.get<std::string>() : error.dump()) << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Pictures need fonts, which need a GUI application; no screen is needed.
    std::unique_ptr<QGuiApplication> gui;
    // Qt's own remarks are nothing the user can act on: only a fatal one is
    // shown.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // The handler is installed before the application object exists, so it also catches what
        // Qt says while starting.
        if (type == QtFatalMsg)
            std::cerr << message.toStdString() << "\n";
    });
    // Only this verb pays for starting Qt's GUI. The check has to come before run, because the
    // application must exist when the picture is drawn, and gui is declared outside the block so
    // that it lives until main ends.
    if (argc > 1 && std::string_view(argv[1]) == "screenshot") {
        // Qt chooses its platform while the application is constructed, so the variable is set
        // before that. A value the user has set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt takes argc by reference and removes the options it knows, so run below sees the
        // shortened command line.
        gui = std::make_unique<QGuiApplication>(argc, argv);
    }
    try {
        return run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        // UsageError is a runtime_error and so also a std::exception. Its handler has to come
        // first, or the general one would take it and return 1 instead of 64.
        std::cerr << "simmac: " << e.what() << "\n";
        return 64;
    } catch (const std::exception& e) {
        std::cerr << "simmac: " << e.what() << "\n";
        return 1;
    }
}
