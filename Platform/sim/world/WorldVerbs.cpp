// Every verb of the world by name: what `simmac`, the session-bus service and
// the `mac` API send. Arguments and answers are JSON; a verb that cannot be
// done answers {"error": text}. The table of verbs and the call through it
// are here, with the verbs of input, the tester, the window server and the
// workspace; the other areas add theirs from their own files.

#include "sim/wire/Wire.h"
#include "sim/world/UsKeyboard.h"
#include "sim/world/WorldVerbs_p.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace sim {

namespace {

// A Window carries only its process id, so the caller looks up the owner's program name and passes
// it in. The "folder" key is left out when the window has none, so a reader must test for the key
// instead of expecting an empty string.
Json windowJson(const Window& w, const std::string& owner) {
    Json j{{"number", w.number},
           {"pid", w.pid},
           {"owner", owner},
           {"title", w.title},
           {"frame", dovrane::encode(w.frame)},
           {"layer", w.layer},
           {"minimised", w.minimised},
           {"fullScreen", w.fullScreen},
           {"onScreen", w.onScreen},
           {"alpha", w.alpha},
           {"subrole", w.subrole},
           {"space", w.space}};
    if (!w.folder.empty())
        j["folder"] = w.folder;
    return j;
}

Json appJson(const App& a) {
    return Json{{"pid", a.pid},
                {"bundleID", a.bundleID},
                {"name", a.name},
                {"path", a.path},
                {"policy", dovrane::rawValue(a.policy)},
                {"hidden", a.hidden},
                {"active", a.active}};
}

Json displayJson(const Display& d) {
    Json j{{"id", d.id},
           {"frame", dovrane::encode(d.frame)},
           {"main", d.main},
           {"menuBarHeight", d.menuBarHeight},
           {"dockHeight", d.dockHeight},
           {"safeTop", d.safeTop},
           {"uuid", d.uuid},
           {"spaces", d.spaces},
           {"currentSpace", d.currentSpace},
           {"wallpaper", d.wallpaper}};
    // A display without this area has no such key at all, as with a window's folder.
    if (d.auxiliaryTopRight)
        j["auxiliaryTopRight"] = dovrane::encode(*d.auxiliaryTopRight);
    return j;
}

/// "gui/<uid>/<label>": the label, when the domain is this user's.
std::optional<std::string> labelOfTarget(const std::string& target) {
    // For user 501, "gui/501/org.example.agent" gives "org.example.agent". A target in another
    // user's domain or in "system/" gives nothing, and so does the bare "gui/501/", which the size
    // test turns away because its label would be empty.
    const std::string prefix = "gui/" + std::to_string(getuid()) + "/";
    if (!target.starts_with(prefix) || target.size() == prefix.size())
        return std::nullopt;
    return target.substr(prefix.size());
}

// Every key the matcher names must be on the device with an equal value; further keys of the
// device are ignored. An empty object therefore matches any device, while a matcher that is no
// object matches none.
bool matches(const Json& matcher, const Json& device) {
    if (!matcher.is_object())
        return false;
    for (const auto& [key, want] : matcher.items())
        if (!device.contains(key) || device.at(key) != want)
            return false;
    return true;
}

/// The agent a launchd target names, when it is this user's and enabled.
Agent* enabledAgent(const Verb& v) {
    // Agents are kept by their plist, so finding one by label takes a walk through them all.
    // Should two enabled agents share a label, the last one walked wins. The pointer leads into
    // the world's own table and must not be used after the lock has been let go.
    const auto label = labelOfTarget(v.text("target"));
    Agent* agent = nullptr;
    for (auto& [plist, a] : v.d->agents)
        if (label && a.label == *label && a.status == AgentStatus::enabled)
            agent = &a;
    return agent;
}

// The answer is an ordinary reply carrying a status and the text to print, not an {"error"}. A
// target outside this user's domain has no label to quote, so the quotes stay empty.
Json noService(const Verb& v) {
    return Json{{"status", 113},
                {"text", "Could not find service \"" +
                             labelOfTarget(v.text("target")).value_or("") +
                             "\" in domain for user gui: " + std::to_string(getuid())}};
}

/// The arguments of the mouse verbs.
struct MouseArgs {
    Point at;
    std::int64_t button = 0;
    dovrane::Mods mods;
    std::int64_t clicks = 0;
};

// Missing arguments count as 0, so a bare call means button 0 at the origin. Buttons run from 0 to
// 31, the same top bit that "event.buttons" reads: 31 passes, 32 and -1 fail before anything is
// pressed.
Reply<MouseArgs> mouseArgs(const Verb& v) {
    MouseArgs m{{v.get("x", 0.0), v.get("y", 0.0)},
                v.get("button", std::int64_t{0}),
                dovrane::Mods(v.get("mods", std::uint64_t{0})),
                v.get("clicks", std::int64_t{0})};
    if (m.button < 0 || m.button > 31)
        return fail("no mouse button " + std::to_string(m.button));
    return m;
}

/// The key of the key verbs: by "code", or by "name".
Reply<std::uint16_t> keyArg(const Verb& v) {
    // "code" wins when both are given. A code that is no number throws here, and World::call turns
    // the exception into an error answer.
    if (v.has("code"))
        return v.args.at("code").get<std::uint16_t>();
    if (const auto code = keyCodeNamed(v.text("name")))
        return *code;
    return fail("no key called \"" + v.text("name") + "\"");
}

// Makes a verb's handler out of an action on a key. The key is resolved first, so a name nobody
// knows is answered with an error and the action never runs. The action gets the whole Verb
// because "key" still has to read its modifiers from it.
template <class F>
auto withKey(F press) {
    return [press](Verb& v) -> Reply<> {
        auto code = keyArg(v);
        if (code.failure())
            return *code.failure();
        press(v, code.value());
        return {};
    };
}

// The same for the mouse: the arguments are read and checked in one place, and the action runs
// only once they hold. It gets the World and the finished MouseArgs, which carry all that the
// mouse verbs use.
template <class F>
auto withMouse(F act) {
    return [act](Verb& v) -> Reply<> {
        auto m = mouseArgs(v);
        if (m.failure())
            return *m.failure();
        act(v.world, m.value());
        return {};
    };
}

/// Posting an event, to the taps of its location or to one process.
auto postEvent(bool toPid) {
    return [toPid](Verb& v) {
        // An event missing from the arguments makes at() throw, which the caller sees as an error
        // answer; nothing has been queued by then.
        mac::CGEvent e = dovrane::decode<mac::CGEvent>(v.args.at("event"));
        // The poster is who the bus or the socket says it is.
        e.sourcePid = v.caller.pid;
        // The time is the world's own uptime, whatever the poster wrote, so that posted events lie
        // on the same clock that "event.secondsSince" measures with.
        e.timestamp = v.d->uptime();
        QueuedEvent q;
        q.event = std::move(e);
        // Locations end at 2, so a 7 is taken as 2 and a missing one as 0.
        q.location = std::min(v.get("location", 0u), 2u);
        // A pid of 0 means that no single process is addressed. "event.post" stays at 0 even if
        // its arguments name a pid.
        q.toPid = toPid ? v.get("pid", 0) : 0;
        v.d->enqueue(std::move(q));
    };
}

void addInputVerbs(VerbTable& verbs) {
    // World::call runs these handlers without taking the world's lock: their v.lock is null and no
    // flush follows them. A handler registered this way must therefore not use v.lock, nor rely on
    // the lock being held as the verbs further down do.
    constexpr Locking unlocked = Locking::none;
    verbs.add("key", withKey([](Verb& v, std::uint16_t code) {
                  v.world.pressKey(code, dovrane::Mods(v.get("mods", std::uint64_t{0})));
              }),
              unlocked);
    verbs.add("keydown", withKey([](Verb& v, std::uint16_t code) { v.world.keyDown(code); }),
              unlocked);
    verbs.add("keyup", withKey([](Verb& v, std::uint16_t code) { v.world.keyUp(code); }), unlocked);
    verbs.add("click", withMouse([](World& w, const MouseArgs& m) {
                  w.click(m.at, m.button, m.mods, m.clicks);
              }),
              unlocked);
    verbs.add("mousedown", withMouse([](World& w, const MouseArgs& m) {
                  w.mouseDown(m.at, m.button, m.mods, m.clicks);
              }),
              unlocked);
    verbs.add("mouseup", withMouse([](World& w, const MouseArgs& m) {
                  w.mouseUp(m.at, m.button, m.mods, m.clicks);
              }),
              unlocked);
    verbs.add("mousedrag",
              withMouse([](World& w, const MouseArgs& m) { w.mouseDrag(m.at, m.button, m.mods); }),
              unlocked);
    verbs.add("mousemove",
              withMouse([](World& w, const MouseArgs& m) { w.mouseMove(m.at, m.mods); }), unlocked);
    verbs.add("event.post", postEvent(false), unlocked);
    verbs.add("event.postToPid", postEvent(true), unlocked);
    verbs.add(
        "idle", [](Verb& v) { v.world.waitUntilIdle(); }, unlocked);
    verbs.add(
        "load",
        [](Verb& v) {
            // A file is preferred over a scenario given inline. With neither, at() throws and the
            // caller gets an error.
            if (v.has("file"))
                v.world.loadFile(v.args.at("file").get<std::string>());
            else
                v.world.load(v.args.at("scenario"));
        },
        unlocked);
    verbs.add(
        "launch",
        [](Verb& v) -> Reply<Json> {
            const auto pid = v.world.launch(v.text("name"), v.get("newInstance", false));
            if (!pid)
                return fail("nothing installed called \"" + v.text("name") + "\"");
            return Json{{"pid", *pid}};
        },
        unlocked);
    verbs.add(
        "describe",
        [](Verb& v) {
            return Json{{"text", v.world.describe()}};
        },
        unlocked);

    // ---- input state
    verbs.add("event.secondsSince", [](Verb& v) {
        // A missing type is ~0u, which stands for any type, and the latest matching time is taken.
        // With events at 100 and 115 and an uptime of 120 the answer is 5. The -1 marks that
        // nothing matched, and 1e9 seconds then makes the last event look long past.
        const std::uint32_t type = v.get("type", ~0u);
        double last = -1;
        for (const auto& [t, at] : v.d->lastHardwareEvent)
            if (type == ~0u || t == type)
                last = std::max(last, at);
        return last < 0 ? 1e9 : v.d->uptime() - last;
    });
    verbs.add("event.buttons", [](Verb& v) {
        // Held buttons are one bit each. With the value 5, binary 101, buttons 0 and 2 answer 1
        // and button 1 answers 0. The index is capped at 31 to keep the shift from going beyond
        // the last button.
        return (v.d->buttons >> std::min<std::int64_t>(v.get("button", std::int64_t{0}), 31)) & 1;
    });
    verbs.add("event.flags", [](Verb& v) {
        // Caps Lock is kept apart from the held modifiers, so its flag has to be added here.
        return v.d->heldMods.cgFlags() | (v.d->capsLock ? mac::flags::alphaShift : 0);
    });
    verbs.add("event.pointer", [](Verb& v) { return std::array{v.d->pointer.x, v.d->pointer.y}; });

    // ---- taps (their creation comes through the host, which owns channels)
    verbs.add("tap.enable", [](Verb& v) {
        // A tap obeys its owner alone. A call from another process, or with an id that does not
        // exist, changes nothing and gets no error. Asking with "tap.isEnabled" is open to
        // everyone, and an unknown id reads as disabled.
        const auto it = v.d->taps.find(v.get("id", std::uint64_t{0}));
        if (it != v.d->taps.end() && it->second.info.owner == v.caller.pid)
            it->second.info.enabled = v.get("on", true);
    });
    verbs.add("tap.isEnabled", [](Verb& v) {
        const auto it = v.d->taps.find(v.get("id", std::uint64_t{0}));
        return it != v.d->taps.end() && it->second.info.enabled;
    });
    verbs.add("tap.remove", [](Verb& v) {
        const auto it = v.d->taps.find(v.get("id", std::uint64_t{0}));
        if (it != v.d->taps.end() && it->second.info.owner == v.caller.pid) {
            // The id is copied because erasing the entry ends the life of it->first. It must then
            // leave the order lists too: "taps" looks up each listed id with at(), which would
            // throw on one that is gone.
            const std::uint64_t id = it->first;
            v.d->taps.erase(it);
            for (auto& list : v.d->tapOrder)
                std::erase(list, id);
        }
    });
    verbs.add("tapTimeout", [](Verb& v) { v.d->tapTimeout = v.get("seconds", v.d->tapTimeout); });

    // ---- the HID key mapping (hidutil)
    verbs.add("hid.set", [](Verb& v) -> Reply<Json> {
        World::Private& d = *v.d;
        const Json& device = d.keyboard;
        const Json matching = v.get("matching", Json());
        // Without "matching" the call applies to the keyboard, whatever it is. An object must
        // match it, and of an array one element has to, so an empty array applies to nothing. Any
        // other kind of value leaves this false.
        bool applies = matching.is_null();
        if (matching.is_object())
            applies = matches(matching, device);
        else if (matching.is_array())
            applies =
                std::ranges::any_of(matching, [&](const Json& m) { return matches(m, device); });
        const Json properties = v.get("properties", Json::object());
        if (!properties.is_object())
            return fail("properties are a JSON object");
        for (const auto& [key, value] : properties.items()) {
            if (key == "UserKeyMapping") {
                if (!value.is_array())
                    return fail("UserKeyMapping is an array");
                // The mapping is built aside and then replaces the old one whole, so an empty
                // array clears it. Pairs are not merged with those of an earlier call.
                std::map<std::uint32_t, std::uint32_t> mapping;
                for (const Json& m : value) {
                    const auto src = m.value("HIDKeyboardModifierMappingSrc", std::uint64_t{0});
                    const auto dst = m.value("HIDKeyboardModifierMappingDst", std::uint64_t{0});
                    // A pair counts only if both numbers have 7 in their upper half; the lower 32
                    // bits are what is kept. 0x700000039 shifted right by 32 is 7 and leaves 0x39.
                    // A missing side reads as 0 and drops the pair, and a source given twice keeps
                    // its last destination.
                    if ((src >> 32) == 7 && (dst >> 32) == 7)
                        mapping[static_cast<std::uint32_t>(src)] = static_cast<std::uint32_t>(dst);
                }
                if (applies)
                    d.keyMapping = std::move(mapping);
            }
            // Matching guards the key mapping alone. Other properties are stored, and read back by
            // "hid.get", even when the keyboard did not match.
            if (applies || key != "UserKeyMapping")
                d.hidProperties[key] = value;
        }
        // A call that did not match is recorded as well, with "applied" false. One refused for
        // malformed properties has returned before this point and leaves no entry.
        d.hidHistory.push_back(
            Json{{"program", v.caller.program}, {"properties", properties}, {"applied", applies}});
        return Json{{"applied", applies}};
    });
    verbs.add("keyboard.connect", [](Verb& v) {
        // The keyboard typed on from now on; a new device comes without
        // the user key mapping, which only hidutil sets again.
        World::Private& d = *v.d;
        d.keyboard = v.get("properties", appleKeyboard());
        // The mapping is held twice, as the parsed pairs and as the raw property that "hid.get"
        // returns. Both must go together, or a reader would be told of a mapping that is no longer
        // in force.
        d.keyMapping.clear();
        d.hidProperties.erase("UserKeyMapping");
        d.notice(Json{
            {"notice", "ioService"}, {"class", "IOHIDEventService"}, {"properties", d.keyboard}});
    });
    verbs.add("hid.history", [](Verb& v) { return Json(v.d->hidHistory); });
    verbs.add("hid.get", [](Verb& v) {
        const std::string key = v.text("key");
        return v.d->hidProperties.contains(key) ? v.d->hidProperties.at(key) : Json();
    });

    // ---- symbolic hot keys
    verbs.add("hotkey.get", [](Verb& v) {
        // A hot key nobody has set counts as on.
        const auto it = v.d->hotKeys.find(v.get("id", std::int64_t{0}));
        return it == v.d->hotKeys.end() || it->second;
    });
    verbs.add("hotkey.set", [](Verb& v) {
        const std::int64_t id = v.get("id", std::int64_t{0});
        // The failure is an ordinary answer with a nonzero code, not an {"error"}, and the hot key
        // keeps the state it had.
        if (v.d->hotKeysFailing.contains(id))
            return 1000; // kCGErrorFailure
        v.d->hotKeys[id] = v.get("on", true);
        return 0;
    });
}

/// The tester's verbs, and the programs' greeting and farewell.
void addTesterVerbs(VerbTable& verbs) {
    verbs.add("hello", [](Verb& v) {
        World::Private& d = *v.d;
        // A second greeting from the same process is ignored, so the details given first stand and
        // the app is not added twice.
        if (d.apps.contains(v.caller.pid))
            return;
        App app;
        app.pid = v.caller.pid;
        app.bundleID = v.text("bundleID");
        app.name = v.caller.program;
        // A policy that is missing or unknown becomes accessory: a greeting is not refused over
        // it.
        app.policy = dovrane::fromRaw<ActivationPolicy>(v.get("policy", std::string("accessory")))
                         .value_or(ActivationPolicy::accessory);
        // Marks an app with a process behind it. "killall" sends such an app a signal, where it
        // takes an app that exists only in the world's books off them directly.
        app.real = true;
        d.addAppLocked(std::move(app), {});
    });
    verbs.add("goodbye", [](Verb& v) {
        World::Private& d = *v.d;
        const pid_t pid = v.caller.pid;
        // The result is not tested, because a program may hold observers or activities without
        // ever having said hello. Those are cleared in either case, so that nothing goes on being
        // listed for a process that has left.
        d.quitLocked(pid);
        std::erase_if(d.observers, [&](const auto& e) { return e.second.owner == pid; });
        std::erase_if(d.activities, [&](const Json& a) { return a.value("pid", 0) == pid; });
    });
    verbs.add("quit", [](Verb& v) -> Reply<> {
        if (!v.d->quitLocked(v.app()))
            return fail("no such app");
        return {};
    });
    verbs.add("activate", [](Verb& v) -> Reply<> {
        if (!v.d->activateLocked(v.app()))
            return fail("no such app");
        return {};
    });
    verbs.add("open", [](Verb& v) -> Reply<Json> {
        WindowSpec details;
        details.title = v.text("title");
        if (v.has("frame"))
            details.frame = dovrane::decode<Rect>(v.args.at("frame"));
        // A detail the caller leaves out keeps the value WindowSpec starts with.
        details.subrole = v.get("subrole", details.subrole);
        details.layer = v.get("layer", 0);
        details.folder = v.text("folder");
        // An untitled window on a folder is named after the last part of its path:
        // "/Users/me/Documents" gives "Documents". This has to follow the reading of both title
        // and folder.
        if (details.title.empty() && !details.folder.empty())
            details.title = std::filesystem::path(details.folder).filename().string();
        const auto number = v.d->openWindowLocked(v.app(), details);
        if (!number)
            return fail("no such app");
        return Json{{"window", *number}};
    });
    // Wraps an action that says whether the window existed, and turns false into an error naming
    // the number. The action is captured by value because the handler lives on in the verb table
    // long after this function has returned.
    const auto onWindow = [](auto act) {
        return [act](Verb& v) -> Reply<> {
            const WindowNumber number = v.window();
            if (!act(v, number))
                return fail("no window " + std::to_string(number));
            return {};
        };
    };
    verbs.add("close", onWindow([](Verb& v, WindowNumber n) { return v.d->closeWindowLocked(n); }));
    verbs.add("move", onWindow([](Verb& v, WindowNumber n) {
                  return v.d->setFrameLocked(n, dovrane::decode<Rect>(v.args.at("frame")));
              }));
    verbs.add("minimise", onWindow([](Verb& v, WindowNumber n) {
                  return v.d->setMinimisedLocked(n, v.get("on", true));
              }));
    verbs.add("focus", onWindow([](Verb& v, WindowNumber n) {
                  const WindowState* w = v.d->windowState(n);
                  if (!w)
                      return false;
                  // The pid is read before the calls below begin to change windows and apps, so
                  // that w is not needed again. The window is first restored from the Dock, then
                  // raised, and its app activated last.
                  const pid_t pid = w->window.pid;
                  v.d->setMinimisedLocked(n, false);
                  v.d->raiseLocked(n);
                  v.d->activateLocked(pid);
                  return true;
              }));
    verbs.add("trust", [](Verb& v) -> Reply<> {
        World::Private& d = *v.d;
        const std::string program = v.text("program");
        // A program this Mac has: trusted before, an agent's, an app's.
        const bool known =
            d.trust.contains(program) ||
            std::ranges::any_of(d.agents,
                                [&](const auto& a) {
                                    // An agent is known by the path of its program, so only the
                                    // last part is compared: "/opt/tools/Helper" answers to
                                    // "Helper".
                                    return std::filesystem::path(a.second.program).filename() ==
                                           program;
                                }) ||
            std::ranges::any_of(d.apps,
                                [&](const auto& a) { return a.second.app.name == program; }) ||
            std::ranges::any_of(d.installed,
                                [&](const InstalledApp& a) { return a.name == program; });
        // Refusing unknown names matters because the lookup below creates a record for any name it
        // is given. A misspelt program would otherwise gain one, and from then on count as known.
        if (!known)
            return fail("no program \"" + program + "\" on this Mac");
        Trust t = d.trust[program];
        // Worked out before the new value overwrites the old. It is true only when accessibility
        // goes from granted to refused; a call that names only screen recording falls back on the
        // present value and loses nothing.
        const bool lost = t.accessibility && !v.get("accessibility", t.accessibility);
        t.accessibility = v.get("accessibility", t.accessibility);
        t.screenRecording = v.get("screenRecording", t.screenRecording);
        d.trust[program] = t;
        // The taps are disabled after the new trust has been stored, so the record already says
        // refused by then.
        if (lost)
            d.disableTapsOf(program);
        d.trustChanged();
        return {};
    });
    verbs.add("focusedRole", [](Verb& v) {
        // Nothing is announced when the role stays the same, so setting a role twice sends one
        // notification. An app that is not running is passed over without an error.
        if (AppState* a = v.d->appState(v.app()); a && a->app.focusedRole != v.text("role")) {
            a->app.focusedRole = v.text("role");
            v.d->axNotify(a->app.pid, elementid::focused, "AXFocusedUIElementChanged");
        }
    });
    verbs.add("space", [](Verb& v) {
        World::Private& d = *v.d;
        const DisplayID id = v.get("display", 0u);
        // Display 0, which is also what a missing argument gives, means the main display.
        for (Display& display : d.displays)
            if (display.id == id || (id == 0 && display.main))
                display.currentSpace = v.get("space", display.currentSpace);
        // Whether a window is on screen is stored with the window, so switching spaces has to
        // refresh them all. It waits until the displays hold their new space, and the notice
        // follows when the windows are up to date.
        for (auto& [n, w] : d.windows)
            d.updateOnScreen(w);
        d.notice(Json{{"notice", "workspace"}, {"name", "activeSpaceDidChange"}});
    });
    verbs.add("wake", [](Verb& v) {
        v.d->notice(Json{{"notice", "workspace"}, {"name", "didWake"}});
    });

    // ---- read-backs
    verbs.add("windows", [](Verb& v) {
        Json list = Json::array();
        // Windows are listed in the world's stacking order. Each number in the order must have its
        // entry in the windows table, as at() throws otherwise; the launch order and the apps
        // table are bound in the same way in the next verb.
        for (WindowNumber n : v.d->order) {
            const Window& w = v.d->windows.at(n).window;
            list.push_back(windowJson(w, v.d->programOf(w.pid)));
        }
        return list;
    });
    verbs.add({"apps", "ws.running"}, [](Verb& v) {
        Json list = Json::array();
        for (pid_t pid : v.d->launchOrder)
            list.push_back(appJson(v.d->apps.at(pid).app));
        return list;
    });
    // The menu bar belongs to the frontmost app; an accessory app that is
    // active owns it too.
    verbs.add({"frontmost", "ws.frontmost", "ws.menuBarOwner"}, [](Verb& v) {
        const AppState* a = v.d->appState(v.d->frontmost);
        return a ? appJson(a->app) : Json();
    });
    verbs.add({"displays", "cg.displays"}, [](Verb& v) {
        Json list = Json::array();
        for (const Display& display : v.d->displays)
            list.push_back(displayJson(display));
        return list;
    });
    verbs.add("taps", [](Verb& v) {
        Json list = Json::array();
        for (const auto& location : v.d->tapOrder)
            for (std::uint64_t id : location) {
                const Tap& t = v.d->taps.at(id);
                list.push_back(Json{{"id", id},
                                    {"owner", t.info.owner},
                                    {"program", t.program},
                                    {"location", t.info.location},
                                    {"listenOnly", t.info.listenOnly},
                                    {"mask", t.info.mask},
                                    {"enabled", t.info.enabled}});
            }
        return list;
    });
    verbs.add("events", [](Verb& v) {
        // A pid of 0 lists what was delivered to every process.
        const pid_t only = v.pid();
        Json list = Json::array();
        for (const auto& [pid, e] : v.d->delivered)
            if (only == 0 || pid == only) {
                Json j = dovrane::encode(e);
                j["to"] = pid;
                j["text"] = describeEvent(e);
                list.push_back(std::move(j));
            }
        return list;
    });
    verbs.add("menuPresses", [](Verb& v) {
        // An app that is not running gives an empty list, not an error.
        const AppState* a = v.d->appState(v.app());
        return a ? Json(a->presses) : Json::array();
    });

    // ---- the system beep
    verbs.add("beep", [](Verb& v) { ++v.d->beeps; });
    verbs.add("beeps", [](Verb& v) { return v.d->beeps; });
}

void addWindowServerVerbs(VerbTable& verbs) {
    verbs.add("cg.windowList", [](Verb& v) {
        World::Private& d = *v.d;
        // The bits can be combined: 1 is on-screen only, 2 above, 4 below, 8 including the
        // relative window, 16 without the desktop. An option of 18 is 2 + 16, the windows above
        // the relative one without those on layers below 0.
        const std::uint32_t option = v.get("option", 0u);
        const WindowNumber relative = v.get("relativeTo", 0u);
        // The above and below options list on-screen windows only, as their names say.
        const bool onScreenOnly = option & 7, above = option & 2, below = option & 4,
                   including = option & 8, excludeDesktop = option & 16;
        const bool screenRecording = v.screenRecording();
        Json list = Json::array();
        // Tells whether the walk, which goes from front to back, has come past the relative
        // window. With the order 30, 20, 10 and relative 20, above keeps 30 and below keeps 10;
        // the including bit adds 20. If the relative window is not in the order, above keeps them
        // all and below none.
        bool passed = false;
        for (WindowNumber n : d.order) {
            const Window& w = d.windows.at(n).window;
            const bool isRelative = n == relative;
            const bool keep = (!above && !below) || (above && !passed && !isRelative) ||
                              (below && passed && !isRelative) || (including && isRelative);
            // This comes before the filter's continue, so a relative window that is itself off
            // screen and left out still divides the list.
            if (isRelative)
                passed = true;
            if (!keep || (onScreenOnly && !w.onScreen) || (excludeDesktop && w.layer < 0))
                continue;
            // Member by member, as in the bounds: the list is copied on
            // every mouse-down quit on close sees.
            Json& j = list.emplace_back(Json::object());
            j.emplace("kCGWindowNumber", w.number);
            j.emplace("kCGWindowOwnerPID", w.pid);
            j.emplace("kCGWindowOwnerName", d.programOf(w.pid));
            j.emplace("kCGWindowLayer", w.layer);
            j.emplace("kCGWindowAlpha", w.alpha);
            j.emplace("kCGWindowBounds", dovrane::encode(BoundsDictionary{w.frame}));
            // The key is present only on windows that are on screen; for the others it is missing,
            // not false.
            if (w.onScreen)
                j.emplace("kCGWindowIsOnscreen", true);
            // Titles go only to callers trusted with screen recording. Without that trust the key
            // is missing, while the other members are still given.
            if (screenRecording)
                j.emplace("kCGWindowName", w.title);
        }
        return list;
    });
    // Answers one space per window that qualifies, so the same space can appear more than once. A
    // window whose space is not the current one of its display is listed whatever the mask: in
    // space 3 while the display shows 1, it adds 3. Windows in the current space, or on no
    // display, need bit 1 of the mask. Numbers of windows that do not exist are skipped.
    verbs.add("cg.spacesForWindows", [](Verb& v) {
        Json spaces = Json::array();
        for (const Json& n : v.get("windows", Json::array()))
            if (const WindowState* w = v.d->windowState(n.get<WindowNumber>())) {
                const Display* display = v.d->displayOf(w->window.frame);
                const bool other = display && w->window.space != display->currentSpace;
                if (other || (v.get("mask", 0) & 1))
                    spaces.push_back(w->window.space);
            }
        return spaces;
    });
    verbs.add("screen.trusted", [](Verb& v) { return v.screenRecording(); });

    // ---- pasteboard
    verbs.add("pb.changeCount", [](Verb& v) { return v.d->changeCount; });
    verbs.add("pb.types", [](Verb& v) {
        std::vector<std::string> types;
        for (const auto& [type, data] : v.d->pasteboard)
            types.push_back(type);
        return types;
    });
    // The bytes travel as base64 since a JSON string holds text and the contents may be anything.
    // A type that is absent gives null, which differs from the empty string of a type holding no
    // bytes.
    verbs.add("pb.data", [](Verb& v) {
        const auto it = v.d->pasteboard.find(v.text("type"));
        return it == v.d->pasteboard.end() ? Json() : Json(base64(it->second));
    });
    // Clearing is what raises the change count; "pb.set" leaves it alone. A program that clears at
    // 4 and then sets two types leaves the count at 5, so a watcher sees one change and not three.
    verbs.add("pb.clear", [](Verb& v) {
        v.d->pasteboard.clear();
        return ++v.d->changeCount;
    });
    verbs.add("pb.set", [](Verb& v) {
        v.d->pasteboard[v.text("type")] = unbase64(v.text("data"));
        return true;
    });
}

void addWorkspaceVerbs(VerbTable& verbs) {
    verbs.add("ws.urlForBundleID", [](Verb& v) {
        const InstalledApp* app = nullptr;
        for (const InstalledApp& a : v.d->installed)
            if (a.bundleID == v.text("bundleID"))
                app = &a;
        return app ? Json(app->path) : Json();
    });
    verbs.add("ws.bundleAt", [](Verb& v) {
        // The identifier of the app bundle at a path: installed or running.
        const std::string path = v.text("path");
        // An installed app takes precedence; running ones are asked only while nothing has been
        // found. The empty path is excluded because a running app may have none, such as one that
        // has only said hello.
        Json found;
        for (const InstalledApp& a : v.d->installed)
            if (!path.empty() && a.path == path && !a.bundleID.empty())
                found = a.bundleID;
        for (const auto& [pid, a] : v.d->apps)
            if (found.is_null() && !path.empty() && a.app.path == path && !a.app.bundleID.empty())
                found = a.app.bundleID;
        return found;
    });
    verbs.add("ws.installed", [](Verb& v) {
        Json list = Json::array();
        for (const InstalledApp& a : v.d->installed)
            list.push_back(Json{{"path", a.path}, {"bundleID", a.bundleID}, {"name", a.name}});
        return list;
    });
    verbs.add("ws.openURL", [](Verb& v) {
        // Every URL is kept, in order, for `simmac opened`. System Settings
        // takes its own; Spotlight is the one other handler the world knows:
        // its panel is a window of Spotlight's process.
        World::Private& d = *v.d;
        const std::string url = v.text("url");
        d.opened.push_back(Json{{"url", url}, {"from", d.programOf(v.caller.pid)}});
        // Opening Mission Control is tried only when the URL is not one for System Settings, as ||
        // stops at the first true. Once an URL is handled, no app is looked up for its scheme.
        bool handled = url.starts_with("x-apple.systempreferences:") || d.openMissionControl(url);
        if (url.starts_with("spotlight:") && d.showSpotlightLocked())
            handled = true;
        // Any other scheme goes to the first app that declares it, which
        // comes up (launched when it does not run) and to the front.
        if (const InstalledApp* app = handled ? nullptr : d.appForScheme(url)) {
            pid_t pid = 0;
            // A running app is recognised by the path it was launched from or by its bundle
            // identifier. The identifier is needed for programs that said hello themselves, as the
            // greeting records no installed path.
            for (const auto& [p, a] : d.apps)
                if (a.installedPath == app->path || a.app.bundleID == app->bundleID)
                    pid = p;
            if (pid == 0) {
                pid = d.addAppLocked(appOf(*app), app->windows);
                // Records where the app came from, so that the next request finds this process
                // instead of starting a second one, and "killall" can tell which installed app to
                // start again.
                d.apps.at(pid).installedPath = app->path;
            }
            d.activateLocked(pid);
            handled = true;
        }
        return handled;
    });
    verbs.add("systemEvents.tell", [](Verb& v) {
        World::Private& d = *v.d;
        // The request is recorded whatever status is answered. The tester sets that status
        // beforehand with "systemEvents.status".
        d.systemEvents.push_back(
            Json{{"verb", v.text("verb")}, {"from", d.programOf(v.caller.pid)}});
        return Json{{"status", d.systemEventsStatus}};
    });
    verbs.add("screen.lock", [](Verb& v) {
        ++v.d->screenLocks;
        return true;
    });
    verbs.add("screen.locks", [](Verb& v) { return Json{{"locks", v.d->screenLocks}}; });
    verbs.add("systemEvents.list", [](Verb& v) { return Json(v.d->systemEvents); });
    verbs.add("systemEvents.status", [](Verb& v) {
        v.d->systemEventsStatus = v.get("status", 0);
        return true;
    });
    verbs.add("openPanel.show", [](Verb& v) {
        World::Private& d = *v.d;
        // The verb answers at once with the panel's id and does not wait for the user. The app
        // then keeps asking "openPanel.answer" with that id until "openPanel.choose" has filled
        // the answer in. Ids only rise, and the choice of the newest panel rests on that.
        const std::int64_t id = d.nextOpenPanel++;
        d.openPanels[id] = {v.args, d.programOf(v.caller.pid), std::nullopt};
        return Json(id);
    });
    verbs.add("openPanel.answer", [](Verb& v) -> Reply<Json> {
        // Asked by the app while its panel is up: null until answered; the
        // answer goes with the panel.
        World::Private& d = *v.d;
        const auto it = d.openPanels.find(v.get<std::int64_t>("id", 0));
        // An answer can be fetched once. Asking again, or with an id that never existed, reads as
        // cancelled, so an app that keeps asking comes to an end.
        if (it == d.openPanels.end())
            return Json{{"cancelled", true}};
        if (!it->second.answer)
            return Json();
        // Copied out first, because erasing the panel destroys the answer stored in it.
        Json answer = *it->second.answer;
        d.openPanels.erase(it);
        return answer;
    });
    verbs.add("openPanel.choose", [](Verb& v) -> Reply<Json> {
        // `simmac open-panel`: answers the newest panel still waiting.
        World::Private& d = *v.d;
        // The walk goes from the highest id down. With panels 1, 2 and 3 where 3 is answered but
        // not yet fetched, the choice goes to 2.
        for (auto it = d.openPanels.rbegin(); it != d.openPanels.rend(); ++it) {
            if (it->second.answer)
                continue;
            if (v.get("cancel", false))
                it->second.answer = Json{{"cancelled", true}};
            else
                it->second.answer = Json{{"paths", v.get("paths", Json::array())}};
            return Json{
                {"id", it->first}, {"from", it->second.from}, {"options", it->second.options}};
        }
        return fail("no open panel is waiting");
    });
    verbs.add("openPanel.list", [](Verb& v) {
        Json list = Json::array();
        for (const auto& [id, panel] : v.d->openPanels)
            if (!panel.answer)
                list.push_back(Json{{"id", id}, {"from", panel.from}, {"options", panel.options}});
        return list;
    });
    verbs.add("ws.appToOpenURL", [](Verb& v) {
        const InstalledApp* app = v.d->appForScheme(v.text("url"));
        return app ? Json(app->path) : Json();
    });
    verbs.add("ws.appToOpen", [](Verb& v) {
        // A folder (no extension) opens with an app that opens "folder", a
        // file with one that opens its extension.
        const std::string path = v.text("path");
        // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole path
        // is the name.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const auto dot = name.find_last_of('.');
        // "notes.txt" gives "txt" and "archive.tar.gz" gives "gz". "Projects", the empty name of a
        // path ending in a slash, and ".profile", whose only dot is its first character, all count
        // as "folder". The first installed app that opens the kind is chosen.
        const std::string kind =
            name.empty() || dot == std::string::npos || dot == 0 ? "folder" : name.substr(dot + 1);
        for (const InstalledApp& a : v.d->installed)
            if (std::find(a.opens.begin(), a.opens.end(), kind) != a.opens.end())
                return Json(a.path);
        return Json();
    });
    verbs.add("ws.openFile", [](Verb& v) -> Reply<Json> {
        // Kept for `simmac opened`; the app comes up (launched when it does
        // not run) and to the front.
        World::Private& d = *v.d;
        const std::string app = v.text("app");
        // Written down before the app is looked up, so a request that then fails is still listed
        // by "ws.opened". The app is named by its path here.
        d.opened.push_back(
            Json{{"open", v.text("path")}, {"with", app}, {"from", d.programOf(v.caller.pid)}});
        const InstalledApp* installed = nullptr;
        for (const InstalledApp& a : d.installed)
            if (a.path == app)
                installed = &a;
        if (!installed)
            return fail("no app at \"" + app + "\"");
        pid_t pid = 0;
        for (const auto& [p, a] : d.apps)
            if (a.installedPath == installed->path || a.app.bundleID == installed->bundleID)
                pid = p;
        if (pid == 0) {
            pid = d.addAppLocked(appOf(*installed), installed->windows);
            d.apps.at(pid).installedPath = installed->path;
        }
        // With "activates" false the app is launched if need be but does not come to the front.
        if (v.get("activates", true))
            d.activateLocked(pid);
        return Json{{"pid", pid}};
    });
    verbs.add("ws.reveal", [](Verb& v) {
        v.d->opened.push_back(Json{{"reveal", v.get("paths", Json::array())},
                                   {"from", v.d->programOf(v.caller.pid)}});
        return true;
    });
    verbs.add("ws.opened", [](Verb& v) { return Json(v.d->opened); });
    verbs.add("ws.terminate", [](Verb& v) {
        // An app that is not running makes the answer false, not an error; hiding and unhiding
        // behave alike.
        const AppState* a = v.d->appState(v.app());
        return a && v.d->quitLocked(a->app.pid);
    });
    const auto setHidden = [](bool hidden) {
        return [hidden](Verb& v) {
            const AppState* a = v.d->appState(v.app());
            return a && v.d->setHiddenLocked(a->app.pid, hidden);
        };
    };
    verbs.add("ws.hide", setHidden(true));
    verbs.add("ws.unhide", setHidden(false));
}

/// Service Management, launchd and killall.
void addLaunchVerbs(VerbTable& verbs) {
    verbs.add("sm.status", [](Verb& v) {
        const auto it = v.d->agents.find(v.text("plist"));
        return static_cast<int>(it == v.d->agents.end() ? AgentStatus::notFound
                                                        : it->second.status);
    });
    verbs.add("sm.register", [](Verb& v) -> Reply<> {
        const auto it = v.d->agents.find(v.text("plist"));
        if (it == v.d->agents.end())
            return fail("Operation not permitted");
        // Registering changes the status and starts nothing. An agent that needs approval waits
        // until "sm.approve" enables it, and "launchd.kickstart" will not find it before then.
        it->second.status =
            it->second.needsApproval ? AgentStatus::requiresApproval : AgentStatus::enabled;
        return {};
    });
    verbs.add("sm.unregister", [](Verb& v) -> Reply<> {
        const auto it = v.d->agents.find(v.text("plist"));
        if (it == v.d->agents.end() || it->second.status == AgentStatus::notRegistered)
            return fail("Operation not permitted");
        it->second.status = AgentStatus::notRegistered;
        // The test for a positive pid is essential: kill() with 0 signals the caller's whole
        // process group, and a negative number addresses a group or more. A failed start can leave
        // such a value here.
        if (it->second.running > 0)
            ::kill(it->second.running, SIGTERM);
        // Cleared at once, without waiting for the process to end, so the world counts the agent
        // as stopped from here on.
        it->second.running = 0;
        return {};
    });
    verbs.add("sm.approve", [](Verb& v) -> Reply<> {
        bool known = false;
        for (auto& [plist, agent] : v.d->agents) {
            if (agent.label != v.text("label"))
                continue;
            known = true;
            // Approving an agent that is not waiting changes nothing and still succeeds; only a
            // label no agent has is an error.
            if (agent.status == AgentStatus::requiresApproval)
                agent.status = AgentStatus::enabled;
        }
        if (!known)
            return fail("no agent labelled \"" + v.text("label") + "\"");
        return {};
    });
    verbs.add("launchd.print", [](Verb& v) {
        Agent* agent = enabledAgent(v);
        if (!agent)
            return noService(v);
        // The text follows the layout of launchctl, with the pid on a line of its own that is
        // there only while the agent runs.
        const std::string state =
            agent->running ? "running\n\tpid = " + std::to_string(agent->running) : "not running";
        return Json{{"status", 0},
                    {"text", v.text("target") + " = {\n\tpath = " + agent->plist +
                                 "\n\tprogram = " + agent->program + "\n\tstate = " + state +
                                 "\n}\n"}};
    });
    verbs.add("launchd.kickstart", [](Verb& v) {
        World::Private& d = *v.d;
        Agent* agent = enabledAgent(v);
        if (!agent)
            return noService(v);
        // Without "kill", an agent that runs is left alone and its pid is answered. With it, the
        // process is told to end and the pid set to 0, which leads into the start below.
        if (agent->running > 0 && v.get("kill", false)) {
            ::kill(agent->running, SIGTERM);
            agent->running = 0;
        }
        pid_t running = agent->running;
        if (running == 0) {
            if (!d.spawner)
                return Json{{"status", 5}, {"text", "launchd can't start programs here"}};
            // The program may call the world as it starts.
            const auto spawner = d.spawner;
            // The agent and the spawner are copied because other verbs may change the tables while
            // the lock is open. The agent pointer must not be used after the unlock.
            const Agent copy = *agent;
            v.lock->unlock();
            const pid_t pid =
                spawner(copy.program, copy.arguments, {{"XPC_SERVICE_NAME", copy.label}});
            v.lock->lock();
            // The agent is looked up afresh by its label, as the tables may have changed in the
            // meantime. The new pid is stored before it is tested, so a failed start is stored
            // too.
            for (auto& [plist, a] : d.agents)
                if (a.label == copy.label)
                    a.running = pid;
            if (pid <= 0)
                return Json{{"status", 5}, {"text", "Input/output error"}};
            running = pid;
        }
        // `kickstart -p` prints the pid.
        return Json{{"status", 0}, {"text", ""}, {"pid", running}};
    });
    verbs.add("launchd.exited", [](Verb& v) {
        // The pid alone does not tell what kind of program ended, so agents and extensions are
        // both searched. An extension also loses its registration, which belonged to the process
        // that is gone.
        for (auto& [plist, a] : v.d->agents)
            if (a.running == v.pid())
                a.running = 0;
        for (auto& [id, e] : v.d->extensions)
            if (e.running == v.pid())
                e.running = e.registered = 0;
    });
    verbs.add("killall", [](Verb& v) {
        World::Private& d = *v.d;
        const std::string name = v.text("name");
        // The pids are gathered first because quitting and relaunching change the apps table
        // during the walk. It also keeps an app started again below, which bears the same name,
        // from being killed in its turn.
        std::vector<pid_t> victims;
        for (const auto& [pid, a] : d.apps)
            if (a.app.name == name)
                victims.push_back(pid);
        for (pid_t pid : victims) {
            const AppState& a = d.apps.at(pid);
            // Copied because quitting the app can take away the record that a refers to, and the
            // path is still needed to find what to relaunch.
            const std::string path = a.installedPath;
            // A real program gets the signal and its record is left in place here; its own goodbye
            // takes it off the books.
            if (a.app.real) {
                ::kill(pid, SIGTERM);
                continue;
            }
            d.quitLocked(pid);
            // launchd starts Finder and the Dock again.
            for (const InstalledApp& installed : d.installed)
                if (installed.path == path && installed.relaunches) {
                    const pid_t again = d.addAppLocked(appOf(installed), installed.windows);
                    d.apps.at(again).installedPath = installed.path;
                }
        }
        return static_cast<int>(victims.size());
    });
}

const VerbTable& verbTable() {
    // Built once, on the first call, and constant from then on. C++ makes the set-up of a local
    // static safe between threads, which is needed because World::call looks verbs up before it
    // takes the world's lock. The order of the additions does not matter, as a name may be added
    // only once.
    static const VerbTable table = [] {
        VerbTable verbs;
        addWorldVerbs(verbs);
        addAccessibilityVerbs(verbs);
        addDeviceVerbs(verbs);
        addDockVerbs(verbs);
        addExtensionVerbs(verbs);
        addFinderVerbs(verbs);
        addPanelVerbs(verbs);
        addStatusBarVerbs(verbs);
        addSystemVerbs(verbs);
        addWindowVerbs(verbs);
        return verbs;
    }();
    return table;
}

} // namespace

