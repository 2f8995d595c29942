/*
 * Keeps the running state of the simulated Mac, its apps, windows, focus and front-to-back order,
 * and changes it as a user or program would. The public verbs take the mutex, call the matching
 * Locked method of Private, and end with flush, which hands the waiting notices to the sinks once
 * the mutex is released. The Locked methods and the lookups expect the mutex to be held already
 * and call one another freely. Focus is not stored but worked out from the window order, so
 * methods that may shift it note the focused element first and compare afterwards. The read-backs
 * return copies, which later changes don't touch.
 */
#include "sim/world/UsKeyboard.h"
#include "sim/world/World_p.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sim {

namespace {

double steadyUptime() {
    using namespace std::chrono;
    // Seconds as a fraction, counted from the steady clock's own epoch, so only differences mean
    // anything. This is the clock until setClock puts another in its place.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Origin, then size: a frame at 0,0 that is 1440 wide and 900 high reads "0,0 1440x900".
std::string rectText(const Rect& r) {
    std::ostringstream out;
    out << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    return out.str();
}

} // namespace

// Carries over what an installed app and a running one have in common. The pid is left for
// addAppLocked to assign, and the installed windows are passed to it separately by launch.
App appOf(const InstalledApp& installed) {
    App app;
    app.bundleID = installed.bundleID;
    app.name = installed.name;
    app.path = installed.path;
    app.policy = installed.policy;
    app.menus = installed.menus;
    app.icon = installed.icon;
    return app;
}

World::World()
    : d(std::make_unique<Private>()) {
    d->uptime = steadyUptime;
    Display display;
    display.id = 1;
    display.frame = {0, 0, 1440, 900};
    display.main = true;
    display.uuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
    display.spaces = {101};
    display.currentSpace = 101;
    d->displays.push_back(std::move(display));
    // Started last, so that the thread finds the clock and the display already in place.
    d->eventThread = std::thread([this] { d->runEvents(); });
}

World::~World() {
    {
        // The flag is set under the queue's mutex so that a thread about to wait on queueChanged
        // can't miss both the flag and the wake-up.
        std::lock_guard lock(d->queueMutex);
        d->stopping = true;
    }
    d->queueChanged.notify_all();
    // The thread works on the Private object, so it has to end before that object is destroyed;
    // destroying a thread that is still joinable would also terminate the program.
    d->eventThread.join();
}

// Must be the last step of a verb, called with the mutex held. It returns with the mutex still
// held if there was nothing to send and released otherwise, so callers must not touch shared state
// afterwards.
void World::Private::flush(std::unique_lock<std::mutex>& lock) {
    tellOcclusion();
    if (outbox.empty())
        return;
    auto notices = std::move(outbox);
    outbox.clear();
    // The sinks are copied and called without the mutex, which is not recursive: a sink may call
    // back into the world or add another sink. One added during this round gets nothing from it.
    auto receivers = sinks;
    lock.unlock();
    for (const Json& n : notices)
        for (const auto& sink : receivers)
            sink(n);
}

// ---------------------------------------------------------------- lookups

AppState* World::Private::appState(pid_t pid) {
    const auto it = apps.find(pid);
    return it != apps.end() ? &it->second : nullptr;
}

WindowState* World::Private::windowState(WindowNumber number) {
    const auto it = windows.find(number);
    return it != windows.end() ? &it->second : nullptr;
}

// Finds a window by its accessibility element, trying a remembered answer before walking all
// windows. Failed searches are not remembered. The hints are emptied when they far outnumber the
// windows: with 10 windows that happens at 85 hints, since 2 * 10 + 64 is 84.
WindowState* World::Private::windowOfElement(pid_t pid, std::uint64_t element) {
    const auto key = std::pair(pid, element);
    if (const auto hint = elementHints.find(key); hint != elementHints.end()) {
        const auto it = windows.find(hint->second);
        // A hint may be out of date, so it counts only if the window still exists and still has
        // this pid and element. Otherwise it is dropped and the full search decides.
        if (it != windows.end() && it->second.window.pid == pid && it->second.element == element)
            return &it->second;
        elementHints.erase(hint);
    }
    // Hints of windows long closed are dropped now and then, not kept for
    // the life of the world.
    if (elementHints.size() > 2 * windows.size() + 64)
        elementHints.clear();
    for (auto& [number, w] : windows)
        if (w.window.pid == pid && w.element == element) {
            elementHints.insert_or_assign(key, number);
            return &w;
        }
    return nullptr;
}

// Front to back, as in the overall order. The result is a copy, which lets quitLocked close
// windows while it walks the list.
std::vector<WindowNumber> World::Private::windowsOf(pid_t pid) const {
    std::vector<WindowNumber> result;
    for (WindowNumber n : order)
        if (windows.at(n).window.pid == pid)
            result.push_back(n);
    return result;
}

// The first display marked as main, or else simply the first one. Null only when there are no
// displays.
const Display* World::Private::mainDisplay() const {
    for (const Display& display : displays)
        if (display.main)
            return &display;
    return displays.empty() ? nullptr : &displays.front();
}

// Picks the display that shares the largest area with the frame. With two 1440-wide displays side
// by side, a window from x 1300 to 1600 has 140 on the left and 160 on the right, so the right one
// wins.
const Display* World::Private::displayOf(const Rect& frame) const {
    const Display* best = nullptr;
    double bestArea = 0;
    for (const Display& display : displays) {
        const Rect overlap = display.frame.intersection(frame);
        const double area = overlap.width() * overlap.height();
        // Strictly greater, so the earlier display wins a tie, and a frame with no area on any
        // display falls through to the main one.
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best ? best : mainDisplay();
}

// Works out onScreen from the other state, so it has to run again after a change to minimising,
// hiding, ordering out or the current space.
void World::Private::updateOnScreen(WindowState& w) {
    const AppState* a = appState(w.window.pid);
    bool current = true;
    // Space 0 counts as current whatever the display shows. Without any display the space is not
    // considered at all.
    if (const Display* display = displayOf(w.window.frame))
        current = w.window.space == 0 || w.window.space == display->currentSpace;
    w.window.onScreen = !w.window.minimised && !(a && a->app.hidden) && current && !w.orderedOut;
}

// The focused window is the app's frontmost one that is on screen and in layer 0. Nothing else
// records it, so reordering or hiding windows moves the focus by itself.
WindowState* World::Private::focusedWindow(pid_t pid) {
    for (WindowNumber n : order) {
        WindowState& w = windows.at(n);
        if (w.window.pid == pid && w.window.layer == 0 && w.window.onScreen)
            return &w;
    }
    return nullptr;
}

const InstalledApp* World::Private::appForScheme(const std::string& url) const {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return nullptr;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const InstalledApp& app : installed)
        if (std::find(app.schemes.begin(), app.schemes.end(), scheme) != app.schemes.end())
            return &app;
    return nullptr;
}

const InstalledApp* World::Private::installedNamed(const std::string& name) const {
    // Bundle IDs are tried over the whole list before names, so a matching ID wins even over an
    // earlier app whose name is the same text.
    for (const InstalledApp& app : installed)
        if (app.bundleID == name)
            return &app;
    for (const InstalledApp& app : installed)
        if (app.name == name)
            return &app;
    return nullptr;
}

std::string World::Private::programOf(pid_t pid) const {
    const auto it = apps.find(pid);
    return it != apps.end() ? it->second.app.name : std::string();
}

// ---------------------------------------------------------------- notices

void World::Private::workspaceNotice(const char* name, pid_t pid) {
    Json n{{"notice", "workspace"}, {"name", name}, {"pid", pid}};
    // The bundle ID can be added only while the app is still listed, which is why quitLocked sends
    // didTerminate before it erases the app.
    if (const AppState* a = appState(pid))
        n["bundleID"] = a->app.bundleID;
    notice(std::move(n));
}

// An observer gets one notice even when it registered for both the window and the app. The notice
// names the element that changed, not the one registered.
void World::Private::axNotify(pid_t pid, std::uint64_t element, const std::string& name) {
    for (const auto& [id, observer] : observers) {
        if (observer.pid != pid)
            continue;
        // Window notices reach observers of the window and of its app.
        if (observer.registrations.contains({element, name}) ||
            observer.registrations.contains({elementid::application, name}))
            notice(Json{{"notice", "ax"},
                        {"observer", id},
                        {"owner", observer.owner},
                        {"element", dovrane::encode(mac::AXUIElement{pid, element})},
                        {"name", name}});
    }
}

// The element focused before the change is passed as `before`, with 0 for none. Nothing is sent
// when the focus stayed put or when no focused window is left.
void World::Private::focusMaybeChanged(pid_t pid, std::uint64_t before) {
    const WindowState* now = focusedWindow(pid);
    const std::uint64_t after = now ? now->element : 0;
    if (after != before && now)
        axNotify(pid, after, "AXFocusedWindowChanged");
}

// ---------------------------------------------------------------- apps

void World::Private::buildMenuNodes(AppState& a) {
    // Flattens the menus into one list whose nodes refer to their parent and children by index,
    // because pointers into the list would break as it grows. A "File" menu with one item "New"
    // gives bar item 0, its menu 1 and the item 2, with parents -1, 0 and 1.
    a.menuNodes.clear();
    a.barItems.clear();
    a.openMenu = -1;
    auto addItems = [&](auto&& self, int menu, const std::vector<MenuItem>& items) -> void {
        for (const MenuItem& item : items) {
            const int index = static_cast<int>(a.menuNodes.size());
            // The node keeps a pointer into the app's own menus, so those must not be replaced or
            // moved without building the nodes again.
            a.menuNodes.push_back({MenuNode::Kind::item, item.title, &item, menu, {}});
            a.menuNodes[static_cast<std::size_t>(menu)].children.push_back(index);
            // A submenu gets a menu node of its own between the item and its entries, the same
            // shape as under a bar item.
            if (!item.submenu.empty()) {
                const int sub = static_cast<int>(a.menuNodes.size());
                a.menuNodes.push_back({MenuNode::Kind::menu, item.title, nullptr, index, {}});
                a.menuNodes[static_cast<std::size_t>(index)].children.push_back(sub);
                self(self, sub, item.submenu);
            }
        }
    };
    for (const Menu& menu : a.app.menus) {
        const int bar = static_cast<int>(a.menuNodes.size());
        a.menuNodes.push_back({MenuNode::Kind::barItem, menu.title, nullptr, -1, {}});
        a.barItems.push_back(bar);
        const int list = static_cast<int>(a.menuNodes.size());
        a.menuNodes.push_back({MenuNode::Kind::menu, menu.title, nullptr, bar, {}});
        a.menuNodes[static_cast<std::size_t>(bar)].children.push_back(list);
        addItems(addItems, list, menu.items);
    }
}

// Registers an app, announces it and opens its windows, without bringing it to the front. A pid
// that is already in use has its state replaced and moves to the end of the launch order, so it is
// listed there once.
pid_t World::Private::addAppLocked(App app, const std::vector<WindowSpec>& specs) {
    if (app.pid == 0)
        app.pid = nextPid++;
    if (app.name.empty())
        app.name = app.bundleID;
    const pid_t pid = app.pid;
    auto [it, inserted] = apps.insert_or_assign(pid, AppState{});
    it->second.app = std::move(app);
    // Only activateLocked may set this flag, so that it stays in step with frontmost. Callers that
    // want the app active call that next.
    it->second.app.active = false;
    // Has to wait until the app is in its final place, since the nodes point into its menus.
    buildMenuNodes(it->second);
    std::erase(launchOrder, pid);
    launchOrder.push_back(pid);
    workspaceNotice("didLaunch", pid);
    notice(Json{{"notice", "workspace"}, {"name", "runningApplications"}});
    if (it->second.app.bundleID == dockBundleID)
        dockStarted();
    if (it->second.app.bundleID == finderBundleID)
        finderStarted();
    for (const WindowSpec& details : specs)
        openWindowLocked(pid, details);
    return pid;
}

bool World::Private::quitLocked(pid_t pid) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    // Windows go first, while the app and its observers still exist, so that observers hear of
    // each window being destroyed.
    for (WindowNumber n : windowsOf(pid))
        closeWindowLocked(n);
    const bool wasFront = frontmost == pid;
    const std::string path = a->installedPath;
    if (a->app.bundleID == finderBundleID)
        finderQuit();
    // A tile's badge is the running app's to show: it goes as the app quits.
    if (!a->app.bundleID.empty())
        dockBadges.erase(a->app.bundleID);
    workspaceNotice("didTerminate", pid);
    // The app pointer taken at the top is dead from here on; only values copied out before may be
    // used.
    apps.erase(pid);
    std::erase(launchOrder, pid);
    std::erase_if(observers, [&](const auto& entry) { return entry.second.pid == pid; });
    for (auto& [plist, agent] : agents)
        if (agent.running == pid)
            agent.running = 0;
    notice(Json{{"notice", "workspace"}, {"name", "runningApplications"}});
    if (wasFront) {
        frontmost = 0;
        // The app of the front window takes over, as macOS does.
        for (WindowNumber n : order)
            if (windows.at(n).window.onScreen && windows.at(n).window.layer == 0) {
                // Activating reorders the list being walked, so the loop must end right here. If
                // no window qualifies, frontmost stays 0.
                activateLocked(windows.at(n).window.pid);
                break;
            }
    }
    return true;
}

