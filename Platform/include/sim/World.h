#pragma once

// The simulated Mac: one world of displays, running apps with their windows
// and Accessibility trees, input, event taps, the HID key mapping, symbolic
// hot keys, the pasteboard and launchd agents. Every program sees it through
// the `mac` API; tests and people drive it with the verbs below (a tester's
// verbs, read-backs as nouns), in process or through `simmacd` and `simmac`.
//
// Coordinates: window frames, display frames and the pointer are in
// window-server space (origin top left of the main display, y down).
//
// Threads: every member may be called from any thread. Events (injected or
// posted) go through the taps one at a time, in order: on the caller's thread
// when a C++ verb (`keyDown`, `click`, ...) hands one in while nothing else is
// in flight, else on the world's event thread (always for verbs by name, so a
// bus call never waits on a tap). `waitUntilIdle` returns once every event
// handed in so far has arrived; a tap's callback must not call it.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "DovraneKit/Keys.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RawEnum.h"
#include "mac/CGEvent.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using dovrane::Json;
using dovrane::Point;
using dovrane::Rect;
using dovrane::Size;
using mac::pid_t;
using WindowNumber = std::uint32_t;
using DisplayID = std::uint32_t;

/// Process ids of simulated apps start here, above any real Linux pid, so a
/// probe of a simulated app's pid never reaches a real process.
inline constexpr pid_t firstSimulatedPid = 10'000'000;

struct Display {
    DisplayID id = 0;
    Rect frame;
    bool main = false;
    double menuBarHeight = 24;
    /// Height of the Dock at the bottom, 0 when hidden.
    double dockHeight = 0;
    /// Top safe-area inset (a notch); 0 without one.
    double safeTop = 0;
    /// The area right of the notch, when there is a notch.
    std::optional<Rect> auxiliaryTopRight;
    std::string uuid;
    /// Managed Space ids in Spaces-bar order, and the current one.
    std::vector<std::uint64_t> spaces;
    std::uint64_t currentSpace = 0;
    /// The desktop picture's file; empty: the system's own picture.
    std::string wallpaper{};
    friend bool operator==(const Display&, const Display&) = default;
};

enum class ActivationPolicy { regular, accessory, prohibited };

struct MenuItem {
    std::string title;
    bool enabled = true;
    /// The shortcut as Accessibility gives it: a character, or a virtual key,
    /// with the modifier mask (1 Shift, 2 Option, 4 Control, 8 no Command).
    std::string cmdChar;
    std::optional<std::int64_t> cmdVirtualKey;
    std::int64_t cmdModifiers = 0;
    /// What pressing it does in the app: "closeWindow", "newWindow",
    /// "minimiseWindow", "zoomWindow", "hide", "quit", or nothing. Finder's
    /// own: "copyItems" (the selection's file URLs onto the pasteboard),
    /// "pasteItems" and "moveItems" (the pasteboard's files copied or moved
    /// into the front window's folder), "rename" (the selected item's name
    /// field takes the focus), "enclosingFolder".
    std::string effect;
    std::vector<MenuItem> submenu;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    friend bool operator==(const Menu&, const Menu&) = default;
};

