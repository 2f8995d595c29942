#pragma once

// Private to the simulation: the state behind sim::World, shared by its
// source files (World.cpp: apps, windows, launchd; WorldAccessibility.cpp;
// WorldEvents.cpp: input and taps; WorldVerbs.cpp: the table of verbs by
// name, each area adding its own (WorldVerbs_p.h);
// WorldFinder.cpp: Finder's folders, selection and file menu items;
// Scenario.cpp). Everything in `Private` is guarded by `mutex` unless said
// otherwise; change notices are collected while it is held and handed to the
// sinks after it is released, so a sink may call back into the world.

#include "sim/World.h"
#include "sim/wire/TapChannel.h"
#include "sim/wire/Wire.h"
#include "sim/world/WorldDevices_p.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

namespace sim {

/// Element ids within an app: the application is 0, windows count from 1
/// (below 1000, where remote tokens find them); the rest are derived.
namespace elementid {
inline constexpr std::uint64_t application = 0;
inline constexpr std::uint64_t buttonBase = 1'000'000; // + window element * 4 + kind
inline constexpr std::uint64_t menuBar = 2'000'000;
inline constexpr std::uint64_t menuBase = 3'000'000; // + menu node index
inline constexpr std::uint64_t focused = 4'000'000;
inline constexpr std::uint64_t extrasMenuBar = 5'000'000;
inline constexpr std::uint64_t extrasBase = 5'000'001; // + index of the extra
/// The controls of a program's window, as the program last listed them
/// (WorldPanels.cpp): + window element * 1000 + index.
inline constexpr std::uint64_t controlBase = 6'000'000;
/// The Dock's own elements: its tiles and Mission Control (WorldDock.cpp).
inline constexpr std::uint64_t dockBase = 10'000'000;
inline constexpr std::uint64_t systemWide = ~std::uint64_t{0};
} // namespace elementid

enum class ButtonKind { close = 1, zoom = 2, minimise = 3 };

inline constexpr std::string_view finderBundleID = "com.apple.finder";
inline constexpr std::string_view dockBundleID = "com.apple.dock";

/// A tile of the Dock: an app (kept there or running), or the Trash.
struct DockTile {
    std::string bundleID; ///< empty for the Trash
    std::string name;
    std::string path;
};

/// A verb's answer when it cannot be carried out: what the caller sees.
inline Json error(const std::string& text) {
    return Json{{"error", text}};
}

/// The HID properties of a Mac's built-in keyboard: the keyboard of a world
/// whose scenario names none.
inline Json appleKeyboard() {
    return Json{{"PrimaryUsagePage", 1}, {"PrimaryUsage", 6}, {"Built-In", true},
                {"VendorID", 1452},      {"ProductID", 834},  {"Transport", "SPI"}};
}

/// One node of an app's menu bar, flattened: bar items, menus, items.
struct MenuNode {
    enum class Kind { barItem, menu, item } kind = Kind::item;
    std::string title;
    const MenuItem* item = nullptr; // for items: into AppState::menus
    int parent = -1;                // -1: the menu bar
    std::vector<int> children;
};

struct AppState {
    App app;
    std::vector<MenuNode> menuNodes;
    std::vector<int> barItems;
    /// The open menu (a bar item), -1 when none.
    int openMenu = -1;
    std::uint64_t nextElement = 1;
    bool frontmostFlag = false;
    /// The latest events it received, oldest first.
    std::deque<mac::CGEvent> received;
    std::vector<std::string> presses;
    std::string installedPath;
};

struct WindowState {
    Window window;
    std::uint64_t element = 0;
    bool main = false;
    /// The frame before a zoom, to go back to.
    std::optional<Rect> unzoomed;
    /// The frame before full screen, to go back to.
    std::optional<Rect> windowed;
    /// A panel of a program of this machine (WorldPanels.cpp): shown only
    /// while ordered in, never activating its app when clicked.
    bool panel = false;
    bool orderedOut = false;
    /// A panel that lets clicks through to the windows below.
    bool ignoresMouse = false;
    /// A program's window: its controls as the program last listed them
    /// ({"role", "title", "value", "enabled", "frame"}), the request that
    /// listing answered, and whether the request's action was carried out.
    Json controls = Json::array();
    std::uint64_t controlsSerial = 0;
    bool acted = true;
    /// A panel: whether any of it could be seen when the program was last
    /// told (on screen and not wholly covered by the windows in front).
    bool toldVisible = false;
    /// A panel its program made key: it takes the keyboard back when
    /// clicked after another app's activation took it away.
    bool keyable = false;
    /// A status item's open menu, which the window server draws and answers
    /// itself (WorldStatusBar.cpp): the items as the program built them;
    /// null for any other window.
    Json menu;
};

/// What a program last said of the controls of a window it had while the
/// window went: the answer to an action that closed it (a chosen menu item)
/// comes after the window is gone.
struct ClosedControls {
    pid_t pid = 0;
    std::uint64_t serial = 0;
    bool acted = true;
    Json controls = Json::array();
};

struct StatusItemState {
    pid_t pid = 0;
    std::string name; ///< the autosave name
    std::string symbol;
    std::string description;
    bool visible = true;
    /// The menu as the program built it at the last opening: one object per
    /// item ({"title", "key", "checked", "enabled"} or {"separator": true}).
    Json menu = Json::array();
    /// The opening that menu answers; 0 before the first.
    std::uint64_t menuSerial = 0;
    /// Its length: -1 fits its button, else points.
    double length = -1;
};

/// One item of the menu bar's right side as the window server lays it out:
/// a program's status item or another app's extra.
struct MenuBarSlot {
    bool extra = false;
    pid_t pid = 0;
    /// The autosave name, or the extra's identifier.
    std::string name;
    /// Its index among the program's items or the app's extras.
    std::size_t index = 0;
    /// The place the position key gives it: smaller is further right.
    double position = 0;
    /// Window-server space.
    double x = 0;
    double width = 0;
    /// Within the menu bar: right of the app's menus and of the notch.
    bool shown = false;
};

/// An app extension that pluginkit knows, and Finder's process of it.
struct Extension {
    std::string id;
    /// "com.apple.FinderSync" for Finder's.
    std::string point = "com.apple.FinderSync";
    std::string version = "1.0";
    std::string program;
    /// pluginkit's election: "use", "ignore", or "" when the user made none.
    std::string election;
    /// The process the world started for it, 0 when none.
    pid_t running = 0;
    /// The process that answers for it once it said so; 0 before.
    pid_t registered = 0;
    /// File URLs of the folders it asked Finder for.
    std::vector<std::string> directories;
};

/// Finder's context menu while it is open: what the user right-clicked and
/// what the extensions put in it.
struct FinderContextMenu {
    bool open = false;
    std::uint64_t serial = 0;
    /// `FIMenuKind`: 0 items, 1 a folder's background, 2 the sidebar, 3 the toolbar.
    int kind = 1;
    WindowNumber window = 0;
    std::string folder;
    Point at;
    /// The extensions' items, in the order their answers came: {"title",
    /// "action", "enabled", "submenu": {"items": [...]}, "extension"}.
    Json items = Json::array();
    /// Extensions asked and not yet answered.
    std::set<std::string> waiting;
    /// Titles of the items the pointer rests on, outermost first.
    std::vector<std::string> highlighted;
};

struct Observer {
    std::uint64_t id = 0;
    pid_t owner = 0;
    pid_t pid = 0;
    /// (element id, notification name)
    std::set<std::pair<std::uint64_t, std::string>> registrations;
};

struct Tap {
    TapInfo info;
    std::string program;
    std::uint64_t order = 0; // creation sequence
    std::shared_ptr<TapChannel> channel;
};

struct QueuedEvent {
    mac::CGEvent event;
    bool hardware = false;
    /// Location it enters at (0 HID, 1 session, 2 annotated session).
    std::uint32_t location = 0;
    /// Posted to one process, past the taps.
    pid_t toPid = 0;
    /// Taps created after this sequence number do not see it.
    std::uint64_t tapSequence = 0;
    /// Not an event for the apps: a notice told to this one tap.
    std::uint64_t tellTap = 0;
};

/// An element of an app's Accessibility tree, or the system-wide element.
struct AxTarget {
    pid_t pid = 0;
    std::uint64_t id = 0;
};

/// What an Accessibility call asks of its element before it is carried out.
struct AxReach {
    /// The answer to a call that names no element: an illegal argument, or
    /// an invalid element.
    enum class NoElement { illegal, invalid } noElement = NoElement::illegal;
    /// The call is a message to the app: it waits for the app's answer, up
    /// to its time-out. Otherwise the element need only exist.
    bool asksTheApp = true;
    /// The system-wide element is a target too.
    bool systemWide = false;
};

struct World::Private {
    mutable std::mutex mutex;
    /// The verbs called by each program, counted apart from the world's
    /// lock (some verbs never take it).
    mutable std::mutex callsMutex;
    std::map<std::string, std::size_t> calls;
    std::function<double()> uptime;
    std::function<void(double)> waiter;

