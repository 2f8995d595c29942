#pragma once

// The rules in force in one frontmost app, and the test that finds the rule a
// key-down triggers.
//
// App conditions are regular expressions, so they are resolved once, when the
// set is built for a frontmost app; matching a key-down against a built set
// is then a few bit operations per rule of that key, cheap enough for the
// keyboard helper's event tap.

#include "DovraneKit/KeyRule.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane {

/// The app-list test: whether at least one pattern, taken as an ICU regular
/// expression, occurs anywhere in `bundleID` (case-sensitive, unanchored: a
/// pattern carries "^" and "$" itself to cover the whole identifier). An
/// empty list matches nothing; a pattern that does not compile matches
/// nothing and the next one is tried.
bool appListMatches(std::span<const std::string> patterns, std::string_view bundleID);

/// The rule set for one frontmost app. An immutable value: the keyboard
/// helper builds a new one on its main thread whenever the frontmost app or
/// the settings change and hands it to the router, which reads it on the
/// event-tap thread under the helper's lock.
class AppRules {
public:
    /// The rules of one key code, in priority order.
    struct KeyList {
        std::uint16_t code = 0;
        std::vector<KeyRule> rules;
        friend bool operator==(const KeyList&, const KeyList&) = default;
    };
    /// `rules` grouped by trigger key, sorted by key code; a key code without
    /// rules has no entry.
    using ByKey = std::vector<KeyList>;

    /// An empty set for an unknown frontmost app.
    AppRules() = default;

    /// Keeps the enabled rules whose app lists admit `frontmost` (their lists
    /// emptied), and the remaps whose `notIn` does not name it (their lists
    /// kept). With `frontmost` absent, a rule with an `onlyIn` list is dropped
    /// and `notIn` lists are not consulted. Never fails.
    AppRules(std::vector<KeyRule> rules, std::vector<ModifierRemap> remaps,
             std::optional<std::string> frontmost);

    /// The same set from rules the caller keeps: only the rules admitted are
    /// copied, and without their app lists.
    static AppRules admitting(std::span<const KeyRule* const> rules,
                              std::vector<ModifierRemap> remaps,
                              std::optional<std::string> frontmost);

    /// The bundle identifier the set was built for; absent when not known.
    const std::optional<std::string>& frontmost() const { return frontmost_; }
    /// The rules in force, in priority order (earlier wins).
    const std::vector<KeyRule>& rules() const { return rules_; }
    const ByKey& byKey() const { return byKey_; }
    /// The remaps in force, in their given order.
    const std::vector<ModifierRemap>& remaps() const { return remaps_; }

    /// The rules for `code` (empty when it has none), no allocation.
    std::span<const KeyRule> rulesFor(std::uint16_t code) const;

    /// `match(code, mods, frontmost(), rulesFor(code))`, from the set's own
    /// index of triggers: what the router asks on every key-down. Allocates
    /// only for an output that carries text or strokes.
    KeyResult match(std::uint16_t code, Mods mods) const;

private:
    /// A rule's trigger, laid out for the test on every key-down.
    struct Trigger {
        /// Every bit the requirements stand for.
        Mods required;
        /// `required` and the bits the rule tolerates beyond: a key-down
        /// holding any other bit does not fit.
        Mods allowed;
        /// The requirements, each met by any of its bits; when they share
        /// bits (or are more than fit here) `sequential` is set and the
        /// rule's own list is tested in order instead.
        std::array<Mods, 4> each{};
        std::uint8_t count = 0;
        bool sequential = false;
        OptionalMods optional = OptionalMods::none;
    };

    static Trigger triggerOf(const KeyRule& rule);
    /// `rules_` is filled: index it and settle the remaps.
    void index(std::vector<ModifierRemap> remaps);
    /// The index of `code`'s entry in `byKey_`, or -1.
    std::ptrdiff_t keyIndex(std::uint16_t code) const;

    std::optional<std::string> frontmost_;
    std::vector<KeyRule> rules_;
    ByKey byKey_;
    /// What a key-down of one key must hold for any of its rules to fit.
    struct KeySummary {
        /// Where the key's list starts in `triggers_`.
        std::uint32_t first = 0;
        /// Every bit some rule of the key requires or tolerates.
        Mods allowed;
        /// Some rule of the key requires nothing.
        bool bare = false;
    };

    /// The triggers of `byKey_`'s rules, list after list, and a summary of
    /// each key's list: most key-downs (plain typing) fit no rule of their
    /// key, and the summary tells so at once.
    std::vector<Trigger> triggers_;
    std::vector<KeySummary> summaries_;
    /// Key codes below 128 (every key of a keyboard) find their entry here
    /// without a search: its index plus one, 0 for none.
    std::array<std::uint8_t, 128> slot_{};
    std::vector<ModifierRemap> remaps_;
};

/// The result of the first rule of `rules` that a key-down of `keyCode` with
/// `mods` triggers in `frontmost`, or `pass` when none does; never `swallow`.
/// Modifiers a rule tolerates beyond its required ones are carried into a
/// `key` output. App lists are re-tested here, so unresolved lists work too;
/// on the lists of a built `AppRules` no regular expression runs.
KeyResult match(std::uint16_t keyCode, Mods mods, std::optional<std::string_view> frontmost,
                std::span<const KeyRule> rules);

} // namespace dovrane
