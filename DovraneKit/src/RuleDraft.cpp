/*
 * Keeps a key rule in a form that can be edited piece by piece and turns it back into a rule. The
 * constructor spreads the rule's output over separate fields, with kind telling which of them
 * counts, and rule() packs them up again on a copy of base, so whatever the draft does not edit
 * survives. App patterns are shown as plain bundle identifiers where that is possible and become
 * patterns again on the way out. rule() checks nothing itself; problem() is what tells whether the
 * draft is complete. A separate function compares a keystroke with a menu item's shortcut.
 */
#include "DovraneKit/RuleDraft.h"

#include "DovraneKit/Text.h"

#include <algorithm>
#include <array>

namespace dovrane {

namespace {

/// Characters that mean something in an ICU regular expression.
constexpr std::string_view regexSpecials = "\\^$.|?*+()[]{}";

/// The main row's digits 1 to 9; Win with one of them is the taskbar's.
constexpr std::array<std::uint16_t, 9> digitKeys{18, 19, 20, 21, 23, 22, 26, 28, 25};

// A pattern that is more than one exact identifier is kept as it stands, so the list keeps its
// length and order.
std::vector<std::string> plainIdentifiers(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    out.reserve(patterns.size());
    for (const auto& p : patterns)
        out.push_back(AppPattern::bundleID(p).value_or(p));
    return out;
}

// A leading "^" marks an entry as a pattern already. "^com\.apple\." has no closing "$", so
// plainIdentifiers leaves it alone and it passes through here unchanged too.
std::vector<std::string> patterns(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(e.starts_with('^') ? e : AppPattern::exact(e));
    return out;
}

} // namespace

RuleDraft::RuleDraft(const KeyRule& rule)
    : base(rule)
    , hasShortcut(rule.from != noKey)
    , onlyIn(plainIdentifiers(rule.onlyIn))
    , notIn(plainIdentifiers(rule.notIn)) {
    // Only the fields of the rule's own kind are filled. The last branch takes whatever the others
    // did not, so a new output type needs a branch of its own before it.
    std::visit(
        [this](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, KeyRule::Key>) {
                kind = Kind::keys;
                strokes = {KeyStroke{o.code, o.mods}};
            } else if constexpr (std::is_same_v<O, KeyRule::Keys>) {
                kind = Kind::keys;
                strokes = o.strokes;
            } else if constexpr (std::is_same_v<O, KeyRule::OpenApp>) {
                kind = Kind::app;
                app = o.app;
            } else if constexpr (std::is_same_v<O, KeyRule::Shell>) {
                kind = Kind::shell;
                command = o.command;
            } else if constexpr (std::is_same_v<O, KeyRule::Builtin>) {
                kind = Kind::builtin;
                action = o.action;
            } else {
                kind = Kind::window;
                window = o.action;
            }
        },
        rule.to);
}

RuleDraft RuleDraft::newDraft() {
    KeyRule rule;
    rule.id = "user-" + text::uuidString();
    // Without a key the constructor leaves hasShortcut false, and the empty Keys below selects the
    // keys kind with no strokes, so problem() asks first for a shortcut and then for the keys to
    // send.
    rule.from = noKey;
    rule.to = KeyRule::Keys{};
    rule.source = "user";
    return RuleDraft(rule);
}

void RuleDraft::record(const KeyStroke& stroke) {
    base.from = stroke.key;
    base.mandatory = unsided(stroke.mods);
    hasShortcut = true;
}

KeyRule::Output RuleDraft::output() const {
    switch (kind) {
    case Kind::keys:
        // A single stroke is stored as Key even if the rule came in as Keys with one stroke; none
        // or several stay Keys.
        if (strokes.size() == 1)
            return KeyRule::Key{strokes.front().key, strokes.front().mods};
        return KeyRule::Keys{strokes};
    case Kind::app:
        return KeyRule::OpenApp{app};
    case Kind::shell:
        return KeyRule::Shell{command};
    case Kind::builtin:
        return KeyRule::Builtin{action};
    case Kind::window:
        return KeyRule::Window{window};
    }
    return KeyRule::Keys{strokes};
}