    std::vector<Display> displays;
    std::map<pid_t, AppState> apps;
    std::vector<pid_t> launchOrder;
    std::map<WindowNumber, WindowState> windows;
    /// The numbers of the panels made, in order; a closed one is dropped at
    /// the next occlusion pass.
    std::set<WindowNumber> panelNumbers;
    /// Where an app's window element was last found: a hint, checked on
    /// each use, so that an Accessibility read of one window does not walk
    /// every window of the world.
    std::map<std::pair<pid_t, std::uint64_t>, WindowNumber> elementHints;
    /// Window numbers front to back.
    std::vector<WindowNumber> order;
    pid_t frontmost = 0;
    /// A program's panel that is key while its app stays in the background
    /// (a non-activating panel): key events go to its app. 0 when none.
    WindowNumber keyPanel = 0;
    pid_t nextPid = firstSimulatedPid;
    WindowNumber nextWindow = 100;
    std::vector<InstalledApp> installed;
    std::map<std::string, Trust, std::less<>> trust;

    // Accessibility
    std::map<std::uint64_t, Observer> observers;
    std::uint64_t nextObserver = 1;

    // Input
    dovrane::Mods heldMods;
    bool capsLock = false;
    bool fnHeld = false;
    std::uint32_t buttons = 0;
    Point pointer;
    /// The last hardware press, for counting clicks.
    struct Press {
        std::int64_t button = -1;
        Point at;
        double time = 0;
        std::int64_t clicks = 0;
    } lastPress;
    /// The app that got the current press: its drags and release go there
    /// too. 0 when none.
    pid_t pressedApp = 0;
    /// A press on a window's title bar or green button, which the window
    /// server itself answers (WorldEvents.cpp).
    struct WindowPress {
        enum class Part { none, titleBar, greenButton, closeButton } part = Part::none;
        WindowNumber window = 0;
        /// The pointer's offset from the window's origin at the press.
        Point grab;
    } windowPress;
    std::map<std::uint32_t, double> lastHardwareEvent; // by type
    std::map<std::uint32_t, std::uint32_t> keyMapping; // HID usage → usage
    Json hidProperties = Json::object();
    /// The keyboard's HID properties, which hidutil's matching is tried on.
    Json keyboard = appleKeyboard();
    /// Every hidutil setting, in the order it came: who set what.
    std::vector<Json> hidHistory;
    std::deque<std::pair<pid_t, mac::CGEvent>> delivered;

