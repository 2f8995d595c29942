/*
 * Gives a client the parts of AppKit it needs, played by the simulated world: screens, pointer and
 * modifier state, its own windows, and mouse and key monitors. Two process-wide registries keep
 * the handlers, each behind its own mutex and with one notice handler added on first need. Notices
 * are sorted as they arrive, and the app's handlers then run on the main queue with neither mutex
 * held, so they may add or remove handlers themselves. Key-downs meant for this app pass its local
 * monitors before its windows see them.
 */
#include "mac/AppKit.h"

#include "mac/Dispatch.h"
#include "mac/WindowServer.h"
#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <map>
#include <mutex>
#include <unistd.h>

namespace mac {

namespace {

using sim::Json;

// Declared ahead because Windows::key calls it, while KeyMonitors below needs Windows to be
// complete.
std::optional<CGEvent> runLocalKeyMonitors(const CGEvent& event);

/// The app's side of the window server's notices: mouse and key events and
/// picture requests, through one notice handler made on first use.
struct Windows {
    // Guards the members below. It is not recursive, so handlers are called only after it is
    // released.
    std::mutex mutex;
    // Mouse handlers for events addressed to this app; `global` hears those addressed to others.
    std::map<std::uint64_t, std::function<void(const CGEvent&)>> local;
    std::map<std::uint64_t, std::function<void(const CGEvent&)>> keys;
    struct Monitor {
        CGEventMask mask = 0;
        std::function<void(const CGEvent&)> handler;
    };
    std::map<std::uint64_t, Monitor> global;
    std::map<std::uint64_t, std::function<void()>> screens;
    std::map<std::uint64_t, std::function<void(CGWindowID, bool)>> occlusion;
    // Gives the bytes of a window's PNG, or nothing when there is no picture.
    std::function<std::optional<std::string>(CGWindowID)> pictures;
    // Numbers of the windows this app has added and not yet removed, which are the ones a render
    // request draws.
    std::vector<CGWindowID> mine;
    // One counter serves the maps here, so a token names one entry in one of them. It starts at 1,
    // which leaves 0 free to mean "not added".
    std::uint64_t next = 1;
    // Zero until listen() has run; after that the handler stays.
    std::uint64_t notices = 0;

    // The lambdas below capture `this`, which relies on there being this one object for the life
    // of the process.
    static Windows& shared() {
        static Windows w;
        return w;
    }

    void listen() {
        // Called with `mutex` held.
        if (notices != 0)
            return;
        notices = sim::addNoticeHandler([this](const Json& n) {
            // Mouse notices are passed on whoever they are for, as global monitors want other
            // apps' events. Occlusion and render notices count only when they carry this process's
            // pid.
            const std::string kind = n.value("notice", "");
            if (kind == "mouse")
                mouse(n);
            else if (kind == "key")
                key(n);
            else if (kind == "screens")
                screensChanged();
            else if (kind == "occlusion" && n.value("pid", 0) == getpid())
                occluded(n.value("window", CGWindowID{0}), n.value("visible", false));
            else if (kind == "panel.render" && n.value("pid", 0) == getpid())
                render(n.value("dir", ""));
        });
    }

    // An event goes to one side only. For a click addressed to pid 300, process 300 runs its local
    // handlers, while process 200 runs those global monitors whose mask has the bit for that type.
    void mouse(const Json& n) {
        const CGEvent event = dovrane::decode<mac::CGEvent>(n.at("event"));
        const bool toMe = n.value("to", 0) == getpid();
        std::vector<std::uint64_t> monitors;
        std::vector<std::function<void(const CGEvent&)>> handlers;
        {
            std::lock_guard lock(mutex);
            if (toMe)
                for (auto& [t, h] : local)
                    handlers.push_back(h);
            else
                for (auto& [token, monitor] : global)
                    if (monitor.mask & CGEventMaskBit(event.type))
                        monitors.push_back(token);
        }
        // Handlers run on the main queue, as AppKit calls them.
        for (auto& h : handlers)
            mainQueue().async([h, event] { h(event); });
        for (std::uint64_t token : monitors)
            mainQueue().async([this, token, event] {
                // A monitor removed meanwhile hears nothing more, as in AppKit.
                std::function<void(const CGEvent&)> handler;
                {
                    std::lock_guard lock(mutex);
                    const auto it = global.find(token);
                    if (it == global.end())
                        return;
                    // Copied out so that the call below runs without the mutex; a monitor that
                    // removes itself would otherwise wait for a lock its own thread holds.
                    handler = it->second.handler;
                }
                handler(event);
            });
    }

