// The programs' own panels as windows of the window server, the display's
// accessibility options, what a picture of the desktop is drawn from, what
// screen capture sees of the windows, and memory-pressure events.
//
// A program of this machine registers each of its panels with "panel.set":
// the panel becomes a window of the program's app, with its frame
// (window-server space), level (the window layer), alpha and whether it is
// ordered in, or just below another window ("below": its number). Panels
// never activate their app when clicked. Mouse events are told to the
// programs as {"notice": "mouse", "to": pid, "event": ...}: the
// program they go to hands them to its panel, the others to their global
// monitors. A panel made key ("key": true) takes the keyboard while its app
// stays in the background, as a non-activating panel does: key events that
// would go to the frontmost app go to the panel's program instead, told as
// {"notice": "key", "to": pid, "event": ...}, until another app is
// activated, whose window then has the keys, or a click on the panel takes
// them back, as macOS's one key window does; a key-down to another app is
// told to every program alike, for their global key monitors. A picture of
// the desktop asks each program with a panel on screen to render it:
// {"notice": "panel.render", "pid": pid, "dir": folder}, and the program
// writes "<folder>/<window number>.png".
//
// A program's windows answer Accessibility as any Mac app's do: each control
// an element under its window, with its role, title, value, enabled state
// and frame. The program lists them when asked ("panel.describe" tells it
// {"notice": "panel.describe", "pid", "window", "serial"}) and hands them
// back with "panel.controls" ({"window", "serial", "controls"}); the world
// keeps the last list for Accessibility. Pressing a control or setting its
// value ("panel.act", {"window", "title", "value"?}, or AXPress and AXValue
// on its element) tells the program {"notice": "panel.act", "pid", "window",
// "serial", "title", "value"?}; the program acts and lists the controls
// again under that serial, with "acted" false when it could not. A window
// an action closed (a chosen menu item) still answers for that action by
// its number: the program's list comes after the window has gone.
//
// A program hears when one of its panels can no longer be seen (ordered
// out, or wholly covered by the windows in front of it) or can be seen
// again: {"notice": "occlusion", "pid", "window", "visible"}, as AppKit's
// occlusion-state change.

#include "sim/wire/Wire.h"
#include "sim/world/WorldVerbs_p.h"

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

namespace {

/// What is left of `rect` once `cover` is taken away: up to four pieces.
void subtract(const Rect& rect, const Rect& cover, std::vector<Rect>& left) {
    const double x0 = std::max(rect.minX(), cover.minX()), x1 = std::min(rect.maxX(), cover.maxX());
    const double y0 = std::max(rect.minY(), cover.minY()), y1 = std::min(rect.maxY(), cover.maxY());
    if (x0 >= x1 || y0 >= y1) {
        left.push_back(rect);
        return;
    }
    if (rect.minY() < y0)
        left.push_back({rect.minX(), rect.minY(), rect.width(), y0 - rect.minY()});
    if (y1 < rect.maxY())
        left.push_back({rect.minX(), y1, rect.width(), rect.maxY() - y1});
    if (rect.minX() < x0)
        left.push_back({rect.minX(), y0, x0 - rect.minX(), y1 - y0});
    if (x1 < rect.maxX())
        left.push_back({x1, y0, rect.maxX() - x1, y1 - y0});
}

} // namespace

void World::Private::tellOcclusion() {
    // Runs after every call: the panels alone are walked, not every window.
    std::erase_if(panelNumbers, [&](WindowNumber n) {
        const auto it = windows.find(n);
        return it == windows.end() || !it->second.panel;
    });
    for (const WindowNumber number : panelNumbers) {
        WindowState& w = windows.at(number);
        bool visible = w.window.onScreen && w.window.alpha > 0 && !w.window.frame.isEmpty();
        if (visible) {
            std::vector<Rect> uncovered{w.window.frame};
            for (WindowNumber front : order) {
                if (front == number || uncovered.empty())
                    break;
                const WindowState& other = windows.at(front);
                // A see-through window covers nothing.
                if (!other.window.onScreen || other.window.alpha < 1)
                    continue;
                std::vector<Rect> next;
                for (const Rect& piece : uncovered)
                    subtract(piece, other.window.frame, next);
                uncovered = std::move(next);
            }
            visible = !uncovered.empty();
        }
        if (visible == w.toldVisible)
            continue;
        w.toldVisible = visible;
        notice(Json{{"notice", "occlusion"},
                    {"pid", w.window.pid},
                    {"window", number},
                    {"visible", visible}});
    }
}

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
        notice(Json{{"notice", "key"}, {"to", to}, {"event", dovrane::encode(event)}});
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
    notice(Json{{"notice", "mouse"}, {"to", to}, {"event", dovrane::encode(event)}});
}