bool World::Private::activateLocked(pid_t pid) {
    AppState* a = appState(pid);
    if (!a)
        return false;
    // The active app's window has the keys, even when the app was in front
    // already: another program's key panel gives them up.
    if (const pid_t owner = keyPanelOwner(); owner != 0 && owner != pid)
        keyPanel = 0;
    if (frontmost == pid)
        return true;
    // There may be no old app: frontmost is 0 when nothing is in front.
    if (AppState* old = appState(frontmost))
        old->app.active = false;
    frontmost = pid;
    a->app.active = true;
    // A hidden app is shown before its focus is asked for below, because focusedWindow passes over
    // windows that are off screen.
    if (a->app.hidden)
        setHiddenLocked(pid, false);
    // The app's windows come forward together, keeping their own order.
    const auto mine = windowsOf(pid);
    // With the order A1 B1 A2 B2, activating B takes out B1 and B2 and puts them back in front,
    // giving B1 B2 A1 A2 before the levels are applied.
    std::erase_if(order, [&](WindowNumber n) { return windows.at(n).window.pid == pid; });
    order.insert(order.begin(), mine.begin(), mine.end());
    sortByLevel();
    workspaceNotice("didActivate", pid);
    if (const WindowState* w = focusedWindow(pid))
        axNotify(pid, w->element, "AXFocusedWindowChanged");
    return true;
}

