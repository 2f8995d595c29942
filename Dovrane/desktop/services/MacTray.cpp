/*
 * Gives the tray its view of the Mac: date, locale and time zone, notices of change, the running
 * apps, and ways to bring forward, quit or open things. System reads go to the mac layer, while
 * preferences, icons and window lookups go through the `App` given at construction. `observe` is
 * the part with lifetime rules: releasing the `Registration` it returns ends the notices, and a
 * shared flag makes that hold even for calls already queued.
 */
#include "desktop/MacTray.h"

#include "desktop/AppActions.h"
#include "mac/Accessibility.h"
#include "mac/Locale.h"
#include "mac/Log.h"
#include "mac/Workspace.h"

#include <memory>

namespace dovrane::tray {

namespace {

/// A handler that runs on the main queue for as long as its registration
/// lives: a notice heard on another thread, or queued before the release,
/// finds it gone and does nothing.
struct LiveHandler {
    // Shared by the relay, the blocks it queues and the `Registration`, so it lives as long as the
    // last of them. A plain bool: the main queue reads it, so the release that clears it belongs
    // on the main thread too.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    std::shared_ptr<std::function<void()>> handler;

    // The scheduler is held by reference and must outlive the returned closure. The flag is tested
    // inside the queued block, not on arrival, where a test would let through a block queued just
    // before the release.
    std::function<void()> onMainQueue(Scheduler& scheduler) const {
        return [&scheduler, live = live, handler = handler] {
            scheduler.mainQueue().async([live, handler] {
                if (*live)
                    (*handler)();
            });
        };
    }
};

// Null for a change the workspace doesn't announce, which sends `observe` on to `systemName`.
const char* workspaceName(Change change) {
    switch (change) {
    case Change::wake:
        return mac::NSWorkspaceDidWakeNotification;
    case Change::appLaunched:
        return mac::NSWorkspaceDidLaunchApplicationNotification;
    case Change::appQuit:
        return mac::NSWorkspaceDidTerminateApplicationNotification;
    default:
        return nullptr;
    }
}

const char* systemName(Change change) {
    switch (change) {
    case Change::clock:
        return mac::NSSystemClockDidChangeNotification;
    case Change::timeZone:
        return mac::NSSystemTimeZoneDidChangeNotification;
    case Change::locale:
        return mac::NSCurrentLocaleDidChangeNotification;
    default:
        return nullptr;
    }
}

} // namespace

MacTray::MacTray(Scheduler& scheduler)
    : MacTray(scheduler, App{}) {}

MacTray::MacTray(Scheduler& scheduler, App app)
    : scheduler_(scheduler)
    , app_(std::move(app)) {}

double MacTray::currentDate() {
    return mac::currentDate(scheduler_.clock());
}

std::string MacTray::localeIdentifier() {
    return mac::currentLocaleIdentifier();
}

std::string MacTray::timeZoneIdentifier() {
    return mac::currentTimeZoneIdentifier();
}

Registration MacTray::observe(Change change, std::function<void()> handler) {
    LiveHandler live{.handler = std::make_shared<std::function<void()>>(std::move(handler))};
    // Settings changes come through the app, not a notification centre. The handler is called
    // directly, without the main-queue relay or its flag, and cancelling the subscription is what
    // ends it.
    if (change == Change::settings) {
        auto subscription = std::make_shared<mac::Subscription>(
            app_.settingsChanges([handler = live.handler] { (*handler)(); }));
        return Registration([subscription] { subscription->cancel(); });
    }
    const auto relay = live.onMainQueue(scheduler_);
    if (const char* name = workspaceName(change)) {
        const auto token = mac::NSWorkspace::addObserver(
            name, [relay](const std::optional<mac::NSRunningApplication>&) { relay(); });
        // The flag goes down first, so a block already waiting on the main queue finds it false
        // when its turn comes.
        return Registration([token, flag = live.live] {
            *flag = false;
            mac::NSWorkspace::removeObserver(token);
        });
    }
    const auto token = mac::NSNotificationCenter::addObserver(systemName(change), relay);
    return Registration([token, flag = live.live] {
        *flag = false;
        mac::NSNotificationCenter::removeObserver(token);
    });
}

std::vector<RunningAppInfo> MacTray::runningApps() {
    std::vector<RunningAppInfo> apps;
    for (const mac::NSRunningApplication& app : mac::NSWorkspace::runningApplications()) {
        // An entry needs the bundle identifier, both as a field and as the name when the localized
        // one is empty, so an app without one is left out.
        if (app.terminated || !app.bundleIdentifier)
            continue;
        apps.push_back({app.processIdentifier, *app.bundleIdentifier,
                        app.localizedName.empty() ? *app.bundleIdentifier : app.localizedName});
    }
    return apps;
}

const TaskbarPrefs& MacTray::taskbarPrefs() {
    return app_.taskbarPrefs();
}

std::optional<taskbar::AppIcon> MacTray::appIcon(const std::string& bundleID, std::int32_t pid) {
    return app_.appIcon(bundleID, pid);
}

bool MacTray::bringForward(std::int32_t pid) {
    // False when the app has no listed window, has gone or refuses activation.
    if (!app_.listsWindowOf(pid))
        return false;
    const auto running = mac::NSRunningApplication::withProcessIdentifier(pid);
    return running && running->activate();
}

void MacTray::activateApp(const std::string& bundleID) {
    desktop::activateApp(bundleID);
}

void MacTray::quit(std::int32_t pid) {
    // Asks the app to quit, which it may decline; a pid that no longer runs is passed over.
    if (const auto running = mac::NSRunningApplication::withProcessIdentifier(pid))
        running->terminate();
}

void MacTray::openNotificationCentre() {
    pressMenuBarClock([](std::string_view line) { mac::NSLog(line); });
}

// Searches Control Centre's extras menu bar for the clock item and presses it through
// Accessibility. The result of the press isn't looked at, so returning early means the clock was
// found. No process, no menu bar and no matching item all end at the one log line.
void MacTray::pressMenuBarClock(const std::function<void(std::string_view)>& log) {
    const auto controlCentre =
        mac::NSRunningApplication::runningApplications("com.apple.controlcenter");
    if (!controlCentre.empty()) {
        const auto application =
            mac::AXUIElementCreateApplication(controlCentre.front().processIdentifier);
        if (const auto extras = desktop::axElementAttribute(application, "AXExtrasMenuBar"))
            for (const mac::AXUIElement& item : desktop::axChildren(*extras)) {
                mac::AXValue identifier;
                if (mac::AXUIElementCopyAttributeValue(item, "AXIdentifier", identifier) !=
                    mac::kAXErrorSuccess)
                    continue;
                const auto* text = std::get_if<std::string>(&identifier);
                if (text && *text == "com.apple.menuextra.clock") {
                    mac::AXUIElementPerformAction(item, "AXPress");
                    return;
                }
            }
    }
    log("Dovrane: no menu-bar clock to open Notification Centre with");
}

} // namespace dovrane::tray
