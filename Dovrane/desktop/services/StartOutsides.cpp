// The small modules of the start area over the Mac.

#include "DovraneKit/KeysBridge.h"
#include "desktop/MacStatusItem.h"
#include "desktop/MacWindowServices.h"
#include "desktop/QuitOnCloseMac.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Log.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "start/MenuBarModule.h"
#include "start/QuitOnCloseModule.h"

#include <climits>
#include <map>

namespace dovrane::desktop {

namespace {

/// A number of the window list, integer or real.
std::optional<double> listNumber(const PlistMap& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    // An alpha stored as the integer 1 comes back as 1.0, so callers needn't care which form the
    // list used.
    if (const auto* i = it->second.asInteger())
        return static_cast<double>(*i);
    if (const auto* r = it->second.asReal())
        return *r;
    return std::nullopt;
}

// Stricter than listNumber: a real is not rounded, so a window number stored as 3.0 gives nullopt.
std::optional<std::int64_t> listInteger(const PlistMap& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    if (const auto* i = it->second.asInteger())
        return *i;
    return std::nullopt;
}

// Keeps apart only the answers the module has a name for; every other accessibility error, a
// timeout included, becomes failed.
start::QuitOnCloseModule::AXResult axResult(mac::AXError error) {
    using AXResult = start::QuitOnCloseModule::AXResult;
    switch (error) {
    case mac::kAXErrorSuccess:
        return AXResult::success;
    case mac::kAXErrorNoValue:
        return AXResult::noValue;
    case mac::kAXErrorActionUnsupported:
        return AXResult::actionUnsupported;
    default:
        return AXResult::failed;
    }
}

// Carries an attribute's value over by the type it holds, turning Mac elements into the module's
// own, singly or in a list. Other types, such as the Point and Size that extrasOf reads directly,
// come out as a default-constructed answer.
start::QuitOnCloseModule::AXAnswer axAnswer(const mac::AXValue& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return *b;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return *i;
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    if (const auto* e = std::get_if<mac::AXUIElement>(&value))
        return element(*e);
    if (const auto* list = std::get_if<std::vector<mac::AXUIElement>>(&value)) {
        std::vector<AXElement> elements;
        elements.reserve(list->size());
        for (const mac::AXUIElement& e : *list)
            elements.push_back(element(e));
        return elements;
    }
    return {};
}

} // namespace

start::QuitOnCloseModule::Event quitEvent(const mac::CGEvent& event) {
    using Kind = start::QuitOnCloseModule::Event::Kind;
    start::QuitOnCloseModule::Event heard;
    switch (event.type) {
    case mac::CGEventType::leftMouseDown:
        heard.kind = Kind::leftMouseDown;
        break;
    case mac::CGEventType::leftMouseUp:
        heard.kind = Kind::leftMouseUp;
        break;
    case mac::CGEventType::keyDown:
        heard.kind = Kind::keyDown;
        break;
    // Other event types keep the kind that Event starts with, yet still get their location,
    // command flag and characters below.
    default:
        break;
    }
    heard.location = event.location;
    // Only the command bit is tested, so command held together with shift or option counts as
    // well.
    heard.command = (event.flags & mac::flags::command) != 0;
    heard.characters = event.unicode;
    return heard;
}

start::QuitOnCloseModule::ListEntry quitListEntry(const PlistMap& entry) {
    start::QuitOnCloseModule::ListEntry listed;
    // The range is checked before narrowing, since a cast alone could name the wrong process:
    // 4294967297 would turn into pid 1. A missing or outsized pid leaves owner as ListEntry starts
    // it.
    if (const auto pid = listInteger(entry, mac::kCGWindowOwnerPID);
        pid && *pid >= INT32_MIN && *pid <= INT32_MAX)
        listed.owner = static_cast<std::int32_t>(*pid);
    listed.number = listInteger(entry, mac::kCGWindowNumber);
    listed.layer = listInteger(entry, mac::kCGWindowLayer);
    const auto onScreen = entry.find(mac::kCGWindowIsOnscreen);
    // The window list may leave this key out for windows that are off screen, so a missing key, or
    // a value that isn't a boolean, counts as not on screen. The first asBool tests the type, the
    // dereferenced one the value.
    listed.onScreen =
        onScreen != entry.end() && onScreen->second.asBool() && *onScreen->second.asBool();
    listed.alpha = listNumber(entry, mac::kCGWindowAlpha);
    if (const auto bounds = entry.find(mac::kCGWindowBounds); bounds != entry.end())
        listed.bounds = mac::CGRectMakeWithDictionaryRepresentation(bounds->second);
    return listed;
}

} // namespace dovrane::desktop