// Moves one window to the front without activating its app, so frontmost may still name another
// app afterwards. focusWindow does both.
void World::Private::raiseLocked(WindowNumber number) {
    WindowState* w = windowState(number);
    if (!w)
        return;
    const std::uint64_t before = [&] {
        const WindowState* f = focusedWindow(w->window.pid);
        return f ? f->element : 0;
    }();
    std::erase(order, number);
    order.insert(order.begin(), number);
    sortByLevel();
    focusMaybeChanged(w->window.pid, before);
}

std::optional<WindowNumber> World::Private::openWindowLocked(pid_t pid, const WindowSpec& details) {
    AppState* a = appState(pid);
    if (!a)
        return std::nullopt;
    // Read before the new window exists, so that the comparison at the end sees the change.
    const std::uint64_t before = [&] {
        const WindowState* f = focusedWindow(pid);
        return f ? f->element : 0;
    }();
    WindowState w;
    // Copies just the part that the caller described; number, pid and space belong to the world
    // and are filled in below. They must be set before updateOnScreen, which reads pid and space.
    static_cast<WindowSpec&>(w.window) = details;
    w.window.number = nextWindow++;
    w.window.pid = pid;
    if (const Display* display = displayOf(details.frame))
        w.window.space = display->currentSpace;
    w.element = a->nextElement++;
    updateOnScreen(w);
    // Copied out because the window state is moved away on its way into the map.
    const WindowNumber number = w.window.number;
    const std::uint64_t element = w.element;
    windows.emplace(number, std::move(w));
    // A new window opens in front of its app's windows; in front of all when
    // its app is frontmost (or nothing is).
    auto at = order.begin();
    if (frontmost != 0 && frontmost != pid)
        at = std::ranges::find_if(order,
                                  [&](WindowNumber n) { return windows.at(n).window.pid == pid; });
    // The app has no window yet. With A in front and the order A1 A2 C1, the first window of B
    // lands before C1, giving A1 A2 B1 C1. If all windows are A's, it goes to the very end.
    if (frontmost != 0 && frontmost != pid && at == order.end()) {
        // Behind the frontmost app's windows.
        at = std::ranges::find_if(
            order, [&](WindowNumber n) { return windows.at(n).window.pid != frontmost; });
    }
    order.insert(at, number);
    sortByLevel();
    axNotify(pid, element, "AXWindowCreated");
    focusMaybeChanged(pid, before);
    return number;
}

