// The start area over the Mac: the Run box, the extras module, the Win+X
// menu and the power actions, quit on close and menu-bar hiding.

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Text.h"
#include "app/AppRoot.h"
#include "desktop/AppActions.h"
#include "desktop/InstalledApps.h"
#include "desktop/RunCommand.h"
#include "desktop/Wiring.h"
#include "mac/Beep.h"
#include "mac/Bundle.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/EventTaps.h"
#include "mac/FileManager.h"
#include "mac/Identity.h"
#include "mac/OpenPanel.h"
#include "mac/Process.h"
#include "mac/ScreenLock.h"
#include "mac/UserDefaults.h"
#include "mac/Workspace.h"
#include "start/StartMenu.h"

#include <unistd.h>

namespace dovrane::desktop {

namespace {

/// Brings what opened forward once the workspace names it.
auto bringForward(AppRoot& root) {
    // The handler holds `root` by reference, so the root must outlive any launch still under way.
    // A failed open arrives without an app and is passed over; the error text is not looked at.
    return [&root](std::optional<mac::NSRunningApplication> app, std::optional<std::string>) {
        if (app)
            root.services.ax.setAttribute(root.services.ax.application(app->processIdentifier),
                                          "AXFrontmost", true);
    };
}

} // namespace

// Builds the lookup the Run box resolves typed names against. Each app is entered under its
// lower-cased name and, where its bundle gives one, its lower-cased identifier: an app named
// "Notes" with the identifier com.apple.Notes is reached by "notes" and by "com.apple.notes".
// Lookups must therefore lower-case what they search for.
RunWorld makeRunWorld(std::vector<start::InstalledApp> entries) {
    // An empty list is what `startMenuApps` gives while there is no Start menu, so the folders are
    // scanned here instead. A filled list saves that scan.
    if (entries.empty())
        entries = start::installedApps();
    std::map<std::string, Url, std::less<>> apps;
    for (const start::InstalledApp& app : entries) {
        const Url url = Url::fileURL(app.path, true);
        // When two apps share a name, the later entry replaces the earlier one, so the order of
        // `entries` decides which copy a typed name opens.
        apps.insert_or_assign(text::lowercased(app.name), url);
        if (const auto identifier = mac::bundleIdentifierOfBundleAt(app.path))
            apps.insert_or_assign(text::lowercased(*identifier), url);
    }
    // Aliases reach apps outside the scanned folders by their identifier.
    for (const auto& [alias, target] : RunAliases::table()) {
        // A target with a colon is a URL, not a bundle identifier, and has no app to look up here.
        if (target.find(':') != std::string::npos)
            continue;
        const std::string key = text::lowercased(target);
        // An app found in the scan keeps its own path, and the workspace is not asked about it
        // again. An alias whose app is not installed adds no key at all.
        if (apps.contains(key))
            continue;
        if (const auto path = mac::NSWorkspace::urlForApplication(target))
            apps.insert_or_assign(key, Url::fileURL(*path, true));
    }
    // The map is fixed from here on, while the three checks ask the Mac each time they are called.
    // An app installed later needs a new world; a file created later does not.
    return RunWorld(
        mac::NSHomeDirectory(), std::move(apps),
        [](const std::string& path) { return mac::fileExistsAtPath(path); },
        [](const std::string& path) {
            // Directories are ruled out first because access() with X_OK also succeeds for a
            // folder that may be searched, which would make a plain folder look like a command.
            return mac::fileExistsAtPath(path) && !mac::directoryExistsAtPath(path) &&
                   ::access(path.c_str(), X_OK) == 0;
        },
        [](const std::string& scheme) {
            // File URLs are accepted without asking the workspace, since a bare "file:" names
            // nothing that an app could be found for.
            if (scheme == "file")
                return true;
            // The workspace looks handlers up by URL, so the scheme is made into the shortest one:
            // "mailto" is asked about as "mailto:". A scheme that does not parse counts as having
            // no handler.
            const auto url = Url::parse(scheme + ":");
            return url && mac::NSWorkspace::urlForApplicationToOpenURL(url->string()).has_value();
        });
}

// Finds where the Run box's toast, the Win+X menu and the Run box itself are placed. It is worked
// out afresh at each call, because the bars and screens may have changed since the last one.
start::StartAnchor startAnchor(AppRoot& root) {
    const taskbar::TaskbarModule& taskbar = root.taskbar;
    // The empty check has to come before front(), which is undefined on an empty list. The first
    // panel may still have no frame for its button, and then the fallback below is used.
    if (taskbar.running() && taskbar.prefs().startButton && !taskbar.panels().empty())
        if (const auto frame = taskbar.panels().front()->startButtonFrame())
            return {*frame, true};
    const Screens& screens = root.screens.current();
    const Screen* main = screens.main();
    // With no main screen the fallback works from an empty rectangle, so callers get an anchor in
    // every case.
    return start::fallbackAnchor(main ? main->visibleFrame : Rect{});
}

// Most of these closures keep a reference to the root and read its parts when called, not now. The
// root must outlive the Run box, and parts of it may be filled in after this wiring.
start::RunBox::Outside wireRunBox(AppRoot& root) {
    start::RunBox::Outside o;
    o.makeWorld = [](const std::vector<start::InstalledApp>& entries) {
        return makeRunWorld(entries);
    };
    // The Start menu's list, once it has one.
    o.startMenuApps = [&root] {
        // Stays empty while the taskbar has no Start menu, which is the case `makeRunWorld`
        // answers with a scan of its own.
        std::vector<start::InstalledApp> apps;
        if (const taskbar::StartMenuHandle* menu = root.taskbar.startMenu())
            for (auto& [name, path] : menu->appEntries())
                apps.push_back({std::move(name), std::move(path)});
        return apps;
    };
    // Launches the URL's path as an application, whereas `open` below treats it as a document. A
    // URL without a file path does nothing here.
    o.openApp = [&root](const Url& url) {
        if (const auto path = url.filePath())
            mac::NSWorkspace::openApplication(*path, {true, false}, bringForward(root));
    };
    // URLs that are not files go to the workspace whole, which picks the handler by scheme. A file
    // takes two steps, finding its app and then opening the path with it, so that the app can be
    // brought forward once it is known.
    o.open = [&root](const Url& url) {
        const auto path = url.filePath();
        if (!path) {
            mac::NSWorkspace::openURL(url.string());
            return;
        }
        // A file that no app claims is left unopened, without a message from here.
        if (const auto app = mac::NSWorkspace::urlForApplicationToOpen(*path))
            mac::NSWorkspace::open(*path, *app, {}, bringForward(root));
    };
    o.run = [&root](const std::string& path, const std::vector<std::string>& arguments,
                    start::RunReport report) {
        start::runCommand(root.scheduler, path, arguments, std::move(report));
    };
    // The stored value is handed over as it is, of whatever plist type, and may be absent.
    // `storeHistory` writes an array of strings under this same key, so the two must change
    // together.
    o.readHistory = [&root] { return root.services.settings.object("runHistory"); };
    o.storeHistory = [&root](const std::vector<std::string>& history) {
        PlistValue::Array array(history.begin(), history.end());
        root.services.settings.set("runHistory", PlistValue(std::move(array)));
    };
    o.frontmost = [&root]() -> std::optional<std::int32_t> {
        if (const auto app = root.services.apps.frontmost())
            return app->processIdentifier;
        return std::nullopt;
    };
    o.ownPid = [&root] { return root.services.apps.ownPid(); };
    o.moduleRunning = [&root] { return root.extras.running(); };
    o.toast = [&root](const std::string& heading, const std::string& reason) {
        // Without a toast view the message is dropped. The anchor is taken at this moment, so the
        // toast follows a bar that moved while the command ran.
        if (root.views.runToast)
            root.views.runToast(heading, reason, startAnchor(root));
    };
    o.anchor = [&root] { return startAnchor(root); };
    o.barIsAtTop = [&root] { return root.prefs.prefs().taskbar.position == BarPosition::top; };
    o.home = [] { return mac::NSHomeDirectory(); };
    // Folders get a trailing slash in the answer, so "Documents" comes back as "Documents/" and
    // can be told from a file by its name alone.
    o.listFolder = [](const std::string& folder) {
        std::vector<std::string> names;
        const auto entries = mac::contentsOfDirectory(folder);
        // A folder that cannot be read gives the same empty list as one with nothing in it.
        if (!entries)
            return names;
        // Keeps the joined paths well formed: "/Users" becomes "/Users/", while "/" stays as it is
        // and does not turn into "//".
        const std::string base = folder.ends_with('/') ? folder : folder + "/";
        for (const mac::DirectoryEntry& e : *entries)
            names.push_back(mac::directoryExistsAtPath(base + e.name) ? e.name + "/" : e.name);
        return names;
    };
    o.choosePath = [] {
        mac::NSOpenPanel panel;
        panel.canChooseFiles = true;
        panel.canChooseDirectories = true;
        // Packages such as .app bundles are picked as a single item and not browsed as folders.
        panel.treatsFilePackagesAsDirectories = false;
        panel.directory = mac::NSHomeDirectory();
        panel.prompt = "Open";
        const auto chosen = mac::runOpenPanel(panel);
        // A cancelled panel and an empty selection both come back as no path; otherwise the first
        // chosen item is used.
        return chosen && !chosen->empty() ? std::optional(chosen->front()) : std::nullopt;
    };
    o.makeFrontmost = [&root](std::int32_t pid) {
        root.services.ax.setAttribute(root.services.ax.application(pid), "AXFrontmost", true);
    };
    return o;
}

start::ExtrasModule::Outside wireExtras(AppRoot& root) {
    start::ExtrasModule::Outside o;
    o.observe = [&root](std::function<void(const std::optional<PlistMap>&)> handler) {
        // Delivered on the main queue, because the handler ends in the root's windows and menus,
        // which belong to the main thread.
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(KeysBridge::extra), std::nullopt, &root.scheduler.mainQueue(),
            [handler = std::move(handler)](const mac::Notification& n) {
                // A notice without details reaches the handler as no map, so it need not tell an
                // empty map from a missing one.
                handler(n.userInfo.empty() ? std::nullopt : std::optional(n.userInfo));
            });
    };
    // The key that opens the box also closes it, while `closeRunBox` below leaves a closed box
    // closed. The power menu entry toggles the Win+X menu in the same way.
    o.toggleRunBox = [&root] { root.runBox.toggle(); };
    o.powerMenu = [&root] { root.winX.toggle(); };
    o.closeRunBox = [&root] { root.runBox.close(); };
    o.addDesktop = [&root] { root.desktops.run(taskbar::Desktops::Action::add); };
    o.removeDesktop = [&root] { root.desktops.run(taskbar::Desktops::Action::remove); };
    return o;
}

