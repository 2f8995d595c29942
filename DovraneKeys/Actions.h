#pragma once

// The one place where the keyboard helper carries out what the key router
// hands back besides passing or swallowing a key: messages to the main app,
// key strokes (a Command stroke first as a press of the frontmost app's own
// menu item), apps, shell commands and the built-in actions the helper does
// itself.
//
// One per helper, owned by the helper's effect performer. Main thread only:
// every effect arrives through the main queue, and the delayed hot-key
// switch-off and cut record come back there too.

#include "DovraneKit/FinderHelpers.h"
#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/PropertyList.h"
#include "Unfilled.h"
#include "mac/Dispatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keys {

class Actions {
public:
    using Layout = std::optional<std::vector<std::uint8_t>>;

    struct Outside {
        /// Posts a distributed notification (object nil, immediate delivery).
        std::function<void(std::string_view name, const PlistMap& userInfo)> post =
            Unfilled{"Actions::Outside::post"};
        /// Posts one stroke through the key engine as tagged synthetic events.
        std::function<void(KeyStroke)> postKey = Unfilled{"Actions::Outside::postKey"};
        /// A copy of the key engine's layout data, taken under its lock.
        std::function<Layout()> layout = Unfilled{"Actions::Outside::layout"};
        /// Presses the frontmost app's enabled menu item with this shortcut.
        std::function<bool(KeyStroke, const Layout&)> pressMenuItem =
            Unfilled{"Actions::Outside::pressMenuItem"};
        /// Opens or closes the menu bar of the app that owns it.
        std::function<void()> focusMenuBar = Unfilled{"Actions::Outside::focusMenuBar"};
        std::function<void()> openClipboardHistory =
            Unfilled{"Actions::Outside::openClipboardHistory"};
        /// Takes over a paste when the clipboard holds an image for Finder.
        std::function<bool()> pasteClipboardImage =
            Unfilled{"Actions::Outside::pasteClipboardImage"};
        std::function<void()> refreshFinder = Unfilled{"Actions::Outside::refreshFinder"};
        /// The role of the frontmost app's focused element.
        std::function<std::optional<std::string>()> frontFocusedRole =
            Unfilled{"Actions::Outside::frontFocusedRole"};
        /// The general pasteboard's change count.
        std::function<std::int64_t()> changeCount = Unfilled{"Actions::Outside::changeCount"};
        /// The session lock; false when it could not be started.
        std::function<bool()> lockScreen = Unfilled{"Actions::Outside::lockScreen"};
        /// The left mouse button is down in the combined session state.
        std::function<bool()> leftButtonDown = Unfilled{"Actions::Outside::leftButtonDown"};
        /// Seconds since the last key-down in the HID system state.
        std::function<double()> secondsSinceLastKeyDown =
            Unfilled{"Actions::Outside::secondsSinceLastKeyDown"};
        std::function<bool(int hotKey)> hotKeyEnabled = Unfilled{"Actions::Outside::hotKeyEnabled"};
        /// Switches a symbolic hot key; the system's error, 0 on success.
        std::function<int(int hotKey, bool enabled)> setHotKeyEnabled =
            Unfilled{"Actions::Outside::setHotKeyEnabled"};
        /// The path of the app with this bundle identifier.
        std::function<std::optional<std::string>(std::string_view bundleID)> appForBundleID =
            Unfilled{"Actions::Outside::appForBundleID"};
        std::function<bool(const std::string& path)> exists = Unfilled{"Actions::Outside::exists"};
        std::function<std::string()> home = Unfilled{"Actions::Outside::home"};
        /// Opens (and activates) the app at `path`; the completion gets an
        /// error's description or the app's process identifier.
        std::function<void(
            const std::string& path,
            std::function<void(std::optional<std::string> error, std::optional<int> pid)>)>
            openApplication = Unfilled{"Actions::Outside::openApplication"};
        /// Sets "AXFrontmost" on the app's Accessibility element.
        std::function<void(int pid)> bringToFront = Unfilled{"Actions::Outside::bringToFront"};
        /// Starts a child process that inherits the environment and streams
        /// and is never waited for; a launch error's description.
        std::function<std::optional<std::string>(const std::string& path,
                                                 const std::vector<std::string>& arguments)>
            spawn = Unfilled{"Actions::Outside::spawn"};
        std::function<void(std::string_view)> log = Unfilled{"Actions::Outside::log"};

        /// The platform's calls; the key engine's (`postKey`, `layout`) and
        /// those of the other actions (`pressMenuItem`, `focusMenuBar`,
        /// `openClipboardHistory`, `pasteClipboardImage`, `refreshFinder`)
        /// are left to whoever owns them.
        static Outside system();
    };

    Actions(Scheduler& scheduler, Outside outside);

    /// Carries out one effect, in the order the router produced them.
    void performEffect(const KeyRouter::Effect& effect);

    /// Opens an app named by bundle identifier or by app name.
    void launchApp(const std::string& name);
    /// A login shell runs the rule's own command line; running it is the rule.
    void runShellCommand(const std::string& command);

    /// The stroke as the frontmost app's menu item, else as keys.
    void menuFirstThenPost(KeyStroke stroke);
    /// 0.3 s later, a cut is pending when the pasteboard changed since `before`.
    void recordCutSoon(std::int64_t before);

    FinderCut& pendingCut() { return pendingCut_; }

private:
    void post(const KeysBridge::Message& message);
    void perform(const KeyRule::Output& output);
    void builtin(KeyAction action);
    void loneAlt(double pressedAt);
    void desktopStep(int hotKey, std::uint16_t arrow);
    void pasteImage();
    void turnHotKey(int hotKey, bool on);

    Scheduler& scheduler_;
    Outside outside_;
    FinderCut pendingCut_;
};

} // namespace dovrane::keys
