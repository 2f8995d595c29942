// The Dock and the desktop as the programs meet them: its automatic hiding, read from the
// "com.apple.dock" defaults each time the Dock process starts (so a
// `defaults write` takes effect at the next `killall Dock`, as on a Mac); its
// Accessibility tree of tiles with their badges; and Mission Control, whose
// elements live in the Dock's process: the Spaces bar of each display with
// its thumbnails and add button, which add, remove and switch Spaces. And
// each display's desktop picture: a file of the scenario's, else the
// system's own (pictures/wallpapers/Evening.png, the picture `simmac
// screenshot` paints).

#include "mac/UserDefaults.h"
#include "sim/world/WorldVerbs_p.h"

#include <algorithm>

namespace sim {

namespace {

// Pairs each id with the Dock's pid, as an element is known by both. No ids make an empty list,
// which is a value and not an error.
Json axElements(pid_t pid, const std::vector<std::uint64_t>& ids) {
    std::vector<mac::AXUIElement> list;
    for (std::uint64_t id : ids)
        list.push_back({pid, id});
    return axValue(list);
}

// Element ids of the Dock's process (above every other kind).
constexpr std::uint64_t dockList = elementid::dockBase;
// The ids lie in ascending ranges: the list, the tiles, Mission Control, four per display, then
// the thumbnails. dockElementExists, dockCopy and dockPerform tell the kinds apart by comparing
// with these bounds, so the order must stay and a range must not outgrow its room.
constexpr std::uint64_t firstTile = elementid::dockBase + 1;
constexpr std::uint64_t missionControl = elementid::dockBase + 1'000'000;
// + display index * 4 + part
constexpr std::uint64_t mcDisplayBase = elementid::dockBase + 1'000'001;
// The thumbnails come last, so that a Space id can simply be added without an upper bound to keep
// to.
constexpr std::uint64_t firstThumbnail = elementid::dockBase + 2'000'000; // + Space id

// The numbers are the offsets within a display's four ids and also the places in dockCopy's table
// of identifiers, so both must follow a change here.
enum class McPart { display = 0, spaces = 1, list = 2, add = 3 };

// Display 1's add button is mcDisplayBase + 1 * 4 + 3, or base + 7. It is taken apart again by 7 /
// 4 = 1 for the display and 7 % 4 = 3 for the part.
std::uint64_t mcElement(std::size_t display, McPart part) {
    return mcDisplayBase + display * 4 + static_cast<std::uint64_t>(part);
}

// Accepts the path alone or as a file URL, the blank as it is or as %20, and with or without a
// slash at the end. Anything else, such as a copy in another folder, does not match.
bool isMissionControlURL(const std::string& url) {
    for (const std::string_view name : {"Mission Control.app", "Mission%20Control.app"})
        for (const std::string_view prefix :
             {"/System/Applications/", "file:///System/Applications/"})
            if (url == std::string(prefix) + std::string(name) ||
                url == std::string(prefix) + std::string(name) + "/")
                return true;
    return false;
}

} // namespace

// Null while no Dock runs, which the verbs and openMissionControl use as the test for whether
// there is a Dock to act.
AppState* World::Private::dock() {
    for (auto& [pid, a] : apps)
        if (a.app.bundleID == dockBundleID)
            return &a;
    return nullptr;
}

void World::Private::dockStarted() {
    // Comes before the read, so that a value another process has just written is seen and not an
    // older cached one.
    mac::preferences::appSynchronize("com.apple.dock");
    // A missing setting means that the Dock does not hide.
    dockAutohide = mac::preferences::appBooleanValue("autohide", "com.apple.dock").value_or(false);
    bool changed = false;
    for (Display& display : displays) {
        const auto shown = dockHeights.find(display.id);
        // Hidden, the Dock takes no room. dockHeights keeps the height for when it shows, so
        // turning hiding off brings it back at the next start. A display without an entry there
        // has no Dock.
        const double height = dockAutohide || shown == dockHeights.end() ? 0 : shown->second;
        // Compared before the new height is stored, and gathered over all displays so that one
        // notice covers them: a Dock of height 70 that now hides goes to 0 and counts as a change.
        changed = changed || display.dockHeight != height;
        display.dockHeight = height;
    }
    // The visible frames changed with the Dock: AppKit posts the screen
    // parameters' change, as for a display that comes or goes.
    if (changed)
        notice(Json{{"notice", "screens"}});
    // Both belonged to the Dock process that ended, so the new one starts with neither showing.
    missionControlShown = false;
    dockShowsDesktop = false;
}

// Built anew on each call from the installed and running apps. A tile's place here is its element
// id less firstTile, so the ids of later tiles shift when an app comes or goes.
std::vector<DockTile> World::Private::dockTiles() const {
    std::vector<DockTile> tiles;
    const auto add = [&](const std::string& bundleID, const std::string& name,
                         const std::string& path) {
        // The Dock runs as an app itself but has no tile of its own.
        if (bundleID == dockBundleID)
            return;
        // An installed app that is also running would come twice, so the second with the same path
        // is dropped and the first keeps its place. Apps without a path are not compared.
        for (const DockTile& t : tiles)
            if (!t.path.empty() && t.path == path)
                return;
        tiles.push_back({bundleID, name, path});
    };
    // The apps kept in the Dock (the installed ones), then those running.
    for (const InstalledApp& i : installed)
        if (i.policy == ActivationPolicy::regular)
            add(i.bundleID, i.name, i.path);
    for (pid_t pid : launchOrder) {
        // Relies on launchOrder holding only pids that are in apps, as at() throws on any other.
        const App& app = apps.at(pid).app;
        if (app.policy == ActivationPolicy::regular && !app.real)
            add(app.bundleID, app.name, app.path);
    }
    // The Trash is last. Its empty bundle id is what dockCopy tells it by, and its empty path
    // leaves it without a URL.
    tiles.push_back({"", "Trash", ""});
    return tiles;
}

// dockCopy and dockPerform index the tiles and displays and dereference displayOfSpace without
// checks of their own, so an id must have passed here before it is given to them, with no change
// to the world in between.
bool World::Private::dockElementExists(pid_t pid, std::uint64_t id) const {
    const auto it = apps.find(pid);
    if (it == apps.end() || it->second.app.bundleID != dockBundleID)
        return false;
    if (id == dockList)
        return true;
    if (id >= firstTile && id < missionControl)
        return id - firstTile < dockTiles().size();
    // Everything from here on is part of Mission Control, whose elements exist only while it
    // shows. The list and the tiles were settled above because they are there all the time.
    if (!missionControlShown)
        return false;
    if (id == missionControl)
        return true;
    // Four ids in a row belong to one display, so the division gives its index, which must be
    // below the number of displays.
    if (id >= mcDisplayBase && id < firstThumbnail)
        return (id - mcDisplayBase) / 4 < displays.size();
    for (const Display& display : displays)
        if (std::ranges::count(display.spaces, id - firstThumbnail))
            return true;
    return false;
}

// Gives the index of the display, not its id. None when no display has the Space, for instance
// after it was removed.
std::optional<std::size_t> World::Private::displayOfSpace(std::uint64_t space) const {
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (std::ranges::count(displays[i].spaces, space))
            return i;
    return std::nullopt;
}

// Takes the kinds of element in ascending order of their ids. An attribute the element does not
// have is answered as unsupported; one it has but that is empty, such as the Trash's URL, as no
// value.
Json World::Private::dockCopy(pid_t pid, std::uint64_t id, const std::string& attribute) {
    if (id == elementid::application) {
        // The application's own children: the tile list, then Mission
        // Control while it shows.
        std::vector<std::uint64_t> children{dockList};
        if (missionControlShown)
            children.push_back(missionControl);
        return axElements(pid, children);
    }
    if (id == dockList) {
        if (attribute == "AXRole")
            return axValue("AXList");
        if (attribute == "AXChildren") {
            std::vector<std::uint64_t> tiles;
            // The ids are just the places in dockTiles, so they match only as long as the tiles
            // stay the same.
            for (std::size_t i = 0; i < dockTiles().size(); ++i)
                tiles.push_back(firstTile + i);
            return axElements(pid, tiles);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    if (id >= firstTile && id < missionControl) {
        const DockTile tile = dockTiles()[id - firstTile];
        if (attribute == "AXRole")
            return axValue("AXDockItem");
        if (attribute == "AXSubrole")
            return axValue(tile.bundleID.empty() ? "AXTrashDockItem" : "AXApplicationDockItem");
        if (attribute == "AXTitle")
            return axValue(tile.name);
        if (attribute == "AXURL")
            return tile.path.empty() ? axAnswer(mac::kAXErrorNoValue)
                                     : axValue(mac::AXURL{tile.path});
        if (attribute == "AXStatusLabel") {
            // Badges are kept by bundle id. The Trash has an empty one, so it answers no value
            // even if a badge was stored under the empty id.
            const auto badge = dockBadges.find(tile.bundleID);
            return badge == dockBadges.end() || tile.bundleID.empty()
                       ? axAnswer(mac::kAXErrorNoValue)
                       : axValue(badge->second);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    if (id == missionControl) {
        if (attribute == "AXIdentifier")
            return axValue("mc");
        if (attribute == "AXRole")
            return axValue("AXGroup");
        if (attribute == "AXChildren") {
            std::vector<std::uint64_t> list;
            for (std::size_t i = 0; i < displays.size(); ++i)
                list.push_back(mcElement(i, McPart::display));
            return axElements(pid, list);
        }
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    if (id >= mcDisplayBase && id < firstThumbnail) {
        // An offset of 6, for example, is display 1 and part 2, its list of Spaces.
        const std::size_t index = (id - mcDisplayBase) / 4;
        const auto part = static_cast<McPart>((id - mcDisplayBase) % 4);
        const Display& display = displays[index];
        static constexpr const char* identifiers[] = {"mc.display", "mc.spaces", "mc.spaces.list",
                                                      "mc.spaces.add"};
        if (attribute == "AXIdentifier")
            return axValue(identifiers[static_cast<int>(part)]);
        if (attribute == "AXRole")
            return axValue(part == McPart::add    ? "AXButton"
                           : part == McPart::list ? "AXList"
                                                  : "AXGroup");
        if (attribute == "AXChildren") {
            // The tree goes from the display to its Spaces bar, then to the list and the add
            // button, and from the list to the thumbnails. The button answers an empty list, not
            // an error.
            switch (part) {
            case McPart::display:
                return axElements(pid, {mcElement(index, McPart::spaces)});
            case McPart::spaces:
                return axElements(pid,
                                  {mcElement(index, McPart::list), mcElement(index, McPart::add)});
            case McPart::list: {
                std::vector<std::uint64_t> thumbnails;
                for (std::uint64_t space : display.spaces)
                    thumbnails.push_back(firstThumbnail + space);
                return axElements(pid, thumbnails);
            }
            case McPart::add:
                return axElements(pid, {});
            }
        }
        // Only the display's group has a place and size, those of the display itself. The other
        // parts go on to unsupported.
        if (part == McPart::display && attribute == "AXPosition")
            return axValue(display.frame.origin);
        if (part == McPart::display && attribute == "AXSize")
            return axValue(display.frame.size);
        return axAnswer(mac::kAXErrorAttributeUnsupported);
    }
    // A desktop's thumbnail.
    const std::uint64_t space = id - firstThumbnail;
    // Dereferenced without a test, as dockElementExists has found the Space on some display.
    const Display& display = displays[*displayOfSpace(space)];
    if (attribute == "AXRole")
        return axValue("AXButton");
    if (attribute == "AXTitle") {
        // Numbered by place and not by id: with Spaces 1, 4 and 2, Space 4 is "Desktop 2".
        // Removing a desktop therefore renumbers those to its right.
        const auto at = std::ranges::find(display.spaces, space) - display.spaces.begin();
        return axValue("Desktop " + std::to_string(at + 1));
    }
    return axAnswer(mac::kAXErrorAttributeUnsupported);
}

// Only the add buttons and the thumbnails take actions. Like dockCopy, it expects an id that
// exists.
Json World::Private::dockPerform(std::uint64_t id, const std::string& action) {
    if (id >= mcDisplayBase && id < firstThumbnail &&
        static_cast<McPart>((id - mcDisplayBase) % 4) == McPart::add) {
        if (action != "AXPress")
            return axAnswer(mac::kAXErrorActionUnsupported);
        // The new id is one above the highest on any display, since a Space id must name one
        // display only: with 1 and 3 on one and 2 on the other, the new Space is 4. It goes to the
        // right end and does not become current.
        std::uint64_t next = 0;
        for (const Display& d : displays)
            for (std::uint64_t s : d.spaces)
                next = std::max(next, s);
        displays[(id - mcDisplayBase) / 4].spaces.push_back(next + 1);
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (id < firstThumbnail)
        return axAnswer(mac::kAXErrorActionUnsupported);
    const std::uint64_t space = id - firstThumbnail;
    Display& display = displays[*displayOfSpace(space)];
    if (action == "AXPress") {
        // Mission Control closes on the chosen desktop.
        display.currentSpace = space;
        missionControlShown = false;
        // Done after currentSpace has moved and before the notice, so that the windows are up to
        // date when the change is announced.
        for (auto& [n, w] : windows)
            updateOnScreen(w);
        notice(Json{{"notice", "workspace"}, {"name", "activeSpaceDidChange"}});
        return axAnswer(mac::kAXErrorSuccess);
    }
    if (action != "AXRemoveDesktop")
        return axAnswer(mac::kAXErrorActionUnsupported);
    // A display keeps at least one desktop. This also makes sure that there is an heir below.
    if (display.spaces.size() < 2)
        return axAnswer(mac::kAXErrorFailure);
    // Its windows and, when it was current, the display move to the desktop
    // on its left (the new first one when it was the first).
    const auto at = std::ranges::find(display.spaces, space) - display.spaces.begin();
    display.spaces.erase(display.spaces.begin() + at);
    // The list is already shorter here. Removing 2 from 1, 2, 3 gives at = 1, index 0 and heir 1;
    // removing 1 gives at = 0, held at index 0, and heir 2.
    const std::uint64_t heir = display.spaces[static_cast<std::size_t>(std::max<long>(at - 1, 0))];
    for (auto& [n, w] : windows)
        if (w.window.space == space)
            w.window.space = heir;
    // The notice is sent only when the display really switched. Mission Control stays open, unlike
    // after a press.
    if (display.currentSpace == space) {
        display.currentSpace = heir;
        notice(Json{{"notice", "workspace"}, {"name", "activeSpaceDidChange"}});
    }
    // Comes after both the windows and the current Space have moved, since either can change what
    // is on screen.
    for (auto& [n, w] : windows)
        updateOnScreen(w);
    return axAnswer(mac::kAXErrorSuccess);
}

void addDockVerbs(VerbTable& verbs) {
    // The tiles are listed even when no Dock runs; "running" tells the difference. "badge" is left
    // out for a tile without one.
    verbs.add("dock", [](Verb& v) {
        const World::Private& d = *v.d;
        Json tiles = Json::array();
        for (const DockTile& t : d.dockTiles()) {
            Json tile{{"name", t.name}, {"bundleID", t.bundleID}, {"path", t.path}};
            if (const auto badge = d.dockBadges.find(t.bundleID);
                !t.bundleID.empty() && badge != d.dockBadges.end())
                tile["badge"] = badge->second;
            tiles.push_back(std::move(tile));
        }
        return Json{{"running", v.d->dock() != nullptr},
                    {"autohide", d.dockAutohide},
                    {"missionControl", d.missionControlShown},
                    {"showsDesktop", d.dockShowsDesktop},
                    {"tiles", std::move(tiles)}};
    });
    // A string sets the badge; a missing label, null or any other type takes it away. The badge is
    // kept by bundle id whether or not the app has a tile at the moment.
    verbs.add("dock.badge", [](Verb& v) {
        const std::string bundleID = v.text("bundleID");
        if (v.has("label") && v.args.at("label").is_string())
            v.d->dockBadges[bundleID] = v.args.at("label").get<std::string>();
        else
            v.d->dockBadges.erase(bundleID);
        return true;
    });
    // False means that there is no Dock to hear it. The show desktop notification toggles the
    // state, so sending it twice restores the windows; other names are accepted without effect.
    verbs.add("dock.notify", [](Verb& v) {
        if (!v.d->dock())
            return false;
        if (v.text("name") == "com.apple.showdesktop.awake")
            v.d->dockShowsDesktop = !v.d->dockShowsDesktop;
        return true;
    });
    // An empty path gives the display the system's picture again, as ws.desktopImageURL takes
    // empty for none. An unknown id changes nothing.
    verbs.add("display.wallpaper", [](Verb& v) {
        for (Display& display : v.d->displays)
            if (display.id == v.get("id", 0u))
                display.wallpaper = v.text("path");
        return nullptr;
    });
    verbs.add("ws.desktopImageURL", [](Verb& v) {
        // A display without a picture of its own shows the system's.
        for (const Display& display : v.d->displays)
            if (display.id == v.get("display", 0u))
                return Json(display.wallpaper.empty()
                                ? std::string(DOVRANE_WALLPAPERS_DIR) + "/Evening.png"
                                : display.wallpaper);
        return Json(nullptr);
    });
    // Without "shown" it only reports. Without a Dock the request is passed over, so the answer is
    // the state as it is and not as asked for.
    verbs.add("dock.missionControl", [](Verb& v) {
        if (v.has("shown") && v.d->dock())
            v.d->missionControlShown = v.get("shown", false);
        return v.d->missionControlShown;
    });
}

// True means that the URL was Mission Control's and has been dealt with. False, for another URL or
// without a Dock, leaves the state unchanged.
bool World::Private::openMissionControl(const std::string& url) {
    if (!isMissionControlURL(url) || !dock())
        return false;
    // Opening it again while it shows closes it, as on a Mac.
    missionControlShown = !missionControlShown;
    return true;
}

} // namespace sim