// A given pid is returned as it stands, without a check that it is running, so callers must still
// handle an app that is not there. Otherwise the name is compared with bundle identifiers and
// names, the first match wins, and 0 means there was none.
pid_t Verb::app() const {
    if (args.contains("pid"))
        return args.at("pid").get<pid_t>();
    const std::string name = text("name");
    for (const auto& [pid, a] : d->apps)
        if (a.app.bundleID == name || a.app.name == name)
            return pid;
    return 0;
}

// Uses find, so that asking leaves no record behind: the "trust" verb takes the mere presence of
// one as proof that the program is known. A program without a record has no permission.
bool Verb::screenRecording() const {
    const auto it = d->trust.find(caller.program);
    return it != d->trust.end() && it->second.screenRecording;
}

// emplace keeps the first entry and drops the second, so without this check one of two verbs of
// the same name would silently never run. Stopping the process brings the clash to light as soon
// as the table is built. The length is printed along because a string_view need not end in a null.
void VerbTable::insert(std::string_view name, Entry entry) {
    if (!entries_.emplace(std::string(name), std::move(entry)).second) {
        std::fprintf(stderr, "the world has two verbs \"%.*s\"\n", int(name.size()), name.data());
        std::abort();
    }
}

void addWorldVerbs(VerbTable& verbs) {
    addInputVerbs(verbs);
    addTesterVerbs(verbs);
    addWindowServerVerbs(verbs);
    addWorkspaceVerbs(verbs);
    addLaunchVerbs(verbs);
}

