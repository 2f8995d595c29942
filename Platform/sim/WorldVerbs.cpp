// Every verb of the world by name: what `simmac`, the session-bus service and
// the `mac` API send. Arguments and answers are JSON; a verb that cannot be
// done answers {"error": text}.

#include "sim/EventJson.h"
#include "sim/UsKeyboard.h"
#include "sim/World_p.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace sim {

namespace {

// The owner's name comes in as an argument because a Window holds only the pid; "windows" looks
// the name up with programOf while it holds the world's lock.
Json windowJson(const Window& w, const std::string& owner) {
    Json j{{"number", w.number},
           {"pid", w.pid},
           {"owner", owner},
           {"title", w.title},
           {"frame", rectToJson(w.frame)},
           {"layer", w.layer},
           {"minimised", w.minimised},
           {"fullScreen", w.fullScreen},
           {"onScreen", w.onScreen},
           {"alpha", w.alpha},
           {"subrole", w.subrole},
           {"space", w.space}};
    // The key is left out for a window without a folder, so a reader tests for its presence and
    // not for an empty string.
    if (!w.folder.empty())
        j["folder"] = w.folder;
    return j;
}

// "apps", "ws.running", "frontmost", "ws.running" and "ws.menuBarOwner" share this form, so a key
// changed here changes in each of those answers. The policy goes out as its raw string, the same
// spelling that "hello" reads back with fromRaw.
Json appJson(const App& a) {
    return Json{{"pid", a.pid},
                {"bundleID", a.bundleID},
                {"name", a.name},
                {"path", a.path},
                {"policy", dovrane::rawValue(a.policy)},
                {"hidden", a.hidden},
                {"active", a.active}};
}

// Serves both "displays" and "cg.displays", so the tester's view and the programs' view of a
// display cannot drift apart.
Json displayJson(const Display& d) {
    Json j{{"id", d.id},
           {"frame", rectToJson(d.frame)},
           {"main", d.main},
           {"menuBarHeight", d.menuBarHeight},
           {"dockHeight", d.dockHeight},
           {"safeTop", d.safeTop},
           {"uuid", d.uuid},
           {"spaces", d.spaces},
           {"currentSpace", d.currentSpace},
           {"wallpaper", d.wallpaper}};
    // The rectangle is optional: a display without one has no such key, and the value is
    // dereferenced only after this test.
    if (d.auxiliaryTopRight)
        j["auxiliaryTopRight"] = rectToJson(*d.auxiliaryTopRight);
    return j;
}

/// "gui/<uid>/<label>": the label, when the domain is this user's.
std::optional<std::string> labelOfTarget(const std::string& target) {
    // The closing slash is part of the prefix so that one user's number cannot match the start of
    // a longer one: for uid 50 the prefix "gui/50/" does not fit "gui/501/agent". For uid 501,
    // "gui/501/agent" gives "agent", while "gui/501/" alone gives nothing, because a label may not
    // be empty.
    const std::string prefix = "gui/" + std::to_string(getuid()) + "/";
    if (!target.starts_with(prefix) || target.size() == prefix.size())
        return std::nullopt;
    return target.substr(prefix.size());
}

// A device matches when it has each key of the matcher with an equal value; further keys of the
// device do not count. An empty object therefore matches whatever device is there, and a matcher
// that is no object matches none.
bool matches(const Json& matcher, const Json& device) {
    if (!matcher.is_object())
        return false;
    for (const auto& [key, want] : matcher.items())
        if (!device.contains(key) || device.at(key) != want)
            return false;
    return true;
}

} // namespace

