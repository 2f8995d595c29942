// The scenario file: a JSON document that seeds the world.
//
//   {
//     "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true,
//                   "menuBarHeight": 24, "dockHeight": 70, "safeTop": 0,
//                   "uuid": "...", "spaces": [1, 2], "currentSpace": 1,
//                   "wallpaper": "/path/picture.png"}],
//     "trust": {"DovraneKeys": {"accessibility": true, "screenRecording": false}},
//     "installed": [{"path": "/Applications/TextEdit.app", "bundleID": "com.apple.TextEdit",
//                    "name": "TextEdit", "policy": "regular", "info": {...},
//                    "menus": [...], "windows": [...], "relaunches": false}],
//     "apps": [{"bundleID": "com.apple.finder", "name": "Finder", "policy": "regular",
//               "hidden": false, "focusedRole": "", "responseDelay": 0,
//               "axRefusals": 0, "unsupportedNotifications": [], "refusesFrames": false,
//               "menus": [...], "windows": [...]}],
//     "frontmost": "com.apple.finder",
//     "agents": [{"plist": "x.plist", "label": "x", "program": "/path", "arguments": [],
//                 "needsApproval": false}],
//     "extensions": [{"id": "x.finder", "point": "com.apple.FinderSync", "version": "1.0",
//                     "program": "/path", "election": "use|ignore|"}],
//     "keyboard": {"VendorID": 1133, "ProductID": 49948, ...},
//     "hotKeys": {"32": true}, "hotKeysFailing": [79],
//     "pasteboard": {"public.utf8-plain-text": "text"},
//     "dockBadges": {"com.apple.mail": "3"},
//     "tapTimeout": 1.0,
//     "locale": "en_GB", "timeZone": "Europe/London",
//     "audio": {...}, "power": [...], "bluetooth": [...]  (see WorldDevices.cpp)
//   }
//
// A window: {"title", "frame": [x, y, w, h], "subrole", "layer", "minimised",
// "fullScreen", "alpha", "closeButton", "zoomButton", "resizable", "folder",
// "accessible", "minSize": [w, h], "maxSize": [w, h]}. An app's "extras" are the identifiers of
// its items in the menu bar's extras, left to right. A negative "responseDelay": the app never
// answers. "folder" makes it a Finder window on that real folder ("~/" is the home folder of
// whoever reads the scenario); the title defaults to its name. A menu: {"title", "items":
// [item...]}; an item: {"title", "enabled", "key" (the command character), "virtualKey",
// "modifiers", "effect", "items"}. An app or installed app without "menus" gets the usual menus:
// the Apple menu, its own (Hide ⌘H, Quit ⌘Q), File (New Window ⌘N, Close Window ⌘W), Edit (Copy ⌘C,
// Paste ⌘V) and Window (Minimize ⌘M, Zoom). Finder's are its own: Finder, File (New Finder Window
// ⌘N, Close Window ⌘W, Rename), Edit (Copy ⌘C, Paste Item ⌘V, Move Item Here ⌥⌘V), Go (Back ⌘[,
// Enclosing Folder ⌘↑) and Window.
// An app with the bundle identifier "com.apple.dock" is the Dock: it reads
// "autohide" of the "com.apple.dock" defaults each time it starts (a display's
// "dockHeight" is its height while shown), its Accessibility tree holds a tile
// per app with the badges of "dockBadges", and Mission Control's elements.
// "keyboard" gives the HID properties of the one keyboard, which hidutil's
// "--matching" is tried on; without it the keyboard is a Mac's built-in one.
//
// The whole file is read before the world changes: a member of the wrong
// type, or one not listed here (a typo would be silently ignored), refuses
// the scenario with a message naming the member and what it should be.

#include "DovraneKit/RawEnum.h"
#include "sim/wire/Wire.h"
#include "sim/world/World_p.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace sim {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw std::runtime_error("scenario: " + what);
}

/// A value as the message quotes it, cut short.
std::string quoted(const Json& value) {
    std::string text = value.dump();
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return text;
}

/// What a member of type T must be, as the messages say it, and whether
/// `value` is that.
template <class T>
struct Expected;

