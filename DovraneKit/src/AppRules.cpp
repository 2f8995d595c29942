/*
 * Works out what a key press turns into: the first rule in priority order whose key, modifiers and
 * app lists fit supplies the result, and with no such rule the key passes. An AppRules set is
 * built for one frontmost app, so app patterns are tested during construction and the set holds
 * only for that app. Its rules are then grouped by key code, with bit masks beside them that let a
 * lookup avoid most of the work. The free `match` answers the same question straight from a list,
 * testing app patterns on the way, and shares the modifier and result helpers with the class.
 */
#include "DovraneKit/AppRules.h"

#include "DovraneKit/Text.h"

#include <algorithm>

namespace dovrane {

namespace {

/// Whether `mods` holds what `rule` requires; `left` gets the rest. Each
/// requirement uses up every held bit it stands for, so an unsided entry
/// takes both sides and a later entry for a side already taken fails.
bool requirementsMet(const KeyRule& rule, Mods mods, Mods& left) {
    // After a false return `left` may be partly used up, so callers read it only on success.
    left = mods;
    return std::ranges::all_of(rule.mandatory, [&](ModReq req) {
        const Mods b = bits(req);
        // One held bit is enough: an entry standing for both sides is met by either.
        if (!left.intersects(b))
            return false;
        left.subtract(b);
        return true;
    });
}

/// Whether a rule tolerating `optional` admits the modifiers `left` beyond
/// its required ones.
bool optionalAdmits(OptionalMods optional, Mods left) {
    switch (optional) {
    case OptionalMods::none:
        return left.empty();
    case OptionalMods::shift:
        return left.subtracting(Mods{Mods::leftShift, Mods::rightShift}).empty();
    case OptionalMods::any:
        return true;
    }
    return false;
}

/// What a rule that fits does; tolerated modifiers are carried into a key.
KeyResult resultOf(const KeyRule& rule, Mods left) {
    if (const auto* key = std::get_if<KeyRule::Key>(&rule.to)) {
        // Example: a rule requires Control, tolerates anything and gives a key with Command.
        // Control+Shift held leaves Shift, so the key goes out with Command+Shift.
        const KeyRule::Key out{key->code, key->mods | left};
        if (rule.postAtHID)
            return keyresult::Output{out};
        return keyresult::Rewrite{out.code, out.mods};
    }
    // Outputs other than keys have no place for tolerated modifiers, so `left` is dropped here.
    return keyresult::Output{rule.to};
}

} // namespace

// An empty list matches nothing. For `notIn` that is the wanted answer, but `onlyIn` needs its own
// emptiness test before the call.
bool appListMatches(std::span<const std::string> patterns, std::string_view bundleID) {
    return std::ranges::any_of(
        patterns, [&](const std::string& p) { return text::regexSearch(p, bundleID); });
}

namespace {

/// The app-list test of one frontmost app (none known: no list admits it).
struct Admits {
    // Held by reference, so the optional must outlive this object and already have its final
    // value.
    const std::optional<std::string>& frontmost;

