#pragma once

// The decision for every key event of the session. The keyboard helper's
// event tap hands the router each hardware key-down, key-up and flags change
// in order; the router answers whether to let the event through (as it is or
// rewritten) or swallow it, and what the helper must do besides. Between
// events it remembers what each held key's key-down decided, so repeats and
// key-ups agree with it, and it carries the lone Win and Alt taps, the
// modifier remaps of held modifier keys, the Alt+Tab switcher and the
// keyboard capture the main app uses to move and size windows.
//
// A plain value with no lock: the keyboard helper owns one behind its lock,
// calls `handle` on the event-tap thread and everything else under the same
// lock. `handle` runs inside the tap, which the system disables when it
// answers slowly: on the pass and rewrite paths it allocates nothing, held
// keys live in fixed storage and rules are looked up by key in `AppRules`.

#include "DovraneKit/AppRules.h"
#include "DovraneKit/KeyRule.h"
#include "DovraneKit/Keys.h"
#include "DovraneKit/LoneWinTap.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/WindowAction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace dovrane {

/// The keys reported during keyboard capture.
namespace capturekey {
/// An arrow key; `fine` when Shift was held.
struct Arrow {
    dovrane::Arrow arrow{};
    bool fine = false;
    friend bool operator==(const Arrow&, const Arrow&) = default;
};
/// Return or keypad Enter.
struct Commit {
    friend bool operator==(const Commit&, const Commit&) = default;
};
/// Escape.
struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
};
/// Capture ended without commit or cancel (reported by the keyboard helper).
struct Ended {
    friend bool operator==(const Ended&, const Ended&) = default;
};
} // namespace capturekey

using CaptureKey =
    std::variant<capturekey::Arrow, capturekey::Commit, capturekey::Cancel, capturekey::Ended>;

class KeyRouter {
public:
    enum class Kind { keyDown, keyUp, flagsChanged };

    /// Travels to the main app as its raw string in the switcher message.
    enum class SwitcherEvent { show, next, previous, commit, cancel };

    // Effects: what the keyboard helper must do besides passing or swallowing.
    /// Carry out the output of the rule that decided a key-down.
    struct Output {
        KeyRule::Output output;
        friend bool operator==(const Output&, const Output&) = default;
    };
    struct FocusButton {
        /// Taskbar position 1 to 9.
        int position = 0;
        friend bool operator==(const FocusButton&, const FocusButton&) = default;
    };
    struct Switcher {
        SwitcherEvent event{};
        /// Shift was held.
        bool backwards = false;
        friend bool operator==(const Switcher&, const Switcher&) = default;
    };
    struct Captured {
        CaptureKey key;
        friend bool operator==(const Captured&, const Captured&) = default;
    };
    /// The helper checks the tap still stands, then activates the menu bar.
    struct LoneAlt {
        double pressedAt = 0;
        friend bool operator==(const LoneAlt&, const LoneAlt&) = default;
    };
    struct StartMenu {
        friend bool operator==(const StartMenu&, const StartMenu&) = default;
    };
    using Effect = std::variant<Output, FocusButton, Switcher, Captured, LoneAlt, StartMenu>;

    struct Decision {
        /// Absent: swallow the event. Present: let it through carrying this
        /// key code and these modifiers.
        std::optional<KeyStroke> key;
        std::optional<Effect> effect;
        /// Capture ended by itself during this event (idle too long, or a key
        /// that is no capture key); the helper reports `captured(ended)`.
        bool captureEnded = false;
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    /// One event to post.
    struct Event {
        Kind kind{};
        KeyStroke key;
        friend bool operator==(const Event&, const Event&) = default;
    };

    /// What `releaseOutstanding` hands back.
    struct Release {
        std::vector<Event> keys;
        /// Capture was on; the helper reports `captured(ended)`.
        bool captureEnded = false;
        friend bool operator==(const Release&, const Release&) = default;
    };

    /// The longest gap, in seconds, between two keys of a keyboard capture.
    static constexpr double captureIdle = 10.0;

    explicit KeyRouter(AppRules app = {})
        : app(std::move(app)) {}

