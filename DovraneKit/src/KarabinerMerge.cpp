/*
 * Folds a converted import into the user's keyboard settings in place and tallies what became of
 * it. The layout is settled first, because it decides whether the built-in rules and remaps count
 * as duplicates. Rules and remaps are then compared with those and with what the settings already
 * hold, and only new ones are appended. The tallies and notes travel in a Summary, which turns
 * itself into short lines of text.
 */
#include "DovraneKit/KarabinerMerge.h"

#include "DovraneKit/Product.h"
#include "DovraneKit/Text.h"
#include "DovraneKit/WindowsDefaults.h"

#include <algorithm>
#include <utility>

namespace dovrane::KarabinerImport {

namespace {

/// Swaps compared as a set: order and repeats do not matter.
std::vector<std::pair<std::uint64_t, std::uint64_t>> asSet(const std::vector<ModifierSwap>& swaps) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    out.reserve(swaps.size());
    for (const auto& s : swaps)
        out.emplace_back(s.from, s.to);
    // Sorting has to come first, because std::unique only drops equal neighbours: (2,3), (1,2),
    // (2,3) becomes (1,2), (2,3).
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

Summary merge(const Result& result, KeyboardPrefs& keyboard) {
    Summary summary;

    // The profile's swaps are the PC-style layout, or the user's own.
    if (asSet(result.swaps) == asSet(swaps(KeyboardLayout::pcStyle))) {
        // KeyboardPrefs::swaps() prefers customSwaps whenever it is not empty, so old swaps left
        // in place would override the layout set here.
        keyboard.layout = KeyboardLayout::pcStyle;
        keyboard.customSwaps.clear();
        summary.layout = KeyboardLayout::pcStyle;
    } else if (!result.swaps.empty()) {
        keyboard.customSwaps = result.swaps;
        summary.customSwaps = true;
    }

    // With the PC-style layout the built-in shortcuts are in force, so a
    // converted copy of one adds nothing.
    const bool pcStyle = keyboard.pcStyle();
    static const std::vector<KeyRule> noRules;
    static const std::vector<ModifierRemap> noRemaps;
    const auto& builtInRules = pcStyle ? WindowsDefaults::rules() : noRules;
    const auto& builtInRemaps = pcStyle ? WindowsDefaults::modifierRemaps() : noRemaps;

    for (const KeyRule& converted : result.rules) {
        // sameShortcut ignores id, title and enabled, so a rule the user has switched off still
        // counts as present and is not added again.
        auto same = [&](const KeyRule& r) { return r.sameShortcut(converted); };
        if (std::any_of(builtInRules.begin(), builtInRules.end(), same)) {
            ++summary.builtIn;
        } else if (std::any_of(keyboard.userRules.begin(), keyboard.userRules.end(), same)) {
            ++summary.alreadyAdded;
        } else {
            KeyRule rule = converted;
            rule.id = "karabiner-" + text::uuidString();
            rule.source = "karabiner";
            // The copy must be stored before the move below empties `rule`. As the list grows
            // during the loop, a shortcut that occurs twice in one import is added once and then
            // counted as alreadyAdded.
            keyboard.userRules.push_back(rule);
            summary.addedRules.push_back(std::move(rule));
            ++summary.added;
        }
    }

    for (const ModifierRemap& remap : result.remaps) {
        const bool known =
            std::find(builtInRemaps.begin(), builtInRemaps.end(), remap) != builtInRemaps.end() ||
            std::find(keyboard.remaps.begin(), keyboard.remaps.end(), remap) !=
                keyboard.remaps.end();
        if (known)
            continue;
        keyboard.remaps.push_back(remap);
        ++summary.remapsAdded;
    }

    summary.replaced = result.replaced;
    summary.skipped = result.skipped;
    return summary;
}

// A count of zero gives no line, so a merge that changed and noted nothing returns an empty list.
std::vector<std::string> Summary::lines() const {
    std::vector<std::string> out;
    if (added > 0)
        out.push_back(counted(added, "new rule", "new rules"));
    if (builtIn > 0)
        out.push_back(std::to_string(builtIn) + " already built in");
    if (alreadyAdded > 0)
        out.push_back(std::to_string(alreadyAdded) + " already imported");
    if (remapsAdded > 0)
        out.push_back(counted(remapsAdded, "new modifier remap", "new modifier remaps"));
    if (layout)
        out.push_back("Key layout: " + std::string(title(*layout)));
    if (customSwaps)
        out.emplace_back("Modifier keys: your own swaps");
    for (const auto& t : replaced)
        out.push_back("Replaced by " + Product::name() + ": " + t);
    for (const auto& s : skipped)
        out.push_back("Skipped: " + s);
    return out;
}

} // namespace dovrane::KarabinerImport
