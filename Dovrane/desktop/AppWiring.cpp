// The app shell's parts over the Mac: the settings store, the permissions,
// the module registry, the quick menu, the setup and settings windows and
// the delegate's steps of start-up and shutdown.

#include "DovraneKit/Product.h"
#include "app/AppRoot.h"
#include "app/CrashScanner.h"
#include "app/LaunchdSupervision.h"
#include "desktop/MacStatusItem.h"
#include "desktop/SystemSettingsTakeover.h"
#include "desktop/Wiring.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Bundle.h"
#include "mac/FileManager.h"
#include "mac/Locale.h"
#include "mac/Log.h"
#include "mac/ProcessInfo.h"
#include "mac/ServiceManagement.h"
#include "mac/SignalSource.h"
#include "mac/URLSession.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "taskbar/Dock.h"

#include <QCoreApplication>
#include <memory>
#include <unistd.h>

namespace dovrane::desktop {

using namespace app;

namespace {

// A posted event rather than the main queue, which runs the blocks it holds
// back to back for up to 10 ms: the loop waits once in between.
void appOnNextTurn(std::function<void()> block) {
    // Queued even when called on the application's own thread, so the block never runs inside this
    // call. It needs the QCoreApplication to exist and its event loop to run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

} // namespace

// Starts from the system's set and replaces what must go through root. The lambdas here and in the
// functions below hold root by reference and look its parts up when called, so root must outlive
// whatever keeps them.
prefs::PrefsStore::Outside wirePrefs(AppRoot& root) {
    prefs::PrefsStore::Outside o = prefs::PrefsStore::Outside::system();
    // Evaluated during the wiring, unlike the lambdas: root.services must be ready by now.
    o.log = root.services.logs.to(Area::prefs);
    o.read = [&root](std::string_view key) { return root.services.settings.object(key); };
    o.write = [&root](std::string_view key, PlistValue value) {
        root.services.settings.set(key, std::move(value));
    };
    // Two steps, in this order: the settings store reports its write, then the app's preferences
    // are synchronised. `then` runs last and can count on both.
    o.whenWritten = [&root](std::function<void()> then) {
        root.services.settings.whenWritten([then = std::move(then)] {
            mac::preferences::appSynchronize(KeysBridge::appID);
            then();
        });
    };
    o.setPalette = [&root](BarTheme theme) { root.views.palette(theme); };
    return o;
}

ModuleRegistry::Outside wireModules(AppRoot& root) {
    ModuleRegistry::Outside o;
    // The return type is spelled out because a lambda would otherwise return a copy of the
    // preferences instead of a reference to root's.
    o.prefs = [&root]() -> const Prefs& { return root.prefs.prefs(); };
    o.trusted = [&root] { return root.permission.trusted(); };
    // The table holds the addresses of root's own modules and owns none of them. It is made when
    // the registry asks, so wiring the registry does not touch the modules.
    o.build = [&root] {
        return ModuleRegistry::Table{
            {Module::taskbar, &root.taskbar},         {Module::keyboard, &root.keyboard},
            {Module::quitOnClose, &root.quitOnClose}, {Module::switcher, &root.switcher},
            {Module::previews, &root.previews},       {Module::windows, &root.windows},
            {Module::extras, &root.extras},           {Module::menuBar, &root.menuBar}};
    };
    o.stopLeftover = [&root] { root.keyboard.stopLeftover(); };
    o.log = root.services.logs.to(Area::modules);
    return o;
}

// Ties the permission to its neighbours: it reads the system's answers and the enabled modules,
// and acts on the module registry and the setup window.
Permission::Outside wirePermission(AppRoot& root) {
    Permission::Outside o;
    o.accessibilityTrusted = [&root] { return root.services.ax.trusted(); };
    // Checks without asking the user; the request that can bring up the system's prompt is wired
    // in wireSetup.
    o.screenCaptureAllowed = [] { return mac::CGPreflightScreenCaptureAccess(); };
    o.setupWindowVisible = [&root] { return root.setupSlot.isVisible(); };
    // Returns a copy of the enabled modules, so a later change of the preferences does not alter
    // what the caller holds.
    o.enabledModules = [&root] { return root.prefs.prefs().enabled; };
    o.reconcileModules = [&root] { root.modules.reconcile(); };
    o.showSetup = [&root] { root.setupSlot.show(); };
    o.promptForAccessibility = [&root] { root.services.ax.promptForTrust(); };
    o.openURL = [&root](std::string_view url) { root.services.apps.openURL(url); };
    o.log = root.services.logs.to(Area::app);
    return o;
}

namespace {

/// How long a quit waits at most for the modules' put-back.
constexpr double putBackBound = 10.0;

// Gives the scanner its settings, clock, files and network as functions, so that it needs no
// system calls of its own for them.
CrashScanner::Outside crashScanner(AppRoot& root) {
    CrashScanner::Outside o;
    o.reportsAllowed = [&root] { return root.prefs.prefs().sendCrashReports; };
    o.now = [] { return mac::systemClock().wallTime(); };
    o.readDefault = [&root](std::string_view key) { return root.services.settings.object(key); };
    o.writeDefault = [&root](std::string_view key, PlistValue value) {
        root.services.settings.set(key, std::move(value));
    };
    // None means that the directory could not be read; an empty list means that it was read and
    // held nothing.
    o.listReports = []() -> std::optional<std::vector<CrashScanner::ReportFile>> {
        const auto entries = mac::contentsOfDirectory(mac::diagnosticReportsDirectory());
        if (!entries)
            return std::nullopt;
        std::vector<CrashScanner::ReportFile> files;
        // Name and date are all that is collected here; a report's contents are read one at a time
        // through readReport.
        for (const mac::DirectoryEntry& entry : *entries)
            files.push_back({entry.name, entry.contentModificationDate});
        return files;
    };
    // Takes a bare file name as listReports gives it and looks in the same directory.
    o.readReport = [](const std::string& name) {
        return mac::contentsAtPath(mac::diagnosticReportsDirectory() + "/" + name);
    };
    o.processName = [] { return mac::ProcessInfo::processInfo().processName(); };
    // Translates the scanner's own request type into the network's, field by field; a field added
    // to one must be added here too, or it is lost. No reply is passed back to the scanner.
    o.send = [&root](const CrashScanner::Request& request) {
        mac::URLRequest sent;
        sent.url = request.url;
        sent.httpMethod = request.httpMethod;
        // The protocol's policy maps to its namesake; whatever else the scanner asks for becomes a
        // reload that ignores the local cache.
        sent.cachePolicy =
            request.cachePolicy == CrashScanner::Request::CachePolicy::useProtocolCachePolicy
                ? mac::URLRequest::CachePolicy::useProtocolCachePolicy
                : mac::URLRequest::CachePolicy::reloadIgnoringLocalCacheData;
        sent.timeoutInterval = request.timeoutInterval;
        sent.allHTTPHeaderFields = request.allHTTPHeaderFields;
        sent.httpBody = request.httpBody;
        root.services.network.send(sent);
    };
    o.preferredLanguages = [] { return mac::preferredLanguages(); };
    o.mainScreenFrame = [&root]() -> std::optional<Rect> {
        const Screen* main = root.screens.current().main();
        // main() is checked for null and for the flag: a screen that is not marked as the main one
        // counts as none.
        if (main && main->main)
            return main->bounds;
        return std::nullopt;
    };
    o.osVersion = [] {
        const mac::OperatingSystemVersion os =
            mac::ProcessInfo::processInfo().operatingSystemVersion();
        return CrashScanner::SystemVersion{os.majorVersion, os.minorVersion, os.patchVersion};
    };
    o.productName = [] { return Product::name(); };
    o.appVersion = [] {
        // "0" stands in when the bundle has no version string, so the scanner still gets a text.
        return mac::Bundle::main().string("CFBundleShortVersionString").value_or("0");
    };
    return o;
}

} // namespace

// Serves both kinds of window: the slot passes title and sidebar, and the rest comes from root.
WindowSlot::Outside wireSlot(AppRoot& root) {
    WindowSlot::Outside o;
    // Gives null while no window factory is set in root.views, so the slot must be ready for
    // having no window. The return type is needed because nullptr and the factory's result differ
    // in type.
    o.build = [&root](const std::string& title, bool sidebar) -> std::unique_ptr<SlotWindow> {
        if (!root.views.slotWindow)
            return nullptr;
        // Both controllers are passed for either window; the sidebar flag decides which of them is
        // used.
        return root.views.slotWindow(title, sidebar, root.settingsNav, root.setup,
                                     root.settingsPages.services());
    };
    // Screens come with the main one first, each with its full and its visible frame.
    o.screens = [&root] {
        std::vector<WindowSlot::Screen> screens;
        for (const Screen& s : root.screens.current().mainFirst())
            screens.push_back({s.frame, s.visibleFrame});
        return screens;
    };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    o.activate = [&root] { return root.services.apps.activateOwn(); };
    o.activateAllWindows = [&root] { root.services.apps.activate(root.services.apps.ownPid()); };
    o.log = root.services.logs.to(Area::app);
    o.nextTurn = appOnNextTurn;
    return o;
}

namespace {

MenuBarItem::Outside menuBarItem(AppRoot& root) {
    MenuBarItem::Outside o;
    // Asks whether a value is stored, not what it is: a stored 0 or false counts as present.
    o.hasDefault = [&root](std::string_view key) {
        return root.services.settings.object(key).has_value();
    };
    o.writeInteger = [&root](std::string_view key, std::int64_t value) {
        root.services.settings.set(key, PlistValue(value));
    };
    o.makeStatusItem = [](const std::string& name) { return makeStatusItem(name); };
    // None without a frontmost app or when that app has no bundle identifier. With an empty name
    // the identifier serves as the name, so the menu has something to show.
    o.frontmost = [&root]() -> std::optional<FrontApp> {
        const auto app = root.services.apps.frontmost();
        if (!app || !app->bundleIdentifier)
            return std::nullopt;
        const std::string& id = *app->bundleIdentifier;
        return FrontApp{id, app->localizedName.empty() ? id : app->localizedName};
    };
    o.prefs = [&root]() -> const Prefs& { return root.prefs.prefs(); };
    // Read at the moment of the call, so the answer follows the key as it is held then.
    o.optionHeld = [] { return (mac::NSEventModifierFlags() & mac::flags::alternate) != 0; };
    // An action from the menu bar goes to the quick menu, which carries it out through the
    // functions of wireQuickMenu.
    o.run = [&root](const QuickAction& action) { root.quickMenu.run(action); };
    o.dumpWindows = [&root] { root.windowStore.dumpToLog(); };
    return o;
}

} // namespace

taskbar::QuickMenu::Outside wireQuickMenu(AppRoot& root) {
    taskbar::QuickMenu::Outside o;
    o.prefs = [&root]() -> const Prefs& { return root.prefs.prefs(); };
    // Replaces the preferences as a whole: a caller that changes one field must start from the
    // current set, or the other fields are lost.
    o.setPrefs = [&root](Prefs prefs) { root.prefs.set(std::move(prefs)); };
    // The tab is passed on as it comes, none included, so the settings slot decides what to show
    // without one.
    o.showSettings = [&root](std::optional<settings::SettingsTab> tab) {
        root.settingsSlot.show(tab);
    };
    o.showSetup = [&root] { root.setupSlot.show(); };
    // root.delegate is followed at the call, so it has to exist by the time of a quit but not yet
    // during the wiring.
    o.quit = [&root] { root.delegate->terminate(); };
    o.toggleDesktop = [&root] { root.taskbar.toggleDesktop(); };
    o.readBool = [&root](std::string_view key) { return root.services.settings.boolForKey(key); };
    o.writeBool = [&root](std::string_view key, bool value) {
        root.services.settings.set(key, PlistValue(value));
    };
    o.screens = [&root] { return root.screens.current().frames(); };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    // Finds the screen whose full frame equals the given rectangle exactly and shows the hint in
    // that screen's visible frame. When no screen matches, for example after one was unplugged,
    // nothing is shown.
    o.showHideHint = [&root](const Rect& screen) {
        for (const Screen& s : root.screens.current().mainFirst())
            if (s.frame == screen) {
                root.views.hideHint(s.visibleFrame);
                return;
            }
    };
    return o;
}

SetupController::Outside wireSetup(AppRoot& root) {
    SetupController::Outside o;
    // Goes through Permission rather than straight to the Accessibility service, so the asking
    // stays in one place.
    o.requestAccessibility = [&root] { root.permission.requestAccessibility(); };
    o.openLoginItems = [] { mac::SMAppService::openSystemSettingsLoginItems(); };
    o.openURL = [&root](std::string_view url) { root.services.apps.openURL(url); };
    o.requestScreenCapture = [] { mac::CGRequestScreenCaptureAccess(); };
    // The service takes a list of paths; this is a list of one.
    o.reveal = [&root](const std::string& path) { root.services.apps.reveal({path}); };
    o.bundlePath = [] { return mac::Bundle::main().bundlePath(); };
    o.showSettings = [&root] { root.settingsSlot.show(); };
    o.closeSetup = [&root] { root.setupSlot.close(); };
    return o;
}

AppDelegate::Outside wireDelegate(AppRoot& root) {
    AppDelegate::Outside o;
    // The supervision is made for this one call and gone after it; the result is all that remains.
    o.handOverToLaunchd = [&root] {
        return LaunchdSupervision(wireLaunchd(root, Area::app)).handOverToLaunchd();
    };
    o.exit = [](int status) { mac::exitProcess(status); };
    o.startWatchdog = [&root] { root.watchdog.start(); };
    // The reference types here and in the next two keep the delegate working on root's own
    // objects; without them the lambdas would try to return copies.
    o.prefsStore = [&root]() -> prefs::PrefsStore& { return root.prefs; };
    o.permission = [&root]() -> Permission& { return root.permission; };
    o.modules = [&root]() -> ModuleRegistry& { return root.modules; };
    o.makeMenuBarItem = [&root] { return std::make_unique<MenuBarItem>(menuBarItem(root)); };
    // The updater is made with the root; it has nothing to start.
    o.startUpdater = [] {};
    o.restoreWindowsSettings = [&root] {
        // The takeover is created, used and destroyed within the block on the settings queue. The
        // block captures nothing, not even root, so it does not depend on root when its turn
        // comes.
        root.systemSettings->async([] {
            desktop::SettingsTakeover takeover;
            takeover.restore();
            takeover.linearPointer(false);
        });
    };
    o.restoreDock = [&root] { root.dock.restore(); };
    o.scanCrashReports = [&root] { CrashScanner(crashScanner(root)).scanCrashReports(); };
    o.setupShown = [&root] { return root.services.settings.boolForKey("setupShown"); };
    // Sets the mark and has no way to clear it, so the delegate can record the first showing but
    // not undo it.
    o.setSetupShown = [&root] { root.services.settings.set("setupShown", PlistValue(true)); };
    o.showSetup = [&root] { root.setupSlot.show(); };
    o.showSettings = [&root] { root.settingsSlot.show(); };
    o.waitForDockQueue = [&root] { root.dock.wait(); };
    // Calls `done` once, after the modules' put-back or after 10 seconds. If all is back after 2
    // seconds, the timer is stopped and `done` runs then. If the keyboard never answers, the timer
    // runs it at 10 seconds, and a chain that ends later finds nothing left to call.
    o.whenPutBack = [&root](std::function<void()> done) {
        // Whichever comes first: all put back, or the bound (the keyboard
        // helper's own wait is a few seconds at most).
        const auto once = std::make_shared<std::function<void()>>(std::move(done));
        const auto fire = [once] {
            // Emptied before it is called, so a second `fire` does nothing, even one that comes
            // from within `done`.
            if (*once)
                std::exchange(*once, nullptr)();
        };
        const auto bound =
            root.scheduler.scheduleTimer(putBackBound, false, [fire](Timer&) { fire(); });
        // After the main queue's turn: the windows module queues its
        // settings from there.
        root.scheduler.mainQueue().async([&root, fire, bound] {
            // One wait inside the other, since each stage may still hand work to the next: first
            // the keyboard, then the settings queue, then the Dock.
            root.keyboard.whenPutBack([&root, fire, bound] {
                // This block changes no settings; it takes its place in the queue behind those put
                // there before it.
                root.systemSettings->async([&root, fire, bound] {
                    root.dock.whenDone([fire, bound] {
                        bound->invalidate();
                        fire();
                    });
                });
            });
        });
    };
    o.nextTurn = appOnNextTurn;
    // Ends Qt's event loop and lets its caller go on, whereas `exit` above takes a status for
    // ending the process.
    o.endRunLoop = [] { QCoreApplication::quit(); };
    return o;
}

// The updater keeps its values in the same settings store as the preferences, so its keys must not
// clash with theirs.
UpdaterController::Outside wireUpdater(AppRoot& root) {
    UpdaterController::Outside o;
    o.read = [&root](std::string_view key) { return root.services.settings.object(key); };
    o.write = [&root](std::string_view key, PlistValue value) {
        root.services.settings.set(key, std::move(value));
    };
    o.log = root.services.logs.to(Area::app);
    return o;
}

StallMeter::Outside wireStalls(AppRoot& root) {
    // All but the log stays as the system's set gives it; the watchdog below is wired the same
    // way.
    StallMeter::Outside o = StallMeter::Outside::system();
    o.log = root.services.logs.to(Area::app);
    return o;
}

Watchdog::Outside wireWatchdog(AppRoot& root) {
    Watchdog::Outside o = Watchdog::Outside::system();
    o.log = root.services.logs.to(Area::app);
    return o;
}

// The caller names the log area, because the supervision can be used from more than one part; the
// delegate passes Area::app.
LaunchdSupervision::Outside wireLaunchd(AppRoot& root, Area area) {
    LaunchdSupervision::Outside o = LaunchdSupervision::Outside::system();
    o.log = root.services.logs.to(area);
    return o;
}

} // namespace dovrane::desktop