template <>
struct Expected<std::string> {
    static constexpr std::string_view what = "a string";
    static bool fits(const Json& v) { return v.is_string(); }
};
template <>
struct Expected<bool> {
    static constexpr std::string_view what = "true or false";
    static bool fits(const Json& v) { return v.is_boolean(); }
};
template <>
struct Expected<double> {
    static constexpr std::string_view what = "a number";
    static bool fits(const Json& v) { return v.is_number(); }
};
template <std::integral T>
struct Expected<T> {
    static constexpr std::string_view what =
        std::is_signed_v<T> ? "a whole number" : "a whole number, 0 or more";
    static bool fits(const Json& v) {
        if (!v.is_number_integer())
            return false;
        if constexpr (std::is_signed_v<T>)
            return v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)
                                          : true;
        else // a scenario built in C++ holds its numbers signed
            return v.is_number_unsigned() || v.get<std::int64_t>() >= 0;
    }
};
template <>
struct Expected<std::vector<std::string>> {
    static constexpr std::string_view what = "a list of strings";
    static bool fits(const Json& v) {
        return v.is_array() && std::ranges::all_of(v, &Json::is_string);
    }
};
template <>
struct Expected<std::vector<std::uint64_t>> {
    static constexpr std::string_view what = "a list of whole numbers, 0 or more";
    static bool fits(const Json& v) {
        return v.is_array() && std::ranges::all_of(v, &Json::is_number_unsigned);
    }
};

/// "where: " before a message, nothing at the top level (where is empty).
std::string in(const std::string& where) {
    return where.empty() ? "" : where + ": ";
}

[[noreturn]] void wrongType(const std::string& where, std::string_view key, std::string_view what,
                            const Json& value) {
    refuse(in(where) + "\"" + std::string(key) + "\" is " + std::string(what) + ", not " +
           quoted(value));
}

/// `j` is an object with no members but `known`.
void members(const Json& j, const std::string& where,
             std::initializer_list<std::string_view> known) {
    if (!j.is_object())
        refuse((where.empty() ? "the scenario" : where) + " is an object, not " + quoted(j));
    for (const auto& [key, value] : j.items())
        if (std::ranges::find(known, key) == known.end())
            refuse(in(where) + "unknown member \"" + key + "\"");
}

template <class T>
T field(const Json& j, const char* key, T fallback, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if (!Expected<T>::fits(*it))
        wrongType(where, key, Expected<T>::what, *it);
    return it->get<T>();
}

/// The member `key` of `j`, a list (of objects unless `objects` is false);
/// empty when absent.
const Json& list(const Json& j, const char* key, const std::string& where, bool objects = true) {
    static const Json none = Json::array();
    const auto it = j.find(key);
    if (it == j.end())
        return none;
    if (!it->is_array() || (objects && !std::ranges::all_of(*it, &Json::is_object)))
        wrongType(where, key, objects ? "a list of objects" : "a list", *it);
    return *it;
}

/// The member `key` of `j`, an object; empty when absent.
const Json& object(const Json& j, const char* key, const std::string& where) {
    static const Json none = Json::object();
    const auto it = j.find(key);
    if (it == j.end())
        return none;
    if (!it->is_object())
        wrongType(where, key, "an object", *it);
    return *it;
}

Rect rectOf(const Json& j, const char* key, const std::string& where) {
    const Json& v = j.at(key);
    if (const auto rect = dovrane::tryDecode<Rect>(v);
        rect && rect->size.width >= 0 && rect->size.height >= 0)
        return *rect;
    wrongType(where, key, "a frame [x, y, width, height], its size not negative", v);
}

Size sizeOf(const Json& j, const char* key, const std::string& where) {
    const Json& v = j.at(key);
    if (v.is_array() && v.size() == 2 && std::ranges::all_of(v, &Json::is_number))
        return {v[0].get<double>(), v[1].get<double>()};
    wrongType(where, key, "a size [width, height]", v);
}

ActivationPolicy policyOf(const Json& j, const std::string& where) {
    const std::string raw = field<std::string>(j, "policy", "regular", where);
    const auto policy = dovrane::fromRaw<ActivationPolicy>(raw);
    if (!policy)
        refuse(where + ": unknown policy \"" + raw + "\"");
    return *policy;
}

MenuItem itemOf(const Json& j, const std::string& where) {
    members(j, where + " menu item",
            {"title", "enabled", "key", "virtualKey", "modifiers", "effect", "items"});
    MenuItem item;
    item.title = field<std::string>(j, "title", "", where);
    const std::string here = where + " › " + item.title;
    item.enabled = field(j, "enabled", true, here);
    item.cmdChar = field<std::string>(j, "key", "", here);
    if (j.contains("virtualKey"))
        item.cmdVirtualKey = field<std::int64_t>(j, "virtualKey", 0, here);
    item.cmdModifiers = field<std::int64_t>(j, "modifiers", 0, here);
    item.effect = field<std::string>(j, "effect", "", here);
    for (const Json& sub : list(j, "items", here))
        item.submenu.push_back(itemOf(sub, here));
    return item;
}

