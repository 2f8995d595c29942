#pragma once

// When the taskbar's window-preview flyout opens, switches and closes as the
// pointer moves over task buttons and the flyout.

#include "DovraneKit/RawEnum.h"

#include <optional>
#include <type_traits>
#include <variant>

namespace dovrane {

/// The one timer the previews run.
DOVRANE_RAW_ENUM(PreviewTimer,
                 open, ///< on expiry, show the preview of the hovered button
                 close ///< on expiry, hide the preview
);

/// The state machine behind the previews, over a button identity B (any type
/// with equality). Plain value; the previews module owns it on the main
/// thread and, after every `handle`:
///   1. cancels its timer when `timer` is none;
///   2. otherwise, when `handle` returned a timer, restarts its timer with
///      `openDelay` or `closeDelay`, feeding `Fired` on expiry;
///   3. otherwise leaves the running timer alone;
///   4. shows the flyout for `shown`, or hides it when that is none.
template <class B>
struct PreviewHover {
    using Timer = PreviewTimer;

    // Events, one per case.
    /// The pointer enters a task button.
    struct Enter {
        B button;
        friend bool operator==(const Enter&, const Enter&) = default;
    };
    /// The pointer leaves a task button.
    struct Exit {
        B button;
        friend bool operator==(const Exit&, const Exit&) = default;
    };
    /// The pointer enters the flyout.
    struct EnterPreview {
        friend bool operator==(const EnterPreview&, const EnterPreview&) = default;
    };
    /// The pointer leaves the flyout.
    struct ExitPreview {
        friend bool operator==(const ExitPreview&, const ExitPreview&) = default;
    };
    /// The running timer expired.
    struct Fired {
        friend bool operator==(const Fired&, const Fired&) = default;
    };
    /// Close at once (the switcher opens, for one).
    struct Dismiss {
        friend bool operator==(const Dismiss&, const Dismiss&) = default;
    };
    using Event = std::variant<Enter, Exit, EnterPreview, ExitPreview, Fired, Dismiss>;

    static constexpr double openDelay = 0.4;  ///< seconds
    static constexpr double closeDelay = 0.3; ///< seconds

    /// The button under the pointer.
    std::optional<B> hovered;
    /// The button whose flyout is shown.
    std::optional<B> shown;
    bool overPreview = false;
    /// The timer that should be running.
    std::optional<Timer> timer;

    /// Takes one event; answers the timer to start now, replacing any that
    /// runs, or none to start nothing new.
    std::optional<Timer> handle(const Event& event) {
        const std::optional<Timer> old = timer;
        return std::visit(
            [&](const auto& e) -> std::optional<Timer> {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, Enter>) {
                    hovered = e.button;
                    if (!shown) {
                        timer = Timer::open;
                        return Timer::open;
                    }
                    // A flyout is up: follow the pointer at once.
                    shown = e.button;
                    timer.reset();
                    return std::nullopt;
                } else if constexpr (std::is_same_v<E, Exit>) {
                    if (hovered != e.button)
                        return std::nullopt;
                    hovered.reset();
                    if (!shown) {
                        timer.reset();
                        return std::nullopt;
                    }
                    return closeUnlessOver(old);
                } else if constexpr (std::is_same_v<E, EnterPreview>) {
                    if (!shown)
                        return std::nullopt;
                    overPreview = true;
                    if (old == Timer::close)
                        timer.reset();
                    return std::nullopt;
                } else if constexpr (std::is_same_v<E, ExitPreview>) {
                    overPreview = false;
                    if (!shown || hovered)
                        return std::nullopt;
                    return closeUnlessOver(old);
                } else if constexpr (std::is_same_v<E, Fired>) {
                    if (old == Timer::open)
                        shown = hovered;
                    else if (old == Timer::close)
                        shown.reset();
                    timer.reset();
                    return std::nullopt;
                } else {
                    shown.reset();
                    timer.reset();
                    overPreview = false;
                    return std::nullopt;
                }
            },
            event);
    }

    friend bool operator==(const PreviewHover&, const PreviewHover&) = default;

private:
    /// Starts the close delay, unless the pointer rests on the flyout or the
    /// delay already runs (a repeated leave does not restart it).
    std::optional<Timer> closeUnlessOver(std::optional<Timer> old) {
        if (overPreview || old == Timer::close)
            return std::nullopt;
        timer = Timer::close;
        return Timer::close;
    }
};

} // namespace dovrane
