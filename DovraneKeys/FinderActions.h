#pragma once

// Finder with some habits of the Windows Explorer: new text documents and
// folders that Finder selects and starts renaming, Refresh, a watch of
// Finder's keyboard focus (so that Explorer keys stay Finder's while the
// user types a name), and the `--finder` command-line mode that performs
// one Explorer action and reports it in its exit status.
//
// One per helper (and one in the `--finder` mode), kept for the life of the
// process. Main thread only, apart from the Finder scripts of a new item and
// of Refresh, which run on the global user-initiated queue.

#include "DovraneKit/Keys.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"
#include "mac/Workspace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keys {

class FinderActions {
public:
    using Layout = std::optional<std::vector<std::uint8_t>>;

    struct Outside {
        /// Runs one Finder script (see FinderScript.h); blocks.
        std::function<std::optional<std::string>(const std::string& script)> finderScript;
        std::function<void()> beep;
        /// The standard log.
        std::function<void(std::string_view)> log;

        // The `--finder` mode's own needs.
        /// `AXIsProcessTrusted`.
        std::function<bool()> trusted;
        /// The keyboard layout of a key engine that is never started.
        std::function<Layout()> layout;
        std::function<bool(KeyStroke, const Layout&)> pressMenuItem;
        /// Blocks the main thread.
        std::function<void(double seconds)> sleep;
        std::function<void(std::string_view)> standardOutput;
        std::function<void(std::string_view)> standardError;

        /// Everything but `layout` and `pressMenuItem`, which belong to the
        /// key engine and the menu pressing of whoever owns this.
        static Outside system();
    };

    FinderActions(mac::Scheduler& scheduler, Outside outside);
    ~FinderActions();
    FinderActions(const FinderActions&) = delete;
    FinderActions& operator=(const FinderActions&) = delete;

    /// Hears whether a text-entry element has the focus in Finder, on the
    /// main thread.
    std::function<void(bool typing)> onFinderTyping = [](bool) {};

    /// Watches Finder's focus now and again whenever Finder is launched.
    void startFinderFocusWatch();
    /// (Re)installs the focus observer and reports the typing state once.
    void watchFinderFocus();

    /// A folder request of the Finder extension, from any process: acted on
    /// only for an absolute path that is an existing folder once links are
    /// resolved.
    void newFinderItem(const std::string& folder, bool text);
    /// A new text document (`text`) or folder in `folder`, which Finder then
    /// selects and starts renaming; its path, or none.
    std::optional<std::string> createNewItem(const std::string& folder, bool text);
    /// Presses Finder's File › Rename; whether it was pressed.
    bool pressFinderRename();
    void refreshFinder();

    /// The role of the focused element of the app `pid`.
    static std::optional<std::string> focusedRole(pid_t pid);
    /// The role of the frontmost app's focused element.
    static std::optional<std::string> frontFocusedRole();

    /// The `--finder` mode: `arguments` follow "--finder"; the exit status.
    int runFinderCommand(const std::vector<std::string>& arguments);

private:
    void selectAndRename(const std::string& folder, const std::string& item);
    int cutMove(const std::string& folder, const Layout& layout);
    int newItemCommand(const std::string& folder, bool text);

    mac::Scheduler& scheduler_;
    Outside outside_;
    mac::AXObserverRef observer_;
    std::optional<mac::NSWorkspace::ObserverToken> launchWatch_;
};

} // namespace dovrane::keys
