// The scenario file: a JSON document that seeds the world.
//
//   {
//     "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true,
//                   "menuBarHeight": 24, "dockHeight": 70, "safeTop": 0,
//                   "uuid": "...", "spaces": [1, 2], "currentSpace": 1}],
//     "trust": {"DovraneKeys": {"accessibility": true, "screenRecording": false}},
//     "installed": [{"path": "/Applications/TextEdit.app", "bundleID": "com.apple.TextEdit",
//                    "name": "TextEdit", "policy": "regular", "info": {...},
//                    "menus": [...], "windows": [...], "relaunches": false}],
//     "apps": [{"bundleID": "com.apple.finder", "name": "Finder", "policy": "regular",
//               "hidden": false, "focusedRole": "", "responseDelay": 0,
//               "menus": [...], "windows": [...]}],
//     "frontmost": "com.apple.finder",
//     "agents": [{"plist": "x.plist", "label": "x", "program": "/path", "arguments": [],
//                 "needsApproval": false}],
//     "keyboard": {"VendorID": 1133, "ProductID": 49948, ...},
//     "hotKeys": {"32": true}, "hotKeysFailing": [79],
//     "pasteboard": {"public.utf8-plain-text": "text"},
//     "tapTimeout": 1.0
//   }
//
// A window: {"title", "frame": [x, y, w, h], "subrole", "layer", "minimised",
// "fullScreen", "alpha", "closeButton", "zoomButton", "resizable", "folder"}.
// "folder" makes it a Finder window on that real folder ("~/" is the home
// folder of whoever reads the scenario); the title defaults to its name.
// A menu: {"title", "items": [item...]}; an item: {"title", "enabled", "key"
// (the command character), "virtualKey", "modifiers", "effect", "items"}.
// An app or installed app without "menus" gets the usual menus: the Apple
// menu, its own (Hide ⌘H, Quit ⌘Q), File (New Window ⌘N, Close Window ⌘W),
// Edit (Copy ⌘C, Paste ⌘V) and Window (Minimize ⌘M, Zoom). Finder's are
// its own: Finder, File (New Finder Window ⌘N, Close Window ⌘W, Rename),
// Edit (Copy ⌘C, Paste Item ⌘V, Move Item Here ⌥⌘V), Go (Back ⌘[,
// Enclosing Folder ⌘↑) and Window.
// "keyboard" gives the HID properties of the one keyboard, which hidutil's
// "--matching" is tried on; without it the keyboard is a Mac's built-in one.

#include "DovraneKit/RawEnum.h"
#include "sim/World_p.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace sim {

namespace {

// Gives each scenario error the same "scenario: " prefix. Being [[noreturn]], it lets rectOf and
// field end on a call to it without a return value.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("scenario: " + what);
}

// Takes exactly four numbers, whole or fractional, so [0, 0, 1440, 900] is read as doubles. A
// missing value, a string among the four or a fifth element ends in the error, with `where` saying
// whose frame it was.
Rect rectOf(const Json& j, const std::string& where) {
    if (j.is_array() && j.size() == 4 &&
        std::ranges::all_of(j, [](const Json& v) { return v.is_number(); }))
        return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
    fail(where + ": a frame is [x, y, width, height]");
}

// Only an absent key gives the fallback; a key that is there with the wrong type, null included,
// is an error. T usually follows from the fallback, so 1.0 for "alpha" reads a double and accepts
// a plain 1 in the file, while text needs <std::string> spelled out because a literal would deduce
// a pointer.
template <class T>
T field(const Json& j, const char* key, T fallback, const std::string& where) {
    const auto it = j.find(key);
    if (it == j.end())
        return fallback;
    try {
        return it->get<T>();
    } catch (const Json::exception&) {
        fail(where + ": \"" + key + "\" has the wrong type");
    }
}

// An absent "policy" means "regular", but a misspelt one is refused instead of quietly becoming
// the default.
ActivationPolicy policyOf(const Json& j, const std::string& where) {
    const std::string raw = field<std::string>(j, "policy", "regular", where);
    const auto policy = dovrane::fromRaw<ActivationPolicy>(raw);
    if (!policy)
        fail(where + ": unknown policy \"" + raw + "\"");
    return *policy;
}

