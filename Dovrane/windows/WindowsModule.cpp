/*
 * Builds the parts that act on windows, gives them the closures they need from `Outside`, and
 * switches them on and off as one. Between `start` and `stop`, key notices go through `handle` to
 * the window menu or the snapper, while window list changes go through `windowsChanged`, which
 * passes moves nobody here expected to `foreignMoves`. `running_` gates that path, and the
 * settings side reads the same flag by reference.
 */
#include "windows/WindowsModule.h"

#include "DovraneKit/KeysMessages.h"
#include "windows/WindowStore.h"

#include <algorithm>
#include <ranges>
#include <variant>

namespace dovrane::windows {

// The parts are built from `outside_`, not from the parameter, which has already been moved from.
// This relies on `outside_` and `running_` being declared before the parts in the class.
WindowsModule::WindowsModule(WindowStore& store, Outside outside)
    : store_(store)
    , outside_(std::move(outside))
    , access_({outside_.state, outside_.setFrame, outside_.frame, outside_.setPosition,
               outside_.onAppQueue})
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
    // The store keeps this listener, which captures a bare `this`. Once the module is destroyed
    // `life_` is gone, the weak pointer no longer locks, and the call does nothing.
    store_.addListener([this, alive = std::weak_ptr<int>(life_)](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

// ---------------------------------------------------------------- lifecycle

void WindowsModule::Outside::leaveSettingsAlone() {
    // Call this before constructing the module, since the settings side keeps its own copies of
    // these closures. Each gets a harmless body because calling an empty `std::function` throws.
    prefs = [] { return WindowsPrefs{}; };
    prefsChanges = [](std::function<void()>) { return Subscription(); };
    trustGranted = [](std::function<void()>) { return Subscription(); };
    systemSettings = [](const SettingMap&) {};
    linearPointer = [](bool) {};
    zOrder = [](bool, bool) {};
    // True means the tap was not refused, so no retry is left waiting for Accessibility trust.
    startGreenButton = [] { return true; };
    stopGreenButton = [] {};
    greenButtonRefused = [](bool) {};
    fitFill = [] { return false; };
}

void WindowsModule::start() {
    if (running_)
        return;
    // Set before the rest, because window lists and settings changes that arrive while it is false
    // are dropped.
    running_ = true;
    store_.join(Module::windows);
    token_ = outside_.observe(KeysBridge::window, [this](const KeysBridge::Notice& n) {
        if (const auto message = KeysBridge::decodeAs<KeysBridge::Window>(n.object, n.userInfo))
            handle(message->action);
    });
    settings_.start();
}

void WindowsModule::stop() {
    if (!running_)
        return;
    // Ends a keyboard move or size first, while the access and job parts it works through still
    // hold their state.
    moveSize_.end(false);
    running_ = false;
    token_.reset();
    settings_.stop();
    snapper_.clear();
    // A later start then compares frames with a fresh history, not with positions from before the
    // stop.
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
    // Keeps the moves the module did not cause. If the history reports windows 7 and 9 as moved
    // and `access_` expected the move of 7, only 9 is passed on.
    for (const Moved& move : history_.update(windows, outside_.now()))
        if (!access_.expectedMove(move))
            foreign.push_back(move);
    if (!foreign.empty())
        foreignMoves(foreign);
}

} // namespace dovrane::windows