// The one way into the table: the call is counted, the verb looked up, and its handler run with or
// without the world's lock as its entry says. Handlers that run locked get a pointer to the lock,
// so that one which starts programs can open it for a while; it must be held again when the
// handler returns.
Json World::call(const std::string& verb, const Json& args, const Caller& caller) {
    {
        // The counts have a mutex of their own, so counting and callsFrom need not wait for a verb
        // that holds the world's lock. Calls of unknown verbs and calls that fail are counted as
        // well.
        std::lock_guard counting(d->callsMutex);
        ++d->calls[caller.program];
    }
    const Private::VerbScope scope;
    const VerbTable::Entry* entry = verbTable().find(verb);
    try {
        // An unknown verb has no entry and takes the locked path below, where it gets its error.
        if (entry && entry->locking == Locking::none) {
            Verb v{*this, d.get(), args, caller, nullptr};
            return entry->run(v);
        }
        std::unique_lock lock(d->mutex);
        Verb v{*this, d.get(), args, caller, &lock};
        // The answer is complete before the flush, so it tells of the world as the verb left it.
        Json result = entry ? entry->run(v) : error("no verb \"" + verb + "\"");
        d->flush(lock);
        return result;
    } catch (const std::exception& e) {
        // This is where missing arguments and values of the wrong type end up: handlers use at()
        // and get() without checking first, and what these throw becomes the error text. The
        // unique_lock has been released by then.
        return error(e.what());
    }
}

// A program that has never called gives 0, and asking does not add it to the counts.
std::size_t World::callsFrom(const std::string& program) const {
    std::lock_guard counting(d->callsMutex);
    const auto it = d->calls.find(program);
    return it == d->calls.end() ? 0 : it->second;
}

} // namespace sim
