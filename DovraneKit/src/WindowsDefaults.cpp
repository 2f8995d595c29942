/*
 * Holds a built-in table of keyboard rules and works out which rules, modifier remaps and system
 * hot keys are in force for given preferences, a frontmost app and a typing flag. The compact rows
 * are expanded into KeyRule objects once, on first use. One private function gathers rule
 * addresses in priority order from the user's settings, the window rules, the extras and the
 * table; the public functions either copy those rules or hand the addresses to AppRules. The hot
 * key functions at the end only compute sets and leave acting on them to the caller.
 */
#include "DovraneKit/WindowsDefaults.h"

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/WindowSteps.h"

#include <algorithm>
#include <limits>

namespace dovrane {

namespace {

// Short names for the app lists that recur in the table; fromRow turns them into patterns in notIn
// or onlyIn.
enum class Apps { all, notTerminals, onlyFinder, onlyBrowsers };

// One line of the table in buildRules. Rows are brace-initialised by position, so the order of
// these fields is the column order there: adding or moving a field means touching the rows too.
struct DefaultRow {
    const char* id;
    const char* title;
    std::uint16_t from;
    // Order counts: requirements are met one after another, and an unsided one such as shift uses
    // up both sides at once.
    std::vector<ModReq> mandatory;
    OptionalMods optional;
    KeyRule::Output to;
    Apps apps;
    KeyGroup group;
    // For a key output, true makes match return an Output result instead of a Rewrite.
    bool postAtHID;
};

// Takes the row by value so that its vector and output can be moved out of the copy while the
// caller's table stays intact.
KeyRule fromRow(DefaultRow row) {
    KeyRule r;
    r.id = row.id;
    r.title = row.title;
    r.from = row.from;
    r.mandatory = std::move(row.mandatory);
    r.optional = row.optional;
    r.to = std::move(row.to);
    // Apps::all leaves both lists empty, and a rule with empty lists applies whatever app is in
    // front.
    switch (row.apps) {
    case Apps::all:
        break;
    case Apps::notTerminals:
        // Patterns are searched for within the app's identifier, so the anchors and escaped dots
        // do the exact matching. The last one has no $ and thus covers a whole family:
        // com.jetbrains.abc is excluded as well.
        r.notIn = {"^com\\.apple\\.Terminal$", "^com\\.googlecode\\.iterm2$", "^io\\.alacritty$",
                   "^com\\.jetbrains\\."};
        break;
    case Apps::onlyFinder:
        r.onlyIn = {"^com\\.apple\\.finder$"};
        break;
    case Apps::onlyBrowsers:
        r.onlyIn = {"^com\\.google\\.Chrome$", "^com\\.apple\\.Safari$",
                    "^org\\.mozilla\\.firefox$"};
        break;
    }
    r.source = "windows";
    r.group = row.group;
    r.postAtHID = row.postAtHID;
    return r;
}

// Row order is priority order, because the first matching rule decides. Left Ctrl+Shift+S, for
// example, fits both snip and ctrl-s, whose O::any tolerates the Shift; snip stands first and
// wins. Moving a row can therefore change what a key does.
std::vector<KeyRule> buildRules() {
    using M = ModReq;
    using O = OptionalMods;
    using G = KeyGroup;
    using B = KeyRule::Builtin;
    using Open = KeyRule::OpenApp;
    auto key = [](std::uint16_t code, std::uint64_t mods) {
        return KeyRule::Key{code, Mods(mods)};
    };
    namespace K = KeyCode;
    // An id names the shortcut, not the modifiers tested for it: win-l requires control, and
    // ctrl-left requires left Command. Go by the mandatory column to see what a row reacts to.
    const Apps all = Apps::all, notTerm = Apps::notTerminals, finder = Apps::onlyFinder,
               browsers = Apps::onlyBrowsers;
    // Words for the last column, so that a row does not end in a bare true or false.
    constexpr bool hid = true, tap = false;

    // clang-format off
    const std::vector<DefaultRow> rows{
        {"snip", "Screenshot a selection", K::s, {M::control, M::shift}, O::none, key(K::four, 0xB), all, G::system, hid},
        // Ctrl as Cmd; copy and save work in terminals too.
        {"ctrl-c", "Copy", K::c, {M::leftControl}, O::any, key(K::c, 0x8), all, G::ctrlAsCmd, tap},
        {"ctrl-v", "Paste", K::v, {M::control}, O::any, key(K::v, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-x", "Cut", K::x, {M::leftControl}, O::any, key(K::x, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-z", "Undo", K::z, {M::control}, O::any, key(K::z, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-a", "Select all", K::a, {M::control}, O::any, key(K::a, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-s", "Save", K::s, {M::leftControl}, O::any, key(K::s, 0x8), all, G::ctrlAsCmd, tap},
        {"ctrl-f", "Find", K::f, {M::control}, O::any, key(K::f, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-p", "Print", K::p, {M::control}, O::any, key(K::p, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-n", "New", K::n, {M::control}, O::any, key(K::n, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-o", "Open", K::o, {M::leftControl}, O::any, key(K::o, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-w", "Close", K::w, {M::control}, O::any, key(K::w, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-t", "New tab", K::t, {M::control}, O::any, key(K::t, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-q", "Quit", K::q, {M::control}, O::any, key(K::q, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-b", "Bold", K::b, {M::control}, O::any, key(K::b, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-i", "Italic", K::i, {M::control}, O::any, key(K::i, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-u", "Underline", K::u, {M::control}, O::any, key(K::u, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-y", "Redo", K::y, {M::leftControl}, O::any, key(K::y, 0x8), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-g", "Find next", K::g, {M::control}, O::any, key(K::g, 0x8), notTerm, G::ctrlAsCmd, tap},
        // Decide only where the Ctrl+key rule above has been switched off.
        {"ctrl-shift-z", "Redo", K::z, {M::control, M::shift}, O::none, key(K::z, 0xA), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-shift-t", "Reopen closed tab", K::t, {M::control, M::shift}, O::none, key(K::t, 0xA), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-shift-n", "New folder or private window", K::n, {M::control, M::shift}, O::none, key(K::n, 0xA), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-shift-s", "Save as", K::s, {M::control, M::shift}, O::none, key(K::s, 0xA), notTerm, G::ctrlAsCmd, tap},
        {"ctrl-shift-f", "Find everywhere", K::f, {M::control, M::shift}, O::none, key(K::f, 0xA), notTerm, G::ctrlAsCmd, tap},
        // Win keys.
        {"win-l", "Lock screen", K::l, {M::control}, O::none, B{KeyAction::lockScreen}, all, G::window, tap},
        {"win-e", "Open File Explorer", K::e, {M::control}, O::none, Open{"com.apple.finder"}, all, G::window, tap},
        {"win-d", "Show desktop", K::d, {M::control}, O::none, B{KeyAction::showDesktop}, all, G::window, tap},
        {"ctrl-shift-esc", "Task Manager", K::escape, {M::leftCommand, M::shift}, O::none, Open{"com.apple.ActivityMonitor"}, all, G::system, tap},
        // Text editing.
        {"ctrl-left", "Word back", K::left, {M::leftCommand}, O::shift, key(K::left, 0x20), notTerm, G::text, tap},
        {"ctrl-right", "Word forward", K::right, {M::leftCommand}, O::shift, key(K::right, 0x20), notTerm, G::text, tap},
        {"ctrl-shift-left", "Select word back", K::left, {M::leftCommand, M::shift}, O::none, key(K::left, 0x22), notTerm, G::text, tap},
        {"ctrl-shift-right", "Select word forward", K::right, {M::leftCommand, M::shift}, O::none, key(K::right, 0x22), notTerm, G::text, tap},
        {"ctrl-backspace", "Delete word", K::deleteKey, {M::leftCommand}, O::none, key(K::deleteKey, 0x20), notTerm, G::text, tap},
        {"ctrl-delete", "Delete word forward", K::forwardDelete, {M::leftCommand}, O::none, key(K::forwardDelete, 0x20), notTerm, G::text, tap},
        {"home", "Line start", K::home, {}, O::shift, key(K::left, 0x8), all, G::text, tap},
        {"end", "Line end", K::end, {}, O::shift, key(K::right, 0x8), all, G::text, tap},
        {"shift-home", "Select to line start", K::home, {M::shift}, O::none, key(K::left, 0xA), all, G::text, tap},
        {"shift-end", "Select to line end", K::end, {M::shift}, O::none, key(K::right, 0xA), all, G::text, tap},
        {"ctrl-home", "Document start", K::home, {M::leftCommand}, O::none, key(K::up, 0x8), all, G::text, tap},
        {"ctrl-end", "Document end", K::end, {M::leftCommand}, O::none, key(K::down, 0x8), all, G::text, tap},
        // Finder like Explorer.
        {"finder-f2", "Rename", K::f2, {}, O::none, key(K::returnKey, 0x0), finder, G::finder, tap},
        {"finder-enter", "Open", K::returnKey, {}, O::none, key(K::o, 0x8), finder, G::finder, tap},
        {"finder-delete", "Move to Bin", K::forwardDelete, {}, O::none, key(K::deleteKey, 0x8), finder, G::finder, tap},
        {"alt-f4", "Quit app", K::f4, {M::option}, O::none, key(K::q, 0x8), all, G::window, hid},
        {"win-r", "Run (Spotlight)", K::r, {M::control}, O::none, key(K::space, 0x8), all, G::window, hid},
        {"alt-d", "Address bar", K::d, {M::option}, O::none, key(K::l, 0x8), browsers, G::window, hid},
        {"finder-paste-image", "Paste a copied image as a PNG file", K::v, {M::command}, O::none, B{KeyAction::pasteImage}, finder, G::finder, tap},
        {"finder-backspace", "Up a folder", K::deleteKey, {}, O::none, B{KeyAction::finderUp}, finder, G::finder, tap},
        {"finder-alt-up", "Up a folder", K::up, {M::option}, O::none, key(K::up, 0x8), finder, G::finder, hid},
        {"finder-alt-left", "Back", K::left, {M::option}, O::none, key(K::leftBracket, 0x8), finder, G::finder, hid},
        {"finder-alt-right", "Forward", K::right, {M::option}, O::none, key(K::rightBracket, 0x8), finder, G::finder, hid},
        {"finder-ctrl-l", "Go to a folder by path", K::l, {M::command}, O::none, key(K::g, 0xA), finder, G::finder, hid},
        {"finder-f5", "Refresh", K::f5, {}, O::none, B{KeyAction::finderRefresh}, finder, G::finder, tap},
        {"finder-cut", "Cut files (Ctrl+V moves them)", K::x, {M::command}, O::none, B{KeyAction::finderCut}, finder, G::finder, tap},
    };
    // clang-format on
    std::vector<KeyRule> out;
    out.reserve(rows.size());
    // The table is const, so fromRow receives a copy of the row and moves from that.
    for (const DefaultRow& row : rows)
        out.push_back(fromRow(row));
    return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool contains(const std::vector<KeyGroup>& groups, KeyGroup g) {
    return std::find(groups.begin(), groups.end(), g) != groups.end();
}

// While the main app itself is frontmost no rule and no remap applies.
bool isMainApp(std::optional<std::string_view> frontmost) {
    // An empty optional compares unequal to a value, so an unknown app does not count as the main
    // app.
    return frontmost == KeysBridge::appID;
}

} // namespace

namespace WindowsDefaults {

// Built on the first call and kept until the program ends. ruleAddressesInForce hands out pointers
// into this vector, which stay valid because it is const and cannot be resized.
const std::vector<KeyRule>& rules() {
    static const std::vector<KeyRule> table = buildRules();
    return table;
}

// Ids of built-in rules that drop out while the user is typing, so that finder-enter, for one,
// does not turn Return into a shortcut in the middle of a text entry. The strings must equal the
// ids in buildRules; a misspelt one is simply not found and its rule stays in force.
const std::set<std::string, std::less<>>& notWhileTyping() {
    static const std::set<std::string, std::less<>> ids{
        "finder-enter",  "finder-delete",   "finder-backspace", "finder-cut",
        "finder-alt-up", "finder-alt-left", "finder-alt-right",
    };
    return ids;
}

// The third member lists apps in which the remap does not apply, the opposite sense of onlyIn:
// right Control becomes left Command except in Chrome.
const std::vector<ModifierRemap>& modifierRemaps() {
    static const std::vector<ModifierRemap> remaps{
        {Mods::rightControl, Mods::leftCommand, {"^com\\.google\\.Chrome$"}}};
    return remaps;
}

} // namespace WindowsDefaults

// Finds the per-app settings for the app in front. An unknown app, or one without an entry, gets a
// default override, which switches nothing off by itself.
AppKeyOverride frontAppOverride(const KeyboardPrefs& prefs,
                                std::optional<std::string_view> frontmost) {
    if (!frontmost)
        return {};
    // Tested before the stored overrides, so an entry saved for the main app has no effect.
    if (isMainApp(frontmost))
        return {true, {}};
    if (auto it = prefs.appOverrides.find(std::string(*frontmost)); it != prefs.appOverrides.end())
        return it->second;
    return {};
}

namespace {

/// The rules in force, highest priority first, by address: in the settings,
/// in `extras`, in the built-in table, or in `made` (the window rules, made
/// afresh).
std::vector<const KeyRule*> ruleAddressesInForce(const KeyboardPrefs& prefs,
                                                 const std::optional<WindowsPrefs>& windows,
                                                 const std::vector<KeyRule>& extras,
                                                 std::optional<std::string_view> frontmost,
                                                 bool typing, std::vector<KeyRule>& made) {
    if (isMainApp(frontmost))
        return {};
    const AppKeyOverride o = frontAppOverride(prefs, frontmost);
    // This also drops the user's own rules, the window rules and the extras, not just the built-in
    // table.
    if (o.allOff)
        return {};

    // A rule can be off in four ways: by its own flag, by id in the general settings, through its
    // group, or by id for the app in front. One is enough.
    auto switchedOff = [&](const KeyRule& r) {
        return !r.enabled || contains(prefs.disabledRules, r.id) ||
               contains(prefs.disabledGroups, r.shownGroup()) || contains(o.disabledRules, r.id);
    };

    std::vector<const KeyRule*> out;
    // The 32 leaves room for the window rules, whose number is not known yet. It is a capacity and
    // not a limit: the vector may still grow, which moves the pointers but not the rules they
    // point to.
    out.reserve(prefs.userRules.size() + extras.size() + WindowsDefaults::rules().size() + 32);
    // The user's rules go in first, so they win over a built-in rule for the same key, and they
    // count in both keyboard styles.
    for (const KeyRule& r : prefs.userRules) {
        // Without window preferences, window rules are left out even when the user wrote them.
        if (!windows && r.isWindowRule())
            continue;
        if (!switchedOff(r))
            out.push_back(&r);
    }
    // Outside the PC style the list ends here, with just the user's rules.
    if (!prefs.pcStyle())
        return out;

    if (windows) {
        // The vector must be complete before addresses are taken from it, since a later insertion
        // could move its elements. It belongs to the caller because the returned pointers have to
        // outlive this function.
        made = windowKeyRules(*windows);
        for (const KeyRule& r : made)
            out.push_back(&r);
    }
    for (const KeyRule& r : extras)
        out.push_back(&r);
    const auto& quiet = WindowsDefaults::notWhileTyping();
    for (const KeyRule& r : WindowsDefaults::rules()) {
        // The table comes last and so has the lowest priority. The typing test applies to it
        // alone; a user rule with one of the quiet ids stays in force.
        if (switchedOff(r) || (typing && quiet.contains(r.id)))
            continue;
        out.push_back(&r);
    }
    return out;
}

} // namespace

// Returns copies, so the result does not depend on the lifetime of the settings or of the
// temporary window rules. App lists are not tested here: a rule meant for Finder is listed
// whatever app is in front.
std::vector<KeyRule> effectiveRules(const KeyboardPrefs& prefs,
                                    const std::optional<WindowsPrefs>& windows,
                                    const std::vector<KeyRule>& extras,
                                    std::optional<std::string_view> frontmost, bool typing) {
    // Must live until the copying below is done, as some of the addresses point into it.
    std::vector<KeyRule> made;
    const auto inForce = ruleAddressesInForce(prefs, windows, extras, frontmost, typing, made);
    std::vector<KeyRule> out;
    out.reserve(inForce.size());
    for (const KeyRule* r : inForce)
        out.push_back(*r);
    return out;
}

// Collects remaps the way the rules are collected: none when the app has everything off, the
// user's first, then the built-in ones in PC style. Their app lists are left for AppRules to
// resolve.
std::vector<ModifierRemap> effectiveRemaps(const KeyboardPrefs& prefs,
                                           std::optional<std::string_view> frontmost) {
    if (isMainApp(frontmost) || frontAppOverride(prefs, frontmost).allOff)
        return {};
    std::vector<ModifierRemap> out = prefs.remaps;
    if (prefs.pcStyle()) {
        const auto& builtIn = WindowsDefaults::modifierRemaps();
        out.insert(out.end(), builtIn.begin(), builtIn.end());
    }
    return out;
}

AppRules buildAppRules(const KeyboardPrefs& prefs, const std::optional<WindowsPrefs>& windows,
                       const std::vector<KeyRule>& extras,
                       const std::optional<std::string>& frontmost, bool typing) {
    // Only the rules the app admits are copied, not the whole list first.
    std::vector<KeyRule> made;
    // The addresses point into prefs, extras, the static table and the local vector above, which
    // all exist until this call returns.
    return AppRules::admitting(
        ruleAddressesInForce(prefs, windows, extras, frontmost, typing, made),
        effectiveRemaps(prefs, frontmost), frontmost);
}

// The complete set that symbolicHotKeysToDisable can ask for; it is taken whole or not at all.
const HotKeySet& symbolicHotKeys() {
    static const HotKeySet ids{32, 33, 34, 35, 79, 80, 81, 82};
    return ids;
}

// PC style, window preferences and the winArrows switch must all be present. Otherwise the set is
// empty, and hotKeyChanges then enables whatever had been recorded.
HotKeySet symbolicHotKeysToDisable(const KeyboardPrefs& prefs,
                                   const std::optional<WindowsPrefs>& windows) {
    if (prefs.pcStyle() && windows && windows->winArrows)
        return symbolicHotKeys();
    return {};
}

// Reads back the ids noted as switched off. The note counts only within the same boot: a missing
// or different boot value gives an empty set, so nothing is enabled on the strength of an old
// record.
HotKeySet recordedHotKeys(const std::optional<std::vector<std::int64_t>>& ids,
                          std::optional<std::int64_t> boot, std::int64_t currentBoot) {
    if (!boot || *boot != currentBoot || !ids)
        return {};
    HotKeySet out;
    for (std::int64_t id : *ids) {
        // Ids outside the 32-bit range are skipped, because a plain cast could turn them into
        // another hot key: 4294967328 would become 32.
        if (id >= std::numeric_limits<std::int32_t>::min() &&
            id <= std::numeric_limits<std::int32_t>::max())
            out.insert(static_cast<std::int32_t>(id));
    }
    return out;
}

// Compares the ids wanted off with those recorded earlier. With off {32, 33, 34}, recorded {33,
// 79} and only 32 still on, the result is disable {32}, enable {79} and record {32, 33}. 34 was
// already off without a record, so it appears nowhere and will not be enabled later.
HotKeyChanges hotKeyChanges(const HotKeySet& off, const HotKeySet& recorded,
                            const std::function<bool(std::int32_t)>& isOn) {
    HotKeyChanges out;
    for (std::int32_t id : off) {
        if (isOn(id))
            out.disable.insert(id);
        // A recorded id stays recorded while it is still wanted off, even if it needs no disabling
        // now; otherwise it would not be enabled again later.
        if (recorded.contains(id))
            out.record.insert(id);
    }
    // Recorded ids that are no longer wanted off go back on, without asking isOn.
    for (std::int32_t id : recorded)
        if (!off.contains(id))
            out.enable.insert(id);
    // What is about to be disabled joins the record, so that a later call can undo it.
    out.record.insert(out.disable.begin(), out.disable.end());
    return out;
}

} // namespace dovrane
