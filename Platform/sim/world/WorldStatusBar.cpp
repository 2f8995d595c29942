// The status bar: the programs' icons at the right of the menu bar, each
// with its menu.
//
// A program adds or changes an item with "statusItem.set" ({"name",
// "symbol", "description", "visible"}) and removes it with
// "statusItem.remove". Clicking an item ("statusItem.click") tells its
// program {"notice": "statusItem.open", "pid", "name", "serial"}; the
// program builds the menu at that moment and hands it back with
// "statusItem.menu" ({"name", "serial", "items"}). Choosing an item of that
// menu ("statusItem.choose", by title) tells the program {"notice":
// "statusItem.choose", "pid", "name", "serial", "title"}. An item goes
// when its program ends.
//
// The window server lays the right side of the main display's menu bar out
// right to left: Control Centre's extras first, then the programs' items and
// the other apps' extras by the places their position keys give them
// ("NSStatusItem Preferred Position <name>" in the owner's defaults, smaller
// further right; a program's new item is written one left of the others).
// Each takes its length: a variable one fits its button, 0 takes no room, a
// 10,000-point spacer pushes everything left of it away. An item whose left
// edge falls past the app's menus, or left of the room right of the notch,
// is not shown. An item with a click action and no menu runs the action
// when clicked ("statusItem.click" then answers an empty menu); the items
// hear the pointer enter and leave ({"notice": "statusItem.hover", "pid",
// "name", "inside"}). "statusItem.move" ({"name", "position"}) is the
// Command-drag that gives an item (or an extra) another place.
//
// A menu with items, once handed back, opens under its button as a window
// of the item's program at the pop-up menu level, titled with the item's
// name: pictures of the desktop show it, and it answers Accessibility as
// the programs' windows do, each item a control ("AXMenuItem", its title,
// "1" when checked) that `panel.act` chooses. The window server draws it
// and tracks it itself, as macOS tracks a status item's menu for its app:
// a release on an item chooses it, a press elsewhere or Esc closes it, and
// so does a choice. One such menu is open at a time.

#include "DovraneKit/MenuBarHiding.h"
#include "mac/UserDefaults.h"
#include "sim/MenuMetrics.h"
#include "sim/world/WorldVerbs_p.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace sim {