/// What a window is made with.
struct WindowSpec {
    std::string title;
    Rect frame{100, 100, 800, 600};
    std::string subrole = "AXStandardWindow";
    int layer = 0;
    bool minimised = false;
    bool fullScreen = false;
    double alpha = 1;
    bool closeButton = true;
    bool zoomButton = true;
    bool resizable = true;
    /// A Finder window: the real folder it shows. Empty for other windows.
    std::string folder{};
    /// Accessibility knows it. False for a window the app keeps out of its
    /// element tree: the window server lists it, no element reaches it.
    bool accessible = true;
    /// The smallest and largest size the app lets the window take; a size
    /// it is given is brought within them.
    Size minSize{0, 0};
    std::optional<Size> maxSize{};
    friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

struct Window : WindowSpec {
    WindowNumber number = 0;
    pid_t pid = 0;
    /// Shown on its display's current Space and not minimised or hidden.
    bool onScreen = true;
    std::uint64_t space = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

struct App {
    pid_t pid = 0;
    std::string bundleID;
    std::string name;
    /// Bundle path ("/Applications/TextEdit.app"); empty for a bare process.
    std::string path;
    /// The icon theme's name of its icon; empty: a tile with its initial.
    std::string icon;
    ActivationPolicy policy = ActivationPolicy::regular;
    bool hidden = false;
    bool active = false;
    /// The menu bar, the Apple menu first.
    std::vector<Menu> menus;
    /// "AXRole" of the focused element ("AXTextField" while typing).
    std::string focusedRole;
    /// Seconds the app takes to answer Accessibility messages; a message
    /// whose time-out is shorter fails with `kAXErrorCannotComplete`. A
    /// negative delay: the app never answers.
    double responseDelay = 0;
    /// Observer registrations that the app fails with
    /// `kAXErrorCannotComplete` before it answers them (counting down).
    int axRefusals = 0;
    /// Notifications its application element cannot be observed for
    /// (`kAXErrorNotificationUnsupported`).
    std::vector<std::string> unsupportedNotifications{};
    /// Fails every position and size it is given through Accessibility,
    /// keeping its windows where they are.
    bool refusesFrames = false;
    /// A real process of this machine (a program talking to the world).
    bool real = false;
    /// Finder: the paths of the selected items.
    std::vector<std::string> selection{};
    /// Its items in the menu bar's extras ("AXExtrasMenuBar"), left to right,
    /// by "AXIdentifier" ("com.apple.menuextra.clock" of Control Centre).
    std::vector<std::string> extras{};
    friend bool operator==(const App&, const App&) = default;
};

/// An app bundle under one of the Applications folders.
struct InstalledApp {
    std::string path;
    std::string bundleID;
    std::string name;
    ActivationPolicy policy = ActivationPolicy::regular;
    dovrane::PlistMap info;
    std::vector<Menu> menus;
    /// The icon theme's name of its icon; empty: a tile with its initial.
    std::string icon;
    /// Windows it opens when launched.
    std::vector<WindowSpec> windows;
    /// Started again by the system when killed (Finder, the Dock).
    bool relaunches = false;
    /// The file extensions it opens; "folder" for folders.
    std::vector<std::string> opens;
    /// The URL schemes it opens ("https", "mailto").
    std::vector<std::string> schemes;
    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

/// Trust of one program (by its executable name) in Privacy settings.
struct Trust {
    bool accessibility = false;
    bool screenRecording = false;
    friend bool operator==(const Trust&, const Trust&) = default;
};

enum class AgentStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

/// A launchd agent a bundle ships (its property list) and its state.
struct Agent {
    std::string plist;
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    /// Registration leaves it waiting for the user's approval.
    bool needsApproval = false;
    AgentStatus status = AgentStatus::notRegistered;
    /// The running instance started by launchd, 0 when none.
    pid_t running = 0;
};

struct TapInfo {
    std::uint64_t id = 0;
    pid_t owner = 0;
    std::uint32_t location = 0;
    bool listenOnly = false;
    std::uint64_t mask = 0;
    bool enabled = true;
};

/// An event that reached an app.
struct Delivery {
    pid_t to = 0;
    mac::CGEvent event;
};

/// Who is calling: a program of this machine talking to the world.
struct Caller {
    pid_t pid = 0;
    std::string program;
};

class TapChannel;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Replaces the world by a scenario (see Scenario.cpp for its form).
    /// Throws std::runtime_error naming what it could not read.
    void load(const Json& scenario);
    void loadFile(const std::filesystem::path& file);

    // Apps and windows
    /// Launches an installed app by bundle identifier or name and brings it
    /// forward; its pid, or none when nothing is installed under that name.
    /// A running app is only brought forward, unless a new instance is asked for.
    std::optional<pid_t> launch(const std::string& bundleIDOrName, bool newInstance = false);
    pid_t addApp(App app, const std::vector<WindowSpec>& windows = {});
    bool quit(pid_t pid);
    bool activate(pid_t pid);
    std::optional<WindowNumber> openWindow(pid_t pid, const WindowSpec& details);
    bool closeWindow(WindowNumber number);
    bool moveWindow(WindowNumber number, Rect frame);
    bool focusWindow(WindowNumber number);
    bool setMinimised(WindowNumber number, bool minimised);
    void setFocusedRole(pid_t pid, const std::string& role);
    /// Hides or shows an app, as its Hide menu item or the Dock does.
    bool setHidden(pid_t pid, bool hidden);
    /// Scripts how the app answers Accessibility (see `App`): its answer
    /// delay (negative: never), registrations it refuses first, and the
    /// notifications it does not support.
    bool scriptAccessibility(pid_t pid, double responseDelay, int refusals = 0,
                             std::vector<std::string> unsupported = {});
    /// The process dies and word of it is lost: its windows leave the window
    /// server, but no workspace or Accessibility notification is sent.
    bool vanish(pid_t pid);
    void setTrust(const std::string& program, Trust trust);

