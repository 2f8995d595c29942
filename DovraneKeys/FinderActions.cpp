/*
 * Works on Finder through Accessibility, scripts and menu presses: it watches whether a text field
 * has the focus, creates items and starts their rename, and runs the --finder verbs. The focus
 * watch ties an observer to one Finder process and reports through onFinderTyping. New items are
 * made on disk first, selected by script on a background queue, then renamed by a menu press back
 * on the main queue. runFinderCommand reuses these parts and turns their outcome into an exit
 * status. Callbacks and queued blocks capture this, so the object must outlive them.
 */
#include "FinderActions.h"

#include "AXRead.h"
#include "DovraneKit/FinderHelpers.h"
#include "FinderScript.h"
#include "Log.h"
#include "mac/Beep.h"
#include "mac/Pasteboard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dovrane::keys {

using namespace mac;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view finderID = "com.apple.finder";

/// Finder selects the new item and starts its rename meanwhile.
constexpr double renameWait = 3.0;
/// How long Finder takes to put a cut's copy on the pasteboard, and to show
/// another folder.
constexpr double finderCutSettle = 0.3, targetSettle = 0.5;

// Empty when Finder isn't running. The identifier changes when Finder is relaunched, so callers
// look it up each time instead of keeping it.
std::optional<pid_t> finderPid() {
    const auto apps = NSRunningApplication::runningApplications(finderID);
    if (apps.empty())
        return std::nullopt;
    return apps.front().processIdentifier;
}

std::string boolText(bool b) {
    return b ? "true" : "false";
}

/// The whole main loop as the shared pointer the run-loop sources take; the
/// scheduler owns it and outlives every source.
std::shared_ptr<RunLoop> loopOf(mac::Scheduler& scheduler) {
    // The aliasing constructor with an empty owner gives a pointer that counts and deletes
    // nothing, so dropping it leaves the scheduler's loop alone.
    return std::shared_ptr<RunLoop>(std::shared_ptr<void>(), &scheduler.mainLoop());
}

} // namespace

// layout and pressMenuItem are not set here, yet runFinderCommand needs both, so they have to be
// assigned before that mode is used.
FinderActions::Outside FinderActions::Outside::system() {
    Outside o;
    o.finderScript = &keys::finderScript;
    o.beep = [] { NSBeep(); };
    o.log = standardLog;
    o.trusted = [] { return AXIsProcessTrusted(); };
    o.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    o.standardOutput = [](std::string_view text) {
        [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
    };
    o.standardError = [](std::string_view text) {
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text.data(), text.size());
    };
    return o;
}