    void key(const Json& n) {
        if (n.value("to", 0) != getpid())
            return;
        const CGEvent event = dovrane::decode<mac::CGEvent>(n.at("event"));
        // The app's local monitors see a key-down first and may take it;
        // the windows get what they pass on.
        mainQueue().async([this, event] {
            // Only key-downs can be taken. Other key events go straight to the windows, even if a
            // monitor took the key-down before them.
            const std::optional<CGEvent> passed =
                event.type == CGEventType::keyDown ? runLocalKeyMonitors(event) : event;
            if (!passed)
                return;
            std::vector<std::function<void(const CGEvent&)>> handlers;
            {
                // Read after the monitors have run, so a key handler that a monitor has just added
                // or removed already counts for this event.
                std::lock_guard lock(mutex);
                for (auto& [t, h] : keys)
                    handlers.push_back(h);
            }
            for (auto& h : handlers)
                h(*passed);
        });
    }

    // Each handler hears about all of this app's windows and has to pick its own by number.
    void occluded(CGWindowID window, bool visible) {
        std::vector<std::function<void(CGWindowID, bool)>> handlers;
        {
            std::lock_guard lock(mutex);
            for (auto& [t, h] : occlusion)
                handlers.push_back(h);
        }
        for (auto& h : handlers)
            mainQueue().async([h, window, visible] { h(window, visible); });
    }

    // Handlers get no details and have to ask for the screens again.
    void screensChanged() {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(mutex);
            for (auto& [t, h] : screens)
                handlers.push_back(h);
        }
        for (auto& h : handlers)
            mainQueue().async(h);
    }

    void render(const std::string& dir) {
        // Pictures are made on the main queue, from a copy of the source and the window list, so
        // the source may call back into the functions below without blocking on the mutex.
        mainQueue().async([this, dir] {
            std::function<std::optional<std::string>(CGWindowID)> source;
            std::vector<CGWindowID> windows;
            {
                std::lock_guard lock(mutex);
                source = pictures;
                windows = mine;
            }
            if (!source)
                return;
            for (CGWindowID n : windows) {
                // A window without a picture is skipped and gets no file; window 12 with one ends
                // up as 12.png in `dir`.
                const auto png = source(n);
                if (!png)
                    continue;
                // Written whole under its final name, so a reader waiting
                // for the file never sees half of it.
                QSaveFile file(
                    QDir(QString::fromStdString(dir)).filePath(QString::number(n) + ".png"));
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(png->data(), static_cast<qint64>(png->size()));
                    file.commit();
                }
            }
        });
    }
};

/// The key monitors, heard from the world's key notices. Their tokens count
/// from 2^32, apart from the mouse monitors', so that one
/// `NSEventRemoveMonitor` serves both.
struct KeyMonitors {
    using Handler = std::function<void(const CGEvent&)>;
    using Local = std::function<std::optional<CGEvent>(const CGEvent&)>;
    // Guards the members below. It is never held together with the mutex of Windows, so the two
    // need no locking order.
    std::mutex mutex;
    std::map<std::uint64_t, Handler> global;
    std::map<std::uint64_t, Local> local;
    std::uint64_t next = std::uint64_t{1} << 32;
    // Set by the first global monitor. Local monitors do not need it, since their keys come
    // through Windows.
    std::uint64_t notices = 0;

    static KeyMonitors& shared() {
        static KeyMonitors k;
        return k;
    }