    // Set by the owner.
    /// The rules and remaps of the frontmost app.
    AppRules app;
    /// A lone Win tap opens the Start menu; Win with a digit may focus a
    /// taskbar button.
    bool winKey = true;
    /// Win with a digit focuses a taskbar button (needs `winKey` too).
    bool buttonKeys = true;
    /// Alt+Tab opens the window switcher.
    bool altTab = false;
    /// A lone Alt tap yields `LoneAlt`.
    bool altMenu = false;

    /// Keyboard capture is on since this time (its start or the last
    /// captured key); absent when off.
    std::optional<double> captureSince() const { return captureSince_; }
    /// The lone-tap detectors of the Win key (left Control) and the Alt key
    /// (left Option), as the routing left them.
    const LoneWinTap& winTap() const { return winTap_; }
    const LoneWinTap& altTap() const { return altTap_; }

    /// The switcher is showing.
    bool switching() const { return switching_; }

    /// Routes one event. `code` is the event's key code (for a flags change,
    /// the modifier key that changed), `mods` what is held as the event
    /// reports it, `at` its time in seconds on a monotonic clock.
    Decision handle(Kind kind, std::uint16_t code, Mods mods, bool autorepeat, double at);

    void setCapture(bool on, double at);

    /// A lone tap the pointer could spoil is in progress: the helper listens
    /// to mouse buttons and scrolling meanwhile.
    bool watchingPointer() const {
        return (winKey && winTap_.pressedAt) || (altMenu && altTap_.pressedAt);
    }

    /// The mouse was used: neither modifier was tapped alone.
    void interrupted() {
        winTap_.interrupted();
        altTap_.interrupted();
    }

    /// The events releasing what the router still holds (rewritten keys,
    /// remap targets), for the helper to post after it has stopped its taps;
    /// then forgets held keys, remaps, taps, the switcher and capture.
    Release releaseOutstanding();

    /// The events that press and release `stroke` while the user physically
    /// holds `held`: modifier changes to the stroke's set, key-down, key-up,
    /// and modifier changes back to `held`, one modifier key per event.
    static std::vector<Event> posting(KeyStroke stroke, Mods held);

private:
    /// What a held key's key-down decided. An output's payload is not kept:
    /// it was carried out once, and repeats and the key-up only swallow.
    struct Held {
        enum class What : std::uint8_t { rewrite, output, swallow };
        std::uint16_t code = 0;
        What what = What::swallow;
        KeyStroke rewrite;
    };

    /// Held keys in fixed storage, so that routing never allocates. Entries
    /// exist only for held keys whose key-down was not simply passed, so a
    /// handful at most; should more keys than `capacity` be held at once,
    /// the oldest entry gives way (its key-up then passes as itself).
    class HeldKeys {
    public:
        static constexpr std::size_t capacity = 32;
        const Held* find(std::uint16_t code) const;
        void set(Held held);
        std::optional<Held> take(std::uint16_t code);
        void clear() { count_ = 0; }
        const Held* begin() const { return entries_.data(); }
        const Held* end() const { return entries_.data() + count_; }

    private:
        std::array<Held, capacity> entries_{};
        std::size_t count_ = 0;
    };

    /// A remap fixed when its modifier key went down. Only `from` and `to`
    /// matter: its app list was settled when `app` was built.
    struct Remapped {
        Mods from;
        Mods to;
    };

    Mods applyRemaps(Mods x) const;
    Decision flagsChanged(std::uint16_t code, Mods mods, double at);
    Decision keyDown(std::uint16_t code, Mods m, bool autorepeat);
    Decision keyUp(std::uint16_t code, Mods m);

    std::optional<double> captureSince_;
    LoneWinTap winTap_{LoneWinTap::winKey, Mods::leftControl};
    LoneWinTap altTap_{LoneWinTap::altKey, Mods::leftOption};
    bool switching_ = false;
    HeldKeys held_;
    /// One slot per row of the modifier-key table.
    std::array<std::optional<Remapped>, 8> remapped_{};
    /// Every `from` of `remapped_`: with none of them held, no remap applies.
    Mods remappedFrom_;
};

template <>
struct RawNames<KeyRouter::SwitcherEvent> {
    static constexpr std::array names{"show"sv, "next"sv, "previous"sv, "commit"sv, "cancel"sv};
    static constexpr KeyRouter::SwitcherEvent last = KeyRouter::SwitcherEvent::cancel;
};

} // namespace dovrane