bool World::Private::closeWindowLocked(WindowNumber number) {
    WindowState* w = windowState(number);
    if (!w)
        return false;
    // Both are needed for the notices after the erase, when the window pointer is no longer valid.
    const pid_t pid = w->window.pid;
    const std::uint64_t element = w->element;
    const std::uint64_t before = [&] {
        const WindowState* f = focusedWindow(pid);
        return f ? f->element : 0;
    }();
    if (w->panel) {
        // Keeps a closed panel's controls for later questions about it, for at most 16 panels. The
        // copy has to be made before the window is erased.
        closedControls[number] = {pid, w->controlsSerial, w->acted, w->controls};
        // Numbers only grow: the oldest go first.
        while (closedControls.size() > 16)
            closedControls.erase(closedControls.begin());
    }
    if (statusMenu == number)
        statusMenu = 0;
    windows.erase(number);
    std::erase(order, number);
    axNotify(pid, element, "AXUIElementDestroyed");
    // Closing the focused window counts as having had no focus, so the app's next window is
    // announced if there is one. Closing a window behind it leaves the focus alone and sends
    // nothing.
    focusMaybeChanged(pid, before == element ? 0 : before);
    return true;
}

bool World::Private::setFrameLocked(WindowNumber number, Rect frame) {
    WindowState* w = windowState(number);
    if (!w)
        return false;
    const Rect old = w->window.frame;
    // An unchanged frame is a success without notices. A change of both position and size sends
    // two, the move first.
    if (old == frame)
        return true;
    w->window.frame = frame;
    if (old.origin != frame.origin)
        axNotify(w->window.pid, w->element, "AXWindowMoved");
    if (old.size != frame.size)
        axNotify(w->window.pid, w->element, "AXWindowResized");
    return true;
}

