/*
 * Turns a dictionary of Rectangle's settings into key rules, a list naming what could not be
 * carried over, and an optional choice about cycling displays. rectangleImport walks a fixed table
 * of actions, settles on the stored or the built-in shortcut for each, and makes a rule or a
 * skipped entry of it. A second pass over the settings themselves then names shortcuts that the
 * table does not know. The read helpers take a null pointer, so their results can be chained
 * straight from find, and a missing key reads the same as a value of an unusable type.
 */
#include "DovraneKit/RectangleImport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dovrane {

namespace {

/// Rectangle's modifier flags (those of macOS key events).
constexpr std::int64_t shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000,
                       commandFlag = 0x100000;

// Both numbers stay as wide as they were read. Narrowing the key code to 16 bits waits until
// rectangleImport builds the rule, after shortcut() has checked the range of stored ones.
struct Shortcut {
    std::int64_t keyCode = 0;
    std::int64_t flags = 0;
};

struct ImportRow {
    // Serves three ends: the setting to look up, the tail of the rule's id ("rectangle-leftHalf"),
    // and the test for which settings are already handled.
    std::string_view key;
    /// Nothing for the rows that have no window action here.
    std::optional<WindowAction> action;
    // Nothing here or in standardDefault means no built-in shortcut in that mode, so the action is
    // imported only if the user stored one.
    std::optional<Shortcut> alternateDefault;
    std::optional<Shortcut> standardDefault;
};

constexpr std::int64_t ctrlOpt = controlFlag | optionFlag;
constexpr std::int64_t optCmd = optionFlag | commandFlag;
constexpr std::int64_t ctrlShiftCmd = controlFlag | shiftFlag | commandFlag;
constexpr std::int64_t ctrlCmd = controlFlag | commandFlag;
constexpr std::int64_t ctrlOptShift = controlFlag | optionFlag | shiftFlag;
constexpr std::int64_t ctrlOptCmd = controlFlag | optionFlag | commandFlag;

/// Rectangle's actions with their built-in shortcuts: one set when
/// "alternateDefaultShortcuts" is on, the other when it is off.
const std::array<ImportRow, 22>& actionTable() {
    using WA = WindowAction;
    // Rules come out in the order of these rows. The array size must follow the number of rows:
    // too small does not compile, too large leaves blank rows at the end.
    static const std::array<ImportRow, 22> table{{
        {"leftHalf", WA::leftHalf, Shortcut{123, ctrlOpt}, Shortcut{123, optCmd}},
        {"rightHalf", WA::rightHalf, Shortcut{124, ctrlOpt}, Shortcut{124, optCmd}},
        {"bottomHalf", WA::bottomHalf, Shortcut{125, ctrlOpt}, Shortcut{125, optCmd}},
        {"topHalf", WA::topHalf, Shortcut{126, ctrlOpt}, Shortcut{126, optCmd}},
        {"bottomLeft", WA::bottomLeft, Shortcut{38, ctrlOpt}, Shortcut{123, ctrlShiftCmd}},
        {"bottomRight", WA::bottomRight, Shortcut{40, ctrlOpt}, Shortcut{124, ctrlShiftCmd}},
        {"topLeft", WA::topLeft, Shortcut{32, ctrlOpt}, Shortcut{123, ctrlCmd}},
        {"topRight", WA::topRight, Shortcut{34, ctrlOpt}, Shortcut{124, ctrlCmd}},
        {"maximize", WA::maximise, Shortcut{36, ctrlOpt}, Shortcut{3, optCmd}},
        {"maximizeHeight", WA::maximiseHeight, Shortcut{126, ctrlOptShift},
         Shortcut{126, ctrlOptShift}},
        {"previousDisplay", WA::displayLeft, Shortcut{123, ctrlOptCmd}, Shortcut{123, ctrlOptCmd}},
        {"nextDisplay", WA::displayRight, Shortcut{124, ctrlOptCmd}, Shortcut{124, ctrlOptCmd}},
        {"larger", std::nullopt, Shortcut{24, ctrlOpt}, Shortcut{124, ctrlOptShift}},
        {"smaller", std::nullopt, Shortcut{27, ctrlOpt}, Shortcut{123, ctrlOptShift}},
        {"center", WA::centre, Shortcut{8, ctrlOpt}, Shortcut{8, optCmd}},
        {"restore", WA::restore, Shortcut{51, ctrlOpt}, Shortcut{51, ctrlOpt}},
        {"firstThird", WA::firstThird, Shortcut{2, ctrlOpt}, std::nullopt},
        {"firstTwoThirds", WA::firstTwoThirds, Shortcut{14, ctrlOpt}, std::nullopt},
        {"centerThird", WA::centreThird, Shortcut{3, ctrlOpt}, std::nullopt},
        {"lastTwoThirds", WA::lastTwoThirds, Shortcut{17, ctrlOpt}, std::nullopt},
        {"lastThird", WA::lastThird, Shortcut{5, ctrlOpt}, std::nullopt},
        {"centerTwoThirds", WA::centreTwoThirds, Shortcut{15, ctrlOpt}, std::nullopt},
    }};
    return table;
}

/// Rectangle's todo mode, which has no counterpart here.
constexpr std::array<std::string_view, 3> todoKeys{"toggleTodo", "reflowTodo", "todo"};

/// The first install of Rectangle whose alternate defaults include
/// "centerTwoThirds".
constexpr std::int64_t centerTwoThirdsSince = 95;

// The pointer leads into the map, so it is good only while the map lives and keeps that entry.
const PlistValue* find(const PlistMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Any nonzero number counts as on. Text does not, so a stored "1" or "true" reads as off.
bool readFlag(const PlistValue* v) {
    if (!v)
        return false;
    if (const bool* b = v->asBool())
        return *b;
    if (const std::int64_t* i = v->asInteger())
        return *i != 0;
    if (const double* d = v->asReal())
        return *d != 0;
    return false;
}

/// A number truncated toward zero, or a text that is wholly a decimal
/// integer. A real that is not finite or lies outside 64 bits is no
/// integer.
std::optional<std::int64_t> readInteger(const PlistValue* v) {
    if (!v)
        return std::nullopt;
    if (const std::int64_t* i = v->asInteger())
        return *i;
    if (const double* d = v->asReal()) {
        const double t = std::trunc(*d);
        // The upper bound is exclusive because 2^63 is one past the largest 64-bit integer, while
        // -2^63 itself fits. NaN passes both comparisons, hence the separate finite test; casting
        // any of these values would be undefined.
        if (!std::isfinite(t) || t < -0x1p63 || t >= 0x1p63)
            return std::nullopt;
        return static_cast<std::int64_t>(t);
    }
    if (const std::string* s = v->asString()) {
        std::string_view text = *s;
        // digits is only for checking, text is what gets parsed. "-5" checks "5" but parses "-5";
        // "+5" checks and parses "5".
        std::string_view digits = text;
        if (text.starts_with('+'))
            digits = text = text.substr(1); // from_chars takes a minus sign but no plus
        else if (text.starts_with('-'))
            digits.remove_prefix(1);
        // Refuses an empty text, a lone sign, a second sign as in "+-5", and trailing matter as in
        // "12a" or "12 ".
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::int64_t out = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt; // beyond 64 bits
        return out;
    }
    return std::nullopt;
}

// Unlike readInteger this keeps the fraction and does not accept text.
std::optional<double> readNumber(const PlistValue* v) {
    if (!v)
        return std::nullopt;
    if (const std::int64_t* i = v->asInteger())
        return static_cast<double>(*i);
    if (const double* d = v->asReal())
        return *d;
    return std::nullopt;
}

// The order of the tests is fixed, so equal flags give equal lists. Bits other than these four are
// ignored: 0x140000 gives control, then command, and 0 gives an empty list.
std::vector<ModReq> mandatory(std::int64_t flags) {
    std::vector<ModReq> out;
    if (flags & controlFlag)
        out.push_back(ModReq::control);
    if (flags & optionFlag)
        out.push_back(ModReq::option);
    if (flags & shiftFlag)
        out.push_back(ModReq::shift);
    if (flags & commandFlag)
        out.push_back(ModReq::command);
    return out;
}

/// The shortcut a row ends up with: the user's own when Rectangle's
/// settings hold one (a broken one drops the row), else the default.
std::optional<Shortcut> shortcut(const PlistValue* stored, std::optional<Shortcut> fallback) {
    // Only a dictionary counts as the user's own shortcut. An empty one still does: it has no key
    // code, so the row is dropped rather than given its default.
    const PlistMap* own = stored ? stored->asDictionary() : nullptr;
    if (!own)
        return fallback;
    const auto keyCode = readInteger(find(*own, "keyCode"));
    // This range is what lets rectangleImport cast the key code to 16 bits without losing
    // anything.
    if (!keyCode || *keyCode < 0 || *keyCode > 0xFFFF)
        return std::nullopt;
    // Missing or unreadable flags mean a shortcut without modifiers, whereas negative ones drop
    // the row.
    const std::int64_t flags = readInteger(find(*own, "modifierFlags")).value_or(0);
    if (flags < 0)
        return std::nullopt;
    return Shortcut{*keyCode, flags};
}

// Nothing means the mode is absent or unknown, which the caller can tell from a definite false:
// mode 1 gives true, mode 5 false, mode 7 nothing.
std::optional<bool> cycleDisplays(std::optional<std::int64_t> mode) {
    // Rectangle's subsequent-execution modes 0-6; those that move a window
    // on to the next display when it is already in place cycle.
    static constexpr std::array<bool, 7> cycles{false, true, false, true, true, false, false};
    // The negative test has to come before the cast below, which would turn -1 into a huge index.
    if (!mode || *mode < 0 || *mode >= static_cast<std::int64_t>(cycles.size()))
        return std::nullopt;
    return cycles[static_cast<std::size_t>(*mode)];
}

} // namespace

RectangleImport rectangleImport(const PlistMap& settings) {
    RectangleImport out;
    // A missing setting reads as off and so selects the standard defaults.
    const bool alternate = readFlag(find(settings, "alternateDefaultShortcuts"));
    const auto installVersion = readInteger(find(settings, "installVersion"));

    for (const ImportRow& row : actionTable()) {
        std::optional<Shortcut> fallback = alternate ? row.alternateDefault : row.standardDefault;
        // Only the default is taken away, so a shortcut the user stored for this action is
        // imported whatever the version. Version 95 keeps the default; 94, or a version that
        // cannot be read, loses it.
        if (row.key == "centerTwoThirds" &&
            !(installVersion && *installVersion >= centerTwoThirdsSince))
            fallback.reset();
        const auto chosen = shortcut(find(settings, row.key), fallback);
        if (!chosen)
            continue;
        // Tested after the shortcut is settled, so an action without a counterpart is reported
        // only if it had a shortcut to lose. The label relies on "larger" and "smaller" being the
        // only such rows.
        if (!row.action) {
            out.skipped.emplace_back(row.key == "larger" ? "Make larger" : "Make smaller");
            continue;
        }
        KeyRule rule;
        rule.id = "rectangle-" + std::string(row.key);
        rule.title = std::string(title(*row.action));
        rule.from = static_cast<std::uint16_t>(chosen->keyCode);
        rule.mandatory = mandatory(chosen->flags);
        rule.to = KeyRule::Window{*row.action};
        rule.source = "rectangle";
        out.rules.push_back(std::move(rule));
    }

    // Shortcuts of Rectangle's other actions, in key order (the map's).
    for (const auto& [name, value] : settings) {
        const std::string& key = name; // a binding a lambda can capture
        const bool known = std::any_of(actionTable().begin(), actionTable().end(),
                                       [&](const ImportRow& r) { return r.key == key; }) ||
                           std::find(todoKeys.begin(), todoKeys.end(), key) != todoKeys.end();
        const PlistMap* shortcutMap = value.asDictionary();
        // Settings hold other dictionaries too; a readable key code is what marks one as a
        // shortcut. Its range does not matter here, since only the name is reported.
        if (!known && shortcutMap && readInteger(find(*shortcutMap, "keyCode")))
            out.skipped.push_back(key);
    }

    // Presence of a key is enough, whatever its value, and several of them still give one entry.
    if (std::any_of(todoKeys.begin(), todoKeys.end(),
                    [&](std::string_view k) { return find(settings, k) != nullptr; }))
        out.skipped.emplace_back("Todo mode");

    // A missing, zero, negative or NaN gap adds no entry.
    if (const auto gap = readNumber(find(settings, "gapSize")); gap && *gap > 0) {
        // As "%g" formats in the C locale, whatever locale the program runs in.
        char buf[64];
        // Six significant digits without trailing zeros: 10 gives "10" and 12.5 gives "12.5".
        // to_chars writes no terminator, so the string is built from the end pointer.
        const auto end =
            std::to_chars(buf, buf + sizeof buf, *gap, std::chars_format::general, 6).ptr;
        out.skipped.push_back("Gaps (" + std::string(buf, end) + " pt)");
    }

    out.cycleDisplays = cycleDisplays(readInteger(find(settings, "subsequentExecutionMode")));
    return out;
}

} // namespace dovrane