// Runs in two halves. Input, "idle", "load", "launch" and "describe" call the World's own methods
// before the lock is taken and return at once; the rest is one long else-if chain under d->mutex
// that works on d directly and fills `result`. A name the chain does not know goes to finderVerb,
// systemVerb, dockVerb, windowVerb, statusBarVerb, panelVerb and deviceVerb in turn, where an
// empty optional means "not mine" and the first real answer wins.
Json World::call(const std::string& verb, const Json& args, const Caller& caller) {
    // Declared outside the try block, so it lasts for the whole call, the catch handler included.
    const Private::VerbScope scope;
    try {
        // Input goes through the event thread without the world's lock.
        if (verb == "key" || verb == "keydown" || verb == "keyup") {
            // A given "code" wins over "name". The optional keeps key code 0, which is a real key,
            // apart from a name that keyCodeNamed does not know.
            std::optional<std::uint16_t> code;
            if (args.contains("code"))
                code = args.at("code").get<std::uint16_t>();
            else
                code = keyCodeNamed(args.value("name", ""));
            if (!code)
                return error("no key called \"" + args.value("name", "") + "\"");
            if (verb == "keydown")
                keyDown(*code);
            else if (verb == "keyup")
                keyUp(*code);
            else
                pressKey(*code, dovrane::Mods(args.value("mods", std::uint64_t{0})));
            return Json::object();
        }
        if (verb == "click" || verb == "mousedown" || verb == "mouseup" || verb == "mousedrag" ||
            verb == "mousemove") {
            const Point at{args.value("x", 0.0), args.value("y", 0.0)};
            const std::int64_t button = args.value("button", std::int64_t{0});
            // Buttons are numbered 0 to 31, one for each bit of a 32-bit mask; "event.buttons"
            // below caps its shift at the same 31.
            if (button < 0 || button > 31)
                return error("no mouse button " + std::to_string(button));
            const dovrane::Mods mods(args.value("mods", std::uint64_t{0}));
            const std::int64_t clicks = args.value("clicks", std::int64_t{0});
            if (verb == "click")
                click(at, button, mods, clicks);
            else if (verb == "mousedown")
                mouseDown(at, button, mods, clicks);
            else if (verb == "mouseup")
                mouseUp(at, button, mods, clicks);
            else if (verb == "mousedrag")
                mouseDrag(at, button, mods);
            else
                mouseMove(at, mods);
            return Json::object();
        }
        if (verb == "event.post" || verb == "event.postToPid") {
            mac::CGEvent e = eventFromJson(args.at("event"));
            // The poster is who the bus or the socket says it is.
            e.sourcePid = caller.pid;
            // The sender's own timestamp is replaced by the world's uptime, the clock against
            // which "event.secondsSince" measures too.
            e.timestamp = d->uptime();
            QueuedEvent q;
            q.event = std::move(e);
            // Locations run from 0 to 2; a greater number is taken as 2, so 7 becomes 2 and is not
            // an error.
            q.location = std::min(args.value("location", 0u), 2u);
            // For "event.post" the target stays 0 even when the arguments carry a "pid": only
            // "event.postToPid" addresses one program.
            q.toPid = verb == "event.postToPid" ? args.value("pid", 0) : 0;
            d->enqueue(std::move(q));
            return Json::object();
        }
        if (verb == "idle") {
            // Waits before this call takes the world's lock; waiting further down, with the lock
            // held, would keep other calls out for as long as it lasted.
            waitUntilIdle();
            return Json::object();
        }
        if (verb == "load") {
            // "file" wins when both are given. With neither, args.at throws and the handler at the
            // end turns that into an error answer.
            if (args.contains("file"))
                loadFile(args.at("file").get<std::string>());
            else
                load(args.at("scenario"));
            return Json::object();
        }
        if (verb == "launch") {
            const auto pid = launch(args.value("name", ""), args.value("newInstance", false));
            if (!pid)
                return error("nothing installed called \"" + args.value("name", "") + "\"");
            return Json{{"pid", *pid}};
        }
        if (verb == "describe")
            return Json{{"text", describe()}};

        // From here on the maps in d are read and changed under this lock, which is what the
        // helpers named ...Locked expect. It is a unique_lock because "launchd.kickstart" lets go
        // of it for a while and flush is handed it at the end.
        std::unique_lock lock(d->mutex);
        // A branch that only acts leaves this empty object as its answer, so {} means "done,
        // nothing to tell", while a look-up that finds nothing mostly answers null.
        Json result = Json::object();
        // Finds the app a verb is about. A "pid" is taken as it stands, without a look-up;
        // otherwise "name" is compared with both the bundle identifier and the plain name, and the
        // first match in d->apps counts. 0 stands for no match, so the caller still has to test
        // what its own look-up or helper returns.
        auto pidArg = [&]() -> pid_t {
            if (args.contains("pid"))
                return args.at("pid").get<pid_t>();
            const std::string name = args.value("name", "");
            for (const auto& [pid, a] : d->apps)
                if (a.app.bundleID == name || a.app.name == name)
                    return pid;
            return 0;
        };

        // ---- programs introduce themselves
        if (verb == "hello") {
            // Only the first hello of a pid registers it; a repeated one changes nothing, not even
            // the policy, for which there is "app.policy". The name is the caller's program and
            // not an argument, so a program cannot choose it here.
            if (!d->apps.contains(caller.pid)) {
                App app;
                app.pid = caller.pid;
                app.bundleID = args.value("bundleID", "");
                app.name = caller.program;
                // Both a missing policy and an unknown word end up as accessory. This is more
                // lenient than "app.policy", which answers an unknown word with an error.
                app.policy = dovrane::fromRaw<ActivationPolicy>(args.value("policy", "accessory"))
                                 .value_or(ActivationPolicy::accessory);
                app.real = true;
                // The empty second argument is the list of windows to open: a real program makes
                // its own, unlike an installed app, which comes with installed->windows.
                d->addAppLocked(std::move(app), {});
            }
        } else if (verb == "goodbye") {
            // The result is not looked at, so a goodbye from a program that never said hello is
            // answered with {} as well. The observers and activities are cleared either way, since
            // both are kept by the caller's pid and not inside the app's entry.
            d->quitLocked(caller.pid);
            std::erase_if(d->observers,
                          [&](const auto& e) { return e.second.owner == caller.pid; });
            // These are the entries that systemVerb adds for "activity.begin" with the caller's
            // pid; without this they would stay listed under "activities" until someone ended each
            // by its id.
            std::erase_if(d->activities,
                          [&](const Json& a) { return a.value("pid", 0) == caller.pid; });
        }
        // ---- tester's verbs
        else if (verb == "quit") {
            if (!d->quitLocked(pidArg()))
                result = error("no such app");
        } else if (verb == "activate") {
            if (!d->activateLocked(pidArg()))
                result = error("no such app");
        } else if (verb == "open") {
            WindowSpec details;
            details.title = args.value("title", "");
            // Without a "frame" the window keeps the default of WindowSpec, as it does for the
            // subrole.
            if (args.contains("frame"))
                details.frame = rectFromJson(args.at("frame"));
            details.subrole = args.value("subrole", details.subrole);
            details.layer = args.value("layer", 0);
            details.folder = args.value("folder", "");
            // A given title wins; otherwise a folder's window is named after the last part of the
            // path, so "/tmp/Reports" gives "Reports".
            if (details.title.empty() && !details.folder.empty())
                details.title = std::filesystem::path(details.folder).filename().string();
            const auto number = d->openWindowLocked(pidArg(), details);
            result = number ? Json{{"window", *number}} : error("no such app");
        } else if (verb == "close" || verb == "move" || verb == "focus" || verb == "minimise") {
            const WindowNumber number = args.value("window", 0u);
            // Each of the four verbs sets this when it found the window, so that one test below
            // can answer an unknown number for them all. "focus" has no test of its own name: it
            // is what is left when the other three do not fit.
            bool done = false;
            if (verb == "close")
                done = d->closeWindowLocked(number);
            else if (verb == "move")
                done = d->setFrameLocked(number, rectFromJson(args.at("frame")));
            else if (verb == "minimise")
                done = d->setMinimisedLocked(number, args.value("on", true));
            else if (const WindowState* w = d->windowState(number)) {
                // The pid is copied before the calls below because w points into the world's
                // state, which those calls change. The window is brought back from the Dock first,
                // then raised, then its app is made active.
                const pid_t pid = w->window.pid;
                d->setMinimisedLocked(number, false);
                d->raiseLocked(number);
                d->activateLocked(pid);
                done = true;
            }
            if (!done)
                result = error("no window " + std::to_string(number));
        } else if (verb == "trust") {
            const std::string program = args.value("program", "");
            // Works on a copy in which each right that is not mentioned keeps its present value. A
            // program seen for the first time starts from a default Trust.
            Trust t = d->trust[program];
            // True only for a step from granted to not granted. A call with just "screenRecording"
            // falls back to the present value of accessibility and so leaves the taps alone;
            // {"accessibility": false} on a trusted program sets it.
            const bool lost = t.accessibility && !args.value("accessibility", t.accessibility);
            t.accessibility = args.value("accessibility", t.accessibility);
            t.screenRecording = args.value("screenRecording", t.screenRecording);
            // The new record is stored before disableTapsOf runs, so the taps are switched off
            // with the right already gone from d->trust.
            d->trust[program] = t;
            if (lost)
                d->disableTapsOf(program);
        } else if (verb == "focusedRole") {
            // Only a change is announced: setting the same role again sends no notification, and
            // an unknown app is passed over with the plain {} answer.
            if (AppState* a = d->appState(pidArg());
                a && a->app.focusedRole != args.value("role", "")) {
                a->app.focusedRole = args.value("role", "");
                d->axNotify(a->app.pid, elementid::focused, "AXFocusedUIElementChanged");
            }
        } else if (verb == "space") {
            // 0, or no "display" at all, means the main display. An id that no display has changes
            // no space, though the notice below still goes out.
            const DisplayID id = args.value("display", 0u);
            for (Display& display : d->displays)
                if (display.id == id || (id == 0 && display.main))
                    display.currentSpace = args.value("space", display.currentSpace);
            // Whether a window is on screen depends on its display's current space, so the flag is
            // worked out again for each window before the notice tells programs to look.
            for (auto& [n, w] : d->windows)
                d->updateOnScreen(w);
            d->notice(Json{{"notice", "workspace"}, {"name", "activeSpaceDidChange"}});
        } else if (verb == "wake") {
            d->notice(Json{{"notice", "workspace"}, {"name", "didWake"}});
        } else if (verb == "tapTimeout") {
            d->tapTimeout = args.value("seconds", d->tapTimeout);
        }
        // ---- read-backs
        else if (verb == "windows") {
            result = Json::array();
            // d->order runs from front to back, and each number in it must have an entry in
            // d->windows: at() throws on a stale one, and the whole call would then answer with an
            // error. Code that drops a window has to take it out of both.
            for (WindowNumber n : d->order)
                result.push_back(
                    windowJson(d->windows.at(n).window, d->programOf(d->windows.at(n).window.pid)));
        } else if (verb == "apps" || verb == "ws.running") {
            result = Json::array();
            // launchOrder and d->apps must hold the same pids, for the same reason as the window
            // order above: at() throws on a pid that is gone.
            for (pid_t pid : d->launchOrder)
                result.push_back(appJson(d->apps.at(pid).app));
        } else if (verb == "frontmost" || verb == "ws.frontmost") {
            const AppState* a = d->appState(d->frontmost);
            result = a ? appJson(a->app) : Json();
        } else if (verb == "ws.menuBarOwner") {
            // The menu bar belongs to the frontmost app; an accessory app that
            // is active owns it too.
            const AppState* a = d->appState(d->frontmost);
            result = a ? appJson(a->app) : Json();
        } else if (verb == "displays" || verb == "cg.displays") {
            result = Json::array();
            for (const Display& display : d->displays)
                result.push_back(displayJson(display));
        } else if (verb == "taps") {
            result = Json::array();
            // The taps come in the order kept in tapOrder, list by list, and not by id. Each id
            // there must exist in d->taps, which is why "tap.remove" clears both.
            for (const auto& list : d->tapOrder)
                for (std::uint64_t id : list) {
                    const Tap& t = d->taps.at(id);
                    result.push_back(Json{{"id", id},
                                          {"owner", t.info.owner},
                                          {"program", t.program},
                                          {"location", t.info.location},
                                          {"listenOnly", t.info.listenOnly},
                                          {"mask", t.info.mask},
                                          {"enabled", t.info.enabled}});
                }
        } else if (verb == "events") {
            // 0, or no "pid", lists what was delivered to every program. "to" and "text" are added
            // to the copy that goes out; the stored event stays as it was.
            const pid_t only = args.value("pid", 0);
            result = Json::array();
            for (const auto& [pid, e] : d->delivered)
                if (only == 0 || pid == only) {
                    Json j = eventToJson(e);
                    j["to"] = pid;
                    j["text"] = describeEvent(e);
                    result.push_back(std::move(j));
                }
        } else if (verb == "menuPresses") {
            const AppState* a = d->appState(pidArg());
            // An app that does not run gives an empty list, the same answer as one whose menus
            // were not used.
            result = a ? Json(a->presses) : Json::array();
        }
        // ---- Accessibility
        else if (verb == "ax.copy")
            result = d->axCopy(caller, args);
        else if (verb == "ax.set")
            result = d->axSet(caller, args);
        else if (verb == "ax.perform")
            result = d->axPerform(caller, args);
        else if (verb == "ax.actions")
            result = d->axActions(caller, args);
        else if (verb == "ax.settable")
            result = d->axSettable(caller, args);
        else if (verb == "ax.observe")
            result = d->axObserve(caller, args);
        else if (verb == "ax.exists") {
            result = d->elementExists(args.value("pid", 0), args.value("id", std::uint64_t{0}));
        } else if (verb == "ax.trusted") {
            // Looked up with find and not with [], which would add an entry to d->trust for each
            // program that merely asks. The same goes for the two screen recording look-ups below.
            const auto it = d->trust.find(caller.program);
            const bool trusted = it != d->trust.end() && it->second.accessibility;
            // The prompt is only announced; the answer is false at once, without waiting for a
            // person to decide. The program has to ask again to learn of a later grant through
            // "trust".
            if (!trusted && args.value("prompt", false))
                d->notice(Json{{"notice", "accessibilityPrompt"}, {"program", caller.program}});
            result = trusted;
        } else if (verb == "screen.trusted") {
            const auto it = d->trust.find(caller.program);
            result = it != d->trust.end() && it->second.screenRecording;
        }
        // ---- window server
        else if (verb == "cg.windowList") {
            const std::uint32_t option = args.value("option", 0u);
            const WindowNumber relative = args.value("relativeTo", 0u);
            // The above and below options list on-screen windows only, as their names say.
            const bool onScreenOnly = option & 7, above = option & 2, below = option & 4,
                       including = option & 8, excludeDesktop = option & 16;
            const bool screenRecording = [&] {
                const auto it = d->trust.find(caller.program);
                return it != d->trust.end() && it->second.screenRecording;
            }();
            result = Json::array();
            // Becomes true once the walk from front to back has gone by the relative window, so
            // "above" is what comes before that point and "below" what comes after it. If the
            // relative window is not in the order it stays false: "above" then keeps every window
            // and "below" none.
            bool passed = false;
            for (WindowNumber n : d->order) {
                const Window& w = d->windows.at(n).window;
                const bool isRelative = n == relative;
                // With the order 3, 5, 9, relative window 5 and option 10 (2 for above, 8 for
                // including), 3 is kept as above, 5 as the included window itself, and 9 is
                // dropped. With neither above nor below, all windows are kept and the including
                // bit makes no difference.
                const bool keep = (!above && !below) || (above && !passed && !isRelative) ||
                                  (below && passed && !isRelative) || (including && isRelative);
                if (isRelative)
                    passed = true;
                // Being included does not exempt the relative window from these two filters. A
                // negative layer counts as the desktop.
                if (!keep || (onScreenOnly && !w.onScreen) || (excludeDesktop && w.layer < 0))
                    continue;
                Json j{{"kCGWindowNumber", w.number},
                       {"kCGWindowOwnerPID", w.pid},
                       {"kCGWindowOwnerName", d->programOf(w.pid)},
                       {"kCGWindowLayer", w.layer},
                       {"kCGWindowAlpha", w.alpha},
                       {"kCGWindowBounds",
                        {{"X", w.frame.origin.x},
                         {"Y", w.frame.origin.y},
                         {"Width", w.frame.size.width},
                         {"Height", w.frame.size.height}}}};
                // Present only when true; a window that is off screen has no such key rather than
                // a false one.
                if (w.onScreen)
                    j["kCGWindowIsOnscreen"] = true;
                // Without the screen recording right the window is still listed, with its frame
                // and owner, but its title is left out.
                if (screenRecording)
                    j["kCGWindowName"] = w.title;
                result.push_back(std::move(j));
            }
        } else if (verb == "cg.spacesForWindows") {
            result = Json::array();
            for (const Json& n : args.value("windows", Json::array()))
                if (const WindowState* w = d->windowState(n.get<WindowNumber>())) {
                    const Display* display = d->displayOf(w->window.frame);
                    // A window on a space other than its display's current one is listed whatever
                    // the mask; one on the current space needs bit 1. With current space 1, a
                    // window on space 3 is listed for mask 6 and for mask 7, a window on space 1
                    // only for mask 7. Unknown window numbers are skipped, and two windows on one
                    // space give that space twice.
                    const bool other = display && w->window.space != display->currentSpace;
                    if (other || (args.value("mask", 0) & 1))
                        result.push_back(w->window.space);
                }
        }
        // ---- workspace
        else if (verb == "ws.urlForBundleID") {
            const InstalledApp* app = nullptr;
            // There is no break, so when two installed apps share an identifier the later one in
            // the list is answered.
            for (const InstalledApp& a : d->installed)
                if (a.bundleID == args.value("bundleID", ""))
                    app = &a;
            result = app ? Json(app->path) : Json();
        } else if (verb == "ws.bundleAt") {
            // The identifier of the app bundle at a path: installed or running.
            const std::string path = args.value("path", "");
            result = Json();
            for (const InstalledApp& a : d->installed)
                if (!path.empty() && a.path == path && !a.bundleID.empty())
                    result = a.bundleID;
            // Running apps are asked only while no installed app has given an identifier. An empty
            // path matches nothing, which matters because a program that came in through "hello"
            // is registered without a path.
            for (const auto& [pid, a] : d->apps)
                if (result.is_null() && !path.empty() && a.app.path == path &&
                    !a.app.bundleID.empty())
                    result = a.app.bundleID;
        } else if (verb == "ws.installed") {
            result = Json::array();
            for (const InstalledApp& a : d->installed)
                result.push_back(
                    Json{{"path", a.path}, {"bundleID", a.bundleID}, {"name", a.name}});
        } else if (verb == "ws.openURL") {
            // Every URL is kept, in order, for `simmac opened`. System
            // Settings takes its own; Spotlight is the one other handler the
            // world knows: its panel is a window of Spotlight's process.
            const std::string url = args.value("url", "");
            // Noted before anyone is asked to handle it, so a URL that nobody takes is listed
            // under "ws.opened" too.
            d->opened.push_back(Json{{"url", url}, {"from", d->programOf(caller.pid)}});
            result = url.starts_with("x-apple.systempreferences:") || d->openMissionControl(url);
            if (url.starts_with("spotlight:"))
                for (const auto& [pid, a] : d->apps)
                    if (a.app.bundleID == "com.apple.Spotlight") {
                        // One panel at most is opened this way: while Spotlight has a window, a
                        // further request answers true and adds none. If Spotlight is not running,
                        // the loop finds nothing and the answer from above stands.
                        if (d->windowsOf(pid).empty()) {
                            WindowSpec panel;
                            panel.title = "Spotlight";
                            panel.subrole = "AXSystemDialog";
                            d->openWindowLocked(pid, panel);
                        }
                        result = true;
                        break;
                    }
        } else if (verb == "ws.appToOpen") {
            // A folder (no extension) opens with an app that opens
            // "folder", a file with one that opens its extension.
            const std::string path = args.value("path", "");
            // For a path without a slash, find_last_of gives npos and adding 1 wraps to 0, so the
            // whole path is the name.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            const auto dot = name.find_last_of('.');
            // "Notes.txt" gives "txt" and "a.tar.gz" gives "gz". "Projects", a name such as
            // ".profile" whose only dot comes first, and a path that ends in a slash all count as
            // "folder". The disk is not looked at, and the comparison below is case-sensitive.
            const std::string kind = name.empty() || dot == std::string::npos || dot == 0
                                         ? "folder"
                                         : name.substr(dot + 1);
            result = Json();
            for (const InstalledApp& a : d->installed)
                if (std::find(a.opens.begin(), a.opens.end(), kind) != a.opens.end()) {
                    result = a.path;
                    break;
                }
        } else if (verb == "ws.openFile") {
            // Kept for `simmac opened`; the app comes up (launched when it
            // does not run) and to the front.
            const std::string app = args.value("app", "");
            // Kept before the app is looked up, so an attempt with an unknown app path is still
            // listed.
            d->opened.push_back(Json{{"open", args.value("path", "")},
                                     {"with", app},
                                     {"from", d->programOf(caller.pid)}});
            const InstalledApp* installed = nullptr;
            for (const InstalledApp& a : d->installed)
                if (a.path == app)
                    installed = &a;
            if (!installed)
                return error("no app at \"" + app + "\"");
            pid_t pid = 0;
            // An app counts as running when it was started from this installed path or has the
            // same bundle identifier; the latter also finds a real program that said hello under
            // it. 0 goes on to mean that none runs.
            for (const auto& [p, a] : d->apps)
                if (a.installedPath == installed->path || a.app.bundleID == installed->bundleID)
                    pid = p;
            if (pid == 0) {
                pid = d->addAppLocked(appOf(*installed), installed->windows);
                // Noted here because addAppLocked is given only the app and its windows. The
                // search above and the relaunch in "killall" both depend on it.
                d->apps.at(pid).installedPath = installed->path;
            }
            if (args.value("activates", true))
                d->activateLocked(pid);
            result = Json{{"pid", pid}};
        } else if (verb == "ws.reveal") {
            // Only the record is made: no file viewer window opens, and the answer is true for
            // whatever paths are named.
            d->opened.push_back(Json{{"reveal", args.value("paths", Json::array())},
                                     {"from", d->programOf(caller.pid)}});
            result = true;
        } else if (verb == "ws.opened") {
            result = Json(d->opened);
        } else if (verb == "ws.terminate" || verb == "ws.hide" || verb == "ws.unhide") {
            AppState* a = d->appState(pidArg());
            // An app that is not running makes the answer false and not an error, unlike the
            // tester's "quit" and "activate".
            if (!a)
                result = false;
            else if (verb == "ws.terminate")
                result = d->quitLocked(a->app.pid);
            else
                result = d->setHiddenLocked(a->app.pid, verb == "ws.hide");
        }
        // ---- input state
        else if (verb == "event.secondsSince") {
            // All bits set, also the default, means hardware events of any type; the latest of
            // them counts.
            const std::uint32_t type = args.value("type", ~0u);
            double last = -1;
            for (const auto& [t, at] : d->lastHardwareEvent)
                if (type == ~0u || t == type)
                    last = std::max(last, at);
            // Before any matching event the answer is a very long time rather than an error, so a
            // program that waits for idleness sees an idle user. With the uptime at 120.5 and the
            // last event at 118, it is 2.5 seconds.
            result = last < 0 ? 1e9 : d->uptime() - last;
        } else if (verb == "event.buttons") {
            result =
                (d->buttons >> std::min<std::int64_t>(args.value("button", std::int64_t{0}), 31)) &
                1;
        } else if (verb == "event.flags") {
            // Caps lock is kept apart from the held modifiers, so its flag has to be added here
            // for the answer to be complete.
            result = d->heldMods.cgFlags() | (d->capsLock ? mac::flags::alphaShift : 0);
        } else if (verb == "event.pointer") {
            result = Json::array({d->pointer.x, d->pointer.y});
        }
        // ---- taps (their creation comes through the host, which owns channels)
        else if (verb == "tap.enable") {
            const auto it = d->taps.find(args.value("id", std::uint64_t{0}));
            // Only the program that owns a tap may switch it. A foreign or unknown id changes
            // nothing and is answered with the same {} as success, so "tap.isEnabled", which asks
            // for no owner, is the way to find out.
            if (it != d->taps.end() && it->second.info.owner == caller.pid)
                it->second.info.enabled = args.value("on", true);
        } else if (verb == "tap.isEnabled") {
            const auto it = d->taps.find(args.value("id", std::uint64_t{0}));
            result = it != d->taps.end() && it->second.info.enabled;
        } else if (verb == "tap.remove") {
            const auto it = d->taps.find(args.value("id", std::uint64_t{0}));
            if (it != d->taps.end() && it->second.info.owner == caller.pid) {
                // The id is copied first because erasing the tap makes the iterator invalid, and
                // it is still needed to clear tapOrder.
                const std::uint64_t id = it->first;
                d->taps.erase(it);
                for (auto& list : d->tapOrder)
                    std::erase(list, id);
            }
        }
        // ---- the HID key mapping (hidutil)
        else if (verb == "hid.set") {
            const Json& device = d->keyboard;
            const Json matching = args.value("matching", Json());
            // No "matching" applies to whatever keyboard is connected. An object must match it, of
            // an array one element is enough, and so an empty array, like a value of another type,
            // applies to nothing.
            bool applies = matching.is_null();
            if (matching.is_object())
                applies = matches(matching, device);
            else if (matching.is_array())
                applies = std::ranges::any_of(matching,
                                              [&](const Json& m) { return matches(m, device); });
            const Json properties = args.value("properties", Json::object());
            if (!properties.is_object())
                return error("properties are a JSON object");
            for (const auto& [key, v] : properties.items()) {
                if (key == "UserKeyMapping") {
                    if (!v.is_array())
                        return error("UserKeyMapping is an array");
                    // Built aside and then moved in whole, so a new mapping replaces the old one
                    // instead of adding to it, and an empty array clears it. It is read even when
                    // the device does not match, so a malformed value is still answered with an
                    // error.
                    std::map<std::uint32_t, std::uint32_t> mapping;
                    for (const Json& m : v) {
                        const auto src = m.value("HIDKeyboardModifierMappingSrc", std::uint64_t{0});
                        const auto dst = m.value("HIDKeyboardModifierMappingDst", std::uint64_t{0});
                        // The high half of each number is the HID usage page, 7 for the keyboard,
                        // and the low half the key. A source of 0x700000039 and a destination of
                        // 0x7000000E0 become mapping[0x39] = 0xE0. A pair with another page, or
                        // with one side missing and so read as 0, is left out; if a source comes
                        // twice, the later pair wins.
                        if ((src >> 32) == 7 && (dst >> 32) == 7)
                            mapping[static_cast<std::uint32_t>(src)] =
                                static_cast<std::uint32_t>(dst);
                    }
                    if (applies)
                        d->keyMapping = std::move(mapping);
                }
                // The raw mapping is held back when the device does not match, so that "hid.get"
                // goes on showing the one in force. Other properties are stored either way.
                if (applies || key != "UserKeyMapping")
                    d->hidProperties[key] = v;
            }
            result = Json{{"applied", applies}};
            // Calls that matched no device are kept as well, with "applied" false.
            d->hidHistory.push_back(Json{
                {"program", caller.program}, {"properties", properties}, {"applied", applies}});
        } else if (verb == "keyboard.connect") {
            // The keyboard typed on from now on; a new device comes without
            // the user key mapping, which only hidutil sets again.
            d->keyboard = args.value("properties", appleKeyboard());
            // The decoded mapping that typing uses and the raw property that "hid.get" shows are
            // two copies of one setting, so they have to go together, and before the notice tells
            // programs of the new device.
            d->keyMapping.clear();
            d->hidProperties.erase("UserKeyMapping");
            d->notice(Json{{"notice", "ioService"},
                           {"class", "IOHIDEventService"},
                           {"properties", d->keyboard}});
        } else if (verb == "hid.history") {
            result = d->hidHistory;
        } else if (verb == "hid.get") {
            const std::string key = args.value("key", "");
            result = d->hidProperties.contains(key) ? d->hidProperties.at(key) : Json();
        }
        // ---- symbolic hot keys
        else if (verb == "hotkey.get") {
            const auto it = d->hotKeys.find(args.value("id", std::int64_t{0}));
            // A hot key that nobody has set counts as enabled.
            result = it == d->hotKeys.end() || it->second;
        } else if (verb == "hotkey.set") {
            const std::int64_t id = args.value("id", std::int64_t{0});
            // Ids in hotKeysFailing let a scenario play a system that refuses the change: the
            // error code is answered and the stored state stays as it was. 0 is success.
            if (d->hotKeysFailing.contains(id))
                result = 1000; // kCGErrorFailure
            else {
                d->hotKeys[id] = args.value("on", true);
                result = 0;
            }
        }
        // ---- the system beep
        else if (verb == "beep") {
            ++d->beeps;
        } else if (verb == "beeps") {
            result = d->beeps;
        }
        // ---- pasteboard
        else if (verb == "pb.changeCount") {
            result = d->changeCount;
        } else if (verb == "pb.types") {
            result = Json::array();
            for (const auto& [type, data] : d->pasteboard)
                result.push_back(type);
        } else if (verb == "pb.data") {
            const auto it = d->pasteboard.find(args.value("type", ""));
            // The data is held as plain bytes and travels as base64, since JSON strings cannot
            // carry arbitrary bytes. A type that is absent gives null, which differs from the
            // empty string of a type with empty data.
            result = it == d->pasteboard.end() ? Json() : Json(base64(it->second));
        } else if (verb == "pb.clear") {
            d->pasteboard.clear();
            // Clearing is what raises the count; "pb.set" leaves it alone. One clear followed by
            // three types set is therefore a single change to a program that watches the count.
            result = ++d->changeCount;
        } else if (verb == "pb.set") {
            d->pasteboard[args.value("type", "")] = unbase64(args.value("data", ""));
            result = true;
        }
        // ---- Service Management and launchd
        else if (verb == "sm.status" || verb == "sm.register" || verb == "sm.unregister") {
            // Agents are found by their plist name here, while "sm.approve" and the launchd verbs
            // go by label. For an unknown plist the status is an ordinary answer, notFound, but
            // registering or unregistering is an error.
            const auto it = d->agents.find(args.value("plist", ""));
            if (it == d->agents.end())
                result = verb == "sm.status" ? Json(static_cast<int>(AgentStatus::notFound))
                                             : error("Operation not permitted");
            else if (verb == "sm.status")
                result = static_cast<int>(it->second.status);
            else if (verb == "sm.register")
                it->second.status =
                    it->second.needsApproval ? AgentStatus::requiresApproval : AgentStatus::enabled;
            else {
                if (it->second.status == AgentStatus::notRegistered)
                    return error("Operation not permitted");
                it->second.status = AgentStatus::notRegistered;
                // The test matters: kill with pid 0 would signal this process's own group. The
                // agent is noted as stopped right away, without waiting for the process to end.
                if (it->second.running > 0)
                    ::kill(it->second.running, SIGTERM);
                it->second.running = 0;
            }
        } else if (verb == "sm.approve") {
            // Completes the path of an agent that needs approval: "sm.register" leaves it at
            // requiresApproval, and only this moves it to enabled. It does not start the program.
            for (auto& [plist, agent] : d->agents)
                if (agent.label == args.value("label", "") &&
                    agent.status == AgentStatus::requiresApproval)
                    agent.status = AgentStatus::enabled;
        } else if (verb == "launchd.print" || verb == "launchd.kickstart") {
            const auto label = labelOfTarget(args.value("target", ""));
            Agent* agent = nullptr;
            // Only an enabled agent is found, so one that is registered but still waits for
            // approval is answered just like a label that does not exist.
            for (auto& [plist, a] : d->agents)
                if (label && a.label == *label && a.status == AgentStatus::enabled)
                    agent = &a;
            if (!agent)
                return Json{{"status", 113},
                            {"text", "Could not find service \"" + label.value_or("") +
                                         "\" in domain for user gui: " + std::to_string(getuid())}};
            if (verb == "launchd.print") {
                result = Json{{"status", 0},
                              {"text", args.value("target", "") + " = {\n\tpath = " + agent->plist +
                                           "\n\tprogram = " + agent->program + "\n\tstate = " +
                                           (agent->running ? "running\n\tpid = " +
                                                                 std::to_string(agent->running)
                                                           : std::string("not running")) +
                                           "\n}\n"}};
            } else {
                // With "kill", the old process is told to end and the pid is set to 0, which sends
                // the code below into a fresh start. Without it a running agent is left alone and
                // its present pid is answered.
                if (agent->running > 0 && args.value("kill", false)) {
                    ::kill(agent->running, SIGTERM);
                    agent->running = 0;
                }
                pid_t running = agent->running;
                if (running == 0) {
                    if (!d->spawner)
                        return Json{{"status", 5}, {"text", "launchd can't start programs here"}};
                    const auto spawner = d->spawner;
                    // Both are copied because the lock is released during the start: another call
                    // may then change d->agents, and `agent` may no longer point to anything.
                    // Neither `agent` nor d is used until the lock is held again.
                    const Agent copy = *agent;
                    lock.unlock();
                    const pid_t pid =
                        spawner(copy.program, copy.arguments, {{"XPC_SERVICE_NAME", copy.label}});
                    lock.lock();
                    // The agent is looked up afresh by label, since the list may have changed in
                    // the meantime; if it has gone, the pid is simply not noted.
                    for (auto& [plist, a] : d->agents)
                        if (a.label == copy.label)
                            a.running = pid;
                    if (pid <= 0)
                        return Json{{"status", 5}, {"text", "Input/output error"}};
                    running = pid;
                }
                // `kickstart -p` prints the pid.
                result = Json{{"status", 0}, {"text", ""}, {"pid", running}};
            }
        } else if (verb == "launchd.exited") {
            // Makes the next "launchd.print" say "not running" and lets the next kickstart start
            // the program again instead of answering a dead pid.
            for (auto& [plist, a] : d->agents)
                if (a.running == args.value("pid", 0))
                    a.running = 0;
        } else if (verb == "killall") {
            const std::string name = args.value("name", "");
            // The pids are gathered first because quitting and relaunching change d->apps, which
            // must not happen while a loop walks through it.
            std::vector<pid_t> victims;
            for (const auto& [pid, a] : d->apps)
                if (a.app.name == name)
                    victims.push_back(pid);
            for (pid_t pid : victims) {
                const AppState& a = d->apps.at(pid);
                // Copied before quitLocked, after which the reference into d->apps can no longer
                // be relied on.
                const bool real = a.app.real;
                const std::string path = a.installedPath;
                // A program that said hello is a real process and only gets the signal; its entry
                // is not touched here. A simulated app has no process, so it is taken out
                // directly.
                if (real)
                    ::kill(pid, SIGTERM);
                else {
                    d->quitLocked(pid);
                    // launchd starts Finder and the Dock again.
                    for (const InstalledApp& installed : d->installed)
                        if (installed.path == path && installed.relaunches) {
                            const pid_t again =
                                d->addAppLocked(appOf(installed), installed.windows);
                            // Without the path the relaunched app could not be matched to its
                            // installed entry, and a second "killall" would not bring it back.
                            d->apps.at(again).installedPath = installed.path;
                        }
                }
            }
            // Counts the apps that had the name, real and simulated alike; 0 when there were none.
            result = static_cast<int>(victims.size());
        } else if (auto answer = d->finderVerb(verb, args))
            result = std::move(*answer);
        else if (auto answer = d->systemVerb(verb, args, caller))
            result = std::move(*answer);
        else if (auto answer = d->dockVerb(verb, args))
            result = std::move(*answer);
        else if (auto answer = d->windowVerb(verb, args))
            result = std::move(*answer);
        else if (auto answer = d->statusBarVerb(verb, args, caller))
            result = std::move(*answer);
        else if (auto answer = d->panelVerb(verb, args, caller))
            result = std::move(*answer);
        else if (auto answer = d->deviceVerb(verb, args))
            result = std::move(*answer);
        else
            result = error("no verb \"" + verb + "\"");
        // The common way out for each branch that does not return by itself; an early return above
        // leaves without a flush. The answer is already complete in a local variable, so what
        // flush does with the lock cannot alter it.
        d->flush(lock);
        return result;
    } catch (const std::exception& e) {
        // A missing required argument, a value of the wrong type or a failed at() ends here as an
        // ordinary error answer. The lock belongs to the try block and is already released, but
        // changes made before the throw stay.
        return error(e.what());
    }
}

} // namespace sim