bool World::Private::setMinimisedLocked(WindowNumber number, bool minimised) {
    WindowState* w = windowState(number);
    if (!w)
        return false;
    if (w->window.minimised == minimised)
        return true;
    const pid_t pid = w->window.pid;
    const std::uint64_t before = [&] {
        const WindowState* f = focusedWindow(pid);
        return f ? f->element : 0;
    }();
    w->window.minimised = minimised;
    // Has to come before the focus comparison: minimising the front window takes it off screen,
    // and only then does focusedWindow give the next one.
    updateOnScreen(*w);
    axNotify(pid, w->element, minimised ? "AXWindowMiniaturized" : "AXWindowDeminiaturized");
    if (!minimised)
        raiseLocked(number);
    focusMaybeChanged(pid, before);
    return true;
}

void World::Private::performMenuEffect(pid_t pid, const MenuItem& item) {
    AppState* a = appState(pid);
    if (!a)
        return;
    // The press is recorded before the effect, since "quit" removes this very app state. Effects
    // that need a window do nothing to windows when none is focused.
    a->presses.push_back(item.title);
    notice(Json{{"notice", "menuPressed"}, {"pid", pid}, {"title", item.title}});
    WindowState* front = focusedWindow(pid);
    const std::string& effect = item.effect;
    if (effect == "closeWindow" && front)
        closeWindowLocked(front->window.number);
    else if (effect == "minimiseWindow" && front)
        setMinimisedLocked(front->window.number, true);
    else if (effect == "zoomWindow" && front)
        zoomLocked(front->window.number);
    else if (effect == "newWindow") {
        WindowSpec details;
        details.title = "Untitled";
        // Offset from the front window at the same size: a front window at 100,100 puts the new
        // one at 122,122. Without a front window the frame keeps its default.
        if (front)
            details.frame = {front->window.frame.origin.x + 22, front->window.frame.origin.y + 22,
                             front->window.frame.size.width, front->window.frame.size.height};
        openWindowLocked(pid, details);
    } else if (effect == "hide") {
        setHiddenLocked(pid, true);
    } else if (effect == "quit")
        quitLocked(pid);
    else if (a->app.bundleID == finderBundleID)
        finderEffect(*a, effect);
}