std::vector<Menu> menusOf(const Json& j, const std::string& name, const std::string& where) {
    if (!j.contains("menus")) {
        auto key = [](const char* title, const char* k, const char* effect = "") {
            MenuItem item;
            item.title = title;
            item.cmdChar = k;
            item.effect = effect;
            return item;
        };
        if (field<std::string>(j, "bundleID", "", where) == finderBundleID) {
            MenuItem moveHere = key("Move Item Here", "V", "moveItems");
            moveHere.cmdModifiers = 2; // Option
            MenuItem up = key("Enclosing Folder", "", "enclosingFolder");
            up.cmdVirtualKey = 126;
            return {
                Menu{"Apple", {key("About This Mac", "")}},
                Menu{"Finder", {key("Hide Finder", "H", "hide")}},
                Menu{"File",
                     {key("New Finder Window", "N", "newWindow"),
                      key("Close Window", "W", "closeWindow"), key("Rename", "", "rename")}},
                Menu{"Edit",
                     {key("Copy", "C", "copyItems"), key("Paste Item", "V", "pasteItems"),
                      moveHere}},
                Menu{"Go", {key("Back", "["), up}},
                Menu{"Window",
                     {key("Minimize", "M", "minimiseWindow"), key("Zoom", "", "zoomWindow")}},
            };
        }
        return {
            Menu{"Apple", {key("About This Mac", "")}},
            Menu{name, {key("Hide", "H", "hide"), key("Quit", "Q", "quit")}},
            Menu{"File",
                 {key("New Window", "N", "newWindow"), key("Close Window", "W", "closeWindow")}},
            Menu{"Edit", {key("Copy", "C"), key("Paste", "V")}},
            Menu{"Window", {key("Minimize", "M", "minimiseWindow"), key("Zoom", "", "zoomWindow")}},
        };
    }
    std::vector<Menu> menus;
    for (const Json& m : list(j, "menus", where)) {
        members(m, where + " menu", {"title", "items"});
        Menu menu{field<std::string>(m, "title", "", where), {}};
        const std::string here = where + " › " + menu.title;
        for (const Json& item : list(m, "items", here))
            menu.items.push_back(itemOf(item, here));
        menus.push_back(std::move(menu));
    }
    return menus;
}

std::vector<WindowSpec> windowsOf(const Json& j, const std::string& where) {
    std::vector<WindowSpec> specs;
    for (const Json& w : list(j, "windows", where)) {
        WindowSpec details;
        members(w, where + " window",
                {"title", "frame", "subrole", "layer", "minimised", "fullScreen", "alpha",
                 "closeButton", "zoomButton", "resizable", "folder", "accessible", "minSize",
                 "maxSize"});
        details.title = field<std::string>(w, "title", "", where);
        const std::string here = where + " window \"" + details.title + "\"";
        if (w.contains("frame"))
            details.frame = rectOf(w, "frame", here);
        details.subrole = field<std::string>(w, "subrole", details.subrole, here);
        details.layer = field(w, "layer", 0, here);
        details.minimised = field(w, "minimised", false, here);
        details.fullScreen = field(w, "fullScreen", false, here);
        details.alpha = field(w, "alpha", 1.0, here);
        details.closeButton = field(w, "closeButton", true, here);
        details.zoomButton = field(w, "zoomButton", true, here);
        details.resizable = field(w, "resizable", true, here);
        details.folder = field<std::string>(w, "folder", "", here);
        details.accessible = field(w, "accessible", true, here);
        if (w.contains("minSize"))
            details.minSize = sizeOf(w, "minSize", here);
        if (w.contains("maxSize"))
            details.maxSize = sizeOf(w, "maxSize", here);
        if (details.folder.starts_with("~/") || details.folder == "~") {
            const char* home = std::getenv("HOME");
            details.folder = std::string(home ? home : "") + details.folder.substr(1);
        }
        if (details.title.empty() && !details.folder.empty())
            details.title = std::filesystem::path(details.folder).filename().string();
        specs.push_back(std::move(details));
    }
    return specs;
}

