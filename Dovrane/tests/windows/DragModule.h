#pragma once

// What the drag snapper's tests snap through: the windows module over the
// simulated Mac's windows and displays (no taskbar), hearing no notices,
// its settings side left alone, each frame it sets recorded; and the click
// targets read straight from the window server's list, where the app reads
// its z-order snapshot.

#include "desktop/MacScreens.h"
#include "desktop/MacWindowServices.h"
#include "mac/WindowServer.h"
#include "sim/World.h"
#include "windows/WindowsModule.h"
#include "windows/ZOrder.h"

#include <vector>

inline dovrane::windows::WindowsModule::Outside
dragModuleOutside(dovrane::windows::WindowStore& store, mac::Scheduler& scheduler,
                  std::vector<dovrane::Rect>& frames) {
    using namespace dovrane;
    windows::WindowsModule::Outside m = windows::WindowsModule::Outside::live(
        store, scheduler, [] { return dovrane::desktop::readScreens(); });
    m.areas = [] { return dovrane::desktop::readScreens().areas(); };
    m.log = [](std::string_view) {};
    m.leaveSettingsAlone();
    m.observe = [](std::string_view, std::function<void(const KeysBridge::Notice&)>) {
        return dovrane::Subscription([] {});
    };
    m.setFrame = [&frames, live = m.setFrame](std::uint32_t id, Rect frame) {
        frames.push_back(frame);
        live(id, frame);
    };
    return m;
}

inline std::vector<dovrane::ClickTarget> windowServerTargets() {
    std::vector<dovrane::ClickTarget> targets;
    for (const dovrane::PlistMap& entry :
         mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly |
                                             mac::kCGWindowListExcludeDesktopElements,
                                         mac::kCGNullWindowID)
             .value_or(std::vector<dovrane::PlistMap>{}))
        if (const auto target = dovrane::desktop::zOrderTarget(entry))
            targets.push_back(*target);
    return targets;
}

/// One display of 1440 x 900 under a 24 pt menu bar (work area 0, 24, 1440,
/// 876), or two side by side, with TextEdit frontmost holding `windows`.
inline sim::Json dragDesktop(const sim::Json& windows, bool twoDisplays = false) {
    sim::Json displays =
        sim::Json::array({sim::Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}});
    if (twoDisplays)
        displays.push_back({{"id", 2}, {"frame", {1440, 0, 1440, 900}}});
    return {{"displays", displays},
            {"trust", {{"Dovrane", {{"accessibility", true}}}}},
            {"apps",
             sim::Json::array({sim::Json{
                 {"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}, {"windows", windows}}})},
            {"frontmost", "TextEdit"}};
}

/// One document window, clear of the screen's edges.
inline const sim::Json dragDoc =
    sim::Json::array({{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}}});