    // Taps
    std::map<std::uint64_t, Tap> taps;
    std::vector<std::uint64_t> tapOrder[3]; // per location, in placement order
    std::uint64_t nextTap = 1;
    std::uint64_t tapSequence = 0;
    double tapTimeout = 1.0;

    // Symbolic hot keys, pasteboard, launchd
    std::map<std::int64_t, bool> hotKeys;
    std::set<std::int64_t> hotKeysFailing;
    std::int64_t changeCount = 0;
    std::int64_t beeps = 0;
    std::map<std::string, std::string> pasteboard; // type → bytes
    std::map<std::string, Agent> agents;           // by plist name
    Spawner spawner;

    // The system's bookkeeping of programs (WorldSystem.cpp)
    /// Process activities held: {"id", "pid", "program", "options", "reason"}.
    std::vector<Json> activities;
    std::uint64_t nextActivity = 1;
    /// Every URL opened and file revealed through the workspace, oldest first.
    std::vector<Json> opened;
    /// Open panels the apps run modally, by id: their options, and once
    /// answered the answer ({"paths": [...]} or {"cancelled": true}).
    struct OpenPanel {
        Json options;
        std::string from;
        std::optional<Json> answer;
    };
    std::map<std::int64_t, OpenPanel> openPanels;
    /// What the programs told System Events ({"verb", "from"}), and the exit
    /// status `osascript` gives for it.
    std::vector<Json> systemEvents;
    int systemEventsStatus = 0;
    std::int64_t nextOpenPanel = 1;
    /// Every request the network took, oldest first.
    std::vector<Json> requests;