    bool operator()(const KeyRule& rule) const {
        if (!rule.enabled)
            return false;
        if (!rule.onlyIn.empty() && (!frontmost || !appListMatches(rule.onlyIn, *frontmost)))
            return false;
        return !frontmost || !appListMatches(rule.notIn, *frontmost);
    }
};

/// A copy of `rule` without its app lists, which are settled once a set is
/// built (and may be long).
KeyRule withoutAppLists(const KeyRule& rule) {
    // Copied field by field to leave the lists out; a field added to KeyRule is lost here until it
    // gets its own line.
    KeyRule r;
    r.id = rule.id;
    r.title = rule.title;
    r.enabled = rule.enabled;
    r.from = rule.from;
    r.mandatory = rule.mandatory;
    r.optional = rule.optional;
    r.to = rule.to;
    r.source = rule.source;
    r.postAtHID = rule.postAtHID;
    r.group = rule.group;
    return r;
}

} // namespace

AppRules::AppRules(std::vector<KeyRule> rules, std::vector<ModifierRemap> remaps,
                   std::optional<std::string> frontmost)
    : frontmost_(std::move(frontmost)) {
    // Bound to the member, because the parameter has been moved from by now.
    const Admits admits{frontmost_};
    rules_.reserve(rules.size());
    for (KeyRule& rule : rules) {
        if (!admits(rule))
            continue;
        rule.onlyIn.clear();
        rule.notIn.clear();
        rules_.push_back(std::move(rule));
    }
    index(std::move(remaps));
}

// Does the constructor's work for rules owned elsewhere: they are left unchanged, only admitted
// ones are copied, and the pointers must be non-null but are not kept.
AppRules AppRules::admitting(std::span<const KeyRule* const> rules,
                             std::vector<ModifierRemap> remaps,
                             std::optional<std::string> frontmost) {
    AppRules set;
    set.frontmost_ = std::move(frontmost);
    const Admits admits{set.frontmost_};
    set.rules_.reserve(rules.size());
    for (const KeyRule* rule : rules)
        if (admits(*rule))
            set.rules_.push_back(withoutAppLists(*rule));
    set.index(std::move(remaps));
    return set;
}

// Builds parallel tables: `byKey_[k]` and `summaries_[k]` describe one key code, and its triggers
// lie in `triggers_` from `summary.first` on. Rules for codes 7, 3, 7 give lists for 3 and 7, with
// `first` 0 and 1. The ascending codes are also what the binary search in `keyIndex` relies on.
void AppRules::index(std::vector<ModifierRemap> remaps) {
    // Stable by key code, so each key's list keeps the rules' priority order.
    std::vector<const KeyRule*> sorted;
    sorted.reserve(rules_.size());
    for (const KeyRule& rule : rules_)
        sorted.push_back(&rule);
    std::ranges::stable_sort(sorted, {}, &KeyRule::from);
    triggers_.reserve(sorted.size());
    for (auto it = sorted.begin(); it != sorted.end();) {
        const std::uint16_t code = (*it)->from;
        const auto next =
            std::find_if(it, sorted.end(), [&](const KeyRule* r) { return r->from != code; });
        // Stores the index plus one, so that 0 can mean a key without rules.
        if (code < slot_.size())
            slot_[code] = static_cast<std::uint8_t>(byKey_.size() + 1);
        KeySummary& summary = summaries_.emplace_back();
        summary.first = static_cast<std::uint32_t>(triggers_.size());
        KeyList& list = byKey_.emplace_back(KeyList{code, {}});
        list.rules.reserve(static_cast<std::size_t>(next - it));
        for (; it != next; ++it) {
            list.rules.push_back(**it);
            const Trigger& t = triggers_.emplace_back(triggerOf(**it));
            // The union of what the key's rules allow, used by `match` to turn down a key press
            // before looking at single rules.
            summary.allowed |= t.allowed;
            summary.bare = summary.bare || (*it)->mandatory.empty();
        }
    }

    for (ModifierRemap& remap : remaps) {
        // With no known app, `notIn` excludes nothing and the remap stays.
        if (frontmost_ && appListMatches(remap.notIn, *frontmost_))
            continue;
        remaps_.push_back(std::move(remap));
    }
}

AppRules::Trigger AppRules::triggerOf(const KeyRule& rule) {
    Trigger t;
    t.optional = rule.optional;
    for (ModReq req : rule.mandatory) {
        const Mods b = bits(req);
        // Overlapping entries cannot be tested independently. With "either Shift" followed by
        // "left Shift", left Shift alone would satisfy both masks, yet the first entry has already
        // used it up. Such rules, and those with more entries than `each` holds, go through
        // `requirementsMet`.
        if (t.required.intersects(b) || t.count == t.each.size())
            t.sequential = true;
        else
            t.each[t.count++] = b;
        t.required |= b;
    }
    switch (rule.optional) {
    case OptionalMods::none:
        t.allowed = t.required;
        break;
    case OptionalMods::shift:
        t.allowed = t.required | Mods{Mods::leftShift, Mods::rightShift};
        break;
    case OptionalMods::any:
        t.allowed = Mods(~std::uint64_t{0});
        break;
    }
    return t;
}

// The position in `byKey_` and `summaries_`, or -1 when the code has no rules. Low codes are
// looked up directly, the rest by binary search.
std::ptrdiff_t AppRules::keyIndex(std::uint16_t code) const {
    if (code < slot_.size())
        return std::ptrdiff_t{slot_[code]} - 1;
    const auto it = std::ranges::lower_bound(byKey_, code, {}, &KeyList::code);
    if (it == byKey_.end() || it->code != code)
        return -1;
    return it - byKey_.begin();
}

// The span points into this set, so it must not outlive it.
std::span<const KeyRule> AppRules::rulesFor(std::uint16_t code) const {
    const std::ptrdiff_t k = keyIndex(code);
    if (k < 0)
        return {};
    return byKey_[static_cast<std::size_t>(k)].rules;
}

KeyResult AppRules::match(std::uint16_t code, Mods mods) const {
    const std::ptrdiff_t k = keyIndex(code);
    if (k < 0)
        return keyresult::Pass{};
    // The rules here are enabled and their app lists settled.
    const KeySummary& summary = summaries_[static_cast<std::size_t>(k)];
    // A held modifier that no rule of this key allows, or none held when each rule requires one,
    // rules out the whole list.
    if (!mods.subtracting(summary.allowed).empty() || (mods.empty() && !summary.bare))
        return keyresult::Pass{};
    const std::vector<KeyRule>& rules = byKey_[static_cast<std::size_t>(k)].rules;
    // `index` appended rules and triggers in the same loop, so `triggers[i]` belongs to
    // `rules[i]`.
    const Trigger* triggers = &triggers_[summary.first];
    const std::size_t n = rules.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Trigger& t = triggers[i];
        if (!mods.subtracting(t.allowed).empty())
            continue;
        Mods left;
        if (t.sequential) {
            if (!requirementsMet(rules[i], mods, left) || !optionalAdmits(t.optional, left))
                continue;
        } else {
            bool met = true;
            for (std::size_t j = 0; j < t.count; ++j)
                met = met && mods.intersects(t.each[j]);
            if (!met)
                continue;
            // The masks are disjoint here, so removing their union leaves what `requirementsMet`
            // would. The `allowed` test above has already settled the optional modifiers.
            left = mods.subtracting(t.required);
        }
        return resultOf(rules[i], left);
    }
    return keyresult::Pass{};
}

KeyResult match(std::uint16_t keyCode, Mods mods, std::optional<std::string_view> frontmost,
                std::span<const KeyRule> rules) {
    for (const KeyRule& rule : rules) {
        if (!rule.enabled || rule.from != keyCode)
            continue;
        Mods left;
        if (!requirementsMet(rule, mods, left) || !optionalAdmits(rule.optional, left))
            continue;
        // App patterns come after the key and modifier tests, so they are searched only for rules
        // that otherwise fit.
        if (!rule.onlyIn.empty() && (!frontmost || !appListMatches(rule.onlyIn, *frontmost)))
            continue;
        if (frontmost && appListMatches(rule.notIn, *frontmost))
            continue;
        return resultOf(rule, left);
    }
    return keyresult::Pass{};
}

} // namespace dovrane
