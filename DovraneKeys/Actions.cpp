/*
 * Turns the key router's effects into calls on the functions held in outside_. performEffect picks
 * the case: simple ones become messages to the main app through post, and a rule's output goes on
 * to perform, which sends built-in actions to builtin. Strokes that may match a menu item go
 * through menuFirstThenPost, while the others are posted directly as keys. Cutting and pasting in
 * Finder share pendingCut_: a cut is recorded there after a delay, and a later paste asks it
 * whether to move files. Delayed steps run on the scheduler's main queue and capture this, so the
 * object must outlive them.
 */
#include "Actions.h"

#include "DovraneKit/ExtraShortcuts.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/RawEnum.h"
#include "FinderActions.h"
#include "Log.h"
#include "mac/Accessibility.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/EventTaps.h"
#include "mac/FileManager.h"
#include "mac/Pasteboard.h"
#include "mac/Process.h"
#include "mac/ScreenLock.h"
#include "mac/SymbolicHotKeys.h"
#include "mac/Workspace.h"

#include <array>
#include <utility>

namespace dovrane::keys {

namespace {

/// Symbolic hot keys that move one desktop left and right.
constexpr int desktopLeftHotKey = 79, desktopRightHotKey = 81;

/// How long a desktop step leaves its hot key on, and how long Finder takes
/// to put a cut's copy on the pasteboard.
constexpr double hotKeyHold = 0.3, cutSettle = 0.3;

// Inherits the call operator of each lambda it is built from, so std::visit picks one by the
// alternative's type. With no catch-all lambda, an alternative that none of them accepts fails to
// compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang before 17 deduces no aggregate's template arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Fills in the platform calls only. The fields it doesn't set keep their Unfilled defaults until
// the caller assigns them, which has to happen before an effect reaches them.
Actions::Outside Actions::Outside::system() {
    using namespace mac;
    Outside o;
    o.post = [](std::string_view name, const PlistMap& userInfo) {
        DistributedNotificationCenter::defaultCenter().post(name, std::nullopt, userInfo);
    };
    o.frontFocusedRole = [] { return FinderActions::frontFocusedRole(); };
    o.changeCount = [] { return NSPasteboard::changeCount(); };
    o.lockScreen = [] { return mac::lockScreen(); };
    o.leftButtonDown = [] {
        return CGEventSourceButtonState(CGEventSourceStateID::combinedSessionState, 0);
    };
    o.secondsSinceLastKeyDown = [] {
        return CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID::hidSystemState,
                                                      CGEventType::keyDown);
    };
    o.hotKeyEnabled = [](int hotKey) { return CGSIsSymbolicHotKeyEnabled(hotKey); };
    o.setHotKeyEnabled = [](int hotKey, bool enabled) {
        return static_cast<int>(CGSSetSymbolicHotKeyEnabled(hotKey, enabled));
    };
    o.appForBundleID = [](std::string_view bundleID) {
        return NSWorkspace::urlForApplication(bundleID);
    };
    o.exists = [](const std::string& path) { return fileExistsAtPath(path); };
    o.home = [] { return NSHomeDirectory(); };
    o.openApplication =
        [](const std::string& path,
           std::function<void(std::optional<std::string>, std::optional<int>)> done) {
            NSWorkspace::openApplication(
                path, {},
                [&done](std::optional<NSRunningApplication> app, std::optional<std::string> error) {
                    done(std::move(error),
                         app ? std::optional<int>(app->processIdentifier) : std::nullopt);
                });
        };
    o.bringToFront = [](int pid) {
        AXUIElementSetAttributeValue(AXUIElementCreateApplication(pid), "AXFrontmost",
                                     AXValue(true));
    };
    o.spawn = [](const std::string& path,
                 const std::vector<std::string>& arguments) -> std::optional<std::string> {
        // Not waited for: the reaper thread collects it whenever it ends.
        const auto started = ChildProcess::start(LaunchSpec(path, arguments));
        // No process means the launch itself failed. Once the child has started, the result is
        // empty whatever its exit status turns out to be.
        if (!started.process)
            return started.error;
        return std::nullopt;
    };
    o.log = standardLog;
    return o;
}

Actions::Actions(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

// encode turns the typed message into a notification name and a property-list dictionary, so
// callers here never build either by hand.
void Actions::post(const KeysBridge::Message& message) {
    const KeysBridge::Notice notice = KeysBridge::encode(message);
    outside_.post(notice.name, notice.userInfo);
}

void Actions::performEffect(const KeyRouter::Effect& effect) {
    std::visit(
        Overloaded{
            [&](const KeyRouter::Output& o) { perform(o.output); },
            [&](const KeyRouter::FocusButton& f) { post(KeysBridge::FocusButton{f.position}); },
            [&](const KeyRouter::Switcher& s) {
                post(KeysBridge::Switcher{s.event, s.backwards});
            },
            [&](const KeyRouter::Captured& c) { post(KeysBridge::Captured{c.key}); },
            [&](const KeyRouter::LoneAlt& a) { loneAlt(a.pressedAt); },
            [&](const KeyRouter::StartMenu&) { post(KeysBridge::StartMenu{}); },
        },
        effect);
}

void Actions::perform(const KeyRule::Output& output) {
    std::visit(Overloaded{
                   [&](const KeyRule::Key& k) {
                       // A single key is tried as a menu item first, but the strokes of a Keys
                       // output below are posted as they stand, in their listed order.
                       menuFirstThenPost({k.code, k.mods});
                   },
                   [&](const KeyRule::Keys& k) {
                       for (const KeyStroke& stroke : k.strokes)
                           outside_.postKey(stroke);
                   },
                   [&](const KeyRule::OpenApp& a) { launchApp(a.app); },
                   [&](const KeyRule::Shell& s) { runShellCommand(s.command); },
                   [&](const KeyRule::Builtin& b) { builtin(b.action); },
                   [&](const KeyRule::Window& w) { post(KeysBridge::Window{w.action}); },
               },
               output);
}

void Actions::builtin(KeyAction action) {
    const auto extra = [&] { post(KeysBridge::Extra{action}); };
    switch (action) {
    case KeyAction::lockScreen:
        outside_.log("DovraneKeys: locking screen");
        // When the session lock can't be started, the system's own Control-Command-Q shortcut is
        // posted instead.
        if (!outside_.lockScreen())
            outside_.postKey({KeyCode::q, Mods::leftControl | Mods::leftCommand});
        break;
    case KeyAction::showDesktop:
        post(KeysBridge::ShowDesktop{});
        break;
    case KeyAction::runBox:
    case KeyAction::powerMenu:
    case KeyAction::newDesktop:
    case KeyAction::closeDesktop:
        extra();
        break;
    case KeyAction::menuBar:
        outside_.focusMenuBar();
        break;
    case KeyAction::clipboard:
        outside_.openClipboardHistory();
        break;
    case KeyAction::pasteImage:
        pasteImage();
        break;
    case KeyAction::finderUp:
        menuFirstThenPost({KeyCode::up, Mods::leftCommand});
        break;
    case KeyAction::finderCut: {
        // The count must be read before the copy is sent, or the change it causes couldn't be
        // seen. If it is 41 here and 42 when recordCutSoon looks again, a cut is pending; if it is
        // still 41, nothing was copied.
        const std::int64_t before = outside_.changeCount();
        menuFirstThenPost({KeyCode::c, Mods::leftCommand});
        recordCutSoon(before);
        break;
    }
    case KeyAction::finderRefresh:
        outside_.refreshFinder();
        break;
    case KeyAction::desktopLeft:
        desktopStep(desktopLeftHotKey, KeyCode::left);
        break;
    case KeyAction::desktopRight:
        desktopStep(desktopRightHotKey, KeyCode::right);
        break;
    }
}

void Actions::menuFirstThenPost(KeyStroke stroke) {
    // The layout is copied (the engine's lock is held only for that) before
    // the menus are searched, which may wait on the frontmost app.
    const Layout layout = outside_.layout();
    // Keys are posted only when no menu item was pressed, so the command isn't carried out twice.
    if (!outside_.pressMenuItem(stroke, layout))
        outside_.postKey(stroke);
}

void Actions::loneAlt(double pressedAt) {
    // pressedAt must come from the same uptime clock. A press at 100.0 handled at 100.2 gives 0.2
    // s, which loneAltStands weighs against the time since the last key-down and the state of the
    // mouse button.
    const double elapsed = scheduler_.clock().uptime() - pressedAt;
    if (!loneAltStands(elapsed, outside_.secondsSinceLastKeyDown(), outside_.leftButtonDown())) {
        outside_.log("DovraneKeys: lone Alt dropped (a key or the mouse was busy)");
        return;
    }
    outside_.focusMenuBar();
}

// A failure is only logged, never returned, so desktopStep still posts its stroke and still
// schedules the switch-off.
void Actions::turnHotKey(int hotKey, bool on) {
    if (const int error = outside_.setHotKeyEnabled(hotKey, on); error != 0)
        outside_.log("Dovrane: couldn't turn hot key " + std::to_string(hotKey) +
                     (on ? " on (" : " off (") + std::to_string(error) + ")");
}

void Actions::desktopStep(int hotKey, std::uint16_t arrow) {
    const KeyStroke stroke{arrow, Mods::leftControl};
    // A hot key that is already on belongs to the user's settings: the stroke is enough, and
    // nothing is switched off afterwards.
    if (outside_.hotKeyEnabled(hotKey)) {
        outside_.postKey(stroke);
        return;
    }
    turnHotKey(hotKey, true);
    outside_.postKey(stroke);
    // The stroke takes effect only while the hot key is on, and posting it doesn't wait for the
    // system to act. Switching off at once could therefore lose the desktop change, so the hot key
    // stays on for 0.3 s.
    scheduler_.mainQueue().asyncAfter(hotKeyHold, [this, hotKey] { turnHotKey(hotKey, false); });
}

void Actions::recordCutSoon(std::int64_t before) {
    // The copy reaches the pasteboard some time after its stroke, so the count is compared later
    // rather than now. before is captured by value, while the second count is read when the block
    // runs.
    scheduler_.mainQueue().asyncAfter(
        cutSettle, [this, before] { pendingCut_.cut(before, outside_.changeCount()); });
}

void Actions::pasteImage() {
    // Count and role are both read before a paste is attempted, so the decision rests on the state
    // the user pasted in.
    const std::int64_t count = outside_.changeCount();
    const std::optional<std::string> role = outside_.frontFocusedRole();
    // Three outcomes, tried in order: a pending cut moves the files with Option-Command-V, an
    // image may be taken over by pasteClipboardImage, and everything else becomes a plain
    // Command-V. The cut has to be asked first, or a move could end as an ordinary paste.
    if (pendingCut_.pasteMoves(count, role))
        menuFirstThenPost({KeyCode::v, Mods::leftCommand | Mods::leftOption});
    else if (!outside_.pasteClipboardImage())
        menuFirstThenPost({KeyCode::v, Mods::leftCommand});
}

void Actions::launchApp(const std::string& name) {
    // The name is tried as a bundle identifier first, and the folders are searched only if that
    // finds nothing.
    std::optional<std::string> path = outside_.appForBundleID(name);
    if (!path) {
        // The first match wins, so an app in /Applications hides one of the same name in the home
        // folder. "Notes", for example, is tried as /Applications/Notes.app, then as
        // /System/Applications/Notes.app. Subfolders other than the one listed are not searched.
        const std::array<std::string, 4> folders{"/Applications", "/System/Applications",
                                                 "/System/Applications/Utilities",
                                                 outside_.home() + "/Applications"};
        for (const std::string& folder : folders) {
            std::string candidate = folder + "/" + name + ".app";
            if (outside_.exists(candidate)) {
                path = std::move(candidate);
                break;
            }
        }
    }
    if (!path) {
        outside_.log("DovraneKeys: no app called " + name);
        return;
    }
    // name is copied into the completion for its log line. An error is logged and leaves the front
    // app alone; without an error, a process identifier is needed to bring the app forward.
    outside_.openApplication(
        *path, [this, name](std::optional<std::string> error, std::optional<int> pid) {
            if (error)
                outside_.log("DovraneKeys: couldn't open " + name + ": " + *error);
            else if (pid)
                outside_.bringToFront(*pid);
        });
}

void Actions::runShellCommand(const std::string& command) {
    // -l makes zsh a login shell, so the user's login profile is read, and -c runs the command
    // string. The log covers a shell that couldn't start, not a command that ends with a failure
    // status.
    if (auto error = outside_.spawn("/bin/zsh", {"-lc", command}))
        outside_.log("DovraneKeys: shell command failed: " + *error);
}

} // namespace dovrane::keys