// Returns the first thing wrong, or nothing when the draft is complete.
std::optional<std::string> RuleDraft::problem(bool pcStyle) const {
    if (!hasShortcut)
        return "Record a shortcut.";
    // The whole list is compared, so Control together with Shift is not meant, and neither is
    // right Control alone.
    const bool winOnly = base.mandatory == std::vector{ModReq::control} ||
                         base.mandatory == std::vector{ModReq::leftControl};
    if (pcStyle && winOnly &&
        std::find(digitKeys.begin(), digitKeys.end(), base.from) != digitKeys.end())
        return "Win+1\u20269 belong to the taskbar.";
    if (kind == Kind::keys && strokes.empty())
        return "Record the keys to send.";
    if (kind == Kind::app && app.empty())
        return "Choose an app.";
    // Trimming is for this test only; output() keeps the command exactly as typed.
    if (kind == Kind::shell && text::trimmed(command).empty())
        return "Type a command.";
    return std::nullopt;
}

KeyRule RuleDraft::rule(std::string_view defaultTitle) const {
    KeyRule out = base;
    // A blank title gives way to the default, but any other keeps its surrounding spaces.
    if (text::trimmedSpacesAndTabs(out.title).empty())
        out.title = std::string(defaultTitle);
    out.to = output();
    out.onlyIn = patterns(onlyIn);
    out.notIn = patterns(notIn);
    return out;
}

// "com.apple.finder" becomes "^com\.apple\.finder$". Going byte by byte is enough because every
// special is ASCII and cannot occur inside a multi-byte UTF-8 character.
std::string AppPattern::exact(std::string_view bundleID) {
    std::string out = "^";
    for (char c : bundleID) {
        if (regexSpecials.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    out += '$';
    return out;
}

// Undoes exact() for identifiers whose only special is the dot. "^com\.apple\.finder$" gives
// "com.apple.finder", while "^a|b$" gives nothing.
std::optional<std::string> AppPattern::bundleID(std::string_view pattern) {
    if (pattern.size() < 2 || !pattern.starts_with('^') || !pattern.ends_with('$'))
        return std::nullopt;
    const std::string_view inner = pattern.substr(1, pattern.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Only an escaped dot is undone. Any other backslash stays in the text and makes the check
        // after the loop refuse the pattern.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '.') {
            out += '.';
            ++i;
        } else {
            out += inner[i];
        }
    }
    // Anything still special makes the pattern more than one identifier.
    if (out.find_first_of("\\^$*+?()[]{}|") != std::string::npos)
        return std::nullopt;
    return out;
}

bool menuShortcutMatches(std::optional<std::string_view> character,
                         std::optional<std::int64_t> virtualKey, std::int64_t axMods,
                         const KeyStroke& stroke, std::optional<std::string_view> keyChar) {
    // Accessibility's menu-item modifier mask: Command is implied unless
    // bit 8 ("no Command") is set.
    std::int64_t expected = 0;
    // Either side's key sets the bit. Command alone gives 0, Command with Shift 1, and Control
    // alone 4 + 8 = 12.
    if (stroke.mods.intersects(Mods{Mods::leftShift, Mods::rightShift}))
        expected |= 1;
    if (stroke.mods.intersects(Mods{Mods::leftOption, Mods::rightOption}))
        expected |= 2;
    if (stroke.mods.intersects(Mods{Mods::leftControl, Mods::rightControl}))
        expected |= 4;
    if (!stroke.mods.intersects(Mods{Mods::leftCommand, Mods::rightCommand}))
        expected |= 8;
    // Equality, not inclusion: one modifier too many on either side is a mismatch.
    if (expected != axMods)
        return false;
    // A virtual key decides alone; the character is not consulted even when the codes differ.
    if (virtualKey)
        return *virtualKey == stroke.key;
    if (!character || character->empty() || !keyChar)
        return false;
    // Case can be ignored because Shift has already been compared in the mask.
    return text::lowercased(*character) == text::lowercased(*keyChar);
}

} // namespace dovrane