    // The status bar (WorldStatusBar.cpp): every program's status items,
    // oldest first, each with the menu it showed when last opened.
    std::vector<StatusItemState> statusItems;
    std::uint64_t nextMenuSerial = 1;
    /// The window of the status item's menu that is open; 0 when none.
    WindowNumber statusMenu = 0;
    /// A press or Esc closed that menu: its release goes nowhere either.
    bool statusMenuTookPress = false;
    bool statusMenuTookEsc = false;
    /// The programs' windows that went, by number, the newest few.
    std::map<WindowNumber, ClosedControls> closedControls;

    // App extensions and Finder's context menu (WorldExtensions.cpp)
    std::map<std::string, Extension> extensions; // by bundle identifier
    FinderContextMenu finderMenu;
    /// "AppleShowAllExtensions" of the global domain as Finder read it when
    /// it last started.
    bool finderShowsAllExtensions = false;

    // The user's clock, region and time zone (WorldSystem.cpp)
    /// Seconds the Mac's wall clock stands ahead of the machine's.
    double clockOffset = 0;
    std::string locale = "en_GB";
    std::string timeZone = "Europe/London";
    /// How many times the screen was locked.
    int screenLocks = 0;
    /// The login user's full name and picture file (empty: none).
    std::string userFullName;
    std::string userPicture;
    /// Control Centre's Notification Centre, opened by its menu-bar clock.
    bool notificationCentreOpen = false;
    // The Dock (WorldDock.cpp): its automatic hiding as it read it when it
    // last started, each display's Dock height while shown, the badges of
    // its tiles (bundle id → status label) and Mission Control.
    bool dockAutohide = false;
    std::map<DisplayID, double> dockHeights;
    std::map<std::string, std::string> dockBadges;
    bool missionControlShown = false;
    /// The Dock's own Show desktop (windows pushed aside), toggled by its
    /// "com.apple.showdesktop.awake" notification.
    bool dockShowsDesktop = false;

    // Audio, power and Bluetooth devices (WorldDevices.cpp)
    Devices devices;

    // The display's accessibility options
    bool reduceMotion = false;
    bool reduceTransparency = false;

    // Notices, handed out after the lock is released.
    std::vector<NoticeSink> sinks;
    std::vector<Json> outbox;

    // The event thread (its own lock)
    std::mutex queueMutex;
    /// The event thread waits here for work.
    std::condition_variable queueChanged;
    /// `waitUntilIdle` waits here; told only when someone waits.
    std::condition_variable idle;
    int idleWaiters = 0;
    std::deque<QueuedEvent> queue;
    /// A thread is taking events through; only one at a time does.
    bool busy = false;
    bool stopping = false;
    std::thread eventThread;

    // ---- helpers, called with `mutex` held
    double now() const { return uptime(); }
    void notice(Json n) { outbox.push_back(std::move(n)); }
    /// Tells every program that some program's trust changed: a program
    /// keeps its own answers until then.
    void trustChanged() { notice(Json{{"notice", "trust"}}); }
    void flush(std::unique_lock<std::mutex>& lock);
    /// Tells each program whose panel became covered or uncovered, or was
    /// ordered in or out, as an occlusion-state change (WorldPanels.cpp).
    void tellOcclusion();

