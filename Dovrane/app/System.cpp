// Every platform call of the app shell, as the program makes them: the
// default `Outside` of each controller and the process's shared instances,
// each made on first use on the main thread and kept. Tests replace these.

#include "AppDelegate.h"
#include "CrashScanner.h"
#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Product.h"
#include "LaunchdSupervision.h"
#include "ModuleController.h"
#include "Permission.h"
#include "SetupController.h"
#include "Updater.h"
#include "Watchdog.h"
#include "WindowSlot.h"
#include "keyboard/KeyboardModule.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Application.h"
#include "mac/Bundle.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Locale.h"
#include "mac/Log.h"
#include "mac/ServiceManagement.h"
#include "mac/SignalSource.h"
#include "mac/StatusBar.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "prefs/PrefsStore.h"
#include "start/ExtrasModule.h"
#include "start/MenuBarModule.h"
#include "start/QuitOnCloseModule.h"
#include "switcher/SwitcherModule.h"
#include "switcher/TaskbarPreviews.h"
#include "taskbar/Dock.h"
#include "taskbar/QuickMenu.h"
#include "taskbar/TaskbarModule.h"
#include "windows/SystemSettingsTakeover.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"

#include <QCoreApplication>
#include <cstdlib>
#include <unistd.h>

namespace dovrane::app {

namespace {

// Made on the first call and shared from then on, so the preferences store, the crash scanner, the
// menu-bar item, the quick menu and the `setupShown` flag all go through one defaults object under
// one app ID.
mac::UserDefaults& appDefaults() {
    static mac::UserDefaults defaults{std::string(KeysBridge::appID)};
    return defaults;
}

void standardLog(std::string_view line) {
    mac::NSLog(line);
}

} // namespace

// Returns a reference so that the same function serves to install the sink and to call it. It
// starts empty, and a theme set before one is installed is dropped, not replayed.
std::function<void(BarTheme theme)>& paletteSink() {
    static std::function<void(BarTheme theme)> sink;
    return sink;
}

PrefsStore::Outside PrefsStore::Outside::system() {
    Outside o;
    o.read = [](std::string_view key) { return appDefaults().object(key); };
    o.write = [](std::string_view key, PlistValue value) {
        appDefaults().set(key, std::move(value));
    };
    o.synchronize = [] { mac::preferences::appSynchronize(KeysBridge::appID); };
    o.postPrefsChanged = [] {
        // A distributed notification reaches observers in other processes too, not just those in
        // this one.
        mac::DistributedNotificationCenter::defaultCenter().post(KeysBridge::prefsChanged);
    };
    o.setPalette = [](BarTheme theme) {
        // The sink is looked up on each call instead of being captured, so one installed after the
        // store was made still takes effect. The test matters because calling an empty
        // std::function throws.
        if (paletteSink())
            paletteSink()(theme);
    };
    o.log = standardLog;
    return o;
}

// `Outside::system()` only builds closures here, and the other shared instances are reached when a
// closure runs. Keep it that way: entering a function-local static again while it is still being
// initialised is undefined behaviour.
PrefsStore& PrefsStore::shared() {
    static PrefsStore store(Outside::system());
    return store;
}

ModuleRegistry::Outside ModuleRegistry::Outside::system() {
    // Static so that the `log` closure can use it without a capture after this function has
    // returned.
    static const mac::Logger logger("uk.co.kestovan.dovrane", "modules");
    Outside o;
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // whole Prefs on each call.
    o.prefs = []() -> const Prefs& { return PrefsStore::shared().prefs(); };
    o.trusted = [] { return Permission::shared().trusted(); };
    // Asking for the table reaches all eight modules, so each is made here if it was not already,
    // whether or not it is enabled. The table holds plain pointers to shared instances and does
    // not own them. A new module needs its row here to be in the table.
    o.build = [] {
        return Table{{Module::taskbar, &TaskbarModule::shared()},
                     {Module::keyboard, &KeyboardModule::shared()},
                     {Module::quitOnClose, &QuitOnCloseModule::shared()},
                     {Module::switcher, &SwitcherModule::shared()},
                     {Module::previews, &TaskbarPreviews::shared()},
                     {Module::windows, &WindowsModule::shared()},
                     {Module::extras, &ExtrasModule::shared()},
                     {Module::menuBar, &MenuBarModule::shared()}};
    };
    o.stopLeftover = [] { KeyboardModule::shared().stopLeftover(); };
    o.log = [](std::string_view line) { logger.log(line); };
    return o;
}

ModuleRegistry& ModuleRegistry::shared() {
    static ModuleRegistry registry(Outside::system());
    return registry;
}

Permission::Outside Permission::Outside::system() {
    Outside o;
    o.accessibilityTrusted = [] { return mac::AXIsProcessTrusted(); };
    // Only looks the grant up, without asking the user; the request that can prompt is
    // `requestScreenCapture` in the setup controller.
    o.screenCaptureAllowed = [] { return mac::CGPreflightScreenCaptureAccess(); };
    o.setupWindowVisible = [] { return WindowSlot::setup().isVisible(); };
    // Unlike the `prefs` closures, this one returns a value, so the caller holds a copy of
    // `enabled` that later preference changes do not touch.
    o.enabledModules = [] { return PrefsStore::shared().prefs().enabled; };
    // Permission and the registry refer to each other: the registry asks `trusted`, and this asks
    // for a reconcile. That works because each looks the other up only when called, not while
    // being made.
    o.reconcileModules = [] { ModuleRegistry::shared().reconcile(); };
    o.showSetup = [] { WindowSlot::setup().show(); };
    // The same question as `accessibilityTrusted`, but with the system's prompt. The answer is
    // ignored, since the user can grant access only after the prompt has appeared.
    o.promptForAccessibility = [] { mac::AXIsProcessTrustedWithOptions(true); };
    o.openURL = [](std::string_view url) { mac::NSWorkspace::openURL(url); };
    o.log = standardLog;
    return o;
}

Permission& Permission::shared() {
    static Permission permission(mac::systemScheduler(), Outside::system());
    return permission;
}

Watchdog::Outside Watchdog::Outside::system() {
    Outside o;
    // The flags are read only if the sysctl call succeeded. When it fails the process counts as
    // not debugged, so the watchdog runs.
    o.isBeingDebugged = [] {
        mac::KinfoProc info;
        return mac::sysctlProcess(::getpid(), info) && (info.p_flag & mac::P_TRACED) != 0;
    };
    o.beginActivity = [](std::uint64_t options, std::string reason) {
        return mac::ProcessInfo::processInfo().beginActivity(options, std::move(reason));
    };
    // Has to be asynchronous: if it waited for the main thread, a hang there would block the
    // watchdog's own queue and no later tick could notice it.
    o.toMain = [](mac::Block block) { mac::mainQueue().async(std::move(block)); };
    o.log = standardLog;
    o.abort = [] { std::abort(); };
    return o;
}

Watchdog& Watchdog::shared() {
    static Watchdog watchdog(mac::systemScheduler(), Outside::system());
    return watchdog;
}

LaunchdSupervision::Outside LaunchdSupervision::Outside::system() {
    Outside o;
    o.status = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).status();
    };
    o.registerService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).registerService();
    };
    o.unregisterService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).unregister();
    };
    o.launchctl = [](const std::vector<std::string>& arguments, bool quiet) -> std::optional<int> {
        mac::LaunchSpec launch("/bin/launchctl", arguments);
        // Quiet drops both output streams but leaves the returned status as it is.
        if (quiet) {
            launch.standardOutput = mac::stream::NullDevice{};
            launch.standardError = mac::stream::NullDevice{};
        }
        const mac::ProcessResult result = mac::run(launch);
        if (!result.launched())
            return std::nullopt;
        // An ordinary exit gives its own status, and any other end gives 128 plus the status, as
        // shells do: a process killed by signal 9 gives 137. An empty result means that launchctl
        // never started, which callers must tell apart from a failing status.
        return result.reason == mac::ProcessResult::Reason::exit ? result.status
                                                                 : 128 + result.status;
    };
    o.environment = [] { return mac::currentEnvironment(); };
    o.uid = [] { return static_cast<unsigned>(::getuid()); };
    o.log = standardLog;
    return o;
}