namespace {

/// Screen capture's description of one window.
Json capturedWindow(const World::Private& d, const WindowState& ws) {
    const Window& w = ws.window;
    const auto owner = d.apps.find(w.pid);
    return Json{{"number", w.number},
                {"pid", w.pid},
                {"title", w.title},
                {"frame", dovrane::encode(w.frame)},
                {"onScreen", w.onScreen},
                {"panel", ws.panel},
                {"active", w.pid == d.frontmost},
                {"app", owner != d.apps.end() ? owner->second.app.name : ""},
                {"bundleID", owner != d.apps.end() ? owner->second.app.bundleID : ""},
                {"icon", owner != d.apps.end() ? owner->second.app.icon : ""}};
}

/// What screen capture sees: only a program with Screen Recording access
/// sees anything.
template <class F>
auto withCapture(F verb) {
    return [verb](Verb& v) -> Reply<Json> {
        if (!v.screenRecording())
            return fail("The user declined TCCs for application, window, display capture");
        return verb(v);
    };
}

Json iconJson(const std::string& icon, const std::string& name, const std::string& bundleID) {
    return Json{{"icon", icon}, {"name", name}, {"bundleID", bundleID}};
}

} // namespace

std::uint64_t World::Private::askToAct(const WindowState& w, const std::string& title,
                                       const std::optional<std::string>& value) {
    const std::uint64_t serial = nextMenuSerial++;
    Json n{{"notice", "panel.act"},
           {"pid", w.window.pid},
           {"window", w.window.number},
           {"serial", serial},
           {"title", title}};
    if (value)
        n["value"] = *value;
    notice(n);
    return serial;
}