// Tells whether a key press is this item's shortcut. Modifiers must match exactly, while flags
// other than the four tested here are ignored. A virtual key, if the item has one, decides alone
// and its character is not looked at.
bool menuItemMatches(const MenuItem& item, std::uint16_t keycode, mac::CGEventFlags f) {
    if (!item.enabled || (item.cmdChar.empty() && !item.cmdVirtualKey))
        return false;
    std::int64_t mask = 0;
    if (f & mac::flags::shift)
        mask |= 1;
    if (f & mac::flags::alternate)
        mask |= 2;
    if (f & mac::flags::control)
        mask |= 4;
    // This bit is reversed: it is set when Command is not held. Command-Shift thus gives 1,
    // Command alone 0, and a key without modifiers 8.
    if (!(f & mac::flags::command))
        mask |= 8;
    if (mask != item.cmdModifiers)
        return false;
    if (item.cmdVirtualKey)
        return *item.cmdVirtualKey == keycode;
    const KeyRow* row = keyByCode(keycode);
    if (!row || item.cmdChar.size() != 1)
        return false;
    const char want = static_cast<char>(std::tolower(static_cast<unsigned char>(item.cmdChar[0])));
    // Compares with what the key types without Shift, so an item with "S" matches code 1, which
    // types "s". The test against 128 keeps wider characters, such as the section sign, from being
    // cut down to a wrong match.
    return row->plain < 128 && static_cast<char>(row->plain) == want;
}

// ---------------------------------------------------------------- public verbs

std::optional<pid_t> World::launch(const std::string& bundleIDOrName, bool newInstance) {
    std::unique_lock lock(d->mutex);
    const InstalledApp* installed = d->installedNamed(bundleIDOrName);
    if (!installed)
        return std::nullopt;
    // Sameness goes by installed path. A copy that is already running is brought forward instead
    // of starting a second one, whatever its activation policy.
    for (const auto& [pid, a] : d->apps)
        if (a.installedPath == installed->path && !newInstance) {
            d->activateLocked(pid);
            d->flush(lock);
            return pid;
        }
    App app = appOf(*installed);
    const pid_t pid = d->addAppLocked(std::move(app), installed->windows);
    // Set only now because addAppLocked starts the app with fresh state.
    d->apps.at(pid).installedPath = installed->path;
    if (installed->policy == ActivationPolicy::regular)
        d->activateLocked(pid);
    d->flush(lock);
    return pid;
}

