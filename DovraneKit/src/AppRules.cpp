#include "DovraneKit/AppRules.h"

#include "DovraneKit/Text.h"

#include <algorithm>
#include <unordered_map>

namespace dovrane {

namespace {

/// The app-list test for one frontmost app, remembering each pattern's
/// answer: the built-in tables repeat the same few patterns on many rules,
/// and each pattern costs a compilation.
class AppListTest {
public:
    explicit AppListTest(std::string_view bundleID)
        : bundleID_(bundleID) {}

    bool operator()(const std::vector<std::string>& patterns) {
        for (const std::string& p : patterns) {
            auto [it, fresh] = known_.try_emplace(p, false);
            if (fresh)
                it->second = text::regexSearch(p, bundleID_);
            if (it->second)
                return true;
        }
        return false;
    }

private:
    std::string_view bundleID_;
    std::unordered_map<std::string, bool> known_;
};

} // namespace

bool appListMatches(std::span<const std::string> patterns, std::string_view bundleID) {
    return std::ranges::any_of(
        patterns, [&](const std::string& p) { return text::regexSearch(p, bundleID); });
}

AppRules::AppRules(std::vector<KeyRule> rules, std::vector<ModifierRemap> remaps,
                   std::optional<std::string> frontmost)
    : frontmost_(std::move(frontmost)) {
    AppListTest matches(frontmost_ ? std::string_view(*frontmost_) : std::string_view());

    rules_.reserve(rules.size());
    for (KeyRule& rule : rules) {
        if (!rule.enabled)
            continue;
        if (!rule.onlyIn.empty() && (!frontmost_ || !matches(rule.onlyIn)))
            continue;
        if (frontmost_ && matches(rule.notIn))
            continue;
        rule.onlyIn.clear();
        rule.notIn.clear();
        rules_.push_back(std::move(rule));
    }

    // Stable by key code, so each key's list keeps the rules' priority order.
    std::vector<const KeyRule*> sorted;
    sorted.reserve(rules_.size());
    for (const KeyRule& rule : rules_)
        sorted.push_back(&rule);
    std::ranges::stable_sort(sorted, {}, &KeyRule::from);
    for (const KeyRule* rule : sorted) {
        if (byKey_.empty() || byKey_.back().code != rule->from)
            byKey_.push_back({rule->from, {}});
        byKey_.back().rules.push_back(*rule);
    }

    for (ModifierRemap& remap : remaps) {
        if (frontmost_ && matches(remap.notIn))
            continue;
        remaps_.push_back(std::move(remap));
    }
}

std::span<const KeyRule> AppRules::rulesFor(std::uint16_t code) const {
    const auto it = std::ranges::lower_bound(byKey_, code, {}, &KeyList::code);
    if (it == byKey_.end() || it->code != code)
        return {};
    return it->rules;
}

KeyResult match(std::uint16_t keyCode, Mods mods, std::optional<std::string_view> frontmost,
                std::span<const KeyRule> rules) {
    for (const KeyRule& rule : rules) {
        if (!rule.enabled || rule.from != keyCode)
            continue;

        // Each requirement uses up every held bit it stands for, so an
        // unsided entry takes both sides and a later entry for a side
        // already taken fails.
        Mods left = mods;
        const bool required = std::ranges::all_of(rule.mandatory, [&](ModReq req) {
            const Mods b = bits(req);
            if (!left.intersects(b))
                return false;
            left.subtract(b);
            return true;
        });
        if (!required)
            continue;

        switch (rule.optional) {
        case OptionalMods::none:
            if (!left.empty())
                continue;
            break;
        case OptionalMods::shift:
            if (!left.subtracting(Mods{Mods::leftShift, Mods::rightShift}).empty())
                continue;
            break;
        case OptionalMods::any:
            break;
        }

        if (!rule.onlyIn.empty() && (!frontmost || !appListMatches(rule.onlyIn, *frontmost)))
            continue;
        if (frontmost && appListMatches(rule.notIn, *frontmost))
            continue;

        if (const auto* key = std::get_if<KeyRule::Key>(&rule.to)) {
            const KeyRule::Key out{key->code, key->mods | left};
            if (rule.postAtHID)
                return keyresult::Output{out};
            return keyresult::Rewrite{out.code, out.mods};
        }
        return keyresult::Output{rule.to};
    }
    return keyresult::Pass{};
}

} // namespace dovrane