/// A whole scenario, read and checked before the world changes.
struct Scenario {
    std::optional<std::vector<Display>> displays;
    std::optional<std::map<std::string, Trust>> trust;
    std::vector<InstalledApp> installed;
    std::vector<std::pair<App, std::vector<WindowSpec>>> apps;
    std::optional<std::string> frontmost;
    std::vector<Agent> agents;
    std::vector<Extension> extensions;
    Json keyboard;
    std::map<std::int64_t, bool> hotKeys;
    std::set<std::int64_t> hotKeysFailing;
    std::optional<std::map<std::string, std::string>> pasteboard;
    std::optional<double> tapTimeout;
    std::optional<std::string> locale;
    std::optional<std::string> timeZone;
    std::optional<std::string> userFullName;
    std::optional<std::string> userPicture;
    std::map<std::string, std::string> dockBadges;
    Devices devices;
};

Scenario read(const Json& s) {
    members(s, "",
            {"displays", "trust", "installed", "apps", "frontmost", "agents", "extensions",
             "keyboard", "hotKeys", "hotKeysFailing", "pasteboard", "tapTimeout", "locale",
             "timeZone", "dockBadges", "audio", "power", "bluetooth", "user"});
    Scenario scenario;
    scenario.devices = readDevices(s);

    if (s.contains("displays")) {
        scenario.displays.emplace();
        for (const Json& j : list(s, "displays", "")) {
            const std::string where = "display " + std::to_string(scenario.displays->size() + 1);
            members(j, where,
                    {"id", "frame", "main", "menuBarHeight", "dockHeight", "safeTop",
                     "auxiliaryTopRight", "uuid", "spaces", "currentSpace", "wallpaper"});
            Display display;
            display.id = field<DisplayID>(
                j, "id", static_cast<DisplayID>(scenario.displays->size() + 1), where);
            if (!j.contains("frame"))
                refuse(where + ": no \"frame\"");
            display.frame = rectOf(j, "frame", where);
            display.main = field(j, "main", scenario.displays->empty(), where);
            display.menuBarHeight = field(j, "menuBarHeight", display.main ? 24.0 : 0.0, where);
            display.dockHeight = field(j, "dockHeight", 0.0, where);
            display.safeTop = field(j, "safeTop", 0.0, where);
            if (j.contains("auxiliaryTopRight"))
                display.auxiliaryTopRight = rectOf(j, "auxiliaryTopRight", where);
            display.uuid = field<std::string>(j, "uuid", "", where);
            display.wallpaper = field<std::string>(j, "wallpaper", "", where);
            display.spaces =
                field<std::vector<std::uint64_t>>(j, "spaces", {display.id * 100 + 1}, where);
            if (display.spaces.empty())
                refuse(where + ": a display has at least one Space");
            display.currentSpace = field(j, "currentSpace", display.spaces.front(), where);
            scenario.displays->push_back(std::move(display));
        }
        if (scenario.displays->empty())
            refuse("at least one display");
    }

    if (s.contains("trust")) {
        scenario.trust.emplace();
        for (const auto& [program, t] : object(s, "trust", "").items()) {
            const std::string where = "trust of " + program;
            members(t, where, {"accessibility", "screenRecording"});
            (*scenario.trust)[program] = Trust{field(t, "accessibility", false, where),
                                               field(t, "screenRecording", false, where)};
        }
    }

    for (const Json& j : list(s, "installed", "")) {
        InstalledApp app;
        members(j, "installed app",
                {"path", "bundleID", "name", "policy", "info", "menus", "windows", "relaunches",
                 "icon", "opens", "schemes"});
        app.bundleID = field<std::string>(j, "bundleID", "", "installed app");
        app.name = field<std::string>(j, "name", app.bundleID, "installed app");
        const std::string where = "installed app " + app.name;
        app.path = field<std::string>(j, "path", "/Applications/" + app.name + ".app", where);
        app.policy = policyOf(j, where);
        if (j.contains("info"))
            app.info =
                *dovrane::decode<dovrane::PlistValue>(object(j, "info", where)).asDictionary();
        app.menus = menusOf(j, app.name, where);
        app.windows = windowsOf(j, where);
        app.relaunches = field(j, "relaunches", false, where);
        app.icon = field<std::string>(j, "icon", "", where);
        app.opens = field<std::vector<std::string>>(j, "opens", {}, where);
        app.schemes = field<std::vector<std::string>>(j, "schemes", {}, where);
        scenario.installed.push_back(std::move(app));
    }

    for (const Json& j : list(s, "apps", "")) {
        App app;
        members(j, "app",
                {"bundleID", "name", "path", "policy", "hidden", "focusedRole", "responseDelay",
                 "axRefusals", "unsupportedNotifications", "refusesFrames", "menus", "windows",
                 "icon", "extras"});
        app.bundleID = field<std::string>(j, "bundleID", "", "app");
        app.name = field<std::string>(j, "name", app.bundleID, "app");
        const std::string where = "app " + app.name;
        app.path = field<std::string>(j, "path", "", where);
        app.policy = policyOf(j, where);
        app.hidden = field(j, "hidden", false, where);
        app.focusedRole = field<std::string>(j, "focusedRole", "", where);
        app.icon = field<std::string>(j, "icon", "", where);
        app.responseDelay = field(j, "responseDelay", 0.0, where);
        app.axRefusals = field(j, "axRefusals", 0, where);
        app.unsupportedNotifications =
            field(j, "unsupportedNotifications", std::vector<std::string>{}, where);
        app.refusesFrames = field(j, "refusesFrames", false, where);
        app.extras = field(j, "extras", std::vector<std::string>{}, where);
        app.menus = menusOf(j, app.name, where);
        std::vector<WindowSpec> windows = windowsOf(j, where);
        scenario.apps.emplace_back(std::move(app), std::move(windows));
    }
    if (s.contains("frontmost"))
        scenario.frontmost = field<std::string>(s, "frontmost", "", "");

    for (const Json& j : list(s, "agents", "")) {
        Agent agent;
        members(j, "agent", {"plist", "label", "program", "arguments", "needsApproval"});
        agent.plist = field<std::string>(j, "plist", "", "agent");
        const std::string where = "agent " + agent.plist;
        agent.label = field<std::string>(j, "label", "", where);
        agent.program = field<std::string>(j, "program", "", where);
        agent.arguments = field<std::vector<std::string>>(j, "arguments", {}, where);
        agent.needsApproval = field(j, "needsApproval", false, where);
        if (agent.plist.empty() || agent.label.empty())
            refuse("an agent needs \"plist\" and \"label\"");
        scenario.agents.push_back(std::move(agent));
    }

    for (const Json& j : list(s, "extensions", "")) {
        Extension e;
        members(j, "extension", {"id", "point", "version", "program", "election"});
        e.id = field<std::string>(j, "id", "", "extension");
        if (e.id.empty())
            refuse("an extension needs \"id\"");
        const std::string where = "extension " + e.id;
        e.point = field<std::string>(j, "point", e.point, where);
        e.version = field<std::string>(j, "version", e.version, where);
        e.program = field<std::string>(j, "program", "", where);
        e.election = field<std::string>(j, "election", "", where);
        if (e.election != "" && e.election != "use" && e.election != "ignore")
            refuse(where + ": \"election\" is \"use\", \"ignore\" or \"\"");
        scenario.extensions.push_back(std::move(e));
    }

    scenario.keyboard = s.contains("keyboard") ? object(s, "keyboard", "") : appleKeyboard();

    for (const auto& [id, on] : object(s, "hotKeys", "").items()) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
        if (id.empty() || error != std::errc() || end != id.data() + id.size())
            refuse("\"hotKeys\": \"" + id + "\" is not a hot key's number");
        if (!on.is_boolean())
            wrongType("hotKeys", id, "true or false", on);
        scenario.hotKeys[number] = on.get<bool>();
    }
    for (const Json& id : list(s, "hotKeysFailing", "the scenario", false)) {
        if (!Expected<std::int64_t>::fits(id))
            wrongType("the scenario", "hotKeysFailing", "a list of whole numbers", id);
        scenario.hotKeysFailing.insert(id.get<std::int64_t>());
    }

    if (s.contains("pasteboard")) {
        scenario.pasteboard.emplace();
        const Json& pasteboard = object(s, "pasteboard", "");
        for (const auto& [type, data] : pasteboard.items()) {
            if (!data.is_string())
                wrongType("pasteboard", type, "a string", data);
            (*scenario.pasteboard)[type] = data.get<std::string>();
        }
    }
    if (s.contains("tapTimeout"))
        scenario.tapTimeout = field(s, "tapTimeout", 0.0, "");
    if (s.contains("locale"))
        scenario.locale = field<std::string>(s, "locale", "", "");
    if (s.contains("timeZone"))
        scenario.timeZone = field<std::string>(s, "timeZone", "", "");
    if (s.contains("user")) {
        const Json& user = object(s, "user", "");
        members(user, "user", {"fullName", "picture"});
        scenario.userFullName = field<std::string>(user, "fullName", "", "user");
        scenario.userPicture = field<std::string>(user, "picture", "", "user");
    }
    for (const auto& [bundleID, label] : object(s, "dockBadges", "").items()) {
        if (!label.is_string())
            wrongType("dockBadges", bundleID, "a string", label);
        scenario.dockBadges[bundleID] = label.get<std::string>();
    }
    return scenario;
}

} // namespace

