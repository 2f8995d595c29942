// App extensions: pluginkit's list of them with the user's election, and
// Finder hosting the elected Finder Sync extensions.
//
// An elected extension's program is started as Finder's extension process
// the first time Finder needs it (a right-click in one of its windows); it
// says "finderSync.register" ({"id"}) and "finderSync.directories" ({"id",
// "urls"}). A right-click ("finder.rightClick", {"kind"}) opens Finder's
// context menu on its front folder window and tells each elected extension
// whose folders hold that folder {"notice": "finderSync.menu", "pid",
// "serial", "kind", "target"}; each answers "finderSync.menu" ({"id",
// "serial", "menu"}, null for none) and its items join the menu. Choosing an
// item ("finder.choose", {"titles"} from the top) closes the menu and tells
// the item's extension {"notice": "finderSync.choose", "pid", "serial",
// "titles", "target"}. The processes end with Finder, or when the user
// ignores their extension.

#include "mac/UserDefaults.h"
#include "sim/world/WorldVerbs_p.h"

#include <QUrl>
#include <csignal>

namespace sim {

namespace {

std::string fileURLOf(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

std::string folderOfURL(const std::string& url) {
    const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url));
    std::string path = parsed.isLocalFile() ? parsed.toLocalFile().toStdString() : std::string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// The folder is one of `directories` or lies below one.
bool covers(const std::vector<std::string>& directories, const std::string& folder) {
    for (const std::string& url : directories) {
        const std::string root = folderOfURL(url);
        // An empty root must be skipped: with the slash added below it would be "/", a prefix of
        // every absolute path.
        if (root.empty())
            continue;
        // The added slash keeps "/a/bc" from counting as below "/a/b". The root folder needs its
        // own test, since "/" plus a slash would be "//", which no ordinary path starts with.
        if (root == "/" || folder == root || folder.starts_with(root + "/"))
            return true;
    }
    return false;
}

// Only a pid from 1 up to firstSimulatedPid gets a signal; 0 would reach the caller's own process
// group. Both pids are cleared either way, so askExtension starts the program afresh next time.
// The directories are kept.
void endProcess(Extension& e) {
    if (e.running > 0 && e.running < firstSimulatedPid)
        ::kill(e.running, SIGTERM);
    e.running = e.registered = 0;
}

/// The item reached through `titles` from the top of the menu's items.
const Json* itemAt(const Json& items, const std::vector<std::string>& titles) {
    // Goes down one level for each title. The first of several items with the same title wins, and
    // no titles at all give null. The result points into `items`, so it holds only until they
    // change.
    const Json* level = &items;
    const Json* found = nullptr;
    for (const std::string& title : titles) {
        if (!level || !level->is_array())
            return nullptr;
        found = nullptr;
        for (const Json& item : *level)
            if (item.value("title", "") == title) {
                found = &item;
                break;
            }
        if (!found)
            return nullptr;
        // An item without a submenu leaves no level, so a further title ends in null. A submenu
        // must hold "items", or at() throws.
        level = found->contains("submenu") ? &found->at("submenu").at("items") : nullptr;
    }
    return found;
}

Json menuJson(const FinderContextMenu& m) {
    // Of the extensions still to answer only the number is shown, so a caller can see when the
    // menu is complete.
    return Json{
        {"open", m.open},     {"serial", m.serial},          {"kind", m.kind},
        {"window", m.window}, {"folder", m.folder},          {"at", Json::array({m.at.x, m.at.y})},
        {"items", m.items},   {"waiting", m.waiting.size()}, {"highlighted", m.highlighted}};
}

} // namespace

void World::Private::finderStarted() {
    mac::preferences::appSynchronize(mac::globalDomain);
    // The setting is read as Finder starts and kept; finder.settings reports this copy, not the
    // current default. An unset default counts as false.
    finderShowsAllExtensions =
        mac::preferences::appBooleanValue("AppleShowAllExtensions", mac::globalDomain)
            .value_or(false);
}

void World::Private::finderQuit() {
    for (auto& [id, e] : extensions)
        endProcess(e);
    finderMenu = FinderContextMenu{};
}

// Takes one extension a step towards its menu: a registered one is sent the notice, one still
// starting is left alone, and one not running is started. Its id should already be in
// finderMenu.waiting; it is taken out wherever no answer can come. A lock passed in must be held,
// and is held again on return, but the world may have changed in between.
void World::Private::askExtension(Extension& e, std::unique_lock<std::mutex>* lock) {
    if (e.registered) {
        if (!covers(e.directories, finderMenu.folder)) {
            finderMenu.waiting.erase(e.id);
            return;
        }
        // The id stays in waiting until finderSync.menu brings an answer with this serial.
        notice(Json{{"notice", "finderSync.menu"},
                    {"pid", e.registered},
                    {"serial", finderMenu.serial},
                    {"kind", finderMenu.kind},
                    {"target", fileURLOf(finderMenu.folder)}});
        return;
    }
    if (e.running)
        return; // asked as soon as it registers
    if (!spawner || e.program.empty()) {
        finderMenu.waiting.erase(e.id);
        return;
    }
    // Copies, because `e` and the spawner may change or go once the lock is released.
    const std::string id = e.id;
    const auto spawn = spawner;
    const std::string program = e.program;
    // The program may call the world as it starts.
    if (lock)
        lock->unlock();
    const pid_t pid = spawn(program, {}, {});
    if (lock)
        lock->lock();
    // Looked up anew by id: `e` may no longer exist after the unlocked stretch.
    const auto it = extensions.find(id);
    if (it == extensions.end())
        return;
    it->second.running = pid > 0 ? pid : 0;
    // A program that failed to start will never answer, so the menu stops waiting for it.
    if (pid <= 0)
        finderMenu.waiting.erase(id);
}

void addExtensionVerbs(VerbTable& verbs) {
    // ---- pluginkit
    verbs.add("pluginkit.match", [](Verb& v) -> Json {
        const auto it = v.d->extensions.find(v.text("id"));
        if (it == v.d->extensions.end())
            return Json(nullptr);
        const Extension& e = it->second;
        return Json{
            {"id", e.id}, {"version", e.version}, {"point", e.point}, {"election", e.election}};
    });
    verbs.add("pluginkit.elect", [](Verb& v) -> Reply<> {
        const std::string election = v.text("election");
        if (election != "use" && election != "ignore" && election != "default")
            return fail("no election \"" + election + "\"");
        const auto it = v.d->extensions.find(v.text("id"));
        if (it == v.d->extensions.end())
            return fail("no plug-in \"" + v.text("id") + "\"");
        // The default election is stored as an empty string, and pluginkit.match reports it that
        // way.
        it->second.election = election == "default" ? "" : election;
        // Both "ignore" and "default" end the process, as only "use" counts as elected. Electing
        // "use" starts nothing here; the next right-click does.
        if (election != "use")
            endProcess(it->second);
        return {};
    });

    // ---- the extension's process
    verbs.add("finderSync.register", [](Verb& v) -> Reply<> {
        World::Private& d = *v.d;
        const auto it = d.extensions.find(v.text("id"));
        if (it == d.extensions.end() || it->second.election != "use")
            return fail("no elected extension \"" + v.text("id") + "\"");
        Extension& e = it->second;
        // Only the process Finder started speaks for the extension.
        if (d.spawner && e.running != v.caller.pid)
            return fail("not the extension's process");
        e.registered = v.caller.pid;
        // The right-click that started this process is still waiting for it. Now that `registered`
        // is set, askExtension sends the notice instead of returning early.
        if (d.finderMenu.open && d.finderMenu.waiting.contains(e.id))
            d.askExtension(e, v.lock);
        return {};
    });
    verbs.add("finderSync.directories", [](Verb& v) {
        World::Private& d = *v.d;
        const auto it = d.extensions.find(v.text("id"));
        if (it == d.extensions.end() || (d.spawner && it->second.running != v.caller.pid))
            return;
        // The new list replaces the old one whole; without "urls" the extension covers no folder.
        it->second.directories = v.get("urls", std::vector<std::string>{});
    });
    verbs.add("finderSync.menu", [](Verb& v) {
        World::Private& d = *v.d;
        FinderContextMenu& m = d.finderMenu;
        // Late, repeated or foreign answers are dropped silently. If menu 7 has given way to menu
        // 8, an answer with serial 7 no longer fits.
        const auto it = d.extensions.find(v.text("id"));
        if (it == d.extensions.end() || it->second.registered != v.caller.pid || !m.open ||
            v.get("serial", std::uint64_t{0}) != m.serial || !m.waiting.contains(it->first))
            return;
        // Taken out before the menu is looked at, so a null menu counts as an answer too, and a
        // second answer cannot add the items twice.
        m.waiting.erase(it->first);
        const Json menu = v.get("menu", Json());
        if (menu.is_object())
            for (Json item : menu.value("items", Json::array())) {
                // finder.choose reads this tag to find whom to tell. Only top-level items carry
                // it, not those in submenus.
                item["extension"] = it->first;
                m.items.push_back(std::move(item));
            }
    });

    // ---- what a person does in Finder
    verbs.add("finder.rightClick", [](Verb& v) -> Reply<Json> {
        World::Private& d = *v.d;
        if (!d.finder())
            return fail("Finder isn't running");
        const WindowState* w = d.finderWindow();
        if (!w)
            return fail("Finder has no window on a folder");
        const int kind = v.get("kind", 1);
        if (kind < 0 || kind > 3)
            return fail("no menu kind " + std::to_string(kind));
        FinderContextMenu& m = d.finderMenu;
        // A right-click replaces whatever menu was there, with its items and waiting list; the new
        // serial tells the two apart.
        m = FinderContextMenu{};
        m.open = true;
        m.serial = d.nextMenuSerial++;
        m.kind = kind;
        m.window = w->window.number;
        m.folder = w->window.folder;
        const Json at = v.get("at", Json());
        // Without a valid pair of numbers the menu opens at the window's centre: origin (100, 50)
        // and size 800 by 600 give (500, 350).
        m.at = at.is_array() && at.size() == 2 && at[0].is_number() && at[1].is_number()
                   ? Point{at[0].get<double>(), at[1].get<double>()}
                   : Point{w->window.frame.origin.x + w->window.frame.size.width / 2,
                           w->window.frame.origin.y + w->window.frame.size.height / 2};
        // The ids are gathered first, and waiting is filled before anyone is asked. askExtension
        // may release the lock, and the map could change under a loop running over it.
        std::vector<std::string> asked;
        for (auto& [id, e] : d.extensions)
            if (e.election == "use" && e.point == "com.apple.FinderSync") {
                m.waiting.insert(id);
                asked.push_back(id);
            }
        // Copied, since `m` may describe a newer menu once the lock has been released.
        const std::uint64_t serial = m.serial;
        for (const std::string& id : asked) {
            const auto it = d.extensions.find(id);
            // Extensions not yet asked are passed over if theirs is gone or a newer right-click
            // has taken the menu's place.
            if (it != d.extensions.end() && d.finderMenu.serial == serial)
                d.askExtension(it->second, v.lock);
        }
        // Returns without waiting for the answers; items join later, and finder.contextMenu shows
        // how many extensions are still awaited.
        return Json{{"serial", serial}};
    });
    verbs.add("finder.contextMenu", [](Verb& v) { return menuJson(v.d->finderMenu); });
    verbs.add("finder.highlight", [](Verb& v) -> Reply<> {
        FinderContextMenu& m = v.d->finderMenu;
        const auto titles = v.get("titles", std::vector<std::string>{});
        if (!m.open)
            return fail("Finder shows no context menu");
        // No titles clear the highlight. Unlike in finder.choose, an item that opens a submenu or
        // is disabled may be highlighted.
        if (!titles.empty() && !itemAt(m.items, titles))
            return fail("the context menu has no such item");
        m.highlighted = titles;
        return {};
    });
    // The reset also empties waiting, so answers still on their way are ignored.
    verbs.add("finder.dismiss", [](Verb& v) { v.d->finderMenu = FinderContextMenu{}; });
    verbs.add("finder.choose", [](Verb& v) -> Reply<> {
        World::Private& d = *v.d;
        FinderContextMenu& m = d.finderMenu;
        const auto titles = v.get("titles", std::vector<std::string>{});
        if (!m.open)
            return fail("Finder shows no context menu");
        std::string path;
        for (const std::string& t : titles)
            path += (path.empty() ? "" : " › ") + t;
        const Json* item = titles.empty() ? nullptr : itemAt(m.items, titles);
        if (!item)
            return fail("the context menu has no item \"" + path + "\"");
        // Only a leaf with an action can be chosen. An item with neither submenu nor action is
        // refused here as well.
        if (item->contains("submenu") || item->value("action", "").empty())
            return fail("\"" + path + "\" opens a menu; choose an item of it");
        // An item that doesn't say whether it is enabled counts as enabled.
        if (!item->value("enabled", true))
            return fail("\"" + path + "\" cannot be chosen");
        // The top-level item says whose it is.
        const Json* top = itemAt(m.items, {titles.front()});
        const auto it = d.extensions.find(top->value("extension", ""));
        // If the extension has gone or its process has ended, nobody is told, but the menu still
        // closes.
        if (it != d.extensions.end() && it->second.registered)
            d.notice(Json{{"notice", "finderSync.choose"},
                          {"pid", it->second.registered},
                          {"serial", m.serial},
                          {"titles", titles},
                          {"target", fileURLOf(m.folder)}});
        // This has to come last: `item` and `top` point into m.items, and the notice needs the
        // menu's serial and folder.
        m = FinderContextMenu{};
        return {};
    });
    verbs.add("finder.settings", [](Verb& v) {
        return Json{{"showsAllExtensions", v.d->finderShowsAllExtensions}};
    });
}

} // namespace sim
