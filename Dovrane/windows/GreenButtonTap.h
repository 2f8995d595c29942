#pragma once

// A click on the green (zoom) button of another app's window maximises the
// window the Windows way: an event tap on a thread of its own watches every
// left mouse-down and mouse-up, recognises a plain click on a green button
// from the z-order snapshot, and either keeps both events from the app and
// has the windows module maximise (or restore) the window, or lets them
// through with Option added, so that macOS zooms instead of going full
// screen.
//
// Threads: `start` and `stop` on the main thread; the tap's callback on the
// thread "Dovrane green button"; the menu-tracking notices where the
// notification centre delivers them. The state has a lock of its own, never
// held together with the z-order snapshot's, and never held across a call to
// the tap's service or to `fire`.

#include "DovraneKit/GreenButtonGate.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RawEnum.h"
#include "desktop/WindowServices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace dovrane::windows {

class GreenButtonTap final {
public:
    enum class Mode {
        /// The press and release never reach the app; the click maximises.
        swallow,
        /// Both pass with Option added; nothing else happens.
        addOption,
    };

    struct Outside {
        /// The windows front to back with their green buttons (a copy of
        /// the published z-order snapshot). Any thread.
        std::function<std::vector<ClickTarget>()> targets;
        /// Hands the maximise of that window to the main thread, then calls
        /// the completion there. Called on the tap thread.
        std::function<void(std::uint32_t, std::function<void()>)> fire;
        /// Seconds of system uptime. Any thread.
        std::function<double()> uptime;
        /// Observes a distributed notification by name; the handler may run
        /// on any thread.
        std::function<Subscription(std::string_view name, std::function<void()>)> observe;
        /// A line of the standard log.
        std::function<void(std::string_view)> log;
        /// Runs the tap on its thread.
        desktop::LeftButtonTap runTap;

        /// Live: the distributed notification centre and the system's taps;
        /// the owner adds the targets and what a click fires.
        static Outside live();
    };

    explicit GreenButtonTap(Outside outside);
    ~GreenButtonTap();
    GreenButtonTap(const GreenButtonTap&) = delete;
    GreenButtonTap& operator=(const GreenButtonTap&) = delete;

    /// The mode of the stored "greenButtonMode": exactly "addOption" gives
    /// addOption, anything else (or nothing) swallow.
    static Mode storedMode(const std::optional<PlistValue>& stored);

    /// Starts the tap with the mode, or only changes the mode when it runs;
    /// true when a tap runs afterwards. Main thread.
    bool start(Mode mode);
    /// Removes the tap and ends its thread; safe when not running. Main thread.
    void stop();

    bool running() const;
    /// The mode in effect.
    Mode mode() const;

    /// The tap's callback: what becomes of the event.
    desktop::TapVerdict handle(const desktop::TapEvent& event);

private:
    struct State {
        GreenButtonGate gate;
        Mode mode = Mode::swallow;
        /// Uptime at which a menu began tracking.
        std::optional<double> menuSince;
        /// A mouse-down came while that menu was open.
        bool menuClicked = false;
        /// The running tap.
        std::shared_ptr<void> tap;
    };

    void menuTracking(bool began);

    Outside outside_;
    mutable std::mutex lock_; // guards state_
    State state_;
    /// A maximise was handed to the main thread and has not run yet.
    std::atomic<bool> pending_{false};
    std::vector<Subscription> menuTokens_;
};

/// Whether the green-button tap is wanted but the system refused it; the
/// Windows settings page shows it.
class GreenButtonStatus final {
public:
    Published<bool> refused{false};
};

} // namespace dovrane::windows

template <>
struct dovrane::RawNames<dovrane::windows::GreenButtonTap::Mode> {
    static constexpr std::array names{"swallow"sv, "addOption"sv};
    static constexpr dovrane::windows::GreenButtonTap::Mode last =
        dovrane::windows::GreenButtonTap::Mode::addOption;
};
