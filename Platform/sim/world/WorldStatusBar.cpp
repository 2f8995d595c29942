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

#include "sim/world/WorldVerbs_p.h"

#include <algorithm>

namespace sim {

namespace {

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
        return verb(v, *item);
    });
}

} // namespace

void addStatusBarVerbs(VerbTable& verbs) {
    verbs.add("statusItem.list", withItems([](Verb& v) {
                  Json list = Json::array();
                  for (const StatusItemState& item : v.d->statusItems)
                      list.push_back(itemJson(item, v.d->appState(item.pid)->app.name));
                  return list;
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
                      item = &v.d->statusItems.emplace_back(std::move(fresh));
                  }
                  item->symbol = v.get("symbol", item->symbol);
                  item->description = v.get("description", item->description);
                  item->visible = v.get("visible", item->visible);
                  return nullptr;
              }));
    verbs.add("statusItem.remove", withItems([](Verb& v) {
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
                  return nullptr;
              }));
    verbs.add("statusItem.click", withShownItem([](Verb& v, StatusItemState& item) -> Reply<Json> {
                  const std::uint64_t serial = v.d->nextMenuSerial++;
                  v.d->notice(Json{{"notice", "statusItem.open"},
                                   {"pid", item.pid},
                                   {"name", item.name},
                                   {"serial", serial}});
                  return Json{{"serial", serial}};
              }));
    verbs.add("statusItem.choose", withShownItem([](Verb& v, StatusItemState& item) -> Reply<Json> {
                  const std::string title = v.text("title");
                  const auto chosen = std::ranges::find_if(item.menu, [&](const Json& entry) {
                      return entry.value("title", "") == title;
                  });
                  if (item.menuSerial == 0 || chosen == item.menu.end())
                      return fail("the menu of \"" + item.name + "\" has no item \"" + title +
                                  "\"");
                  if (!chosen->value("enabled", true))
                      return fail("\"" + title + "\" cannot be chosen");
                  v.d->notice(Json{{"notice", "statusItem.choose"},
                                   {"pid", item.pid},
                                   {"name", item.name},
                                   {"serial", item.menuSerial},
                                   {"title", title}});
                  return Json(nullptr);
              }));
}

} // namespace sim
