#include "windows/WindowsModule.h"

#include "DovraneKit/KeysMessages.h"
#include "app/AppActions.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/Log.h"
#include "mac/Workspace.h"
#include "windows/SystemSettingsTakeover.h"
#include "windows/WindowStore.h"

#include <algorithm>
#include <ranges>
#include <variant>

namespace dovrane::app {

namespace {

/// Read on the app's queue.
std::optional<AXState> readAXState(const mac::AXUIElement& window) {
    const auto frame = axFrame(window);
    if (!frame)
        return std::nullopt;
    AXState state{*frame, std::nullopt, false};
    mac::AXValue fullScreen;
    if (mac::AXUIElementCopyAttributeValue(window, "AXFullScreen", fullScreen) ==
            mac::kAXErrorSuccess &&
        std::holds_alternative<bool>(fullScreen))
        state.fullScreen = std::get<bool>(fullScreen);
    bool settable = false;
    state.sizable =
        mac::AXUIElementIsAttributeSettable(window, "AXSize", settable) == mac::kAXErrorSuccess &&
        settable;
    return state;
}

} // namespace

WindowsModule::Outside WindowsModule::Outside::live(WindowStore& store, mac::Scheduler& scheduler,
                                                    std::function<Screens()> screens) {
    Outside o;
    o.areas = [screens] { return screens().areas(); };
    o.windows = [&store] { return store.windows(); };
    o.state = [&store](std::uint32_t id, std::function<void(std::optional<AXState>)> then) {
        const auto element = store.element(id);
        mac::pid_t pid = 0;
        if (!element || mac::AXUIElementGetPid(*element, pid) != mac::kAXErrorSuccess) {
            then(std::nullopt);
            return;
        }
        store.fetch(
            pid, [element = *element] { return readAXState(element); }, std::move(then));
    };
    o.setFrame = [&store](std::uint32_t id, Rect frame) {
        store.perform(id, setWindowFrame(frame));
    };
    o.setMinimised = [&store](std::uint32_t id, bool minimised) {
        store.perform(id, setWindowMinimised(minimised));
    };
    o.onScreen = [] {
        std::set<std::uint32_t> numbers;
        const auto list = mac::CGWindowListCopyWindowInfo(
            mac::kCGWindowListOptionOnScreenOnly | mac::kCGWindowListExcludeDesktopElements,
            mac::kCGNullWindowID);
        for (const PlistMap& window : list.value_or(std::vector<PlistMap>{})) {
            const auto it = window.find(mac::kCGWindowNumber);
            if (it != window.end() && it->second.asInteger())
                numbers.insert(static_cast<std::uint32_t>(*it->second.asInteger()));
        }
        return numbers;
    };
    o.now = [&scheduler] { return scheduler.clock().uptime(); };
    o.after = [&scheduler](double seconds, std::function<void()> block) {
        scheduler.mainQueue().asyncAfter(seconds, std::move(block));
    };
    o.focus = [&store](std::uint32_t id) { store.focus(id); };
    o.focusOrder = [&store] { return store.focusHistory(); };
    o.activate = [](std::int32_t pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->activate();
    };
    o.close = [&store](std::uint32_t id) { store.close(id); };
    o.capture = [](bool on) {
        const KeysBridge::Notice notice = KeysBridge::encode(KeysBridge::Capture{on});
        mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                                 notice.userInfo);
    };
    o.observe = [&scheduler](std::string_view name,
                             std::function<void(const mac::Notification&)> handler) {
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(name), std::nullopt, &scheduler.mainQueue(), std::move(handler));
    };
    o.log = [](std::string_view line) { mac::NSLog(line); };

    o.systemSettings = [](const SettingMap& wanted) { applySystemSettings(wanted); };
    o.linearPointer = [](bool on) { setLinearPointer(on); };
    o.visibles = [screens] {
        std::vector<Rect> visibles;
        for (const Screen& screen : screens().mainFirst())
            visibles.push_back(screen.visible);
        return visibles;
    };
    o.stageManager = [] {
        constexpr std::string_view domain = "com.apple.WindowManager";
        mac::preferences::appSynchronize(domain);
        const auto value = mac::preferences::copyAppValue("GloballyEnabled", domain);
        return value && value->asBool() && *value->asBool();
    };
    return o;
}

