#pragma once

// The messages of the three programs as typed records: one record for each
// notice of KeysBridge.h, and one encoder and one decoder between a record
// and the notice that travels (name, object, user info). Only these two
// spell the user info's members; senders build a record, receivers decode
// one.

#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/KeyRule.h"
#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/WindowAction.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dovrane {

/// The captured-key notification's user info: always "key" (an arrow's raw
/// value, "commit", "cancel" or "ended") and "fine" (true only for a fine
/// arrow).
PlistMap userInfo(const CaptureKey& key);

/// The capture key a notification's user info names; nothing without a
/// string "key" or for an unknown one. A missing or non-boolean "fine" reads
/// as false.
std::optional<CaptureKey> captureKeyFromUserInfo(const PlistMap& info);

namespace KeysBridge {

// Keyboard helper to main app.

/// A lone Win tap: open the Start menu.
struct StartMenu {
    static constexpr std::string_view name = startMenu;
    friend bool operator==(const StartMenu&, const StartMenu&) = default;
};

/// Win with a digit: focus taskbar button `index` (1 to 9).
struct FocusButton {
    static constexpr std::string_view name = focusButton;
    int index = 0;
    friend bool operator==(const FocusButton&, const FocusButton&) = default;
};

/// A rule's built-in `showDesktop` action (Win+D).
struct ShowDesktop {
    static constexpr std::string_view name = showDesktop;
    friend bool operator==(const ShowDesktop&, const ShowDesktop&) = default;
};

/// Show, step, commit or cancel the window switcher.
struct Switcher {
    static constexpr std::string_view name = switcher;
    KeyRouter::SwitcherEvent event{};
    bool backwards = false;
    friend bool operator==(const Switcher&, const Switcher&) = default;
};

/// A rule's window output.
struct Window {
    static constexpr std::string_view name = window;
    WindowAction action{};
    friend bool operator==(const Window&, const Window&) = default;
};

/// A rule's built-in action that the main app performs.
struct Extra {
    static constexpr std::string_view name = extra;
    KeyAction action{};
    friend bool operator==(const Extra&, const Extra&) = default;
};

/// A key of keyboard capture, or its end.
struct Captured {
    static constexpr std::string_view name = captured;
    CaptureKey key;
    friend bool operator==(const Captured&, const Captured&) = default;
};

/// The helper runs, and whether it holds the Accessibility permission.
struct Alive {
    static constexpr std::string_view name = alive;
    bool trusted = false;
    friend bool operator==(const Alive&, const Alive&) = default;
};

// Main app to keyboard helper.

/// Start (`on`) or end keyboard capture for moving and sizing a window.
struct Capture {
    static constexpr std::string_view name = capture;
    bool on = false;
    friend bool operator==(const Capture&, const Capture&) = default;
};

/// One of the main app's panels has the keyboard (`on`), as a Run box or a
/// Start menu search does without the app coming forward, or none has.
struct KeyPanel {
    static constexpr std::string_view name = keyPanel;
    bool on = false;
    friend bool operator==(const KeyPanel&, const KeyPanel&) = default;
};

/// Is the helper running? Answered with `Alive`.
struct Ping {
    static constexpr std::string_view name = ping;
    friend bool operator==(const Ping&, const Ping&) = default;
};

/// The settings document changed; read it again.
struct PrefsChanged {
    static constexpr std::string_view name = prefsChanged;
    friend bool operator==(const PrefsChanged&, const PrefsChanged&) = default;
};

// Finder extension to keyboard helper; the folder travels as the object.

/// A new text document in `folder`.
struct NewTextFile {
    static constexpr std::string_view name = newTextFile;
    std::string folder;
    friend bool operator==(const NewTextFile&, const NewTextFile&) = default;
};

/// A new folder in `folder`.
struct NewFolder {
    static constexpr std::string_view name = newFolder;
    std::string folder;
    friend bool operator==(const NewFolder&, const NewFolder&) = default;
};

using Message = std::variant<StartMenu, FocusButton, ShowDesktop, Switcher, Window, Extra, Captured,
                             Alive, Capture, KeyPanel, Ping, PrefsChanged, NewTextFile, NewFolder>;

/// A distributed notification as it travels.
struct Notice {
    std::string name;
    std::optional<std::string> object;
    PlistMap userInfo;
    friend bool operator==(const Notice&, const Notice&) = default;
};

/// The notice that carries `message`.
Notice encode(const Message& message);

/// The message a notice carries; nothing for a name that is none of these
/// or for a notice without what its record needs. Members that only refine
/// a message read as false when missing or not booleans, as a receiver has
/// always read them.
std::optional<Message> decode(std::string_view name, const std::optional<std::string>& object,
                              const PlistMap& userInfo);

/// `decode` for receivers that listen for one name only.
template <class M>
std::optional<M> decodeAs(const std::optional<std::string>& object, const PlistMap& userInfo) {
    auto message = decode(M::name, object, userInfo);
    if (!message)
        return std::nullopt;
    return std::get<M>(std::move(*message));
}

} // namespace KeysBridge

} // namespace dovrane