    std::uint64_t addGlobal(Handler handler) {
        std::lock_guard lock(mutex);
        if (notices == 0)
            notices = sim::addNoticeHandler([this](const Json& n) {
                if (n.value("notice", "") == "key")
                    key(n);
            });
        // Both maps draw on the same counter, so a token is found in at most one of them.
        global[next] = std::move(handler);
        return next++;
    }

    std::uint64_t addLocal(Local handler) {
        {
            // The app's own keys come through its windows' notices, so that
            // a monitor that takes a key keeps it from the windows.
            Windows& w = Windows::shared();
            std::lock_guard lock(w.mutex);
            w.listen();
        }
        std::lock_guard lock(mutex);
        local[next] = std::move(handler);
        return next++;
    }

    // Tells whether the token was known here; NSEventRemoveMonitor turns to the mouse monitors
    // when it was not.
    bool remove(std::uint64_t token) {
        std::lock_guard lock(mutex);
        return global.erase(token) + local.erase(token) > 0;
    }

    /// On the main queue: the local monitors in order, until one takes it.
    std::optional<CGEvent> runLocal(const CGEvent& event) {
        // Tokens are listed first and looked up one at a time, so no monitor runs under the mutex.
        // The map is sorted and tokens only grow, so the monitor added first is asked first.
        std::vector<std::uint64_t> tokens;
        {
            std::lock_guard lock(mutex);
            for (auto& [t, h] : local)
                tokens.push_back(t);
        }
        std::optional<CGEvent> passed = event;
        for (std::uint64_t t : tokens) {
            Local h;
            {
                // A monitor removed by an earlier one hears nothing more.
                std::lock_guard lock(mutex);
                if (const auto it = local.find(t); it != local.end())
                    h = it->second;
            }
            // Each monitor gets what the one before it passed on. If the first of three changes
            // the event and the second returns nothing, the second saw the changed event, the
            // third is not called, and the windows get no key. `*passed` is always filled here,
            // because the loop stops once it is empty.
            if (h)
                passed = h(*passed);
            if (!passed)
                break;
        }
        return passed;
    }

    void key(const Json& n) {
        const CGEvent event = dovrane::decode<mac::CGEvent>(n.at("event"));
        // Global monitors hear only key-downs meant for other apps; this app's own go through
        // runLocal instead.
        if (event.type != CGEventType::keyDown || n.value("to", 0) == getpid())
            return;
        std::vector<std::uint64_t> tokens;
        {
            std::lock_guard lock(mutex);
            // Fixes who hears this key: a monitor added after this point waits for the next one.
            for (auto& [t, h] : global)
                tokens.push_back(t);
        }
        if (tokens.empty())
            return;
        // Looked up again on the main queue: a monitor removed meanwhile
        // hears nothing more.
        mainQueue().async([this, tokens = std::move(tokens), event] {
            for (std::uint64_t t : tokens) {
                Handler h;
                {
                    std::lock_guard lock(mutex);
                    if (const auto it = global.find(t); it != global.end())
                        h = it->second;
                }
                if (h)
                    h(event);
            }
        });
    }
};

std::optional<CGEvent> runLocalKeyMonitors(const CGEvent& event) {
    return KeyMonitors::shared().runLocal(event);
}

} // namespace

// Same order as NSScreens, so the main display's frame comes first.
std::vector<dovrane::Rect> NSScreenFrames() {
    std::vector<dovrane::Rect> frames;
    for (const NSScreen& screen : NSScreens())
        frames.push_back(screen.frame);
    return frames;
}

