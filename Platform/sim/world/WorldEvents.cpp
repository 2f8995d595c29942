// Input and event taps: hardware events, the HID key mapping, posted events,
// the taps they pass and the app they reach.

#include "mac/UserDefaults.h"
#include "sim/world/UsKeyboard.h"
#include "sim/world/World_p.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sim {

namespace {

constexpr std::size_t deliveredKept = 256;

bool isKey(mac::CGEventType t) {
    return t == mac::CGEventType::keyDown || t == mac::CGEventType::keyUp ||
           t == mac::CGEventType::flagsChanged;
}

bool isMouseDown(mac::CGEventType t) {
    return t == mac::CGEventType::leftMouseDown || t == mac::CGEventType::rightMouseDown ||
           t == mac::CGEventType::otherMouseDown;
}

bool isMouseUp(mac::CGEventType t) {
    return t == mac::CGEventType::leftMouseUp || t == mac::CGEventType::rightMouseUp ||
           t == mac::CGEventType::otherMouseUp;
}

bool isMouseDragged(mac::CGEventType t) {
    return t == mac::CGEventType::leftMouseDragged || t == mac::CGEventType::rightMouseDragged ||
           t == mac::CGEventType::otherMouseDragged;
}

QueuedEvent hardware(mac::CGEventType type, std::uint16_t code, Point where = {},
                     std::int64_t button = 0, dovrane::Mods mods = {}, std::int64_t clicks = 0) {
    QueuedEvent q;
    q.event.type = type;
    q.event.keycode = code;
    q.event.location = where;
    q.event.mouseButton = button;
    // Modifiers held for a mouse event, on top of the keyboard's.
    q.event.flags = mods.cgFlags();
    q.event.clickState = clicks;
    q.hardware = true;
    return q;
}

/// The mouse event type of a button: left, right or other.
mac::CGEventType byButton(std::int64_t button, mac::CGEventType left, mac::CGEventType right,
                          mac::CGEventType other) {
    return button == 0 ? left : button == 1 ? right : other;
}

/// The longest pause and the farthest move between the presses of one
/// multiple click (macOS's default double-click interval).
constexpr double multiClickInterval = 0.5;
constexpr double multiClickDistance = 4;

} // namespace

// ---------------------------------------------------------------- event thread

namespace {
/// Set while a verb by name runs on this thread: events it hands in go to
/// the event thread, so that a bus call never waits for a tap whose own
/// calls to the world would queue behind it.
thread_local bool inVerb = false;
} // namespace

World::Private::VerbScope::VerbScope()
    : outer(inVerb) {
    inVerb = true;
}

World::Private::VerbScope::~VerbScope() {
    inVerb = outer;
}

void World::Private::enqueue(QueuedEvent e) {
    {
        std::lock_guard lock(mutex);
        e.tapSequence = tapSequence;
    }
    std::unique_lock lock(queueMutex);
    queue.push_back(std::move(e));
    if (busy)
        return; // the thread taking events through takes this one too
    if (inVerb || queue.size() > 1) {
        queueChanged.notify_all();
        return;
    }
    // Nothing in flight: the caller's own thread takes the event (and what
    // the taps post meanwhile) through, sparing two thread hand-overs.
    busy = true;
    drain(lock);
}

void World::Private::drain(std::unique_lock<std::mutex>& lock) {
    while (!queue.empty()) {
        QueuedEvent e = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        process(std::move(e));
        lock.lock();
    }
    // The queue is empty, so the event thread has nothing to wake for.
    busy = false;
    if (idleWaiters > 0)
        idle.notify_all();
}

void World::Private::runEvents() {
    std::unique_lock lock(queueMutex);
    for (;;) {
        queueChanged.wait(lock, [&] { return stopping || (!queue.empty() && !busy); });
        if (queue.empty())
            return;
        busy = true;
        drain(lock);
    }
}

void World::waitUntilIdle() {
    std::unique_lock lock(d->queueMutex);
    ++d->idleWaiters;
    d->idle.wait(lock, [&] { return d->queue.empty() && !d->busy; });
    --d->idleWaiters;
}

// ---------------------------------------------------------------- hardware