start::PowerActions::Outside wirePower(AppRoot& root) {
    start::PowerActions::Outside o;
    o.closeStartMenu = [&root] { root.taskbar.closeStartMenu(); };
    o.lockScreen = [] { return mac::lockScreen(); };
    // With no confirmation view the answer is no, so an action that needs the user's consent is
    // not taken unasked.
    o.confirm = [&root](const std::string& question, const std::string& button) {
        return root.views.confirm && root.views.confirm(question, button);
    };
    o.makeFrontmost = [&root](std::int32_t pid) {
        root.services.ax.setAttribute(root.services.ax.application(pid), "AXFrontmost", true);
    };
    o.ownPid = [&root] { return root.services.apps.ownPid(); };
    // Returns without waiting for the script. The two outcomes travel separately: a failure to
    // launch is the returned text, and the exit status goes to `ended` once the process is over.
    o.osascript = [](const std::vector<std::string>& arguments,
                     std::function<void(int)> ended) -> std::optional<std::string> {
        const mac::ChildProcess::Started started = mac::ChildProcess::start(
            mac::LaunchSpec("/usr/bin/osascript", arguments),
            [ended = std::move(ended)](const mac::ProcessResult& result) { ended(result.status); });
        if (!started.process)
            return started.error;
        return std::nullopt;
    };
    o.log = root.services.logs.to(Area::start);
    return o;
}