    // Input from the hardware
    void keyDown(std::uint16_t code);
    void keyUp(std::uint16_t code);
    /// Presses the modifiers, the key, and releases all in reverse order.
    void pressKey(std::uint16_t code, dovrane::Mods mods = {});
    /// The mouse (button 0 left, 1 right, 2 other). Each event moves the
    /// pointer there; `mods` are modifier keys held for it on top of those
    /// held on the keyboard. A press's click count is `clicks`, or with 0 as
    /// macOS counts it: one more than the press before when that was of the
    /// same button, within 0.5 s and 4 pt, else 1; drags and the release
    /// carry the press's count.
    ///
    /// What a hardware mouse event does: it passes the taps, then reaches
    /// the app under the pointer (drags and the release: the app that got the
    /// press), whose programs' global monitors hear it when it is another's.
    /// On a window of an app that no program of this machine runs, a press
    /// on the title bar (its top 28 pt) followed by drags moves the window,
    /// its top kept below the menu bar; a second press of a double click
    /// there does the user's double-click action ("AppleActionOnDoubleClick"
    /// of the global domain: "Fill" and "Maximize", the default, zoom,
    /// "Minimize" minimises, anything else does nothing); a click on the
    /// green button (14 × 16 at 48, 6 from the top left, pressed and released
    /// there) takes the window full screen or back, and with Option held
    /// zooms it; a click on the close button (14 × 16 at 8, 6) closes it. Zooming, as macOS's Fill
    /// does, sets the window to its display's visible frame (less the menu bar and the Dock) unless
    /// it is there already, and then puts back the frame it had before.
    void click(Point where, std::int64_t button = 0, dovrane::Mods mods = {},
               std::int64_t clicks = 0);
    void mouseDown(Point where, std::int64_t button = 0, dovrane::Mods mods = {},
                   std::int64_t clicks = 0);
    void mouseUp(Point where, std::int64_t button = 0, dovrane::Mods mods = {},
                 std::int64_t clicks = 0);
    void mouseDrag(Point where, std::int64_t button = 0, dovrane::Mods mods = {});
    void mouseMove(Point where, dovrane::Mods mods = {});
    /// Blocks until every event handed in so far has reached its app.
    void waitUntilIdle();

    // Read-backs
    std::vector<Display> displays() const;
    /// The window server's list, front to back.
    std::vector<Window> windows() const;
    std::optional<Window> window(WindowNumber number) const;
    std::vector<App> apps() const;
    std::optional<App> app(pid_t pid) const;
    std::optional<App> frontmostApp() const;
    std::vector<TapInfo> taps() const;
    /// The most recent events that reached an app (oldest first, at most 256),
    /// kept when the app has quit since.
    std::vector<Delivery> postedEvents() const;
    std::vector<mac::CGEvent> receivedEvents(pid_t pid) const;
    /// Titles of the menu items pressed in an app, in order.
    std::vector<std::string> menuPresses(pid_t pid) const;
    std::optional<Agent> agent(const std::string& label) const;
    std::string describe() const;

    /// Seconds an active tap may take before it is disabled (1.0 by default).
    void setTapTimeout(double seconds);
    /// The uptime clock of events and "seconds since the last event".
    void setClock(std::function<double()> uptime);
    /// How time passes while a caller waits for a slow app's answer (the
    /// answer delay, or the message's time-out when that is shorter). By
    /// default the world answers at once; a test with a manual clock moves
    /// it here. Called with the world's lock held: it must not call back.
    void setWaiter(std::function<void(double seconds)> wait);

    /// How many verbs `program` has called so far: its round trips to the
    /// Mac, each message of the `mac` API being one.
    std::size_t callsFrom(const std::string& program) const;

    /// Every verb by name with JSON arguments: what `simmac`, the session-bus
    /// service and the `mac` API call. Answers {"error": text} on failure.
    Json call(const std::string& verb, const Json& args, const Caller& caller);
    /// Taps of a caller are reached through its channel (in process: direct
    /// calls; across processes: its socket).
    /// `onCreated` hears the new tap's id before any event can reach it.
    std::uint64_t createTap(const Caller& caller, const Json& details,
                            std::shared_ptr<TapChannel> channel,
                            const std::function<void(std::uint64_t)>& onCreated = {});
    void removeTapsOf(pid_t owner);

    /// Starts a launchd agent's program; set by the host (the session-bus
    /// service), which owns child processes. Answers the child's pid or 0.
    using Spawner =
        std::function<pid_t(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment)>;
    void setSpawner(Spawner spawner);

    /// Hears every change notice (workspace and Accessibility notifications),
    /// as {"notice": name, ...}; called outside the world's lock.
    using NoticeSink = std::function<void(const Json& notice)>;
    void addNoticeSink(NoticeSink sink);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

/// Makes the `mac` API of this process use `world` directly, as the program
/// `program` with this process's pid, for as long as it lives. Without one,
/// the `mac` API talks to `simmacd` on the session bus.
class InProcess {
public:
    explicit InProcess(World& world, std::string program = "PlatformTests");
    ~InProcess();
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;
};

} // namespace sim

template <>
struct dovrane::RawNames<sim::ActivationPolicy> {
    static constexpr std::array names{"regular"sv, "accessory"sv, "prohibited"sv};
    static constexpr sim::ActivationPolicy last = sim::ActivationPolicy::prohibited;
};