namespace {

constexpr std::string_view controlCentre = "com.apple.controlcenter";
/// A variable-length item's width: its button.
constexpr double buttonWidth = 28;

double extraWidth(const std::string& identifier) {
    return identifier == "com.apple.menuextra.clock" ? 74 : 30;
}

/// Places given to new status items that are still being written to their
/// programs' defaults, by domain and key. The write goes on beside the
/// world, as a Mac's defaults daemon writes: a program's domain can hold
/// megabytes, and the program waits for its item to be made.
struct Remembering {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::int64_t> places;
    /// Held for each such write, and by a move of an item before it writes
    /// its own place: a late first write never undoes a move.
    std::mutex writing;
};

Remembering& remembering() {
    static auto* const r = new Remembering; // never destroyed: a write may outlive main
    return *r;
}

void rememberPosition(const std::string& domain, const std::string& key, std::int64_t place) {
    Remembering& r = remembering();
    {
        const std::lock_guard lock(r.mutex);
        r.places.insert_or_assign({domain, key}, place);
    }
    std::thread([domain, key, place] {
        Remembering& r = remembering();
        const std::lock_guard writing(r.writing);
        {
            const std::lock_guard lock(r.mutex);
            const auto found = r.places.find({domain, key});
            if (found == r.places.end() || found->second != place)
                return; // moved meanwhile, or given a later place
        }
        mac::preferences::setAppValue(key, dovrane::PlistValue(place), domain);
        const std::lock_guard lock(r.mutex);
        if (const auto found = r.places.find({domain, key});
            found != r.places.end() && found->second == place)
            r.places.erase(found);
    }).detach();
}

std::optional<double> storedPosition(const std::string& domain, const std::string& name) {
    if (domain.empty())
        return std::nullopt;
    const std::string key = dovrane::StatusItemName::positionKey(name);
    mac::preferences::appSynchronize(domain);
    const auto value = mac::preferences::copyAppValue(key, domain);
    if (!value) {
        Remembering& r = remembering();
        const std::lock_guard lock(r.mutex);
        const auto found = r.places.find({domain, key});
        if (found == r.places.end())
            return std::nullopt;
        return static_cast<double>(found->second);
    }
    if (const auto* i = value->asInteger())
        return static_cast<double>(*i);
    if (const auto* r = value->asReal())
        return *r;
    return std::nullopt;
}

/// Where the frontmost app's menus end: the Apple menu, the app's name and
/// its menus' titles.
double appMenusEnd(const World::Private& d, double left) {
    double x = left + 40;
    const auto front = d.apps.find(d.frontmost);
    if (front == d.apps.end())
        return x;
    const auto& menus = front->second.app.menus;
    for (std::size_t i = 1; i < menus.size(); ++i)
        x += 7.5 * static_cast<double>(i == 1 ? front->second.app.name.size()
                                              : menus[i].title.size()) +
             20;
    return x;
}

constexpr int popUpMenuLevel = 101;

/// Characters, not bytes: titles carry "…" and "✓".
double characters(const std::string& text) {
    return static_cast<double>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

/// Wide enough for the longest title and its key equivalent at the system
/// font's 13 points (about 7 points a character).
double menuWidth(const Json& items) {
    double widest = 0;
    for (const Json& item : items)
        widest = std::max(widest, 7 * characters(item.value("title", "")) +
                                      (item.value("key", "").empty() ? 0 : 36));
    return std::max(160.0, widest + 48);
}

double menuHeight(const Json& items) {
    double height = 2 * menuPadding;
    for (const Json& item : items)
        height += item.value("separator", false) ? menuSeparatorHeight : menuRowHeight;
    return height;
}

/// The items as Accessibility lists them, each with its row's frame.
Json menuControls(const Json& items, const Rect& frame) {
    Json list = Json::array();
    double y = frame.minY() + menuPadding;
    for (const Json& item : items) {
        if (item.value("separator", false)) {
            y += menuSeparatorHeight;
            continue;
        }
        const Rect row{frame.minX() + menuPadding, y, frame.width() - 2 * menuPadding,
                       menuRowHeight};
        list.push_back(Json{{"role", "AXMenuItem"},
                            {"title", item.value("title", "")},
                            {"value", item.value("checked", false) ? "1" : ""},
                            {"enabled", item.value("enabled", true)},
                            {"frame", dovrane::encode(row)}});
        y += menuRowHeight;
    }
    return list;
}

Json itemJson(const StatusItemState& item, const std::string& appName) {
    return Json{{"pid", item.pid},
                {"app", appName},
                {"name", item.name},
                {"symbol", item.symbol},
                {"description", item.description},
                {"visible", item.visible},
                {"menu", item.menu},
                {"menuSerial", item.menuSerial}};
}

/// The status-bar verbs see only the items of programs that still run: an
/// item goes with its program.
template <class F>
auto withItems(F verb) {
    return [verb](Verb& v) {
        std::erase_if(v.d->statusItems,
                      [&](const StatusItemState& i) { return !v.d->apps.contains(i.pid); });
        return verb(v);
    };
}

/// The item called "name", of the program `pid` (0: of whichever has it).
StatusItemState* statusItemNamed(Verb& v, pid_t pid) {
    const std::string name = v.text("name");
    const auto it = std::ranges::find_if(v.d->statusItems, [&](const StatusItemState& i) {
        return (pid == 0 || i.pid == pid) && i.name == name;
    });
    return it == v.d->statusItems.end() ? nullptr : &*it;
}

/// What a person does to an item: by name, of whichever program has it.
template <class F>
auto withShownItem(F verb) {
    return withItems([verb](Verb& v) -> Reply<Json> {
        StatusItemState* item = statusItemNamed(v, v.pid());
        if (!item)
            return fail("no status item \"" + v.text("name") + "\"");
        if (!item->visible)
            return fail("the status item \"" + v.text("name") + "\" is hidden");
        for (const MenuBarSlot& slot : v.d->menuBarLayout())
            if (!slot.extra && slot.pid == item->pid && slot.name == item->name && !slot.shown)
                return fail("the status item \"" + v.text("name") + "\" is off the menu bar");
        return verb(v, *item);
    });
}

} // namespace

std::string World::Private::positionDomain(pid_t pid) const {
    const auto it = apps.find(pid);
    return it == apps.end() ? std::string() : it->second.app.bundleID;
}

std::vector<MenuBarSlot> World::Private::menuBarLayout() const {
    std::vector<MenuBarSlot> laidOut;
    const Display* display = mainDisplay();
    if (!display)
        return laidOut;
    std::size_t order = 0;
    for (pid_t pid : launchOrder) {
        const AppState& a = apps.at(pid);
        const bool system = a.app.bundleID == controlCentre;
        for (std::size_t i = 0; i < a.app.extras.size(); ++i, ++order) {
            const std::string& id = a.app.extras[i];
            // Control Centre's own sit at the right end unless moved.
            const double fallback =
                system ? -1000.0 + static_cast<double>(a.app.extras.size() - i) : 1000.0 + order;
            laidOut.push_back({true, pid, id, i,
                               storedPosition(a.app.bundleID, id).value_or(fallback), 0,
                               extraWidth(id), false});
        }
    }
    std::map<pid_t, std::size_t> counts;
    for (const StatusItemState& item : statusItems) {
        if (!apps.contains(item.pid) || !item.visible)
            continue;
        const double width = item.length < 0 ? buttonWidth : item.length;
        laidOut.push_back(
            {false, item.pid, item.name, counts[item.pid]++,
             storedPosition(positionDomain(item.pid), item.name).value_or(500.0 + order++), 0,
             width, false});
    }
    std::stable_sort(
        laidOut.begin(), laidOut.end(),
        [](const MenuBarSlot& a, const MenuBarSlot& b) { return a.position < b.position; });
    const Rect& f = display->frame;
    const double menusEnd = appMenusEnd(*this, f.minX());
    const double safe =
        display->auxiliaryTopRight ? f.minX() + display->auxiliaryTopRight->minX() : f.minX();
    double right = f.maxX() - 10;
    for (MenuBarSlot& slot : laidOut) {
        slot.x = right - slot.width;
        right = slot.x;
        slot.shown = slot.width > 0 && slot.x >= menusEnd && slot.x >= safe;
    }
    return laidOut;
}

void World::Private::pointerMovedInMenuBar(Point at) {
    std::pair<pid_t, std::string> now;
    const Display* display = mainDisplay();
    if (display && at.y >= display->frame.minY() &&
        at.y < display->frame.minY() + display->menuBarHeight)
        for (const MenuBarSlot& slot : menuBarLayout())
            if (!slot.extra && slot.shown && at.x >= slot.x && at.x < slot.x + slot.width)
                now = {slot.pid, slot.name};
    if (now == hoveredItem)
        return;
    if (hoveredItem.first)
        notice(Json{{"notice", "statusItem.hover"},
                    {"pid", hoveredItem.first},
                    {"name", hoveredItem.second},
                    {"inside", false}});
    hoveredItem = now;
    if (now.first)
        notice(Json{{"notice", "statusItem.hover"},
                    {"pid", now.first},
                    {"name", now.second},
                    {"inside", true}});
}

void World::Private::openStatusMenu(const StatusItemState& item) {
    closeStatusMenu();
    AppState* a = appState(item.pid);
    const Display* display = mainDisplay();
    if (!a || !display || item.menu.empty())
        return;
    double x = display->frame.maxX();
    for (const MenuBarSlot& slot : menuBarLayout())
        if (!slot.extra && slot.pid == item.pid && slot.name == item.name)
            x = slot.x;
    const double width = menuWidth(item.menu);
    // Under the button, kept on the display.
    x = std::max(display->frame.minX(), std::min(x, display->frame.maxX() - width));
    const Rect frame{x, display->frame.minY() + display->menuBarHeight + 1, width,
                     menuHeight(item.menu)};
    WindowState w;
    w.panel = true;
    w.menu = item.menu;
    w.window.number = nextWindow++;
    w.window.pid = item.pid;
    w.window.title = item.name;
    w.window.subrole = "AXMenu";
    w.window.layer = popUpMenuLevel;
    w.window.frame = frame;
    w.window.space = 0;
    w.element = a->nextElement++;
    w.controls = menuControls(item.menu, frame);
    updateOnScreen(w);
    const WindowNumber number = w.window.number;
    windows.emplace(number, std::move(w));
    order.insert(order.begin(), number);
    sortByLevel();
    statusMenu = number;
}

void World::Private::closeStatusMenu() {
    if (statusMenu != 0)
        closeWindowLocked(statusMenu);
    statusMenu = 0;
}

const WindowState* World::Private::openStatusMenuOf(pid_t pid, const std::string& name) {
    const WindowState* menu = windowState(statusMenu);
    return menu && menu->window.pid == pid && menu->window.title == name ? menu : nullptr;
}

bool World::Private::chooseFromStatusMenu(WindowNumber window, const std::string& title) {
    const WindowState* w = windowState(window);
    if (!w || window != statusMenu)
        return false;
    const auto chosen = std::ranges::find_if(w->menu, [&](const Json& entry) {
        return !entry.value("separator", false) && entry.value("title", "") == title;
    });
    if (chosen == w->menu.end() || !chosen->value("enabled", true))
        return false;
    for (const StatusItemState& item : statusItems)
        if (item.pid == w->window.pid && item.name == w->window.title)
            notice(Json{{"notice", "statusItem.choose"},
                        {"pid", item.pid},
                        {"name", item.name},
                        {"serial", item.menuSerial},
                        {"title", title}});
    closeStatusMenu();
    return true;
}

bool World::Private::statusMenuEvent(const mac::CGEvent& event) {
    using T = mac::CGEventType;
    if (statusMenuTookPress &&
        (event.type == T::leftMouseUp || event.type == T::rightMouseUp ||
         event.type == T::otherMouseUp || event.type == T::leftMouseDragged ||
         event.type == T::rightMouseDragged || event.type == T::otherMouseDragged)) {
        statusMenuTookPress = event.type == T::leftMouseDragged ||
                              event.type == T::rightMouseDragged ||
                              event.type == T::otherMouseDragged;
        return true;
    }
    if (statusMenuTookEsc && event.type == T::keyUp && event.keycode == 53) {
        statusMenuTookEsc = false;
        return true;
    }
    const WindowState* menu = windowState(statusMenu);
    if (!menu) {
        statusMenu = 0;
        return false;
    }
    if (event.type == T::keyDown && event.keycode == 53) {
        closeStatusMenu();
        statusMenuTookEsc = true;
        return true;
    }
    const bool inside = menu->window.frame.contains(event.location);
    switch (event.type) {
    case T::leftMouseDown:
    case T::rightMouseDown:
    case T::otherMouseDown:
        // A press elsewhere only closes the menu; its release goes nowhere.
        if (!inside) {
            closeStatusMenu();
            statusMenuTookPress = true;
        }
        return true;
    case T::leftMouseUp:
    case T::rightMouseUp:
        if (inside)
            for (const Json& control : menu->controls)
                if (dovrane::decode<Rect>(control.at("frame")).contains(event.location)) {
                    chooseFromStatusMenu(statusMenu, control.value("title", ""));
                    break;
                }
        return inside;
    default:
        return false;
    }
}

void addStatusBarVerbs(VerbTable& verbs) {
    verbs.add("statusItem.list", withItems([](Verb& v) {
                  Json list = Json::array();
                  const auto laidOut = v.d->menuBarLayout();
                  for (const StatusItemState& item : v.d->statusItems) {
                      Json entry = itemJson(item, v.d->appState(item.pid)->app.name);
                      entry["length"] = item.length;
                      for (const MenuBarSlot& slot : laidOut)
                          if (!slot.extra && slot.pid == item.pid && slot.name == item.name) {
                              entry["x"] = slot.x;
                              entry["width"] = slot.width;
                              entry["shown"] = slot.shown;
                          }
                      list.push_back(std::move(entry));
                  }
                  return list;
              }));
    verbs.add("menuBar.layout", withItems([](Verb& v) {
                  Json list = Json::array();
                  for (const MenuBarSlot& slot : v.d->menuBarLayout()) {
                      const AppState* a = v.d->appState(slot.pid);
                      Json entry{{"extra", slot.extra},         {"pid", slot.pid},
                                 {"app", a ? a->app.name : ""}, {"name", slot.name},
                                 {"position", slot.position},   {"x", slot.x},
                                 {"width", slot.width},         {"shown", slot.shown}};
                      for (const StatusItemState& item : v.d->statusItems)
                          if (!slot.extra && item.pid == slot.pid && item.name == slot.name) {
                              entry["symbol"] = item.symbol;
                              entry["description"] = item.description;
                          }
                      list.push_back(std::move(entry));
                  }
                  return list;
              }));
    verbs.add(
        "statusItem.move", withItems([](Verb& v) -> Reply<> {
            for (const MenuBarSlot& slot : v.d->menuBarLayout())
                if (slot.name == v.text("name")) {
                    const std::string domain = v.d->positionDomain(slot.pid);
                    if (domain.empty())
                        return fail("\"" + slot.name + "\" has no place to remember");
                    Remembering& r = remembering();
                    const std::lock_guard writing(r.writing);
                    {
                        const std::lock_guard lock(r.mutex);
                        r.places.erase({domain, dovrane::StatusItemName::positionKey(slot.name)});
                    }
                    mac::preferences::setAppValue(dovrane::StatusItemName::positionKey(slot.name),
                                                  dovrane::PlistValue(v.get("position", 0.0)),
                                                  domain);
                    return {};
                }
            return fail("no item \"" + v.text("name") + "\" in the menu bar");
        }));
    verbs.add("statusItem.set", withItems([](Verb& v) -> Reply<std::nullptr_t> {
                  if (!v.d->appState(v.caller.pid))
                      return fail("the caller has not said hello");
                  const std::string name = v.text("name");
                  if (name.empty())
                      return fail("a status item needs a name");
                  StatusItemState* item = statusItemNamed(v, v.caller.pid);
                  if (!item) {
                      StatusItemState fresh;
                      fresh.pid = v.caller.pid;
                      fresh.name = name;
                      // macOS gives a new item a place left of the others,
                      // and remembers it in the program's defaults.
                      const std::string domain = v.d->positionDomain(v.caller.pid);
                      if (!domain.empty() && !storedPosition(domain, name)) {
                          double left = -1;
                          for (const MenuBarSlot& slot : v.d->menuBarLayout())
                              if (!slot.extra && slot.pid == v.caller.pid)
                                  left = std::max(left, slot.position);
                          rememberPosition(domain, dovrane::StatusItemName::positionKey(name),
                                           static_cast<std::int64_t>(left + 1));
                      }
                      item = &v.d->statusItems.emplace_back(std::move(fresh));
                  }
                  item->length = v.get("length", item->length);
                  item->symbol = v.get("symbol", item->symbol);
                  item->description = v.get("description", item->description);
                  item->visible = v.get("visible", item->visible);
                  return nullptr;
              }));
    verbs.add("statusItem.remove", withItems([](Verb& v) {
                  if (v.d->openStatusMenuOf(v.caller.pid, v.text("name")))
                      v.d->closeStatusMenu();
                  std::erase_if(v.d->statusItems, [&](const StatusItemState& i) {
                      return i.pid == v.caller.pid && i.name == v.text("name");
                  });
                  return nullptr;
              }));
    verbs.add("statusItem.menu", withItems([](Verb& v) -> Reply<std::nullptr_t> {
                  StatusItemState* item = statusItemNamed(v, v.caller.pid);
                  if (!item)
                      return fail("no status item \"" + v.text("name") + "\"");
                  item->menu = v.get("items", Json::array());
                  item->menuSerial = v.get("serial", std::uint64_t{0});
                  // A button that only acts answers with no items: nothing opens.
                  if (!item->menu.empty())
                      v.d->openStatusMenu(*item);
                  return nullptr;
              }));
    verbs.add("statusItem.click", withShownItem([](Verb& v, StatusItemState& item) -> Reply<Json> {
                  // A click on any status item closes the menu that is open.
                  v.d->closeStatusMenu();
                  const std::uint64_t serial = v.d->nextMenuSerial++;
                  v.d->notice(Json{{"notice", "statusItem.open"},
                                   {"pid", item.pid},
                                   {"name", item.name},
                                   {"serial", serial}});
                  return Json{{"serial", serial}};
              }));
    verbs.add("statusItem.choose", withShownItem([](Verb& v, StatusItemState& item) -> Reply<Json> {
                  const std::string title = v.text("title");
                  const WindowState* menu = v.d->openStatusMenuOf(item.pid, item.name);
                  if (!menu)
                      return fail("the menu of \"" + item.name + "\" is not open");
                  const auto chosen = std::ranges::find_if(menu->menu, [&](const Json& entry) {
                      return entry.value("title", "") == title;
                  });
                  if (chosen == menu->menu.end())
                      return fail("the menu of \"" + item.name + "\" has no item \"" + title +
                                  "\"");
                  if (!chosen->value("enabled", true))
                      return fail("\"" + title + "\" cannot be chosen");
                  v.d->chooseFromStatusMenu(v.d->statusMenu, title);
                  return Json(nullptr);
              }));
}

} // namespace sim
