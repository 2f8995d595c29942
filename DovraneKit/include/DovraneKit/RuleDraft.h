#pragma once

// The rule editor's working copy of one keyboard rule, the conversion
// between plain bundle identifiers and the exact patterns rules hold, and
// the test that finds the menu item whose shortcut is a given stroke.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/Keys.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/WindowAction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// An editable rule: the editor keeps one field per kind of output so that
/// switching kinds back and forth loses nothing. Plain value, owned by the
/// editor sheet on the main thread.
struct RuleDraft {
    /// What the rule does; the raw values are the texts of the editor's picker.
    enum class Kind { keys, app, shell, builtin, window };

    /// The key code that means "no shortcut recorded yet".
    static constexpr std::uint16_t noKey = 0xFFFF;

    /// The rule being edited: id, title, enabled, the shortcut (`from`,
    /// `mandatory`, `optional`), source, `postAtHID` and group come from here.
    KeyRule base;
    bool hasShortcut = false;
    Kind kind = Kind::keys;
    std::vector<KeyStroke> strokes;               ///< for `keys`
    std::string app;                              ///< for `app`: a bundle identifier or name
    std::string command;                          ///< for `shell`
    KeyAction action = KeyAction::lockScreen;     ///< for `builtin`
    WindowAction window = WindowAction::maximise; ///< for `window`
    /// App lists as bundle identifiers where a pattern is exact, else as the
    /// patterns themselves.
    std::vector<std::string> onlyIn;
    std::vector<std::string> notIn;

    /// The draft of an existing rule.
    explicit RuleDraft(const KeyRule& rule);

    /// The draft of a new user rule: id "user-" and a fresh UUID, no
    /// shortcut, kind `keys` with no strokes.
    static RuleDraft newDraft();

    /// Sets the shortcut to `stroke`'s key with its modifiers unsided;
    /// `base.optional` is kept.
    void record(const KeyStroke& stroke);

    /// The output the draft stands for now.
    KeyRule::Output output() const;

    /// The first thing that stops the draft from being saved, as the text
    /// the editor shows; nothing when it can be saved. `pcStyle`: the
    /// settings use the PC-style layout, where Win is left Control.
    std::optional<std::string> problem(bool pcStyle) const;

    /// The finished rule. Does not check `problem`. A title that is blank
    /// (spaces and tabs) becomes `defaultTitle`; plain identifiers in the
    /// app lists become exact patterns.
    KeyRule rule(std::string_view defaultTitle) const;

    friend bool operator==(const RuleDraft&, const RuleDraft&) = default;
};

template <>
struct RawNames<RuleDraft::Kind> {
    static constexpr std::array names{"Send keys"sv, "Open app"sv, "Run shell command"sv,
                                      "Built-in action"sv, "Window action"sv};
    static constexpr RuleDraft::Kind last = RuleDraft::Kind::window;
};

/// App patterns: the regular expressions of `KeyRule::onlyIn` and `notIn`,
/// searched in bundle identifiers.
namespace AppPattern {

/// "^", the identifier with its regular-expression characters escaped, "$".
std::string exact(std::string_view bundleID);

/// The identifier an exact pattern stands for; nothing for any other
/// pattern.
std::optional<std::string> bundleID(std::string_view pattern);

} // namespace AppPattern

/// Whether a menu item's shortcut, as Accessibility reports it (command
/// character, command virtual key, modifier mask), is `stroke`. `keyChar` is
/// the character `stroke.key` types on the current layout, when known.
bool menuShortcutMatches(std::optional<std::string_view> character,
                         std::optional<std::int64_t> virtualKey, std::int64_t axMods,
                         const KeyStroke& stroke, std::optional<std::string_view> keyChar);

} // namespace dovrane