    AppState* appState(pid_t pid);
    WindowState* windowState(WindowNumber number);
    WindowState* windowOfElement(pid_t pid, std::uint64_t element);
    /// A control element's window and the control's place in its list;
    /// none when there is no such control.
    std::optional<std::pair<WindowState*, std::size_t>> controlOfElement(pid_t pid,
                                                                         std::uint64_t id);
    Json controlCopy(pid_t pid, std::uint64_t id, const std::string& attribute);
    /// Asks the program to press a control, or to set its value.
    std::uint64_t askToAct(const WindowState& w, const std::string& title,
                           const std::optional<std::string>& value);
    std::vector<WindowNumber> windowsOf(pid_t pid) const;
    const Display* mainDisplay() const;
    const Display* displayOf(const Rect& frame) const;
    void updateOnScreen(WindowState& w);
    /// The app's focused window: its frontmost window that is not minimised.
    WindowState* focusedWindow(pid_t pid);
    pid_t addAppLocked(App app, const std::vector<WindowSpec>& windows);
    std::optional<WindowNumber> openWindowLocked(pid_t pid, const WindowSpec& details);
    bool closeWindowLocked(WindowNumber number);
    bool quitLocked(pid_t pid);
    bool activateLocked(pid_t pid);
    void raiseLocked(WindowNumber number);
    bool setFrameLocked(WindowNumber number, Rect frame);
    bool setMinimisedLocked(WindowNumber number, bool minimised);
    void performMenuEffect(pid_t pid, const MenuItem& item);
    void buildMenuNodes(AppState& a);
    void axNotify(pid_t pid, std::uint64_t element, const std::string& name);
    void focusMaybeChanged(pid_t pid, std::uint64_t before);
    void workspaceNotice(const char* name, pid_t pid);
    const InstalledApp* installedNamed(const std::string& bundleIDOrName) const;
    /// The first installed app that declares the URL's scheme.
    const InstalledApp* appForScheme(const std::string& url) const;
    std::string programOf(pid_t pid) const;

    // Accessibility (WorldAccessibility.cpp)
    /// The element an Accessibility call names ({"element": [pid, id]}),
    /// once the caller may use Accessibility and the element can be reached
    /// as `reach` asks; else Accessibility's answer of why not.
    std::variant<AxTarget, Json> axReach(const Caller& caller, const Json& args, AxReach reach);
    // The calls on one reached element.
    Json axCopy(const AxTarget& target, const Json& args);
    /// Several attributes of the element in one message: one wait for a
    /// slow app, then each as `axCopy` answers it.
    Json axCopyMany(const AxTarget& target, const Json& args);
    Json axSet(const AxTarget& target, const Json& args);
    Json axPerform(const AxTarget& target, const Json& args);
    Json axActions(const AxTarget& target, const Json& args);
    Json axSettable(const AxTarget& target, const Json& args);
    Json axObserve(const Caller& caller, const Json& args);
    Json elementOf(pid_t pid, std::uint64_t id) const;
    bool elementExists(pid_t pid, std::uint64_t id);
    /// The caller may use Accessibility.
    bool axTrusted(const Caller& caller) const;
    /// Why a call cannot reach the element (gone, or its app too slow to
    /// answer within the call's timeout); none when it can.
    std::optional<Json> unreachable(pid_t pid, std::uint64_t id, const Json& args);

    // The menu bar's right side (WorldStatusBar.cpp)
    /// Every status item and extra, right to left, on the main display.
    std::vector<MenuBarSlot> menuBarLayout() const;
    /// The defaults domain an item's position key lives in.
    std::string positionDomain(pid_t pid) const;
    /// The status item under the pointer, for its tracking area ("" none).
    std::pair<pid_t, std::string> hoveredItem;
    /// Tells the items the pointer left and entered.
    void pointerMovedInMenuBar(Point at);
    /// Opens the item's menu as built at its last opening, under its
    /// button, closing any other status item's menu.
    void openStatusMenu(const StatusItemState& item);
    /// Closes the open status item's menu, if any.
    void closeStatusMenu();
    /// The open status item's menu when it is the item's; none otherwise.
    const WindowState* openStatusMenuOf(pid_t pid, const std::string& name);
    /// Chooses the enabled item titled `title` of the open menu `window`:
    /// its program is told and the menu closes. False when it has none.
    bool chooseFromStatusMenu(WindowNumber window, const std::string& title);
    /// What a mouse or key event does to an open status item's menu: a
    /// release on an item chooses it, a press elsewhere or Esc closes it.
    /// True when the menu took the event.
    bool statusMenuEvent(const mac::CGEvent& event);

    // Finder (WorldFinder.cpp)
    /// The first running Finder.
    AppState* finder();
    /// "Finder window 1": Finder's frontmost window on a folder.
    WindowState* finderWindow();
    /// Carries out one of Finder's own menu effects; false for another effect.
    bool finderEffect(AppState& finder, const std::string& effect);

    // App extensions (WorldExtensions.cpp)
    /// Finder (re)started: it reads its settings afresh.
    void finderStarted();
    /// Finder quit: the processes of its extensions end with it.
    void finderQuit();
    /// Asks one extension for its part of the open context menu, starting
    /// its process first when it has none. May release the lock.
    void askExtension(Extension& extension, std::unique_lock<std::mutex>* lock);