void addPanelVerbs(VerbTable& verbs) {
    // A program's own window by number, or by title among the windows of
    // programs of this machine.
    auto programWindow = [](Verb& v) -> WindowState* {
        World::Private& d = *v.d;
        if (v.has("title") && !v.has("window")) {
            for (WindowNumber n : d.order) {
                WindowState& w = d.windows.at(n);
                const AppState* a = d.appState(w.window.pid);
                if (w.panel && a && a->app.real && w.window.title == v.text("title"))
                    return &w;
            }
            return nullptr;
        }
        WindowState* w = d.windowState(v.window());
        const AppState* a = w ? d.appState(w->window.pid) : nullptr;
        return w && w->panel && a && a->app.real ? w : nullptr;
    };
    verbs.add("panel.controls", [](Verb& v) -> Reply<std::nullptr_t> {
        WindowState* w = v.d->windowState(v.window());
        if (!w) {
            const auto closed = v.d->closedControls.find(v.window());
            if (closed == v.d->closedControls.end() || closed->second.pid != v.caller.pid)
                return fail("no such panel");
            closed->second.controls = v.get("controls", Json::array());
            closed->second.serial = v.get("serial", closed->second.serial);
            closed->second.acted = v.get("acted", true);
            return nullptr;
        }
        if (!w->panel || w->window.pid != v.caller.pid)
            return fail("no such panel");
        w->controls = v.get("controls", Json::array());
        w->controlsSerial = v.get("serial", w->controlsSerial);
        w->acted = v.get("acted", true);
        return nullptr;
    });
    verbs.add("panel.controlList", [programWindow](Verb& v) -> Reply<Json> {
        const WindowState* w = programWindow(v);
        if (const auto closed = v.d->closedControls.find(v.window());
            !w && v.has("window") && closed != v.d->closedControls.end())
            return Json{{"window", closed->first},
                        {"serial", closed->second.serial},
                        {"acted", closed->second.acted},
                        {"controls", closed->second.controls},
                        {"closed", true}};
        if (!w)
            return fail("no window of a program called \"" + v.text("title") + "\"");
        return Json{{"window", w->window.number},
                    {"serial", w->controlsSerial},
                    {"acted", w->acted},
                    {"controls", w->controls}};
    });
    verbs.add("panel.describe", [programWindow](Verb& v) -> Reply<Json> {
        const WindowState* w = programWindow(v);
        if (!w)
            return fail("no window of a program called \"" + v.text("title") + "\"");
        const std::uint64_t serial = v.d->nextMenuSerial++;
        // A status item's menu is the window server's own: it lists itself.
        if (!w->menu.is_null()) {
            v.d->windowState(w->window.number)->controlsSerial = serial;
            return Json{{"window", w->window.number}, {"serial", serial}};
        }
        v.d->notice(Json{{"notice", "panel.describe"},
                         {"pid", w->window.pid},
                         {"window", w->window.number},
                         {"serial", serial}});
        return Json{{"window", w->window.number}, {"serial", serial}};
    });
    verbs.add("panel.act", [programWindow](Verb& v) -> Reply<Json> {
        const WindowState* w = programWindow(v);
        if (!w)
            return fail("no window of a program called \"" + v.text("title") + "\"");
        std::optional<std::string> value;
        if (v.has("value"))
            value = v.text("value");
        if (!w->menu.is_null()) {
            const WindowNumber number = w->window.number;
            const std::uint64_t serial = v.d->nextMenuSerial++;
            v.d->windowState(number)->controlsSerial = serial;
            const bool chosen = !value && v.d->chooseFromStatusMenu(number, v.text("control"));
            if (WindowState* open = v.d->windowState(number))
                open->acted = chosen;
            else
                v.d->closedControls[number].acted = chosen;
            return Json{{"window", number}, {"serial", serial}};
        }
        const std::uint64_t serial = v.d->askToAct(*w, v.text("control"), value);
        return Json{{"window", w->window.number}, {"serial", serial}};
    });
    verbs.add("panel.set", [](Verb& v) -> Reply<Json> {
        World::Private& d = *v.d;
        AppState* a = d.appState(v.caller.pid);
        if (!a)
            return fail("the caller has not said hello");
        WindowNumber number = v.window();
        WindowState* w = d.windowState(number);
        if (number != 0 && (!w || !w->panel || w->window.pid != v.caller.pid))
            return fail("no such panel");
        if (!w) {
            WindowState fresh;
            fresh.panel = true;
            fresh.orderedOut = true;
            fresh.window.number = number = d.nextWindow++;
            fresh.window.pid = v.caller.pid;
            fresh.window.subrole = "AXSystemFloatingWindow";
            fresh.window.title = "";
            fresh.window.space = 0; // panels join every Space
            fresh.element = a->nextElement++;
            d.windows.emplace(number, std::move(fresh));
            d.panelNumbers.insert(number);
            d.order.push_back(number);
            w = &d.windows.at(number);
        }
        Window& win = w->window;
        if (v.has("frame"))
            win.frame = dovrane::decode<Rect>(v.args.at("frame"));
        win.layer = v.get("level", win.layer);
        win.alpha = v.get("alpha", win.alpha);
        win.title = v.get("title", win.title);
        w->ignoresMouse = v.get("ignoresMouse", w->ignoresMouse);
        if (v.has("key")) {
            w->keyable = v.args.at("key").get<bool>();
            if (w->keyable)
                d.keyPanel = number;
            else if (d.keyPanel == number)
                d.keyPanel = 0;
        }
        const bool wasOut = w->orderedOut;
        if (v.has("onScreen"))
            w->orderedOut = !v.args.at("onScreen").get<bool>();
        d.updateOnScreen(*w);
        // Ordering in, or asked to, brings the panel to the front of its level.
        if ((wasOut && !w->orderedOut) || v.get("front", false)) {
            std::erase(d.order, number);
            d.order.insert(d.order.begin(), number);
        }
        // Just below another window (of any app), as orderWindow:relativeTo:
        // does; the levels still rule, so a panel of a higher level stays above.
        if (v.has("below")) {
            const WindowNumber other = v.get("below", WindowNumber{0});
            if (other != number && std::ranges::find(d.order, other) != d.order.end()) {
                std::erase(d.order, number);
                d.order.insert(std::ranges::find(d.order, other) + 1, number);
            }
        }
        d.sortByLevel();
        return Json{{"window", number}};
    });
    verbs.add("panel.close", [](Verb& v) -> Reply<std::nullptr_t> {
        const WindowState* w = v.d->windowState(v.window());
        if (!w || !w->panel || w->window.pid != v.caller.pid)
            return fail("no such panel");
        v.d->closeWindowLocked(w->window.number);
        return nullptr;
    });
    verbs.add("display.options", [](Verb& v) {
        return Json{{"reduceMotion", v.d->reduceMotion},
                    {"reduceTransparency", v.d->reduceTransparency}};
    });
    verbs.add("display.setOptions", [](Verb& v) {
        World::Private& d = *v.d;
        d.reduceMotion = v.get("reduceMotion", d.reduceMotion);
        d.reduceTransparency = v.get("reduceTransparency", d.reduceTransparency);
        d.notice(Json{{"notice", "workspace"}, {"name", "accessibilityDisplayOptionsDidChange"}});
        return nullptr;
    });
    verbs.add("display.add", [](Verb& v) -> Reply<std::nullptr_t> {
        // A display plugged in, right of the others unless placed.
        World::Private& d = *v.d;
        const DisplayID id = v.get("id", 0u);
        if (id == 0 ||
            std::ranges::any_of(d.displays, [&](const Display& e) { return e.id == id; }))
            return fail("display " + std::to_string(id) + " is taken or not a number");
        Display display;
        display.id = id;
        display.menuBarHeight = v.get("menuBarHeight", 0.0);
        display.frame = dovrane::decode<Rect>(v.get("frame", Json::array({0, 0, 1920, 1080})));
        std::uint64_t space = 0;
        for (const Display& e : d.displays)
            for (std::uint64_t s : e.spaces)
                space = std::max(space, s);
        display.spaces = {space + 1};
        display.currentSpace = space + 1;
        display.uuid = "display-" + std::to_string(id);
        d.displays.push_back(std::move(display));
        d.notice(Json{{"notice", "screens"}});
        return nullptr;
    });
    verbs.add("display.remove", [](Verb& v) -> Reply<std::nullptr_t> {
        World::Private& d = *v.d;
        const DisplayID id = v.get("id", 0u);
        const auto it =
            std::ranges::find_if(d.displays, [&](const Display& e) { return e.id == id; });
        if (it == d.displays.end())
            return fail("no display " + std::to_string(id));
        if (it->main)
            return fail("the main display stays");
        d.displays.erase(it);
        d.notice(Json{{"notice", "screens"}});
        return nullptr;
    });
    // An app's icon by its bundle's path, or a running app's by pid.
    verbs.add("ws.icon", [](Verb& v) {
        const std::string path = v.text("path");
        for (const auto& [p, a] : v.d->apps)
            if (!path.empty() && a.app.path == path)
                return iconJson(a.app.icon, a.app.name, a.app.bundleID);
        for (const InstalledApp& app : v.d->installed)
            if (app.path == path)
                return iconJson(app.icon, app.name, app.bundleID);
        return Json(nullptr);
    });
    verbs.add("ws.appIcon", [](Verb& v) {
        const AppState* a = v.d->appState(v.pid());
        return a ? iconJson(a->app.icon, a->app.name, a->app.bundleID) : Json(nullptr);
    });
    verbs.add("desktop.scene", [](Verb& v) {
        // Everything a picture of the desktop is drawn from.
        const World::Private& d = *v.d;
        Json result{{"displays", Json::array()},    {"windows", Json::array()},
                    {"apps", Json::array()},        {"frontmost", d.frontmost},
                    {"statusItems", Json::array()}, {"reduceTransparency", d.reduceTransparency}};
        if (d.finderMenu.open)
            result["finderMenu"] = Json{{"at", Json::array({d.finderMenu.at.x, d.finderMenu.at.y})},
                                        {"items", d.finderMenu.items},
                                        {"highlighted", d.finderMenu.highlighted}};
        // The menu bar's right side as laid out, right to left.
        for (const MenuBarSlot& slot : d.menuBarLayout()) {
            if (!slot.shown)
                continue;
            Json entry{{"x", slot.x},       {"width", slot.width}, {"extra", slot.extra},
                       {"name", slot.name}, {"symbol", ""},        {"description", slot.name}};
            for (const StatusItemState& item : d.statusItems)
                if (!slot.extra && item.pid == slot.pid && item.name == slot.name) {
                    entry["symbol"] = item.symbol;
                    entry["description"] = item.description;
                }
            result["statusItems"].push_back(std::move(entry));
        }
        for (const Display& display : d.displays)
            result["displays"].push_back(
                Json{{"id", display.id},
                     {"frame", dovrane::encode(display.frame)},
                     {"main", display.main},
                     {"menuBarHeight", display.menuBarHeight},
                     {"safeTop", display.safeTop},
                     {"notch",
                      display.auxiliaryTopRight ? Json(display.auxiliaryTopRight->minX()) : Json()},
                     {"wallpaper", display.wallpaper}});
        for (WindowNumber n : d.order) {
            const WindowState& ws = d.windows.at(n);
            const Window& w = ws.window;
            result["windows"].push_back(Json{{"number", w.number},
                                             {"pid", w.pid},
                                             {"title", w.title},
                                             {"frame", dovrane::encode(w.frame)},
                                             {"layer", w.layer},
                                             {"alpha", w.alpha},
                                             {"onScreen", w.onScreen},
                                             {"panel", ws.panel},
                                             {"menu", ws.menu},
                                             {"main", ws.main}});
        }
        for (const auto& [pid, a] : d.apps) {
            Json menus = Json::array();
            for (const Menu& m : a.app.menus)
                menus.push_back(m.title);
            result["apps"].push_back(Json{{"pid", pid},
                                          {"name", a.app.name},
                                          {"bundleID", a.app.bundleID},
                                          {"icon", a.app.icon},
                                          {"menus", menus}});
        }
        return result;
    });
    verbs.add("desktop.renderPanels", [](Verb& v) -> Reply<Json> {
        // Asks every program with a panel on screen to render its panels.
        World::Private& d = *v.d;
        const std::string dir = v.text("dir");
        if (dir.empty())
            return fail("no folder to render into");
        Json expected = Json::array();
        std::set<pid_t> owners;
        for (WindowNumber n : d.order) {
            const WindowState& w = d.windows.at(n);
            // A status item's menu is drawn here, not by its program.
            if (w.panel && w.window.onScreen && w.menu.is_null()) {
                expected.push_back(n);
                owners.insert(w.window.pid);
            }
        }
        for (pid_t pid : owners)
            d.notice(Json{{"notice", "panel.render"}, {"pid", pid}, {"dir", dir}});
        return Json{{"windows", expected}};
    });
    // What screen capture sees: the windows of every layer at or above the
    // desktop. "sc.window" describes one window for its picture.
    verbs.add("sc.content", withCapture([](Verb& v) {
                  Json list = Json::array();
                  for (WindowNumber n : v.d->order)
                      if (v.d->windows.at(n).window.layer >= 0)
                          list.push_back(capturedWindow(*v.d, v.d->windows.at(n)));
                  return Json{{"windows", list}};
              }));
    verbs.add("sc.window", withCapture([](Verb& v) -> Reply<Json> {
                  const WindowState* w = v.d->windowState(v.window());
                  if (!w || w->window.layer < 0)
                      return fail("The window is no longer available");
                  return capturedWindow(*v.d, *w);
              }));
    verbs.add("memory.pressure", [](Verb& v) -> Reply<std::nullptr_t> {
        const std::string level = v.text("level");
        if (level != "warning" && level != "critical")
            return fail("the level is warning or critical, not \"" + level + "\"");
        v.d->notice(Json{{"notice", "memoryPressure"}, {"level", level}});
        return nullptr;
    });
}

} // namespace sim