start::WinXMenu::Outside wireWinX(AppRoot& root) {
    start::WinXMenu::Outside o;
    // The identifier is resolved at each pick, and a missing app is answered with a beep so that
    // the pick does not seem ignored.
    o.openApp = [&root](const std::string& bundleID) {
        const auto path = mac::NSWorkspace::urlForApplication(bundleID);
        if (!path) {
            mac::NSBeep();
            return;
        }
        mac::NSWorkspace::openApplication(*path, {true, false}, bringForward(root));
    };
    o.open = [&root](const std::string& text) {
        // Text that does not parse as a URL, like one that is not a file, is passed to the
        // workspace unchanged.
        const auto url = Url::parse(text);
        const auto path = url ? url->filePath() : std::nullopt;
        if (!path) {
            mac::NSWorkspace::openURL(text);
            return;
        }
        if (const auto app = mac::NSWorkspace::urlForApplicationToOpen(*path))
            mac::NSWorkspace::open(*path, *app, {}, bringForward(root));
    };
    o.runBox = [&root] { root.runBox.open(); };
    o.search = [] {
        // As the user's own Command-Space, tagged so the keyboard helper
        // lets it through to the system.
        const auto source = mac::CGEventSourceCreate(mac::CGEventSourceStateID::privateState);
        // Without an event source nothing is posted. The source is private, so its modifier state
        // is its own and keys the user still holds do not leak into the shortcut.
        if (!source)
            return;
        for (const start::KeyPost& key : start::spotlightShortcut()) {
            auto event = mac::CGEventCreateKeyboardEvent(source, key.code, key.down);
            if (!event)
                return;
            // The flags are set on each event by hand, since the private source does not know
            // which modifiers the earlier events pressed.
            mac::CGEventSetFlags(*event, key.flags);
            mac::CGEventSetIntegerValueField(*event, mac::kCGEventSourceUserData, key.tag);
            mac::CGEventPost(mac::CGEventTapLocation::hidEventTap, *event);
        }
    };
    o.showDesktop = [&root] { root.taskbar.toggleDesktop(); };
    o.power = [&root](PowerAction action, std::optional<std::int32_t> frontmost) {
        root.power.perform(action, frontmost);
    };
    o.refocus = [&root](std::int32_t pid) {
        root.services.ax.setAttribute(root.services.ax.application(pid), "AXFrontmost", true);
    };
    o.frontmost = [&root]() -> std::optional<std::int32_t> {
        if (const auto app = root.services.apps.frontmost())
            return app->processIdentifier;
        return std::nullopt;
    };
    o.closeStartMenu = [&root] { root.taskbar.closeStartMenu(); };
    o.popUp = [&root](const std::vector<start::WinXItem>& items,
                      std::function<void(start::WinXPick)> done) {
        // Without a menu view nothing pops up and `done` is not called.
        if (!root.views.winXMenu)
            return;
        // The anchor and the bar's side are read as the menu opens, so a taskbar moved to the top
        // since the last time is taken into account.
        root.views.winXMenu(items, startAnchor(root),
                            root.prefs.prefs().taskbar.position == BarPosition::top,
                            std::move(done));
    };
    o.tracking = [&root] { return root.views.winXTracking(); };
    o.cancel = [&root] { root.views.winXCancel(); };
    return o;
}

