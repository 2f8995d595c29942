// The programs' own panels as windows of the window server, the display's
// accessibility options, what a picture of the desktop is drawn from, what
// screen capture sees of the windows, and memory-pressure events.
//
// A program of this machine registers each of its panels with "panel.set":
// the panel becomes a window of the program's app, with its frame
// (window-server space), level (the window layer), alpha and whether it is
// ordered in. Panels never activate their app when clicked. Mouse events are
// told to the programs as {"notice": "mouse", "to": pid, "event": ...}: the
// program they go to hands them to its panel, the others to their global
// monitors. A panel made key ("key": true) takes the keyboard while its app
// stays in the background, as a non-activating panel does: key events that
// would go to the frontmost app go to the panel's program instead, told as
// {"notice": "key", "to": pid, "event": ...}; a key-down to another app is
// told to every program alike, for their global key monitors. A picture of
// the desktop asks each program with a panel on screen to render it:
// {"notice": "panel.render", "pid": pid, "dir": folder}, and the program
// writes "<folder>/<window number>.png".

#include "sim/EventJson.h"
#include "sim/World_p.h"

#include <algorithm>

namespace sim {

namespace {

bool isMouse(mac::CGEventType t) {
    using T = mac::CGEventType;
    switch (t) {
    case T::leftMouseDown:
    case T::leftMouseUp:
    case T::rightMouseDown:
    case T::rightMouseUp:
    case T::otherMouseDown:
    case T::otherMouseUp:
    case T::mouseMoved:
    case T::leftMouseDragged:
    case T::rightMouseDragged:
    case T::otherMouseDragged:
        return true;
    default:
        return false;
    }
}

} // namespace

void World::Private::sortByLevel() {
    std::ranges::stable_sort(order, [&](WindowNumber a, WindowNumber b) {
        return windows.at(a).window.layer > windows.at(b).window.layer;
    });
}

void World::Private::keyNotice(pid_t to, const mac::CGEvent& event) {
    // As macOS hands a key-down to the global key monitors of every app it
    // does not go to; other key events only to a program they go to.
    const AppState* a = appState(to);
    const bool toProgram = a && a->app.real;
    if (toProgram || (event.type == mac::CGEventType::keyDown &&
                      std::ranges::any_of(apps, [](const auto& e) { return e.second.app.real; })))
        notice(Json{{"notice", "key"}, {"to", to}, {"event", eventToJson(event)}});
}

pid_t World::Private::keyPanelOwner() const {
    const auto it = windows.find(keyPanel);
    if (it == windows.end() || !it->second.panel || it->second.orderedOut)
        return 0;
    return it->second.window.pid;
}

void World::Private::mouseNotice(pid_t to, const mac::CGEvent& event) {
    if (!isMouse(event.type) ||
        std::ranges::none_of(apps, [](const auto& e) { return e.second.app.real; }))
        return;
    notice(Json{{"notice", "mouse"}, {"to", to}, {"event", eventToJson(event)}});
}

std::optional<Json> World::Private::panelVerb(const std::string& verb, const Json& args,
                                              const Caller& caller) {
    if (verb == "panel.set") {
        AppState* a = appState(caller.pid);
        if (!a)
            return Json{{"error", "the caller has not said hello"}};
        WindowNumber number = args.value("window", 0u);
        WindowState* w = windowState(number);
        if (number != 0 && (!w || !w->panel || w->window.pid != caller.pid))
            return Json{{"error", "no such panel"}};
        if (!w) {
            WindowState fresh;
            fresh.panel = true;
            fresh.orderedOut = true;
            fresh.window.number = number = nextWindow++;
            fresh.window.pid = caller.pid;
            fresh.window.subrole = "AXSystemFloatingWindow";
            fresh.window.title = "";
            fresh.window.space = 0; // panels join every Space
            fresh.element = a->nextElement++;
            windows.emplace(number, std::move(fresh));
            order.push_back(number);
            w = &windows.at(number);
        }
        Window& win = w->window;
        if (args.contains("frame"))
            win.frame = rectFromJson(args.at("frame"));
        win.layer = args.value("level", win.layer);
        win.alpha = args.value("alpha", win.alpha);
        win.title = args.value("title", win.title);
        w->ignoresMouse = args.value("ignoresMouse", w->ignoresMouse);
        if (args.contains("key")) {
            if (args.at("key").get<bool>())
                keyPanel = number;
            else if (keyPanel == number)
                keyPanel = 0;
        }
        const bool wasOut = w->orderedOut;
        if (args.contains("onScreen"))
            w->orderedOut = !args.at("onScreen").get<bool>();
        updateOnScreen(*w);
        // Ordering in, or asked to, brings the panel to the front of its level.
        if ((wasOut && !w->orderedOut) || args.value("front", false)) {
            std::erase(order, number);
            order.insert(order.begin(), number);
        }
        sortByLevel();
        return Json{{"window", number}};
    }
    if (verb == "panel.close") {
        const WindowState* w = windowState(args.value("window", 0u));
        if (!w || !w->panel || w->window.pid != caller.pid)
            return Json{{"error", "no such panel"}};
        closeWindowLocked(w->window.number);
        return Json(nullptr);
    }
    if (verb == "display.options") {
        return Json{{"reduceMotion", reduceMotion}, {"reduceTransparency", reduceTransparency}};
    }
    if (verb == "display.setOptions") {
        reduceMotion = args.value("reduceMotion", reduceMotion);
        reduceTransparency = args.value("reduceTransparency", reduceTransparency);
        notice(Json{{"notice", "workspace"}, {"name", "accessibilityDisplayOptionsDidChange"}});
        return Json(nullptr);
    }
    if (verb == "display.add") {
        // A display plugged in, right of the others unless placed.
        const DisplayID id = args.value("id", 0u);
        if (id == 0 || std::any_of(displays.begin(), displays.end(),
                                   [&](const Display& d) { return d.id == id; }))
            return Json{{"error", "display " + std::to_string(id) + " is taken or not a number"}};
        Display display;
        display.id = id;
        display.menuBarHeight = args.value("menuBarHeight", 0.0);
        const Json frame = args.value("frame", Json::array({0, 0, 1920, 1080}));
        display.frame = {frame.at(0).get<double>(), frame.at(1).get<double>(),
                         frame.at(2).get<double>(), frame.at(3).get<double>()};
        std::uint64_t space = 0;
        for (const Display& d : displays)
            for (std::uint64_t s : d.spaces)
                space = std::max(space, s);
        display.spaces = {space + 1};
        display.currentSpace = space + 1;
        display.uuid = "display-" + std::to_string(id);
        displays.push_back(std::move(display));
        notice(Json{{"notice", "screens"}});
        return Json(nullptr);
    }
    if (verb == "display.remove") {
        const DisplayID id = args.value("id", 0u);
        const auto it = std::find_if(displays.begin(), displays.end(),
                                     [&](const Display& d) { return d.id == id; });
        if (it == displays.end())
            return Json{{"error", "no display " + std::to_string(id)}};
        if (it->main)
            return Json{{"error", "the main display stays"}};
        displays.erase(it);
        notice(Json{{"notice", "screens"}});
        return Json(nullptr);
    }
    if (verb == "ws.icon" || verb == "ws.appIcon") {
        // An app's icon by its bundle's path, or a running app's by pid.
        const std::string path = args.value("path", "");
        const pid_t pid = args.value("pid", 0);
        for (const auto& [p, a] : apps)
            if ((verb == "ws.appIcon" && p == pid) ||
                (verb == "ws.icon" && !path.empty() && a.app.path == path))
                return Json{
                    {"icon", a.app.icon}, {"name", a.app.name}, {"bundleID", a.app.bundleID}};
        if (verb == "ws.icon")
            for (const InstalledApp& app : installed)
                if (app.path == path)
                    return Json{{"icon", app.icon}, {"name", app.name}, {"bundleID", app.bundleID}};
        return Json(nullptr);
    }
    if (verb == "desktop.scene") {
        // Everything a picture of the desktop is drawn from.
        Json result{{"displays", Json::array()},    {"windows", Json::array()},
                    {"apps", Json::array()},        {"frontmost", frontmost},
                    {"statusItems", Json::array()}, {"reduceTransparency", reduceTransparency}};
        for (const StatusItemState& item : statusItems)
            if (item.visible && apps.contains(item.pid))
                result["statusItems"].push_back(
                    Json{{"symbol", item.symbol}, {"description", item.description}});
        for (const Display& d : displays)
            result["displays"].push_back(Json{{"id", d.id},
                                              {"frame", rectToJson(d.frame)},
                                              {"main", d.main},
                                              {"menuBarHeight", d.menuBarHeight},
                                              {"wallpaper", d.wallpaper}});
        for (WindowNumber n : order) {
            const WindowState& ws = windows.at(n);
            const Window& w = ws.window;
            result["windows"].push_back(Json{{"number", w.number},
                                             {"pid", w.pid},
                                             {"title", w.title},
                                             {"frame", rectToJson(w.frame)},
                                             {"layer", w.layer},
                                             {"alpha", w.alpha},
                                             {"onScreen", w.onScreen},
                                             {"panel", ws.panel},
                                             {"main", ws.main}});
        }
        for (const auto& [pid, a] : apps) {
            Json menus = Json::array();
            for (const Menu& m : a.app.menus)
                menus.push_back(m.title);
            result["apps"].push_back(Json{{"pid", pid},
                                          {"name", a.app.name},
                                          {"bundleID", a.app.bundleID},
                                          {"menus", menus}});
        }
        return result;
    }
    if (verb == "desktop.renderPanels") {
        // Asks every program with a panel on screen to render its panels.
        const std::string dir = args.value("dir", "");
        if (dir.empty())
            return Json{{"error", "no folder to render into"}};
        Json expected = Json::array();
        std::set<pid_t> owners;
        for (WindowNumber n : order) {
            const WindowState& w = windows.at(n);
            if (w.panel && w.window.onScreen) {
                expected.push_back(n);
                owners.insert(w.window.pid);
            }
        }
        for (pid_t pid : owners)
            notice(Json{{"notice", "panel.render"}, {"pid", pid}, {"dir", dir}});
        return Json{{"windows", expected}};
    }
    if (verb == "sc.content" || verb == "sc.window") {
        // What screen capture sees: the windows of every layer at or above
        // the desktop, only for a program with Screen Recording access.
        // "sc.window" describes one window for its picture.
        const auto trusted = trust.find(caller.program);
        if (trusted == trust.end() || !trusted->second.screenRecording)
            return Json{
                {"error", "The user declined TCCs for application, window, display capture"}};
        const auto describe = [&](const WindowState& ws) {
            const Window& w = ws.window;
            const auto owner = apps.find(w.pid);
            return Json{{"number", w.number},
                        {"pid", w.pid},
                        {"title", w.title},
                        {"frame", rectToJson(w.frame)},
                        {"onScreen", w.onScreen},
                        {"panel", ws.panel},
                        {"active", w.pid == frontmost},
                        {"app", owner != apps.end() ? owner->second.app.name : ""},
                        {"bundleID", owner != apps.end() ? owner->second.app.bundleID : ""}};
        };
        if (verb == "sc.window") {
            const WindowState* w = windowState(args.value("window", 0u));
            if (!w || w->window.layer < 0)
                return Json{{"error", "The window is no longer available"}};
            return describe(*w);
        }
        Json list = Json::array();
        for (WindowNumber n : order)
            if (windows.at(n).window.layer >= 0)
                list.push_back(describe(windows.at(n)));
        return Json{{"windows", list}};
    }
    if (verb == "memory.pressure") {
        const std::string level = args.value("level", "");
        if (level != "warning" && level != "critical")
            return Json{{"error", "the level is warning or critical, not \"" + level + "\""}};
        notice(Json{{"notice", "memoryPressure"}, {"level", level}});
        return Json(nullptr);
    }
    return std::nullopt;
}

} // namespace sim