std::optional<mac::CGEvent> World::Private::hardwareEvent(mac::CGEvent e) {
    e.sourcePid = 0;
    e.userData = 0;
    e.sourceState = mac::CGEventSourceStateID::hidSystemState;
    e.timestamp = now();
    if (isKey(e.type)) {
        // The HID user key mapping changes what the key is before anything
        // above the driver sees it.
        if (const KeyRow* row = keyByCode(e.keycode)) {
            if (const auto m = keyMapping.find(row->usage); m != keyMapping.end()) {
                const KeyRow* to = keyByUsage(m->second);
                if (!to)
                    return std::nullopt; // mapped to a key this keyboard lacks
                e.keycode = to->code;
            }
        }
        const dovrane::Mods modifier = dovrane::modifierOfKey(e.keycode);
        const bool down = e.type == mac::CGEventType::keyDown;
        if (!modifier.empty() || e.keycode == capsLockKey || e.keycode == fnKey) {
            // Modifier keys report as flag changes, down or up by the held state.
            e.type = mac::CGEventType::flagsChanged;
            if (e.keycode == capsLockKey) {
                if (down)
                    capsLock = !capsLock;
            } else if (e.keycode == fnKey)
                fnHeld = down;
            else if (down)
                heldMods |= modifier;
            else
                heldMods.subtract(modifier);
        }
        if (e.type == mac::CGEventType::keyDown && !down)
            e.type = mac::CGEventType::keyUp;
        e.flags = heldMods.cgFlags() | (capsLock ? mac::flags::alphaShift : 0) |
                  (fnHeld ? mac::flags::secondaryFn : 0);
        e.keyboardType = 40; // ANSI
        if (e.type != mac::CGEventType::flagsChanged)
            if (const KeyRow* row = keyByCode(e.keycode); row && row->plain) {
                const bool upper = (e.flags & mac::flags::shift) ||
                                   (capsLock && row->plain >= u'a' && row->plain <= u'z');
                e.unicode = std::u16string(1, upper ? row->shifted : row->plain);
            }
    } else {
        e.flags |= heldMods.cgFlags() | (capsLock ? mac::flags::alphaShift : 0);
        pointer = e.location;
        if (e.type == mac::CGEventType::mouseMoved)
            pointerMovedInMenuBar(pointer);
        const auto bit = std::uint32_t{1} << std::clamp<std::int64_t>(e.mouseButton, 0, 31);
        if (isMouseDown(e.type)) {
            buttons |= bit;
            if (e.clickState <= 0) {
                const bool again = lastPress.button == e.mouseButton &&
                                   e.timestamp - lastPress.time <= multiClickInterval &&
                                   std::hypot(e.location.x - lastPress.at.x,
                                              e.location.y - lastPress.at.y) <= multiClickDistance;
                e.clickState = again ? lastPress.clicks + 1 : 1;
            }
            lastPress = {e.mouseButton, e.location, e.timestamp, e.clickState};
            // Until an app gets this press, no app holds the mouse.
            pressedApp = 0;
            windowPress = {};
        } else if (isMouseUp(e.type) || isMouseDragged(e.type)) {
            if (isMouseUp(e.type))
                buttons &= ~bit;
            if (e.clickState <= 0)
                e.clickState = lastPress.button == e.mouseButton ? lastPress.clicks : 1;
        } else
            e.clickState = 0;
        e.windowUnderPointer = 0;
        for (WindowNumber n : order) {
            const Window& w = windows.at(n).window;
            if (w.onScreen && !windows.at(n).ignoresMouse && w.frame.contains(e.location)) {
                e.windowUnderPointer = n;
                break;
            }
        }
    }
    lastHardwareEvent[static_cast<std::uint32_t>(e.type)] = e.timestamp;
    return e;
}

void World::keyDown(std::uint16_t code) {
    d->enqueue(hardware(mac::CGEventType::keyDown, code));
}

void World::keyUp(std::uint16_t code) {
    d->enqueue(hardware(mac::CGEventType::keyUp, code));
}

void World::pressKey(std::uint16_t code, dovrane::Mods mods) {
    std::vector<std::uint16_t> modifiers;
    for (std::uint64_t bit = 1; bit <= dovrane::Mods::rightControlBit; bit <<= 1)
        if (mods.contains(dovrane::Mods(bit)))
            if (const auto key = dovrane::keyOfModifier(dovrane::Mods(bit)))
                modifiers.push_back(*key);
    for (std::uint16_t m : modifiers)
        keyDown(m);
    keyDown(code);
    keyUp(code);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        keyUp(*it);
}

void World::mouseDown(Point where, std::int64_t button, dovrane::Mods mods, std::int64_t clicks) {
    using T = mac::CGEventType;
    d->enqueue(hardware(byButton(button, T::leftMouseDown, T::rightMouseDown, T::otherMouseDown), 0,
                        where, button, mods, clicks));
}