namespace dovrane::start {

// Fills each hook with a lambda over the Mac calls. The monitor hooks share keyMonitors through a
// shared_ptr, so a token handed out by one copy of the Outside can be removed through another.
QuitOnCloseModule::Outside QuitOnCloseModule::Outside::system() {
    Outside o;
    // Mouse and key monitors are two on this Mac: one token stands for both.
    auto keyMonitors = std::make_shared<std::map<std::uint64_t, std::uint64_t>>();
    o.addEventMonitor = [keyMonitors](std::function<void(const Event&)> handler) {
        // The mouse monitor gets a copy of this lambda and the key monitor the original, so
        // handler exists twice. State it must keep across mouse and key events has to be held by
        // reference or pointer, not by value.
        auto heard = [handler = std::move(handler)](const mac::CGEvent& event) {
            handler(desktop::quitEvent(event));
        };
        const std::uint64_t mouse = mac::NSEventAddGlobalMonitorForEvents(
            mac::NSEventMaskLeftMouseDown | mac::NSEventMaskLeftMouseUp, heard);
        // The key monitor is added only once there is a mouse token to file it under; without one
        // nothing could ever remove it. A 0 returned from here means that neither monitor was
        // added.
        if (mouse)
            (*keyMonitors)[mouse] = mac::NSEventAddGlobalKeyDownMonitor(std::move(heard));
        return mouse;
    };
    o.removeEventMonitor = [keyMonitors](std::uint64_t token) {
        mac::NSEventRemoveMonitor(token);
        // The key monitor's own token may be 0 if adding it failed, hence the check before
        // removing it. Erasing the entry keeps a second call with the same token from removing the
        // key monitor twice.
        if (const auto it = keyMonitors->find(token); it != keyMonitors->end()) {
            if (it->second)
                mac::NSEventRemoveMonitor(it->second);
            keyMonitors->erase(it);
        }
    };
    o.observeTerminations = [](std::function<void(std::optional<pid_t>)> handler) {
        return mac::NSWorkspace::addObserver(
            mac::NSWorkspaceDidTerminateApplicationNotification,
            [handler = std::move(handler)](const std::optional<mac::NSRunningApplication>& app) {
                // A notification that names no app is still passed on, as nullopt, so the handler
                // learns that something ended without knowing which process.
                handler(app ? std::optional(app->processIdentifier) : std::nullopt);
            });
    };
    o.stopObservingTerminations = [](std::uint64_t token) {
        mac::NSWorkspace::removeObserver(token);
    };
    o.frontmostPid = [] {
        const auto app = mac::NSWorkspace::frontmostApplication();
        // 0 stands for no frontmost app, so callers must test for it before using the result as a
        // process.
        return app ? app->processIdentifier : pid_t{0};
    };
    o.runningApplication = [](pid_t pid) -> std::optional<RunningApp> {
        const auto app = mac::NSRunningApplication::withProcessIdentifier(pid);
        if (!app)
            return std::nullopt;
        // An app object can still be found for a process that has just ended; terminated is passed
        // on so that the caller can tell.
        return RunningApp{app->bundleIdentifier,
                          app->activationPolicy == mac::NSApplicationActivationPolicy::regular,
                          app->terminated};
    };
    o.prefs = [] { return QuitPrefs{}; };
    o.windowList = [](Listing listing) -> std::optional<std::vector<ListEntry>> {
        // The on-screen listing leaves out desktop elements such as the wallpaper and icons. The
        // other listing takes in windows that are hidden, minimised or on another space, which is
        // why ListEntry carries onScreen.
        const auto list = mac::CGWindowListCopyWindowInfo(
            listing == Listing::onScreen
                ? mac::kCGWindowListOptionOnScreenOnly | mac::kCGWindowListExcludeDesktopElements
                : mac::kCGWindowListOptionAll,
            0);
        // Keeps a list that couldn't be had, nullopt, apart from a list with no windows, an empty
        // vector.
        if (!list)
            return std::nullopt;
        std::vector<ListEntry> entries;
        entries.reserve(list->size());
        for (const PlistMap& entry : *list)
            entries.push_back(desktop::quitListEntry(entry));
        return entries;
    };
    o.spacesForWindows = [](int mask, std::vector<std::uint32_t> numbers) {
        return std::optional(
            mac::CGSCopySpacesForWindows(mac::CGSMainConnectionID(), mask, numbers));
    };
    o.application = [](pid_t pid) {
        return desktop::element(mac::AXUIElementCreateApplication(pid));
    };
    o.copyAttribute = [](const AXElement& element, std::string_view attribute, AXAnswer& value) {
        mac::AXValue read;
        const mac::AXError error =
            mac::AXUIElementCopyAttributeValue(desktop::macElement(element), attribute, read);
        // Written even when the read failed, so the returned result has to be checked before value
        // is used.
        value = desktop::axAnswer(read);
        return desktop::axResult(error);
    };
    o.perform = [](const AXElement& element, std::string_view action) {
        return desktop::axResult(
            mac::AXUIElementPerformAction(desktop::macElement(element), action));
    };
    o.terminate = [](pid_t pid) {
        // The process is looked up again by pid and nothing happens if it is gone. terminate is a
        // request that the app may put off or refuse, for instance over unsaved work, and its
        // answer isn't passed on.
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->terminate();
    };
    // The shared_ptr lets every copy of this hook write through the same Logger.
    o.log = [logger = std::make_shared<mac::Logger>("uk.co.kestovan.dovrane", "start")](
                std::string_view line) { logger->log(line); };
    return o;
}

MenuBarModule::Outside MenuBarModule::Outside::system() {
    Outside o;
    o.makeStatusItem = [](const std::string& name) { return desktop::makeStatusItem(name); };
    o.defaultsObject = [](std::string_view key) {
        // The window server writes the items' places as they move.
        mac::UserDefaults& defaults = mac::UserDefaults::standard();
        defaults.synchronize();
        return defaults.object(key);
    };
    o.setDefault = [](std::string_view key, PlistValue value) {
        mac::UserDefaults::standard().set(key, std::move(value));
    };
    o.observeControl = [](std::function<void(const PlistMap&)> handler) {
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            "uk.co.kestovan.dovrane.menuBar", std::nullopt, nullptr,
            [handler = std::move(handler)](const mac::Notification& n) { handler(n.userInfo); });
    };
    o.prefs = [] { return MenuBarPrefs{}; };
    o.mouseLocation = [] { return mac::NSEventMouseLocation(); };
    o.screens = [] {
        std::vector<Screen> screens;
        bool first = true;
        for (const mac::NSScreen& s : mac::NSScreens()) {
            // The flag marks the first screen, which AppKit defines as the one with its origin at
            // zero and the menu bar, not the one with keyboard focus. A screen without a number
            // gets 0, so 0 doesn't identify a screen.
            screens.push_back({s.number.value_or(0), s.frame, s.auxiliaryTopRightArea, first});
            first = false;
        }
        return screens;
    };
    o.statusBarThickness = [] {
        for (const mac::DisplayInfo& d : mac::CGGetActiveDisplayList())
            if (d.main)
                return d.menuBarHeight;
        // Used when no active display is marked as main.
        return 24.0;
    };
    o.runningApps = [] {
        std::vector<RunningApp> apps;
        for (const mac::NSRunningApplication& app : mac::NSWorkspace::runningApplications())
            apps.push_back({app.processIdentifier, !app.localizedName.empty()
                                                       ? app.localizedName
                                                       : app.bundleIdentifier.value_or("?")});
        return apps;
    };
    // Finds an app's menu bar extras by walking from the app to its AXExtrasMenuBar, then to that
    // bar's AXChildren, and asking each child for its place. An app without extras and an app that
    // fails to answer both give an empty list, so the caller can't tell them apart.
    o.extrasOf = [](const RunningApp& app) {
        std::vector<MenuBarItemFrame> frames;
        const mac::AXUIElement element = mac::AXUIElementCreateApplication(app.pid);
        // A hung app costs the scan a quarter of a second, no more.
        mac::AXUIElementSetMessagingTimeout(element, 0.25f);
        mac::AXValue bar;
        if (mac::AXUIElementCopyAttributeValue(element, "AXExtrasMenuBar", bar) !=
            mac::kAXErrorSuccess)
            return frames;
        // A successful read doesn't settle the type, so the variant is tested as well, here and
        // for the children below.
        const auto* barElement = std::get_if<mac::AXUIElement>(&bar);
        mac::AXValue children;
        if (!barElement || mac::AXUIElementCopyAttributeValue(*barElement, "AXChildren",
                                                              children) != mac::kAXErrorSuccess)
            return frames;
        const auto* items = std::get_if<std::vector<mac::AXUIElement>>(&children);
        if (!items)
            return frames;
        for (const mac::AXUIElement& item : *items) {
            mac::AXValue position, size;
            // An item that won't give its position or size is passed over alone; the other items
            // of the app are kept.
            if (mac::AXUIElementCopyAttributeValue(item, "AXPosition", position) !=
                    mac::kAXErrorSuccess ||
                mac::AXUIElementCopyAttributeValue(item, "AXSize", size) != mac::kAXErrorSuccess)
                continue;
            const auto* p = std::get_if<Point>(&position);
            const auto* s = std::get_if<Size>(&size);
            // Only the horizontal extent is kept: an item at (1200, 0) sized 30 by 24 becomes x
            // 1200 and width 30 under the app's name.
            if (p && s)
                frames.push_back({app.name, p->x, s->width});
        }
        return frames;
    };
    o.log = [logger = std::make_shared<mac::Logger>("uk.co.kestovan.dovrane", "start")](
                std::string_view line) { logger->log(line); };
    return o;
}

} // namespace dovrane::start