// Calls itself for submenus, passing its own path down, so an error deep in a menu reads like "app
// Finder › File › Rename". The title is read first because that path is built from it.
MenuItem itemOf(const Json& j, const std::string& where) {
    MenuItem item;
    item.title = field<std::string>(j, "title", "", where);
    const std::string here = where + " › " + item.title;
    item.enabled = field(j, "enabled", true, here);
    item.cmdChar = field<std::string>(j, "key", "", here);
    // Set only when given: 0 is itself a virtual key code, so it can't stand for "no key". The 0
    // passed to field is there to fix the type and is never the result.
    if (j.contains("virtualKey"))
        item.cmdVirtualKey = field<std::int64_t>(j, "virtualKey", 0, here);
    // Command is implied: 0 with "C" is ⌘C, and 2 adds Option.
    item.cmdModifiers = field<std::int64_t>(j, "modifiers", 0, here);
    item.effect = field<std::string>(j, "effect", "", here);
    for (const Json& sub : j.value("items", Json::array()))
        item.submenu.push_back(itemOf(sub, here));
    return item;
}

// Only an absent "menus" brings the usual ones; an empty list gives an app without menus. `name`
// becomes the title of the app's own menu.
std::vector<Menu> menusOf(const Json& j, const std::string& name, const std::string& where) {
    if (!j.contains("menus")) {
        auto key = [](const char* title, const char* k, const char* effect = "") {
            MenuItem item;
            item.title = title;
            item.cmdChar = k;
            item.effect = effect;
            return item;
        };
        // The type of "bundleID" needs no check here, as load has already read it through field
        // for installed and running apps alike.
        if (j.value("bundleID", "") == finderBundleID) {
            // Shares "V" with Paste Item, so the modifier is all that tells the two shortcuts
            // apart.
            MenuItem moveHere = key("Move Item Here", "V", "moveItems");
            moveHere.cmdModifiers = 2; // Option
            // The up arrow has no command character, so the shortcut is carried by the virtual key
            // alone.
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
        // Copy and Paste carry no effect here, unlike Finder's, which act on files.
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
    for (const Json& m : j.at("menus")) {
        Menu menu{field<std::string>(m, "title", "", where), {}};
        for (const Json& item : m.value("items", Json::array()))
            menu.items.push_back(itemOf(item, where + " › " + menu.title));
        menus.push_back(std::move(menu));
    }
    return menus;
}

std::vector<WindowSpec> windowsOf(const Json& j, const std::string& where) {
    std::vector<WindowSpec> specs;
    for (const Json& w : j.value("windows", Json::array())) {
        WindowSpec spec;
        // Read first so that errors can name the window. One titled after its folder is still
        // nameless in them, since that title is filled in last.
        spec.title = field<std::string>(w, "title", "", where);
        const std::string here = where + " window \"" + spec.title + "\"";
        // Without a frame the WindowSpec default stands; one that is given must be well formed.
        if (w.contains("frame"))
            spec.frame = rectOf(w.at("frame"), here);
        spec.subrole = field<std::string>(w, "subrole", spec.subrole, here);
        spec.layer = field(w, "layer", 0, here);
        spec.minimised = field(w, "minimised", false, here);
        spec.fullScreen = field(w, "fullScreen", false, here);
        spec.alpha = field(w, "alpha", 1.0, here);
        spec.closeButton = field(w, "closeButton", true, here);
        spec.zoomButton = field(w, "zoomButton", true, here);
        spec.resizable = field(w, "resizable", true, here);
        spec.folder = field<std::string>(w, "folder", "", here);
        // Only the "~" is cut, so with HOME at /Users/me "~/Desktop" becomes /Users/me/Desktop. A
        // form like "~other/x" is left as it is. An unset HOME counts as empty text, since a
        // std::string can't be built from null.
        if (spec.folder.starts_with("~/") || spec.folder == "~") {
            const char* home = std::getenv("HOME");
            spec.folder = std::string(home ? home : "") + spec.folder.substr(1);
        }
        // Comes after the expansion, so a bare "~" is titled with the home folder's real name.
        if (spec.title.empty() && !spec.folder.empty())
            spec.title = std::filesystem::path(spec.folder).filename().string();
        specs.push_back(std::move(spec));
    }
    return specs;
}

} // namespace

// Sections behave in two ways. Displays, trust, frontmost, pasteboard and tapTimeout keep their
// present state when absent; installed apps, agents, the keyboard and hot keys are reset on each
// load. The order matters: running apps are matched against the installed list, and "frontmost" is
// looked up among the apps just added.
void World::load(const Json& s) {
    if (!s.is_object())
        fail("not a JSON object");
    // Held through all the seeding, as the ...Locked helpers expect. It is a unique_lock because
    // flush takes it as an argument at the end.
    std::unique_lock lock(d->mutex);

    // Simulated apps go; real processes talking to the world stay.
    for (auto it = d->apps.begin(); it != d->apps.end();) {
        if (it->second.app.real) {
            ++it;
            continue;
        }
        d->workspaceNotice("didTerminate", it->first);
        // Both this and the notice read the pid from the iterator, so they must come before the
        // erase that invalidates it.
        std::erase(d->launchOrder, it->first);
        it = d->apps.erase(it);
    }
    // Each step relies on the one before: windows go with their apps, then numbers without a
    // window leave the order. A leftover number would make windows.at throw in sortByLevel or
    // "desktop.scene".
    std::erase_if(d->windows,
                  [&](const auto& e) { return !d->apps.contains(e.second.window.pid); });
    std::erase_if(d->order, [&](WindowNumber n) { return !d->windows.contains(n); });
    if (!d->apps.contains(d->frontmost))
        d->frontmost = 0;

    if (s.contains("displays")) {
        d->displays.clear();
        for (const Json& j : s.at("displays")) {
            const std::string where = "display";
            Display display;
            // Defaults to the position in the list: the second display without an id gets 2.
            display.id =
                field<DisplayID>(j, "id", static_cast<DisplayID>(d->displays.size() + 1), where);
            // The frame is required; a missing one reaches rectOf as null and gets its usual
            // error.
            display.frame = rectOf(j.value("frame", Json()), where);
            // The first display listed is the main one unless the file says otherwise. This must
            // be known before the menu bar's height, which defaults to 24 on the main display and
            // 0 elsewhere.
            display.main = field(j, "main", d->displays.empty(), where);
            display.menuBarHeight = field(j, "menuBarHeight", display.main ? 24.0 : 0.0, where);
            display.dockHeight = field(j, "dockHeight", 0.0, where);
            display.safeTop = field(j, "safeTop", 0.0, where);
            if (j.contains("auxiliaryTopRight"))
                display.auxiliaryTopRight = rectOf(j.at("auxiliaryTopRight"), where);
            display.uuid = field<std::string>(j, "uuid", "", where);
            // Derived from the id so that defaulted Spaces differ between displays: display 1 gets
            // Space 101, display 2 gets 201.
            display.spaces =
                field<std::vector<std::uint64_t>>(j, "spaces", {display.id * 100 + 1}, where);
            // Must precede the next line, as front() on an empty vector is undefined.
            if (display.spaces.empty())
                fail("a display has at least one Space");
            display.currentSpace = field(j, "currentSpace", display.spaces.front(), where);
            d->displays.push_back(std::move(display));
        }
        if (d->displays.empty())
            fail("at least one display");
    }

    if (s.contains("trust")) {
        d->trust.clear();
        // Keyed by program name, which "sc.content" looks up for its caller; a program not listed
        // is refused just like one set to false.
        for (const auto& [program, t] : s.at("trust").items())
            d->trust[program] = Trust{field(t, "accessibility", false, program),
                                      field(t, "screenRecording", false, program)};
    }

    d->installed.clear();
    for (const Json& j : s.value("installed", Json::array())) {
        InstalledApp app;
        // The defaults build on each other: the name falls back to the bundle ID, and the path is
        // made from the name.
        app.bundleID = field<std::string>(j, "bundleID", "", "installed app");
        app.name = field<std::string>(j, "name", app.bundleID, "installed app");
        const std::string where = "installed app " + app.name;
        app.path = field<std::string>(j, "path", "/Applications/" + app.name + ".app", where);
        app.policy = policyOf(j, where);
        if (j.contains("info"))
            app.info = *dovrane::plistFromJson(j.at("info")).asDictionary();
        app.menus = menusOf(j, app.name, where);
        app.windows = windowsOf(j, where);
        app.relaunches = field(j, "relaunches", false, where);
        d->installed.push_back(std::move(app));
    }

    for (const Json& j : s.value("apps", Json::array())) {
        App app;
        app.bundleID = field<std::string>(j, "bundleID", "", "app");
        app.name = field<std::string>(j, "name", app.bundleID, "app");
        const std::string where = "app " + app.name;
        app.path = field<std::string>(j, "path", "", where);
        app.policy = policyOf(j, where);
        app.hidden = field(j, "hidden", false, where);
        app.focusedRole = field<std::string>(j, "focusedRole", "", where);
        app.responseDelay = field(j, "responseDelay", 0.0, where);
        app.menus = menusOf(j, app.name, where);
        // The app is moved away here, so the loop below reads it back through its pid.
        const pid_t pid = d->addAppLocked(std::move(app), windowsOf(j, where));
        for (const InstalledApp& installed : d->installed)
            if (installed.bundleID == d->apps.at(pid).app.bundleID && !installed.bundleID.empty())
                d->apps.at(pid).installedPath = installed.path;
    }
    // Matches a bundle ID or a name, among real programs that stayed as well as the apps just
    // added. If several match, the last one visited wins.
    if (s.contains("frontmost")) {
        const std::string front = s.at("frontmost").get<std::string>();
        pid_t pid = 0;
        for (const auto& [p, a] : d->apps)
            if (a.app.bundleID == front || a.app.name == front)
                pid = p;
        if (pid == 0)
            fail("no app \"" + front + "\" to put in front");
        d->activateLocked(pid);
    }

    d->agents.clear();
    for (const Json& j : s.value("agents", Json::array())) {
        Agent agent;
        agent.plist = field<std::string>(j, "plist", "", "agent");
        agent.label = field<std::string>(j, "label", "", "agent " + agent.plist);
        agent.program = field<std::string>(j, "program", "", "agent " + agent.plist);
        agent.arguments =
            field<std::vector<std::string>>(j, "arguments", {}, "agent " + agent.plist);
        agent.needsApproval = field(j, "needsApproval", false, "agent " + agent.plist);
        if (agent.plist.empty() || agent.label.empty())
            fail("an agent needs \"plist\" and \"label\"");
        // Keyed by plist, so a later agent with the same plist replaces the earlier one.
        d->agents[agent.plist] = std::move(agent);
    }

    d->keyboard = s.value("keyboard", appleKeyboard());
    if (!d->keyboard.is_object())
        fail("\"keyboard\" is an object of HID properties");
    d->hidHistory.clear();

    d->hotKeys.clear();
    // Kept in a local because items() only refers to the object; iterating over a temporary would
    // leave it dangling. The keys are JSON text, hence stoll: "32" becomes 32.
    const Json hotKeys = s.value("hotKeys", Json::object());
    for (const auto& [id, on] : hotKeys.items())
        d->hotKeys[std::stoll(id)] = on.get<bool>();
    d->hotKeysFailing.clear();
    for (const Json& id : s.value("hotKeysFailing", Json::array()))
        d->hotKeysFailing.insert(id.get<std::int64_t>());

    if (s.contains("pasteboard")) {
        d->pasteboard.clear();
        for (const auto& [type, data] : s.at("pasteboard").items())
            d->pasteboard[type] = data.get<std::string>();
        // Rises once per load however many types are set, as for a single copy.
        ++d->changeCount;
    }
    // The fallback is the current value, so a time-out set by an earlier scenario carries over.
    d->tapTimeout = field(s, "tapTimeout", d->tapTimeout, "scenario");
    d->flush(lock);
}

} // namespace sim