void World::mouseUp(Point where, std::int64_t button, dovrane::Mods mods, std::int64_t clicks) {
    using T = mac::CGEventType;
    d->enqueue(hardware(byButton(button, T::leftMouseUp, T::rightMouseUp, T::otherMouseUp), 0,
                        where, button, mods, clicks));
}

void World::mouseDrag(Point where, std::int64_t button, dovrane::Mods mods) {
    using T = mac::CGEventType;
    d->enqueue(
        hardware(byButton(button, T::leftMouseDragged, T::rightMouseDragged, T::otherMouseDragged),
                 0, where, button, mods));
}

void World::mouseMove(Point where, dovrane::Mods mods) {
    d->enqueue(hardware(mac::CGEventType::mouseMoved, 0, where, 0, mods));
}

void World::click(Point where, std::int64_t button, dovrane::Mods mods, std::int64_t clicks) {
    mouseDown(where, button, mods, clicks);
    mouseUp(where, button, mods, clicks);
}

// ---------------------------------------------------------------- the pipeline

void World::Private::process(QueuedEvent q) {
    if (q.tellTap != 0) {
        std::shared_ptr<TapChannel> channel;
        {
            std::lock_guard lock(mutex);
            if (const auto it = taps.find(q.tellTap); it != taps.end())
                channel = it->second.channel;
        }
        if (channel)
            channel->tell(q.tellTap, q.event.type, q.event);
        return;
    }
    struct Stop {
        std::uint64_t id;
        bool listenOnly;
        std::shared_ptr<TapChannel> channel;
    };
    std::vector<Stop> stops;
    mac::CGEvent event;
    double timeout = 0;
    {
        std::unique_lock lock(mutex);
        if (q.hardware) {
            auto e = hardwareEvent(std::move(q.event));
            if (!e)
                return;
            event = std::move(*e);
        } else
            event = std::move(q.event);
        timeout = tapTimeout;
        if (q.toPid == 0) {
            const auto bit = mac::CGEventMaskBit(event.type);
            for (std::uint32_t location = q.location; location < 3; ++location)
                for (std::uint64_t id : tapOrder[location]) {
                    const Tap& tap = taps.at(id);
                    if (tap.info.enabled && (tap.info.mask & bit) && tap.order <= q.tapSequence)
                        stops.push_back({id, tap.info.listenOnly, tap.channel});
                }
        }
    }

    for (const Stop& stop : stops) {
        {
            // A tap disabled by an earlier stop of this very event is skipped.
            std::lock_guard lock(mutex);
            const auto it = taps.find(stop.id);
            if (it == taps.end() || !it->second.info.enabled)
                continue;
        }
        if (stop.listenOnly) {
            stop.channel->tell(stop.id, event.type, event);
            continue;
        }
        TapChannel::Verdict verdict = stop.channel->call(stop.id, event.type, event, timeout);
        if (stop.channel->closed()) {
            // The tap's process has gone: so has its tap.
            std::lock_guard lock(mutex);
            taps.erase(stop.id);
            for (auto& list : tapOrder)
                std::erase(list, stop.id);
            continue;
        }
        if (!verdict.answered) {
            {
                std::lock_guard lock(mutex);
                if (const auto it = taps.find(stop.id); it != taps.end())
                    it->second.info.enabled = false;
            }
            stop.channel->tell(stop.id, mac::kCGEventTapDisabledByTimeout, event);
            continue;
        }
        if (!verdict.event)
            return; // swallowed
        event = std::move(*verdict.event);
    }

    std::unique_lock lock(mutex);
    pid_t target = q.toPid;
    // Command-Space is the system's own: it brings Spotlight up and no app
    // hears it.
    constexpr mac::CGEventFlags held =
        mac::flags::shift | mac::flags::control | mac::flags::alternate | mac::flags::command;
    if (target == 0 && event.type == mac::CGEventType::keyDown && event.keycode == 49 &&
        (event.flags & held) == mac::flags::command && showSpotlightLocked()) {
        flush(lock);
        return;
    }
    // An open status item's menu tracks the mouse and Esc itself.
    if (target == 0 && statusMenuEvent(event)) {
        flush(lock);
        return;
    }
    if (target == 0) {
        if (isKey(event.type))
            target = keyPanelOwner();
        // The app that got a press gets its drags and its release, wherever
        // the pointer is by then.
        else if ((isMouseUp(event.type) || isMouseDragged(event.type)) && appState(pressedApp))
            target = pressedApp;
        else if (event.windowUnderPointer != 0)
            if (const WindowState* w = windowState(event.windowUnderPointer))
                target = w->window.pid;
        if (target == 0)
            target = frontmost;
    }
    deliver(target, event);
    flush(lock);
}