WindowsModule::WindowsModule(WindowStore& store, Outside outside)
    : store_(store)
    , outside_(std::move(outside))
    , access_({outside_.state, outside_.setFrame})
    , jobs_({outside_.after, outside_.log})
    , snapper_(access_, jobs_, running_,
               {outside_.windows, outside_.onScreen, outside_.areas, outside_.cycle,
                outside_.setMinimised, outside_.after})
    , moveSize_(access_, jobs_, {outside_.observe, outside_.capture, outside_.hint, outside_.after})
    , menu_(access_, snapper_, moveSize_, running_,
            {outside_.windows, outside_.menu, outside_.focus, outside_.focusOrder,
             outside_.activate, outside_.close, outside_.setMinimised})
    , settings_(running_,
                {outside_.prefs, outside_.prefsChanges, outside_.trustGranted,
                 outside_.systemSettings, outside_.linearPointer, outside_.zOrder,
                 outside_.startGreenButton, outside_.stopGreenButton, outside_.greenButtonRefused,
                 // The switch is read when used: its owner fills it after construction.
                 [this](bool on) { dragSnapping(on); }})
    , fills_(snapper_,
             {outside_.fitFill, outside_.visibles, outside_.stageManager, outside_.areas}) {
    foreignMoves = [this](const std::vector<Moved>& moves) { adoptFills(moves); };
    store_.addListener([this, alive = std::weak_ptr<int>(life_)](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

// ---------------------------------------------------------------- lifecycle

void WindowsModule::Outside::leaveSettingsAlone() {
    prefs = [] { return WindowsPrefs{}; };
    prefsChanges = [](std::function<void()>) { return mac::Subscription(); };
    trustGranted = [](std::function<void()>) { return mac::Subscription(); };
    systemSettings = [](const SettingMap&) {};
    linearPointer = [](bool) {};
    zOrder = [](bool, bool) {};
    startGreenButton = [] { return true; };
    stopGreenButton = [] {};
    greenButtonRefused = [](bool) {};
    fitFill = [] { return false; };
}

void WindowsModule::start() {
    if (running_)
        return;
    running_ = true;
    store_.join(Module::windows);
    token_ = outside_.observe(KeysBridge::window, [this](const mac::Notification& n) {
        if (const auto message = KeysBridge::decodeAs<KeysBridge::Window>(n.object, n.userInfo))
            handle(message->action);
    });
    settings_.start();
}

void WindowsModule::stop() {
    if (!running_)
        return;
    moveSize_.end(false);
    running_ = false;
    token_.reset();
    settings_.stop();
    snapper_.clear();
    history_ = {};
    access_.clear();
    jobs_.clear();
    store_.leave(Module::windows);
}

void WindowsModule::handle(WindowAction action) {
    if (action == WindowAction::windowMenu)
        menu_.open();
    else
        snapper_.handle(action);
}

// ---------------------------------------------------------------- window list

void WindowsModule::windowsChanged(const std::vector<WindowInfo>& windows) {
    if (!running_)
        return;
    moveSize_.windowsChanged(windows);
    std::set<std::uint32_t> ids;
    for (const WindowInfo& w : windows)
        ids.insert(w.id);
    snapper_.keep(ids);
    access_.keep(ids);
    std::vector<Moved> foreign;
    for (const Moved& move : history_.update(windows, outside_.now()))
        if (!access_.expectedMove(move))
            foreign.push_back(move);
    if (!foreign.empty())
        foreignMoves(foreign);
}

} // namespace dovrane::app
