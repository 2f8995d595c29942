/*
 * Brings apps to the front, opens new windows or instances of them, and looks up their names, with
 * Accessibility helpers for reading attributes, children and frames. A new-window request tries
 * the running app's own menu first and falls back to launching another instance when no item could
 * be pressed. Launching resolves the bundle identifier to an application URL, and a missing
 * identifier or URL ends in a beep. The helpers turn an unreadable attribute into an empty result,
 * so callers need no error codes.
 */
#include "desktop/AppActions.h"

#include "mac/Beep.h"
#include "mac/Workspace.h"

namespace dovrane::desktop {

namespace {

void makeFrontmost(mac::pid_t pid) {
    mac::AXUIElementSetAttributeValue(mac::AXUIElementCreateApplication(pid), "AXFrontmost", true);
}

void openApp(const std::string& bundleID, bool newInstance) {
    const auto url = mac::NSWorkspace::urlForApplication(bundleID);
    if (!url) {
        mac::NSBeep();
        return;
    }
    mac::NSWorkspace::openApplication(
        *url, {.activates = true, .createsNewApplicationInstance = newInstance},
        [](const std::optional<mac::NSRunningApplication>& app, const auto&) {
            // There is no app when the launch failed, and then nothing is brought forward.
            if (app)
                makeFrontmost(app->processIdentifier);
        });
}

} // namespace

void activateApp(const std::string& bundleID) {
    openApp(bundleID, false);
}

void openNewInstance(const std::optional<std::string>& bundleID) {
    if (!bundleID) {
        mac::NSBeep();
        return;
    }
    openApp(*bundleID, true);
}

void pressNewWindow(mac::Scheduler& scheduler, mac::pid_t pid,
                    const std::optional<std::string>& bundleID) {
    // The menu walk makes many Accessibility calls, each of which may wait for the app, so it
    // stays off the main queue. The scheduler is captured by reference and must outlive this job.
    scheduler.globalQueue(mac::QoS::userInitiated).async([&scheduler, pid, bundleID] {
        const bool pressed = pressNewWindowMenuItem(pid);
        // The app may have quit since the press; the process is looked up again, and nothing
        // happens if it is gone.
        scheduler.mainQueue().async([pid, bundleID, pressed] {
            if (!pressed)
                openNewInstance(bundleID);
            else if (mac::NSRunningApplication::withProcessIdentifier(pid))
                makeFrontmost(pid);
        });
    });
}

bool pressNewWindowMenuItem(mac::pid_t pid) {
    const auto menuBar = axElementAttribute(mac::AXUIElementCreateApplication(pid), "AXMenuBar");
    if (!menuBar)
        return false;
    std::vector<mac::AXUIElement> items;
    const auto menus = axChildren(*menuBar);
    // Each child of the bar holds a menu, whose children are the items. Submenus are not entered,
    // and disabled items are left out.
    for (std::size_t i = 1; i < menus.size(); ++i) // the Apple menu first
        for (const mac::AXUIElement& menu : axChildren(menus[i]))
            for (const mac::AXUIElement& item : axChildren(menu))
                if (axAttribute<bool>(item, "AXEnabled") == true)
                    items.push_back(item);
    const auto hasCommandNShortcut = [](const mac::AXUIElement& item) {
        // Modifiers of 0 mean Command alone, so Shift-Command-N does not match. An item lacking
        // either attribute does not match either.
        return axAttribute<std::string>(item, "AXMenuItemCmdChar") == "N" &&
               axAttribute<std::int64_t>(item, "AXMenuItemCmdModifiers") == 0;
    };
    std::optional<mac::AXUIElement> commandN;
    for (const mac::AXUIElement& item : items)
        if (hasCommandNShortcut(item)) {
            commandN = item;
            break;
        }
    // A title match wins over Command-N, which in some apps makes something other than a window.
    // The prefix also accepts longer titles such as "New Window with Profile". The first match
    // decides the result: if its press fails, Command-N is not tried.
    for (const mac::AXUIElement& item : items)
        if (axAttribute<std::string>(item, "AXTitle").value_or("").starts_with("New Window"))
            return mac::AXUIElementPerformAction(item, "AXPress") == mac::kAXErrorSuccess;
    if (commandN)
        return mac::AXUIElementPerformAction(*commandN, "AXPress") == mac::kAXErrorSuccess;
    return false;
}

// Goes from the most specific source to the least: the process, a running instance of the bundle,
// the bundle's file name, then the identifier itself. Empty when the process gives no name and
// there is no identifier.
std::string appDisplayName(const std::optional<std::string>& bundleID,
                           std::optional<mac::pid_t> pid) {
    if (pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(*pid))
            return app->localizedName;
    }
    if (!bundleID)
        return {};
    if (const auto running = mac::NSRunningApplication::runningApplications(*bundleID);
        !running.empty())
        return running.front().localizedName;
    const auto url = mac::NSWorkspace::urlForApplication(*bundleID);
    if (!url)
        return *bundleID;
    // "/Applications/Notes.app" gives "Notes.app", then "Notes". Without a slash, npos + 1 wraps
    // to 0 and the whole string is kept.
    std::string name = url->substr(url->find_last_of('/') + 1);
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

std::optional<mac::AXUIElement> axElementAttribute(const mac::AXUIElement& element,
                                                   std::string_view name) {
    return axAttribute<mac::AXUIElement>(element, name);
}

std::vector<mac::AXUIElement> axChildren(const mac::AXUIElement& element) {
    return axAttribute<std::vector<mac::AXUIElement>>(element, "AXChildren")
        .value_or(std::vector<mac::AXUIElement>{});
}

// Needs both attributes; a position without a size gives no frame.
std::optional<Rect> axFrame(const mac::AXUIElement& element) {
    const auto position = axAttribute<Point>(element, "AXPosition");
    if (!position)
        return std::nullopt;
    const auto size = axAttribute<Size>(element, "AXSize");
    if (!size)
        return std::nullopt;
    return Rect{*position, *size};
}

} // namespace dovrane::desktop