// Turns the window server's coordinates, with y growing down from the main display's top, into
// AppKit's, with y growing up from its bottom. With a main display 900 high, a display 1080 high
// whose top is level with it gets y = 900 - 1080 = -180.
std::vector<NSScreen> NSScreens() {
    const auto displays = CGGetActiveDisplayList();
    // Needed before the first frame is worked out, since the main display may stand anywhere in
    // the list. It stays 0 if none is marked main.
    double mainHeight = 0;
    for (const DisplayInfo& d : displays)
        if (d.main)
            mainHeight = d.bounds.height();
    std::vector<NSScreen> screens;
    for (const DisplayInfo& d : displays) {
        const dovrane::Rect frame{d.bounds.minX(), mainHeight - d.bounds.maxY(), d.bounds.width(),
                                  d.bounds.height()};
        // The dock raises the lower edge and the menu bar only cuts the top: a frame 900 high at y
        // 0 with a dock of 70 and a menu bar of 25 gives y 70 and height 805.
        const dovrane::Rect visible{frame.minX(), frame.minY() + d.dockHeight, frame.width(),
                                    frame.height() - d.menuBarHeight - d.dockHeight};
        NSScreen screen{frame, visible, d.id, d.auxiliaryTopRightArea};
        // AppKit's first screen is the main one; the others keep the window server's order.
        if (d.main)
            screens.insert(screens.begin(), screen);
        else
            screens.push_back(screen);
    }
    return screens;
}

// The token works only with the matching remove function, as each kind of handler has its own map.
// The same holds for the other pairs below.
std::uint64_t addScreenParametersObserver(std::function<void()> handler) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    w.screens[w.next] = std::move(handler);
    return w.next++;
}

void removeScreenParametersObserver(std::uint64_t token) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.screens.erase(token);
}

dovrane::Point NSEventMouseLocation() {
    const auto answer = sim::callOrNone("event.pointer", Json::object());
    double mainHeight = 0;
    for (const DisplayInfo& d : CGGetActiveDisplayList())
        if (d.main)
            mainHeight = d.bounds.height();
    // Without a usable answer the caller gets a default Point, which cannot be told from a real
    // position there.
    if (!answer || !answer->is_array() || answer->size() != 2)
        return {};
    // Flipped against the main display's height, as in NSScreens: a pointer 200 below the top of a
    // display 900 high is at y 700.
    return {(*answer)[0].get<double>(), mainHeight - (*answer)[1].get<double>()};
}

CGEventFlags NSEventModifierFlags() {
    const auto answer = sim::callOrNone("event.flags", Json::object());
    // No answer reads as no modifier held down.
    return answer && answer->is_number() ? answer->get<CGEventFlags>() : 0;
}

// A Mac answers these in the app's own process; the world tells when they
// change, so the answer is kept until then.
bool accessibilityDisplayShouldReduceMotion() {
    const auto answer = sim::keptAnswer("display.options");
    // A missing answer or key reads as the option being off.
    return answer && answer->value("reduceMotion", false);
}

bool accessibilityDisplayShouldReduceTransparency() {
    const auto answer = sim::keptAnswer("display.options");
    return answer && answer->value("reduceTransparency", false);
}

// Waits for the world's answer, because the window's number comes from there. Without a number
// nothing is recorded, and the caller gets an empty optional.
std::optional<CGWindowID> windowServerAddWindow(const AppWindow& window) {
    const auto answer = sim::callOrNone("panel.set", Json{{"frame", dovrane::encode(window.frame)},
                                                          {"level", window.level},
                                                          {"alpha", window.alpha},
                                                          {"onScreen", window.onScreen}});
    if (!answer || !answer->contains("window"))
        return std::nullopt;
    const auto number = answer->at("window").get<CGWindowID>();
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    // From here on render requests include the window, which is why listening starts now even if
    // no handler has been added.
    w.mine.push_back(number);
    w.listen();
    return number;
}

void windowServerUpdateWindow(CGWindowID number, const AppWindow& window, bool front) {
    // Posted, with no answer looked at, so the caller does not learn whether the update arrived.
    sim::postOrNone("panel.set", Json{{"window", number},
                                      {"frame", dovrane::encode(window.frame)},
                                      {"level", window.level},
                                      {"alpha", window.alpha},
                                      {"onScreen", window.onScreen},
                                      {"front", front}});
}

void windowServerOrderWindowBelow(CGWindowID number, CGWindowID other) {
    // Names only the two windows; frame, level and alpha are not sent along.
    sim::postOrNone("panel.set", Json{{"window", number}, {"below", other}});
}