CrashScanner::Outside CrashScanner::Outside::system() {
    Outside o;
    o.reportsAllowed = [] { return PrefsStore::shared().prefs().sendCrashReports; };
    o.now = [] { return mac::systemClock().wallTime(); };
    o.readDefault = [](std::string_view key) { return appDefaults().object(key); };
    o.writeDefault = [](std::string_view key, PlistValue value) {
        appDefaults().set(key, std::move(value));
    };
    o.listReports = [] { return mac::contentsOfDirectory(mac::diagnosticReportsDirectory()); };
    // `name` is a bare file name as found by `listReports`; both closures build on the same
    // directory, so they have to change together.
    o.readReport = [](const std::string& name) {
        return mac::contentsAtPath(mac::diagnosticReportsDirectory() + "/" + name);
    };
    o.processName = [] { return mac::ProcessInfo::processInfo().processName(); };
    // Nothing is handed back, so the scanner cannot tell from this call whether the report
    // arrived.
    o.send = [](const mac::URLRequest& request) { mac::URLSession::shared().dataTask(request); };
    o.preferredLanguages = [] { return mac::preferredLanguages(); };
    // Gives nothing when no active display is marked as main, for example when the list is empty.
    o.mainScreenFrame = []() -> std::optional<Rect> {
        for (const mac::DisplayInfo& display : mac::CGGetActiveDisplayList())
            if (display.main)
                return display.bounds;
        return std::nullopt;
    };
    o.osVersion = [] { return mac::ProcessInfo::processInfo().operatingSystemVersion(); };
    o.productName = [] { return Product::name(); };
    o.appVersion = [] {
        // Read from the bundle once and kept for the process; a bundle without the key gives "0",
        // so the result is never missing.
        static const std::string version =
            mac::Bundle::main().string("CFBundleShortVersionString").value_or("0");
        return version;
    };
    return o;
}