FinderActions::FinderActions(mac::Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

FinderActions::~FinderActions() {
    // Both callbacks capture this, so they are unhooked before the object goes away.
    if (launchWatch_)
        NSWorkspace::removeObserver(*launchWatch_);
    if (observer_)
        CFRunLoopRemoveSource(loopOf(scheduler_), AXObserverGetRunLoopSource(observer_));
}

// MARK: - Focus watch

void FinderActions::startFinderFocusWatch() {
    // Covers a Finder that is already running; the launch observer below covers one that starts
    // later.
    watchFinderFocus();
    // One launch observer is enough: a repeated call renews the focus watch but doesn't register a
    // second one.
    if (launchWatch_)
        return;
    launchWatch_ = NSWorkspace::addObserver(NSWorkspaceDidLaunchApplicationNotification,
                                            [this](const std::optional<NSRunningApplication>& app) {
                                                // A relaunched Finder is a new process that the old
                                                // observer doesn't follow. The renewal is queued on
                                                // the main queue, where the watch's state is
                                                // changed.
                                                if (app && app->bundleIdentifier == finderID)
                                                    scheduler_.mainQueue().async(
                                                        [this] { watchFinderFocus(); });
                                            });
}

void FinderActions::watchFinderFocus() {
    // The old source is taken off the loop first, or a renewed watch would leave two of them
    // running. If Finder isn't running or the new observer can't be made, observer_ stays empty
    // until the next attempt.
    if (observer_) {
        CFRunLoopRemoveSource(loopOf(scheduler_), AXObserverGetRunLoopSource(observer_));
        observer_.reset();
    }
    const std::optional<pid_t> pid = finderPid();
    if (!pid)
        return;
    AXObserverRef observer;
    const auto changed = [this](const AXObserverRef&, const AXUIElement& element,
                                const std::string&) {
        // The callback receives the newly focused element, so its role can be read directly. A
        // role that can't be read is passed on as nullopt.
        onFinderTyping(FinderExplorer::isText(axRead<std::string>(element, "AXRole")));
    };
    if (AXObserverCreate(*pid, changed, observer) != kAXErrorSuccess)
        return;
    AXObserverAddNotification(observer, AXUIElementCreateApplication(*pid),
                              "AXFocusedUIElementChanged");
    CFRunLoopAddSource(loopOf(scheduler_), AXObserverGetRunLoopSource(observer));
    observer_ = std::move(observer);
    // The observer tells only of later changes, so the present focus is reported once here.
    // Without it, a rename already under way would go unnoticed until the focus moved.
    onFinderTyping(FinderExplorer::isText(focusedRole(*pid)));
}

std::optional<std::string> FinderActions::focusedRole(pid_t pid) {
    // Two reads: the application's focused element, then that element's role. Failure of either
    // gives nullopt, so callers can't tell "no focus" from "not readable".
    const auto focused =
        axRead<AXUIElement>(AXUIElementCreateApplication(pid), "AXFocusedUIElement");
    if (!focused)
        return std::nullopt;
    return axRead<std::string>(*focused, "AXRole");
}

std::optional<std::string> FinderActions::frontFocusedRole() {
    // Asks whichever app is in front, not Finder in particular.
    const auto front = NSWorkspace::frontmostApplication();
    return front ? focusedRole(front->processIdentifier) : std::nullopt;
}

// MARK: - New items

void FinderActions::newFinderItem(const std::string& folder, bool text) {
    // Any process may post the request: a relative path would depend on the
    // helper's working folder, and only a real folder can take a new item.
    std::error_code error;
    // canonical resolves links and fails if the path doesn't exist: "/tmp" becomes "/private/tmp".
    // A relative folder such as "Desktop" becomes an empty path and is refused below.
    const fs::path real = folder.starts_with('/') ? fs::canonical(folder, error) : fs::path();
    if (real.empty() || error || !fs::is_directory(real, error)) {
        outside_.log("DovraneKeys: new item: no folder at " + folder);
        return;
    }
    createNewItem(real.string(), text);
}

std::optional<std::string> FinderActions::createNewItem(const std::string& folder, bool text) {
    // newName calls this to find a name that is still free.
    const auto taken = [&](const std::string& name) {
        std::error_code error;
        // A dangling link still holds its name.
        return fs::exists(fs::symlink_status(fs::path(folder) / name, error));
    };
    const std::string name = text ? FinderExplorer::newName("New Text Document", "txt", taken)
                                  : FinderExplorer::newName("New folder", std::nullopt, taken);
    const std::string path = (fs::path(folder) / name).string();

    bool made = false;
    if (text) {
        // O_EXCL makes creation fail if something took the name since it was chosen, instead of
        // opening that file. mkdir below refuses an existing name in the same way.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        made = fd >= 0;
        // Only an empty file is wanted, so the descriptor is closed at once.
        if (made)
            ::close(fd);
    } else
        made = ::mkdir(path.c_str(), 0777) == 0;
    if (!made) {
        outside_.log("DovraneKeys: new item: “" + name + "” couldn’t be created in “" + folder +
                     "”: " + std::strerror(errno));
        outside_.beep();
        return std::nullopt;
    }
    // The script calls run off the main queue, so the path is returned before Finder has selected
    // anything. The escaped strings are built now and owned by the block, since the caller's
    // folder may be gone by the time it runs.
    scheduler_.globalQueue(QoS::userInitiated)
        .async([this, folder = scriptLiteral(folder), item = scriptLiteral(path)] {
            selectAndRename(folder, item);
        });
    return path;
}

void FinderActions::selectAndRename(const std::string& folder, const std::string& item) {
    // Both arguments must already have gone through scriptLiteral, because they are pasted between
    // quotes. Finder is told to update the folder before it is asked to select the item just made
    // behind its back.
    outside_.finderScript("update (POSIX file \"" + folder + "\" as alias)");
    if (!outside_.finderScript("set selection to {(POSIX file \"" + item + "\" as alias)}"))
        outside_.log("DovraneKeys: new item: Finder couldn't select it");
    // Queued even when the selection failed, which is only logged. The menu press goes back to the
    // main queue.
    scheduler_.mainQueue().async([this] {
        if (!pressFinderRename())
            outside_.log("DovraneKeys: new item: no File › Rename to press");
    });
}

bool FinderActions::pressFinderRename() {
    const std::optional<pid_t> pid = finderPid();
    if (!pid)
        return false;
    // Walks from the menu bar to the third entry, then to the menu that is its first child, then
    // to that menu's items. A missing step means false, and nothing is pressed.
    const auto bar = axRead<AXUIElement>(AXUIElementCreateApplication(*pid), "AXMenuBar");
    const auto menus = bar ? axRead<std::vector<AXUIElement>>(*bar, "AXChildren") : std::nullopt;
    // The File menu comes after the Apple and Finder menus.
    if (!menus || menus->size() <= 2)
        return false;
    const auto file = axRead<std::vector<AXUIElement>>((*menus)[2], "AXChildren");
    if (!file || file->empty())
        return false;
    const auto items = axRead<std::vector<AXUIElement>>(file->front(), "AXChildren");
    // Matching the start of the title accepts "Rename…" as well as "Rename". The first match
    // decides the result, even if pressing it fails.
    for (const AXUIElement& item : items.value_or(std::vector<AXUIElement>{}))
        if (axRead<std::string>(item, "AXTitle").value_or("").starts_with("Rename"))
            return AXUIElementPerformAction(item, "AXPress") == kAXErrorSuccess;
    return false;
}

void FinderActions::refreshFinder() {
    // Queued in the background so the caller doesn't wait for Finder's answer; the result is not
    // used.
    scheduler_.globalQueue(QoS::userInitiated).async([this] {
        outside_.finderScript("update (target of Finder window 1)");
    });
}

// MARK: - The --finder mode

int FinderActions::runFinderCommand(const std::vector<std::string>& arguments) {
    const Layout layout = outside_.layout();
    std::optional<std::string> folder;
    // A relative folder is resolved against the working directory of this command, since the
    // scripts need a full POSIX path.
    if (arguments.size() >= 2)
        folder = fs::absolute(arguments[1]).string();

    const auto front = NSWorkspace::frontmostApplication();
    // These diagnostics go to standard error, keeping standard output for the new item's result
    // line.
    outside_.standardError("trusted " + boolText(outside_.trusted()) + ", front " +
                           (front && front->bundleIdentifier ? *front->bundleIdentifier : "-") +
                           ", focus " + frontFocusedRole().value_or("-") + "\n");

    const std::string verb = arguments.empty() ? std::string() : arguments[0];
    const auto press = [&](KeyStroke stroke) { return outside_.pressMenuItem(stroke, layout); };
    // Exit statuses from here on: 0 when the action was done, 1 when it was not, 2 for an unknown
    // verb or a missing folder.
    if (verb == "up") {
        // In a text field Command-Up moves the caret, so the verb gives up instead of acting on
        // the text.
        if (FinderExplorer::isText(frontFocusedRole()))
            return 1;
        return press({KeyCode::up, Mods::leftCommand}) ? 0 : 1;
    }
    if (verb == "back")
        return press({KeyCode::leftBracket, Mods::leftCommand}) ? 0 : 1;
    if (verb == "refresh")
        return outside_.finderScript("update (target of Finder window 1)") ? 0 : 1;
    if (verb == "cut-move")
        return folder ? cutMove(*folder, layout) : 2;
    if (verb == "new-text" || verb == "new-folder")
        return folder ? newItemCommand(*folder, verb == "new-text") : 2;
    return 2;
}

int FinderActions::cutMove(const std::string& folder, const Layout& layout) {
    // Read before the copy so that its effect shows: 10 here and 11 after the wait mean that
    // something was copied.
    const std::int64_t before = NSPasteboard::changeCount();
    if (FinderExplorer::isText(frontFocusedRole()))
        return 1;
    if (!outside_.pressMenuItem({KeyCode::c, Mods::leftCommand}, layout))
        return 1;
    outside_.sleep(finderCutSettle);
    // The cut lives only for this call, apart from the one the running helper keeps.
    FinderCut cut;
    cut.cut(before, NSPasteboard::changeCount());
    outside_.finderScript("set target of Finder window 1 to (POSIX file \"" +
                          scriptLiteral(folder) + "\" as alias)");
    // Finder needs time to show the target folder; pasting sooner could still act on the previous
    // one.
    outside_.sleep(targetSettle);
    // Count and role are read afresh, since both may have changed while the folder was being
    // switched.
    if (!cut.pasteMoves(NSPasteboard::changeCount(), frontFocusedRole()))
        return 1;
    return outside_.pressMenuItem({KeyCode::v, Mods::leftCommand | Mods::leftOption}, layout) ? 0
                                                                                              : 1;
}

int FinderActions::newItemCommand(const std::string& folder, bool text) {
    std::vector<bool> reports;
    // Set before the watch starts, because startFinderFocusWatch may report the present focus at
    // once.
    onFinderTyping = [&reports](bool typing) { reports.push_back(typing); };
    startFinderFocusWatch();
    const std::optional<std::string> item = createNewItem(folder, text);
    if (!item)
        return 1;
    // What the watch said before the item existed (the user may already
    // have been renaming something else) proves nothing about this one.
    const std::size_t created = reports.size();
    // Runs the loop rather than sleeping: the queued rename press and the focus reports both
    // arrive through the main thread.
    scheduler_.mainLoop().runFor(renameWait);

    std::string list;
    for (const bool typing : reports)
        list += (list.empty() ? "" : ", ") + boolText(typing);
    outside_.standardOutput(*item + " renaming: " + frontFocusedRole().value_or("-") +
                            " focus watch: [" + list + "]\n");
    // Only reports from index created onward count. With [true, false] before creation, created is
    // 2, and a later true at index 2 gives status 0; if nothing more arrives, the status is 1.
    const bool renaming = std::find(reports.begin() + static_cast<std::ptrdiff_t>(created),
                                    reports.end(), true) != reports.end();
    onFinderTyping = [](bool) {};
    return renaming ? 0 : 1;
}

} // namespace dovrane::keys
