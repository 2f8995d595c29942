// The small modules of the start area over the Mac.

#include "DovraneKit/KeysBridge.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Log.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "start/MenuBarModule.h"
#include "start/QuitOnCloseModule.h"

#include <map>

namespace dovrane::start {

QuitOnCloseModule::Outside QuitOnCloseModule::Outside::system() {
    Outside o;
    // Mouse and key monitors are two on this Mac: one token stands for both.
    auto keyMonitors = std::make_shared<std::map<std::uint64_t, std::uint64_t>>();
    o.addEventMonitor = [keyMonitors](std::function<void(const mac::CGEvent&)> handler) {
        const std::uint64_t mouse = mac::NSEventAddGlobalMonitorForEvents(
            mac::NSEventMaskLeftMouseDown | mac::NSEventMaskLeftMouseUp, handler);
        if (mouse)
            (*keyMonitors)[mouse] = mac::NSEventAddGlobalKeyDownMonitor(std::move(handler));
        return mouse;
    };
    o.removeEventMonitor = [keyMonitors](std::uint64_t token) {
        mac::NSEventRemoveMonitor(token);
        if (const auto it = keyMonitors->find(token); it != keyMonitors->end()) {
            if (it->second)
                mac::NSEventRemoveMonitor(it->second);
            keyMonitors->erase(it);
        }
    };
    o.observeTerminations = [](std::function<void(std::optional<mac::pid_t>)> handler) {
        return mac::NSWorkspace::addObserver(
            mac::NSWorkspaceDidTerminateApplicationNotification,
            [handler = std::move(handler)](const std::optional<mac::NSRunningApplication>& app) {
                handler(app ? std::optional(app->processIdentifier) : std::nullopt);
            });
    };
    o.stopObservingTerminations = [](std::uint64_t token) {
        mac::NSWorkspace::removeObserver(token);
    };
    o.frontmostPid = [] {
        const auto app = mac::NSWorkspace::frontmostApplication();
        return app ? app->processIdentifier : mac::pid_t{0};
    };
    o.runningApplication = [](mac::pid_t pid) {
        return mac::NSRunningApplication::withProcessIdentifier(pid);
    };
    o.prefs = [] { return QuitPrefs{}; };
    o.windowList = [](mac::CGWindowListOption option) {
        return mac::CGWindowListCopyWindowInfo(option, 0);
    };
    o.spacesForWindows = [](int mask, std::vector<std::uint32_t> numbers) {
        return std::optional(
            mac::CGSCopySpacesForWindows(mac::CGSMainConnectionID(), mask, numbers));
    };
    o.application = [](mac::pid_t pid) { return mac::AXUIElementCreateApplication(pid); };
    o.copyAttribute = [](const mac::AXUIElement& element, std::string_view attribute,
                         mac::AXValue& value) {
        return mac::AXUIElementCopyAttributeValue(element, attribute, value);
    };
    o.perform = [](const mac::AXUIElement& element, std::string_view action) {
        return mac::AXUIElementPerformAction(element, action);
    };
    o.terminate = [](mac::pid_t pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->terminate();
    };
    o.log = [logger = std::make_shared<mac::Logger>("uk.co.kestovan.dovrane", "start")](
                std::string_view line) { logger->log(line); };
    return o;
}

MenuBarModule::Outside MenuBarModule::Outside::system() {
    Outside o;
    o.makeStatusItem = [](const std::string& name) { return mac::makeStatusItem(name); };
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
            screens.push_back({s.number.value_or(0), s.frame, s.auxiliaryTopRightArea, first});
            first = false;
        }
        return screens;
    };
    o.statusBarThickness = [] {
        for (const mac::DisplayInfo& d : mac::CGGetActiveDisplayList())
            if (d.main)
                return d.menuBarHeight;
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
    o.extrasOf = [](const RunningApp& app) {
        std::vector<MenuBarItemFrame> frames;
        const mac::AXUIElement element = mac::AXUIElementCreateApplication(app.pid);
        // A hung app costs the scan a quarter of a second, no more.
        mac::AXUIElementSetMessagingTimeout(element, 0.25f);
        mac::AXValue bar;
        if (mac::AXUIElementCopyAttributeValue(element, "AXExtrasMenuBar", bar) !=
            mac::kAXErrorSuccess)
            return frames;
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
            if (mac::AXUIElementCopyAttributeValue(item, "AXPosition", position) !=
                    mac::kAXErrorSuccess ||
                mac::AXUIElementCopyAttributeValue(item, "AXSize", size) != mac::kAXErrorSuccess)
                continue;
            const auto* p = std::get_if<Point>(&position);
            const auto* s = std::get_if<Size>(&size);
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