bool World::Private::showSpotlightLocked() {
    for (const auto& [pid, a] : apps)
        if (a.app.bundleID == "com.apple.Spotlight") {
            if (windowsOf(pid).empty()) {
                WindowSpec panel;
                panel.title = "Spotlight";
                panel.subrole = "AXSystemDialog";
                openWindowLocked(pid, panel);
            }
            return true;
        }
    return false;
}

void World::Private::deliver(pid_t pid, const mac::CGEvent& event) {
    delivered.emplace_back(pid, event);
    if (delivered.size() > deliveredKept)
        delivered.pop_front();
    AppState* a = appState(pid);
    if (!a)
        return;
    a->received.push_back(event);
    if (a->received.size() > deliveredKept)
        a->received.pop_front();
    if (!isKey(event.type))
        mouseNotice(pid, event);
    else
        keyNotice(pid, event);
    const WindowState* under = windowState(event.windowUnderPointer);
    if (event.type == mac::CGEventType::leftMouseDown && under && !under->panel) {
        // A click on another app's window brings that app and window forward.
        raiseLocked(event.windowUnderPointer);
        activateLocked(pid);
    } else if (event.type == mac::CGEventType::leftMouseDown && under && under->keyable &&
               !under->orderedOut) {
        keyPanel = event.windowUnderPointer;
    }
    if (isMouseDown(event.type))
        pressedApp = pid;
    else if (isMouseUp(event.type))
        pressedApp = 0;
    if (event.type == mac::CGEventType::leftMouseDown ||
        event.type == mac::CGEventType::leftMouseDragged ||
        event.type == mac::CGEventType::leftMouseUp)
        windowMouse(pid, event);
    if (event.type == mac::CGEventType::keyDown)
        keyEquivalent(pid, event);
}

// ---------------------------------------------------------------- window chrome

namespace {

/// The title bar's height, which a press must fall within to move a window.
constexpr double titleBarHeight = 28;

/// The green button of a window with that frame (where Accessibility says
/// it is).
Rect greenButtonOf(const Rect& frame) {
    return {frame.minX() + 48, frame.minY() + 6, 14, 16};
}

/// The red close button, likewise.
Rect closeButtonOf(const Rect& frame) {
    return {frame.minX() + 8, frame.minY() + 6, 14, 16};
}

} // namespace

void World::Private::windowMouse(pid_t pid, const mac::CGEvent& e) {
    using Part = WindowPress::Part;
    if (e.type == mac::CGEventType::leftMouseDown) {
        windowPress = {};
        const AppState* a = appState(pid);
        const WindowState* w = windowState(e.windowUnderPointer);
        // The programs of this machine answer clicks on their own windows.
        if (!a || a->app.real || !w || w->panel || w->window.pid != pid)
            return;
        const Rect frame = w->window.frame;
        if (w->window.zoomButton && greenButtonOf(frame).contains(e.location)) {
            if (w->window.resizable) // a disabled button takes no click
                windowPress = {Part::greenButton, w->window.number, {}};
        } else if (w->window.closeButton && closeButtonOf(frame).contains(e.location)) {
            windowPress = {Part::closeButton, w->window.number, {}};
        } else if (!w->window.fullScreen && e.location.y < frame.minY() + titleBarHeight) {
            if (e.clickState == 2)
                titleBarDoubleClick(w->window.number);
            else
                windowPress = {Part::titleBar,
                               w->window.number,
                               {e.location.x - frame.minX(), e.location.y - frame.minY()}};
        }
        return;
    }
    const WindowPress press = windowPress;
    if (e.type == mac::CGEventType::leftMouseUp)
        windowPress = {};
    WindowState* w = windowState(press.window);
    if (!w)
        return;
    if (press.part == Part::titleBar && e.type == mac::CGEventType::leftMouseDragged) {
        Point origin{e.location.x - press.grab.x, e.location.y - press.grab.y};
        // The window server keeps a title bar below the menu bar.
        const Display* display = displayOf({e.location, {1, 1}});
        if (display)
            origin.y = std::max(origin.y, display->frame.minY() + display->menuBarHeight);
        setFrameLocked(press.window, {origin, w->window.frame.size});
    } else if (press.part == Part::closeButton && e.type == mac::CGEventType::leftMouseUp &&
               closeButtonOf(w->window.frame).contains(e.location)) {
        // Released where it was pressed: the window closes.
        closeWindowLocked(press.window);
    } else if (press.part == Part::greenButton && e.type == mac::CGEventType::leftMouseUp &&
               greenButtonOf(w->window.frame).contains(e.location)) {
        // A plain click takes the window full screen; Option turns it into
        // zoom.
        if (e.flags & mac::flags::alternate)
            zoomLocked(press.window);
        else
            setFullScreenLocked(press.window, !w->window.fullScreen);
    }
}

