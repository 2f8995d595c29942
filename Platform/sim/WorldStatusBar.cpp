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

#include "sim/World_p.h"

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

} // namespace

std::optional<Json> World::Private::statusBarVerb(const std::string& verb, const Json& args,
                                                  const Caller& caller) {
    if (!verb.starts_with("statusItem."))
        return std::nullopt;
    // Items of programs that have ended go with them.
    std::erase_if(statusItems, [&](const StatusItemState& i) { return !apps.contains(i.pid); });

    const std::string name = args.value("name", "");
    const auto find = [&](pid_t pid) {
        return std::ranges::find_if(statusItems, [&](const StatusItemState& i) {
            return (pid == 0 || i.pid == pid) && i.name == name;
        });
    };

    if (verb == "statusItem.list") {
        Json list = Json::array();
        for (const StatusItemState& item : statusItems)
            list.push_back(itemJson(item, appState(item.pid)->app.name));
        return list;
    }
    if (verb == "statusItem.set") {
        if (!appState(caller.pid))
            return Json{{"error", "the caller has not said hello"}};
        if (name.empty())
            return Json{{"error", "a status item needs a name"}};
        auto it = find(caller.pid);
        if (it == statusItems.end()) {
            StatusItemState fresh;
            fresh.pid = caller.pid;
            fresh.name = name;
            statusItems.push_back(std::move(fresh));
            it = statusItems.end() - 1;
        }
        it->symbol = args.value("symbol", it->symbol);
        it->description = args.value("description", it->description);
        it->visible = args.value("visible", it->visible);
        return Json(nullptr);
    }
    if (verb == "statusItem.remove") {
        std::erase_if(statusItems, [&](const StatusItemState& i) {
            return i.pid == caller.pid && i.name == name;
        });
        return Json(nullptr);
    }
    if (verb == "statusItem.menu") {
        auto it = find(caller.pid);
        if (it == statusItems.end())
            return Json{{"error", "no status item \"" + name + "\""}};
        it->menu = args.value("items", Json::array());
        it->menuSerial = args.value("serial", std::uint64_t{0});
        return Json(nullptr);
    }
    // What a person does: by name, of whichever program has it.
    auto it = find(args.value("pid", 0));
    if (it == statusItems.end())
        return Json{{"error", "no status item \"" + name + "\""}};
    if (!it->visible)
        return Json{{"error", "the status item \"" + name + "\" is hidden"}};
    if (verb == "statusItem.click") {
        const std::uint64_t serial = nextMenuSerial++;
        notice(Json{{"notice", "statusItem.open"},
                    {"pid", it->pid},
                    {"name", it->name},
                    {"serial", serial}});
        return Json{{"serial", serial}};
    }
    if (verb == "statusItem.choose") {
        const std::string title = args.value("title", "");
        const auto chosen = std::ranges::find_if(
            it->menu, [&](const Json& item) { return item.value("title", "") == title; });
        if (it->menuSerial == 0 || chosen == it->menu.end())
            return Json{{"error", "the menu of \"" + name + "\" has no item \"" + title + "\""}};
        if (!chosen->value("enabled", true))
            return Json{{"error", "\"" + title + "\" cannot be chosen"}};
        notice(Json{{"notice", "statusItem.choose"},
                    {"pid", it->pid},
                    {"name", it->name},
                    {"serial", it->menuSerial},
                    {"title", title}});
        return Json(nullptr);
    }
    return Json{{"error", "no verb \"" + verb + "\""}};
}

} // namespace sim