pid_t World::addApp(App app, const std::vector<WindowSpec>& windows) {
    std::unique_lock lock(d->mutex);
    // Read before the move, and because addAppLocked clears the flag in the app it stores.
    const bool activate = app.active;
    const pid_t pid = d->addAppLocked(std::move(app), windows);
    if (activate)
        d->activateLocked(pid);
    d->flush(lock);
    return pid;
}

// Makes up the whole body of a verb, since it declares locals and returns. The result is stored
// before flush, because the mutex may be released by then.
#define SIM_LOCKED(expr)                                                                           \
    std::unique_lock lock(d->mutex);                                                               \
    auto result = (expr);                                                                          \
    d->flush(lock);                                                                                \
    return result

bool World::quit(pid_t pid) {
    SIM_LOCKED(d->quitLocked(pid));
}
bool World::activate(pid_t pid) {
    SIM_LOCKED(d->activateLocked(pid));
}
std::optional<WindowNumber> World::openWindow(pid_t pid, const WindowSpec& details) {
    SIM_LOCKED(d->openWindowLocked(pid, details));
}
bool World::closeWindow(WindowNumber number) {
    SIM_LOCKED(d->closeWindowLocked(number));
}
bool World::moveWindow(WindowNumber number, Rect frame) {
    SIM_LOCKED(d->setFrameLocked(number, frame));
}
bool World::setMinimised(WindowNumber number, bool minimised) {
    SIM_LOCKED(d->setMinimisedLocked(number, minimised));
}

bool World::focusWindow(WindowNumber number) {
    std::unique_lock lock(d->mutex);
    const WindowState* w = d->windowState(number);
    if (!w)
        return false;
    const pid_t pid = w->window.pid;
    if (w->window.minimised)
        d->setMinimisedLocked(number, false);
    // Raising comes before activating, which keeps an app's windows in their own order. For A1 B1
    // B2 and window B2, the raise gives B2 A1 B1 and the activation B2 B1 A1. It also covers an
    // app already in front, where activateLocked stops early.
    d->raiseLocked(number);
    d->activateLocked(pid);
    d->flush(lock);
    return true;
}

void World::setFocusedRole(pid_t pid, const std::string& role) {
    std::unique_lock lock(d->mutex);
    if (AppState* a = d->appState(pid); a && a->app.focusedRole != role) {
        a->app.focusedRole = role;
        d->axNotify(pid, elementid::focused, "AXFocusedUIElementChanged");
    }
    d->flush(lock);
}

void World::setTrust(const std::string& program, Trust trust) {
    std::unique_lock lock(d->mutex);
    // Compared before the new value is stored. Only the loss of accessibility disables the
    // program's taps; a program not seen before starts with a default entry.
    const bool lost = d->trust[program].accessibility && !trust.accessibility;
    d->trust[program] = trust;
    if (lost)
        d->disableTapsOf(program);
    d->trustChanged();
    d->flush(lock);
}

#undef SIM_LOCKED

// ---------------------------------------------------------------- read-backs

std::vector<Display> World::displays() const {
    std::lock_guard lock(d->mutex);
    return d->displays;
}

std::vector<Window> World::windows() const {
    std::lock_guard lock(d->mutex);
    std::vector<Window> result;
    for (WindowNumber n : d->order)
        result.push_back(d->windows.at(n).window);
    return result;
}

std::optional<Window> World::window(WindowNumber number) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->windows.find(number);
    if (it == d->windows.end())
        return std::nullopt;
    return it->second.window;
}

std::vector<App> World::apps() const {
    std::lock_guard lock(d->mutex);
    std::vector<App> result;
    for (pid_t pid : d->launchOrder)
        result.push_back(d->apps.at(pid).app);
    return result;
}

std::optional<App> World::app(pid_t pid) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->apps.find(pid);
    if (it == d->apps.end())
        return std::nullopt;
    return it->second.app;
}

std::optional<App> World::frontmostApp() const {
    return app(d->frontmost);
}