void windowServerSetWindowTitle(CGWindowID number, const std::string& title) {
    sim::postOrNone("panel.set", Json{{"window", number}, {"title", title}});
}

void windowServerSetIgnoresMouseEvents(CGWindowID number, bool ignores) {
    sim::postOrNone("panel.set", Json{{"window", number}, {"ignoresMouse", ignores}});
}

void windowServerRemoveWindow(CGWindowID number) {
    sim::postOrNone("panel.close", Json{{"window", number}});
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    // Later render requests skip the window; a number that is not listed changes nothing.
    std::erase(w.mine, number);
}

std::uint64_t addOcclusionHandler(std::function<void(CGWindowID window, bool visible)> handler) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    w.occlusion[w.next] = std::move(handler);
    return w.next++;
}

void removeOcclusionHandler(std::uint64_t token) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.occlusion.erase(token);
}

std::uint64_t addMouseHandler(std::function<void(const CGEvent&)> handler) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    w.local[w.next] = std::move(handler);
    return w.next++;
}

void removeMouseHandler(std::uint64_t token) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.local.erase(token);
}

void windowServerSetKeyWindow(CGWindowID number, bool key) {
    // A call rather than a post: it returns once the world has answered or the call has failed,
    // and the answer is not looked at.
    sim::callOrNone("panel.set", Json{{"window", number}, {"key", key}});
}

// Handlers get keys addressed to this app, after local monitors have had their say on key-downs.
std::uint64_t addKeyHandler(std::function<void(const CGEvent&)> handler) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    w.keys[w.next] = std::move(handler);
    return w.next++;
}

void removeKeyHandler(std::uint64_t token) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.keys.erase(token);
}

std::uint64_t NSEventAddGlobalMonitorForEvents(NSEventMask mask,
                                               std::function<void(const CGEvent&)> handler) {
    // Zero is never given out as a token, so it can report a refusal, and removing it later does
    // nothing.
    if (mask == 0 || !handler)
        return 0;
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    w.global[w.next] = {mask, std::move(handler)};
    return w.next++;
}

std::uint64_t NSEventAddGlobalMouseDownMonitor(std::function<void()> handler) {
    // The event is dropped on the way: the handler learns that some button went down outside this
    // app, not which or where.
    return NSEventAddGlobalMonitorForEvents(
        NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown | NSEventMaskOtherMouseDown,
        [handler = std::move(handler)](const CGEvent&) { handler(); });
}

std::uint64_t NSEventAddGlobalKeyDownMonitor(std::function<void(const CGEvent&)> handler) {
    return KeyMonitors::shared().addGlobal(std::move(handler));
}

std::uint64_t NSEventAddLocalKeyDownMonitor(std::function<void(const CGEvent&)> handler) {
    // Only listens: the event is returned unchanged, so this kind of monitor can never keep a key
    // from the windows.
    return KeyMonitors::shared().addLocal(
        [handler = std::move(handler)](const CGEvent& event) -> std::optional<CGEvent> {
            handler(event);
            return event;
        });
}

// The handler decides what happens to the key: returning nothing takes it, returning an event,
// changed or not, passes that one on.
std::uint64_t
NSEventAddLocalMonitorForKeyDown(std::function<std::optional<CGEvent>(const CGEvent&)> handler) {
    if (!handler)
        return 0;
    return KeyMonitors::shared().addLocal(std::move(handler));
}

void NSEventRemoveMonitor(std::uint64_t token) {
    // Key tokens start at 2^32 and mouse tokens at 1, so a mouse token finds nothing here and
    // falls through to the window registry. An unknown token is ignored.
    if (KeyMonitors::shared().remove(token))
        return;
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.global.erase(token);
}

void setWindowPictureSource(std::function<std::optional<std::string>(CGWindowID)> source) {
    Windows& w = Windows::shared();
    std::lock_guard lock(w.mutex);
    w.listen();
    // Replaces any earlier source; an empty function makes render requests write nothing.
    w.pictures = std::move(source);
}

} // namespace mac