void World::load(const Json& s) {
    Scenario scenario = read(s);
    std::unique_lock lock(d->mutex);

    // Simulated apps go; real processes talking to the world stay.
    for (auto it = d->apps.begin(); it != d->apps.end();) {
        if (it->second.app.real) {
            ++it;
            continue;
        }
        d->workspaceNotice("didTerminate", it->first);
        std::erase(d->launchOrder, it->first);
        it = d->apps.erase(it);
    }
    std::erase_if(d->windows,
                  [&](const auto& e) { return !d->apps.contains(e.second.window.pid); });
    std::erase_if(d->order, [&](WindowNumber n) { return !d->windows.contains(n); });
    if (!d->windows.contains(d->statusMenu))
        d->statusMenu = 0;
    if (!d->apps.contains(d->frontmost))
        d->frontmost = 0;

    if (scenario.displays) {
        d->displays = std::move(*scenario.displays);
        d->dockHeights.clear();
        for (const Display& display : d->displays)
            d->dockHeights[display.id] = display.dockHeight;
    }
    d->dockBadges = std::move(scenario.dockBadges);
    d->missionControlShown = false;
    if (scenario.trust) {
        d->trust.clear();
        for (auto& [program, trust] : *scenario.trust)
            d->trust[program] = trust;
        d->trustChanged();
    }
    d->installed = std::move(scenario.installed);

    for (auto& [app, windows] : scenario.apps) {
        const pid_t pid = d->addAppLocked(std::move(app), std::move(windows));
        for (const InstalledApp& installed : d->installed)
            if (installed.bundleID == d->apps.at(pid).app.bundleID && !installed.bundleID.empty())
                d->apps.at(pid).installedPath = installed.path;
    }
    if (scenario.frontmost) {
        pid_t pid = 0;
        for (const auto& [p, a] : d->apps)
            if (a.app.bundleID == *scenario.frontmost || a.app.name == *scenario.frontmost)
                pid = p;
        if (pid == 0)
            refuse("no app \"" + *scenario.frontmost + "\" to put in front");
        d->activateLocked(pid);
    }

    d->agents.clear();
    for (Agent& agent : scenario.agents)
        d->agents[agent.plist] = std::move(agent);
    for (auto& [id, e] : d->extensions)
        if (e.running > 0 && e.running < firstSimulatedPid)
            ::kill(e.running, SIGTERM);
    d->extensions.clear();
    for (Extension& e : scenario.extensions)
        d->extensions[e.id] = std::move(e);
    d->finderMenu = FinderContextMenu{};

    d->keyboard = std::move(scenario.keyboard);
    d->hidHistory.clear();
    d->hotKeys.clear();
    for (const auto& [id, on] : scenario.hotKeys)
        d->hotKeys[id] = on;
    d->hotKeysFailing.clear();
    d->hotKeysFailing.insert(scenario.hotKeysFailing.begin(), scenario.hotKeysFailing.end());

    if (scenario.pasteboard) {
        d->pasteboard.clear();
        for (auto& [type, data] : *scenario.pasteboard)
            d->pasteboard[type] = std::move(data);
        ++d->changeCount;
    }
    if (scenario.tapTimeout)
        d->tapTimeout = *scenario.tapTimeout;
    if (scenario.locale && !scenario.locale->empty())
        d->locale = *scenario.locale;
    if (scenario.timeZone && !scenario.timeZone->empty())
        d->timeZone = *scenario.timeZone;
    if (scenario.userFullName)
        d->userFullName = *scenario.userFullName;
    if (scenario.userPicture)
        // A bare name is one of the simulated Mac's own user pictures.
        d->userPicture =
            scenario.userPicture->empty() || scenario.userPicture->front() == '/'
                ? *scenario.userPicture
                : std::string(DOVRANE_WALLPAPERS_DIR) + "/../users/" + *scenario.userPicture;
    d->notificationCentreOpen = false;
    d->devicesLoaded(std::move(scenario.devices));
    d->flush(lock);
}

} // namespace sim