namespace {

// One builder serves both slots and is looked up when a slot first builds its window. It must
// therefore be installed before the first `show` of either, as calling an empty std::function
// throws. Replacing it later affects only slots that have no window yet.
WindowSlot::Builder& slotBuilder() {
    static WindowSlot::Builder builder;
    return builder;
}

WindowSlot::Outside slotOutside() {
    WindowSlot::Outside o;
    o.build = [](const std::string& title, bool sidebar) { return slotBuilder()(title, sidebar); };
    o.screens = [] {
        std::vector<WindowSlot::Screen> screens;
        // The platform's order is kept because `WindowSlot::place` falls back to the first screen
        // when none contains the pointer.
        for (const mac::NSScreen& s : mac::NSScreens())
            screens.push_back({s.frame, s.visibleFrame});
        return screens;
    };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    // Activation is a request that may not have taken effect yet, so the state is read back. On
    // false, `bringForward` goes on to `activateAllWindows`.
    o.activate = [] {
        mac::NSApplication::shared().activate();
        return mac::NSApplication::shared().isActive();
    };
    o.activateAllWindows = [] {
        if (auto me = mac::NSRunningApplication::withProcessIdentifier(::getpid()))
            me->activate();
    };
    o.log = standardLog;
    return o;
}

} // namespace

void WindowSlot::setBuilder(Builder builder) {
    slotBuilder() = std::move(builder);
}

WindowSlot& WindowSlot::setup() {
    // No sidebar here, while `settings` passes true. Apart from the title, this flag is all the
    // builder is given to tell the two windows apart.
    static WindowSlot slot("Set up " + Product::name(), false, slotOutside());
    return slot;
}

WindowSlot& WindowSlot::settings() {
    static WindowSlot slot(Product::name() + " Settings", true, slotOutside());
    return slot;
}

MenuBarItem::Outside MenuBarItem::Outside::system() {
    Outside o;
    o.defaults = [] { return appDefaults().dictionaryRepresentation(); };
    o.writeInteger = [](std::string_view key, std::int64_t value) {
        appDefaults().set(key, PlistValue(value));
    };
    o.makeStatusItem = [](const std::string& name) { return mac::makeStatusItem(name); };
    o.frontmost = []() -> std::optional<FrontApp> {
        const auto app = mac::NSWorkspace::frontmostApplication();
        // An app without a bundle identifier counts as no front app at all. One with an identifier
        // but an empty name uses the identifier for both, so "com.example.tool" also becomes the
        // name.
        if (!app || !app->bundleIdentifier)
            return std::nullopt;
        const std::string& id = *app->bundleIdentifier;
        return FrontApp{id, app->localizedName.empty() ? id : app->localizedName};
    };
    o.prefs = []() -> const Prefs& { return PrefsStore::shared().prefs(); };
    // Tests the one bit in the flags held at the moment of the call, so Option together with Shift
    // still counts as held.
    o.optionHeld = [] { return (mac::NSEventModifierFlags() & mac::flags::alternate) != 0; };
    o.run = [](const QuickAction& action) { QuickMenu::shared().run(action); };
    o.dumpWindows = [] { WindowStore::shared().dumpToLog(); };
    return o;
}