    // Other apps' windows and processes (WorldWindows.cpp)
    bool setHiddenLocked(pid_t pid, bool hidden);
    bool vanishLocked(pid_t pid);

    // The Dock and Mission Control (WorldDock.cpp)
    /// The running Dock, if any.
    AppState* dock();
    /// The Dock (re)started: it reads its defaults afresh.
    void dockStarted();
    std::vector<DockTile> dockTiles() const;
    bool dockElementExists(pid_t pid, std::uint64_t id) const;
    std::optional<std::size_t> displayOfSpace(std::uint64_t space) const;
    /// An attribute of the Dock's application element or of its own elements.
    Json dockCopy(pid_t pid, std::uint64_t id, const std::string& attribute);
    Json dockPerform(std::uint64_t id, const std::string& action);
    /// Opening Mission Control's app shows it, or hides it when it shows;
    /// false for another URL.
    bool openMissionControl(const std::string& url);
    /// Spotlight's panel comes up (a window of Spotlight's process, when it
    /// runs); whether it did.
    bool showSpotlightLocked();

    // Panels and the desktop's picture (WorldPanels.cpp)
    /// Keeps the window list ordered by level, front to back, as the window
    /// server does; windows of one level keep their order.
    void sortByLevel();
    /// Tells the programs of this machine about a mouse event: the one it
    /// goes to feeds its panels, the others their global monitors.
    void mouseNotice(pid_t to, const mac::CGEvent& event);
    /// Tells a program a key event that goes to it (to its key panel and
    /// its local key monitors), and every program a key-down that goes to
    /// another app (for their global key monitors).
    void keyNotice(pid_t to, const mac::CGEvent& event);
    /// The app of the key panel while that panel is on screen, else 0.
    pid_t keyPanelOwner() const;

    // Devices (WorldDevices.cpp)
    Json audioGet(const Json& args);
    Json audioSet(const Json& args);
    void audioNotice(std::uint32_t object, std::uint32_t selector, std::uint32_t scope);
    /// A scenario's devices replace the Mac's; the programs hear of it.
    void devicesLoaded(Devices loaded);

    // Events (WorldEvents.cpp)
    /// Marks the calling thread as running a verb by name (see enqueue).
    struct VerbScope {
        VerbScope();
        ~VerbScope();
        bool outer;
    };
    /// Hands an event in. With nothing in flight and outside a verb, the
    /// calling thread takes it through the taps to its app before returning;
    /// otherwise the event thread does, in order.
    void enqueue(QueuedEvent e);
    /// Processes the queue until it is empty; `busy` is set by the caller.
    void drain(std::unique_lock<std::mutex>& lock);
    void runEvents();
    void process(QueuedEvent e);
    std::optional<mac::CGEvent> hardwareEvent(mac::CGEvent e);
    void deliver(pid_t pid, const mac::CGEvent& e);
    void keyEquivalent(pid_t pid, const mac::CGEvent& e);
    /// What the window server does with a left-button event on another
    /// app's window: title-bar drags, double clicks and the green button.
    void windowMouse(pid_t pid, const mac::CGEvent& e);
    /// macOS's zoom (and Fill): to the display's visible frame, or back.
    void zoomLocked(WindowNumber number);
    void setFullScreenLocked(WindowNumber number, bool on);
    /// The user's double-click action on a title bar.
    void titleBarDoubleClick(WindowNumber number);
    void disableTapsOf(const std::string& program);
};

/// What an Accessibility verb answers: its error code, and with success the
/// attribute's value.
inline Json axAnswer(mac::AXError code) {
    return Json{{"ax", code}};
}
inline Json axValue(const mac::AXValue& value) {
    return Json{{"ax", mac::kAXErrorSuccess}, {"value", dovrane::encode(value)}};
}
/// A success carrying other JSON (action names, an observer's number).
inline Json axValueJson(Json value) {
    return Json{{"ax", mac::kAXErrorSuccess}, {"value", std::move(value)}};
}

/// A fresh running app of an installed one.
App appOf(const InstalledApp& installed);

/// The key-equivalent test of a menu item against a key event.
bool menuItemMatches(const MenuItem& item, std::uint16_t keycode, mac::CGEventFlags flags);

} // namespace sim