std::function<std::unique_ptr<taskbar::StartMenuHandle>(std::function<void()>)>
startMenuMaker(AppRoot& root) {
    // The taskbar calls this when it wants a Start menu and passes the callback for open and
    // close. A null result means that there is no view to show one in.
    return [&root](std::function<void()> openChanged) -> std::unique_ptr<taskbar::StartMenuHandle> {
        if (!root.views.startMenu)
            return nullptr;
        start::StartMenu::Outside o;
        o.scanApps = [] { return start::installedApps(); };
        o.icon = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
            const auto image = mac::NSWorkspace::iconForFile(path);
            return taskbar::AppIcon{image.iconName, image.name, image.seed};
        };
        o.openApp = [&root](const std::string& path) {
            mac::NSWorkspace::openApplication(path, {true, false}, bringForward(root));
        };
        o.showSettings = [&root] { root.settingsSlot.show(); };
        o.systemSettings = [] { activateApp("com.apple.systempreferences"); };
        o.userSettings = [] {
            mac::NSWorkspace::openURL(
                "x-apple.systempreferences:com.apple.Users-Groups-Settings.extension");
        };
        o.power = [&root](PowerAction action, std::optional<std::int32_t> frontmost) {
            root.power.perform(action, frontmost);
        };
        o.frontmost = [&root]() -> std::optional<std::int32_t> {
            if (const auto app = root.services.apps.frontmost())
                return app->processIdentifier;
            return std::nullopt;
        };
        // The taskbar holds the menu as a plain handle; the cast gives null when it has none or
        // when the handle is of another class, so callers must check.
        o.current = [&root] { return dynamic_cast<start::StartMenu*>(root.taskbar.startMenu()); };
        // Name and picture are read once per menu and copied into the view builder below. A change
        // to either shows when the next menu is made.
        const start::StartMenuUser user{mac::NSFullUserName(), mac::userPictureFile()};
        return std::make_unique<start::StartMenu>(
            root.scheduler, std::move(o),
            [&root, user](start::StartMenuActions& actions, std::function<void()> changed) {
                return root.views.startMenu(actions, std::move(changed), user);
            },
            std::move(openChanged));
    };
}

start::QuitOnCloseModule::Outside wireQuitOnClose(AppRoot& root) {
    // Starts from the module's own system services and replaces just what the app has to supply:
    // the current preferences and the log.
    auto o = start::QuitOnCloseModule::Outside::system();
    o.prefs = [&root] { return root.prefs.prefs().quit; };
    o.log = root.services.logs.to(Area::start);
    return o;
}

start::MenuBarModule::Outside wireMenuBar(AppRoot& root) {
    auto o = start::MenuBarModule::Outside::system();
    // The app's settings write after the turn, off the main thread: the
    // places a quit saves cost it no wait for the disk.
    o.defaultsObject = [&root](std::string_view key) {
        // The window server writes the items' places as they move.
        mac::preferences::appSynchronize(KeysBridge::appID);
        // Read after the synchronise above, which brings in values that another process has
        // written to the domain since the last read.
        return root.services.settings.object(key);
    };
    o.setDefault = [&root](std::string_view key, PlistValue value) {
        root.services.settings.set(key, std::move(value));
    };
    // `setDefault` leaves its writing for later; this asks for the pending values to be written
    // now.
    o.writeDefaults = [&root] { root.services.settings.synchronize(); };
    o.prefs = [&root] { return root.prefs.prefs().menuBar; };
    o.log = root.services.logs.to(Area::start);
    return o;
}

} // namespace dovrane::desktop