void World::Private::titleBarDoubleClick(WindowNumber number) {
    mac::preferences::appSynchronize(mac::globalDomain);
    const auto value =
        mac::preferences::copyAppValue("AppleActionOnDoubleClick", mac::globalDomain);
    const std::string action =
        value && value->asString() ? *value->asString() : std::string("Maximize");
    if (action == "Fill" || action == "Maximize")
        zoomLocked(number);
    else if (action == "Minimize")
        setMinimisedLocked(number, true);
}

void World::Private::zoomLocked(WindowNumber number) {
    WindowState* w = windowState(number);
    const Display* display = w ? displayOf(w->window.frame) : nullptr;
    if (!display)
        return;
    Rect visible = display->frame;
    visible.origin.y += display->menuBarHeight;
    visible.size.height -= display->menuBarHeight + display->dockHeight;
    // Zoomed is where the window is, not what was done to it last: a window
    // moved off its zoomed frame zooms again.
    if (w->window.frame.isNear(visible, 1)) {
        if (w->unzoomed) {
            const Rect back = *w->unzoomed;
            w->unzoomed.reset();
            setFrameLocked(number, back);
        }
        return;
    }
    w->unzoomed = w->window.frame;
    setFrameLocked(number, visible);
}

void World::Private::setFullScreenLocked(WindowNumber number, bool on) {
    WindowState* w = windowState(number);
    if (!w || w->window.fullScreen == on)
        return;
    w->window.fullScreen = on;
    if (on) {
        w->windowed = w->window.frame;
        if (const Display* display = displayOf(w->window.frame))
            setFrameLocked(number, display->frame);
    } else if (w->windowed) {
        const Rect back = *w->windowed;
        w->windowed.reset();
        setFrameLocked(number, back);
    }
}

void World::Private::keyEquivalent(pid_t pid, const mac::CGEvent& event) {
    AppState* a = appState(pid);
    if (!a || !(event.flags & mac::flags::command))
        return;
    for (const MenuNode& node : a->menuNodes)
        if (node.kind == MenuNode::Kind::item &&
            menuItemMatches(*node.item, event.keycode, event.flags)) {
            performMenuEffect(pid, *node.item);
            return;
        }
}

// ---------------------------------------------------------------- taps

std::uint64_t World::createTap(const Caller& caller, const Json& details,
                               std::shared_ptr<TapChannel> channel,
                               const std::function<void(std::uint64_t)>& onCreated) {
    std::unique_lock lock(d->mutex);
    const auto trusted = d->trust.find(caller.program);
    if (trusted == d->trust.end() || !trusted->second.accessibility)
        return 0;
    const auto location = std::min<std::uint32_t>(details.value("location", 1u), 2);
    Tap tap;
    tap.info.id = d->nextTap++;
    tap.info.owner = caller.pid;
    tap.info.location = location;
    tap.info.listenOnly = details.value("listenOnly", false);
    tap.info.mask = details.value("mask", std::uint64_t{0});
    tap.program = caller.program;
    tap.order = ++d->tapSequence;
    tap.channel = std::move(channel);
    const std::uint64_t id = tap.info.id;
    auto& list = d->tapOrder[location];
    if (details.value("placement", 0u) == 0)
        list.insert(list.begin(), id);
    else
        list.push_back(id);
    if (onCreated)
        onCreated(id);
    d->taps.emplace(id, std::move(tap));
    return id;
}

void World::removeTapsOf(pid_t owner) {
    std::lock_guard lock(d->mutex);
    std::erase_if(d->taps, [&](const auto& entry) { return entry.second.info.owner == owner; });
    for (auto& list : d->tapOrder)
        std::erase_if(list, [&](std::uint64_t id) { return !d->taps.contains(id); });
}

void World::Private::disableTapsOf(const std::string& program) {
    for (auto& [id, tap] : taps)
        if (tap.program == program && tap.info.enabled) {
            tap.info.enabled = false;
            // Told on the event thread, as the timeout notice is, so a tap hears
            // it on the same thread as its events.
            std::lock_guard lock(queueMutex);
            QueuedEvent notice;
            notice.event.type = mac::kCGEventTapDisabledByUserInput;
            notice.tellTap = id;
            queue.push_back(std::move(notice));
            queueChanged.notify_all();
        }
}

} // namespace sim
