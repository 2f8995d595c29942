#pragma once

// Keyboard rules: when this key is pressed with these modifiers, in these
// apps, do this instead. User rules are stored in the settings document, so
// the JSON form here is a stored format.

#include "DovraneKit/Json.h"
#include "DovraneKit/Keys.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/WindowAction.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dovrane {

/// The system's own actions a shortcut can trigger.
DOVRANE_RAW_ENUM(KeyAction, lockScreen, showDesktop, runBox, powerMenu, menuBar, clipboard,
                 pasteImage, finderUp, finderCut, finderRefresh, newDesktop, closeDesktop,
                 desktopLeft, desktopRight);

/// The groups of the rule list and of `KeyboardPrefs.disabledGroups`.
DOVRANE_RAW_ENUM(KeyGroup, ctrlAsCmd, window, text, finder, system, user, karabiner, rectangle);

std::string_view title(KeyGroup group);

/// The title of a built-in action, as the rule list shows it.
std::string_view title(KeyAction action);

namespace keyoutput {
// What a rule does: one of six cases.
/// Produce this key with these modifiers instead of the trigger.
struct Key {
    std::uint16_t code = 0;
    Mods mods;
    friend bool operator==(const Key&, const Key&) = default;
};
/// Post these strokes, in order.
struct Keys {
    std::vector<KeyStroke> strokes;
    friend bool operator==(const Keys&, const Keys&) = default;
};
/// Open an app by bundle identifier or name.
struct OpenApp {
    std::string app;
    friend bool operator==(const OpenApp&, const OpenApp&) = default;
};
/// A shell command line the keyboard helper runs.
struct Shell {
    std::string command;
    friend bool operator==(const Shell&, const Shell&) = default;
};
struct Builtin {
    KeyAction action{};
    friend bool operator==(const Builtin&, const Builtin&) = default;
};
/// A window action, carried out by the main app.
struct Window {
    WindowAction action{};
    friend bool operator==(const Window&, const Window&) = default;
};
} // namespace keyoutput

struct KeyRule {
    /// What a rule does: one of six cases.
    using Key = keyoutput::Key;
    using Keys = keyoutput::Keys;
    using OpenApp = keyoutput::OpenApp;
    using Shell = keyoutput::Shell;
    using Builtin = keyoutput::Builtin;
    using Window = keyoutput::Window;
    using Output = std::variant<Key, Keys, OpenApp, Shell, Builtin, Window>;

    std::string id;
    std::string title;
    bool enabled = true;
    std::uint16_t from = 0;
    std::vector<ModReq> mandatory;
    OptionalMods optional = OptionalMods::none;
    Output to;
    /// Bundle-identifier patterns; when not empty the rule applies only in
    /// a frontmost app matching one.
    std::vector<std::string> onlyIn;
    std::vector<std::string> notIn;
    /// Which producer made the rule: "windows", "extras", "karabiner",
    /// "rectangle" or "user".
    std::string source = "windows";
    /// For a key output: swallow the event and post the output as new events
    /// rather than rewriting the event in place.
    bool postAtHID = false;
    std::optional<KeyGroup> group;

    /// The group the rule is listed under.
    KeyGroup shownGroup() const;

    /// The output is a window action.
    bool isWindowRule() const { return std::holds_alternative<Window>(to); }
    /// One of the window module's own shortcuts: a window output made by
    /// the built-in producer.
    bool isWindowsModuleKey() const { return isWindowRule() && source == "windows"; }

    /// The same trigger, scope and output (mandatory compared as a set).
    bool sameShortcut(const KeyRule& other) const;

    /// The trigger's key-cap words: the mandatory modifiers in stored order
    /// (repeats included, `optional` not shown), then the key (KeyNames).
    std::vector<std::string> shortcutKeys(bool pcStyle) const;
    /// `shortcutKeys` joined with "+".
    std::string shortcut(bool pcStyle) const;

    friend bool operator==(const KeyRule&, const KeyRule&) = default;
};

/// While a modifier key whose bit equals `from` is held, the router reports
/// `to` in its place, unless the frontmost app matches `notIn`.
struct ModifierRemap {
    Mods from;
    Mods to;
    std::vector<std::string> notIn;
    friend bool operator==(const ModifierRemap&, const ModifierRemap&) = default;
};

/// The outcome of matching one key-down against the rules.
namespace keyresult {
/// Let the event through with this key code and these modifiers.
struct Rewrite {
    std::uint16_t code = 0;
    Mods mods;
    friend bool operator==(const Rewrite&, const Rewrite&) = default;
};
/// Swallow the event; the keyboard helper carries out the output.
struct Output {
    KeyRule::Output output;
    friend bool operator==(const Output&, const Output&) = default;
};
/// Let the event through unchanged.
struct Pass {
    friend bool operator==(const Pass&, const Pass&) = default;
};
/// Drop the event.
struct Swallow {
    friend bool operator==(const Swallow&, const Swallow&) = default;
};
} // namespace keyresult

using KeyResult =
    std::variant<keyresult::Rewrite, keyresult::Output, keyresult::Pass, keyresult::Swallow>;

template <>
struct Codec<KeyRule::Output> {
    static KeyRule::Output decode(const Json& j);
    static Json encode(const KeyRule::Output& o);
    static void write(JsonWriter& w, const KeyRule::Output& o);
};

template <>
struct Codec<KeyRule> {
    static KeyRule decode(const Json& j);
    static Json encode(const KeyRule& r);
    static void write(JsonWriter& w, const KeyRule& r);
};

template <>
struct Codec<ModifierRemap> {
    static ModifierRemap decode(const Json& j);
    static Json encode(const ModifierRemap& r);
    static void write(JsonWriter& w, const ModifierRemap& r);
};

} // namespace dovrane