std::vector<TapInfo> World::taps() const {
    // Joins the separate tap lists into one, keeping the order of the lists and the order within
    // each. Every id in them must have an entry in taps, or at() throws.
    std::lock_guard lock(d->mutex);
    std::vector<TapInfo> result;
    for (const auto& list : d->tapOrder)
        for (std::uint64_t id : list)
            result.push_back(d->taps.at(id).info);
    return result;
}

std::vector<Delivery> World::postedEvents() const {
    std::lock_guard lock(d->mutex);
    std::vector<Delivery> result;
    for (const auto& [pid, event] : d->delivered)
        result.push_back({pid, event});
    return result;
}

std::vector<mac::CGEvent> World::receivedEvents(pid_t pid) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->apps.find(pid);
    if (it == d->apps.end())
        return {};
    return {it->second.received.begin(), it->second.received.end()};
}

std::vector<std::string> World::menuPresses(pid_t pid) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->apps.find(pid);
    return it != d->apps.end() ? it->second.presses : std::vector<std::string>{};
}

std::optional<Agent> World::agent(const std::string& label) const {
    std::lock_guard lock(d->mutex);
    // Agents are keyed by their plist, so finding one by label takes a walk through all of them.
    for (const auto& [plist, agent] : d->agents)
        if (agent.label == label)
            return agent;
    return std::nullopt;
}

std::string World::describe() const {
    std::lock_guard lock(d->mutex);
    std::ostringstream out;
    const AppState* front = nullptr;
    if (const auto it = d->apps.find(d->frontmost); it != d->apps.end())
        front = &it->second;
    out << "frontmost: "
        << (front ? front->app.name + " (" + std::to_string(d->frontmost) + ")" : "none") << "\n";
    out << "windows, front to back:\n";
    for (WindowNumber n : d->order) {
        const Window& w = d->windows.at(n).window;
        // A line reads like: 7  Notes  "Untitled"  22,22 800x600. The marks after it appear only
        // when they apply, and layer 0 is not mentioned.
        out << "  " << w.number << "  " << d->programOf(w.pid) << "  \"" << w.title << "\"  "
            << rectText(w.frame) << (w.minimised ? "  minimised" : "")
            << (w.onScreen ? "" : "  off-screen")
            << (w.layer ? "  layer " + std::to_string(w.layer) : "") << "\n";
    }
    return out.str();
}

void World::setTapTimeout(double seconds) {
    std::lock_guard lock(d->mutex);
    d->tapTimeout = seconds;
}

void World::setClock(std::function<double()> uptime) {
    std::lock_guard lock(d->mutex);
    d->uptime = std::move(uptime);
}

void World::setWaiter(std::function<void(double)> wait) {
    std::lock_guard lock(d->mutex);
    d->waiter = std::move(wait);
}

void World::setSpawner(Spawner spawner) {
    std::lock_guard lock(d->mutex);
    d->spawner = std::move(spawner);
}

void World::addNoticeSink(NoticeSink sink) {
    std::lock_guard lock(d->mutex);
    d->sinks.push_back(std::move(sink));
}

void World::loadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("can't read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    Json json;
    try {
        json = Json::parse(bytes);
    } catch (const Json::parse_error& e) {
        // Where it stops being JSON, as an editor counts: line and column.
        const auto at = static_cast<std::ptrdiff_t>(
            std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, bytes.size()));
        const auto lineStart =
            std::find(std::make_reverse_iterator(bytes.begin() + at), bytes.rend(), '\n').base();
        throw std::runtime_error(
            file.string() + " is not JSON: it stops at line " +
            std::to_string(1 + std::count(bytes.begin(), bytes.begin() + at, '\n')) + ", column " +
            std::to_string(1 + (bytes.begin() + at - lineStart)));
    } catch (const Json::exception&) {
        // Reached by other JSON errors, which carry no position. The handler for parse_error must
        // stay above, because this wider type would catch it too.
        throw std::runtime_error(file.string() + " is not JSON");
    }
    // Outside the try block, so an error about the content is not reported as bad JSON. Nothing is
    // loaded unless the whole text parsed.
    load(json);
}

} // namespace sim