QuickMenu::Outside QuickMenu::Outside::system() {
    Outside o;
    o.prefs = []() -> const Prefs& { return PrefsStore::shared().prefs(); };
    // Takes a whole Prefs, so a caller changing one field should start from a copy of the current
    // value; otherwise the other fields are replaced as well.
    o.setPrefs = [](Prefs prefs) { PrefsStore::shared().set(std::move(prefs)); };
    o.showSettings = [](std::optional<SettingsTab> tab) { WindowSlot::settings().show(tab); };
    o.showSetup = [] { WindowSlot::setup().show(); };
    // Asks the event loop to end and then returns, so code after the call still runs.
    o.quit = [] { QCoreApplication::quit(); };
    o.toggleDesktop = [] { TaskbarModule::shared().toggleDesktop(); };
    o.readBool = [](std::string_view key) { return appDefaults().boolForKey(key); };
    o.writeBool = [](std::string_view key, bool value) {
        appDefaults().set(key, PlistValue(value));
    };
    o.screens = [] { return mac::NSScreenFrames(); };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    o.showHideHint = [](const Rect& screen) {
        if (!hideHintSink())
            return;
        // The match is exact, so `screen` must be the whole frame of a current screen; if the
        // arrangement has changed since, no hint appears. For a 1440 by 900 screen with a 25-point
        // menu bar, the sink receives the 1440 by 875 visible frame.
        for (const mac::NSScreen& s : mac::NSScreens())
            if (s.frame == screen) {
                hideHintSink()(s.visibleFrame);
                return;
            }
    };
    return o;
}

std::function<void(const Rect& visibleFrame)>& hideHintSink() {
    static std::function<void(const Rect&)> sink;
    return sink;
}

QuickMenu& QuickMenu::shared() {
    static QuickMenu menu(mac::systemScheduler(), Outside::system());
    return menu;
}

SetupController& SetupController::shared() {
    // The permission and the preferences store are made as arguments, before this controller is
    // complete. Statics are destroyed in reverse order, so both outlive the controller that refers
    // to them.
    static SetupController controller(
        mac::systemScheduler(), Permission::shared(), KeyboardModule::shared(),
        PrefsStore::shared(), [] {
            // Inside this member function the name means `SetupController::Outside`. The lambda is
            // called on the spot, only to fill the struct within the argument list.
            Outside o;
            o.requestAccessibility = [] { Permission::shared().requestAccessibility(); };
            o.openLoginItems = [] { mac::SMAppService::openSystemSettingsLoginItems(); };
            o.openURL = [](std::string_view url) { mac::NSWorkspace::openURL(url); };
            o.requestScreenCapture = [] { mac::CGRequestScreenCaptureAccess(); };
            o.reveal = [](const std::string& path) {
                mac::NSWorkspace::activateFileViewerSelecting({path});
            };
            o.bundlePath = [] { return mac::Bundle::main().bundlePath(); };
            o.showSettings = [] { WindowSlot::settings().show(); };
            o.closeSetup = [] { WindowSlot::setup().close(); };
            return o;
        }());
    return controller;
}

AppDelegate::Outside AppDelegate::Outside::system() {
    Outside o;
    o.handOverToLaunchd = [] {
        // The supervisor exists only for this call; just its answer is passed on.
        return LaunchdSupervision(LaunchdSupervision::Outside::system()).handOverToLaunchd();
    };
    o.exit = [](int status) { mac::exitProcess(status); };
    o.startWatchdog = [] { Watchdog::shared().start(); };
    // The explicit reference types here and in the next two closures hand out the shared objects
    // themselves; a deduced type would ask for a copy.
    o.prefsStore = []() -> PrefsStore& { return PrefsStore::shared(); };
    o.permission = []() -> Permission& { return Permission::shared(); };
    o.modules = []() -> ModuleRegistry& { return ModuleRegistry::shared(); };
    o.makeMenuBarItem = [] {
        return std::make_unique<MenuBarItem>(MenuBarItem::Outside::system());
    };
    o.startUpdater = [] { UpdaterController::shared(); };
    o.restoreWindowsSettings = [] {
        restoreSystemSettings();
        setLinearPointer(false);
    };
    // The `app::` is needed: inside this struct's member function the plain name finds the
    // `restoreDock` member, not the free function.
    o.restoreDock = [] { app::restoreDock(); };
    o.scanCrashReports = [] { CrashScanner(CrashScanner::Outside::system()).scanCrashReports(); };
    // A key that was never written reads as false, so a first launch counts as not shown.
    // `setSetupShown` must write this same key.
    o.setupShown = [] { return appDefaults().boolForKey("setupShown"); };
    o.setSetupShown = [] { appDefaults().set("setupShown", PlistValue(true)); };
    o.showSetup = [] { WindowSlot::setup().show(); };
    o.showSettings = [] { WindowSlot::settings().show(); };
    // The empty block does no work: `sync` returns once the queue has run it, which on a serial
    // queue means everything queued earlier is done. Calling it from that queue itself would
    // deadlock.
    o.waitForDockQueue = [] { dockQueue().sync([] {}); };
    return o;
}

} // namespace dovrane::app
