/*
 * Translates between macOS virtual key codes and Karabiner-Elements key names, and builds the
 * texts that show keys, shortcuts and actions. One table of name and code pairs feeds two lookups,
 * one by code and one by name, each built on first use. A key's display text is found by going
 * from code to key name, then to a PC-style label if there is one, and otherwise by recasing the
 * name. Modifier names and action titles come from lists indexed by enum case, and the shortcut
 * texts join the pieces with plus signs.
 */
#include "DovraneKit/KeyNames.h"

#include "DovraneKit/KeyRule.h"

#include <array>
#include <cctype>
#include <unordered_map>
#include <utility>

namespace dovrane {

namespace {

using Entry = std::pair<std::string_view, std::uint16_t>;

// Karabiner-Elements' key names with their macOS virtual key codes, in code
// order. Codes 52, 63, 66, 68, 70, 72-74, 77, 93-95, 102, 104, 108 and 112
// have no name.
// clang-format off
constexpr std::array<Entry, 111> keyTable{{
    {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8},
    {"v", 9}, {"non_us_backslash", 10}, {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15},
    {"y", 16}, {"t", 17}, {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23},
    {"equal_sign", 24}, {"9", 25}, {"7", 26}, {"hyphen", 27}, {"8", 28}, {"0", 29},
    {"close_bracket", 30}, {"o", 31}, {"u", 32}, {"open_bracket", 33}, {"i", 34}, {"p", 35},
    {"return_or_enter", 36}, {"l", 37}, {"j", 38}, {"quote", 39}, {"k", 40}, {"semicolon", 41},
    {"backslash", 42}, {"comma", 43}, {"slash", 44}, {"n", 45}, {"m", 46}, {"period", 47},
    {"tab", 48}, {"spacebar", 49}, {"grave_accent_and_tilde", 50}, {"delete_or_backspace", 51},
    {"escape", 53}, {"right_command", 54}, {"left_command", 55}, {"left_shift", 56},
    {"caps_lock", 57}, {"left_option", 58}, {"left_control", 59}, {"right_shift", 60},
    {"right_option", 61}, {"right_control", 62}, {"f17", 64}, {"keypad_period", 65},
    {"keypad_asterisk", 67}, {"keypad_plus", 69}, {"keypad_num_lock", 71}, {"keypad_slash", 75},
    {"keypad_enter", 76}, {"keypad_hyphen", 78}, {"f18", 79}, {"f19", 80},
    {"keypad_equal_sign", 81}, {"keypad_0", 82}, {"keypad_1", 83}, {"keypad_2", 84},
    {"keypad_3", 85}, {"keypad_4", 86}, {"keypad_5", 87}, {"keypad_6", 88}, {"keypad_7", 89},
    {"f20", 90}, {"keypad_8", 91}, {"keypad_9", 92}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f3", 99},
    {"f8", 100}, {"f9", 101}, {"f11", 103}, {"f13", 105}, {"f16", 106}, {"f14", 107}, {"f10", 109},
    {"application", 110}, {"f12", 111}, {"f15", 113}, {"help", 114}, {"home", 115},
    {"page_up", 116}, {"delete_forward", 117}, {"f4", 118}, {"end", 119}, {"f2", 120},
    {"page_down", 121}, {"f1", 122}, {"left_arrow", 123}, {"right_arrow", 124}, {"down_arrow", 125},
    {"up_arrow", 126}
}};
// clang-format on

constexpr std::uint16_t highestNamedCode = 126;

/// Code to key name; empty where a code has none.
const std::array<std::string_view, highestNamedCode + 1>& namesByCode() {
    static const auto table = [] {
        // Every slot starts as an empty view, so a code that keyTable lacks, such as 52, stays
        // empty and keyName reports no name for it. The array has 127 slots, for codes 0 to 126;
        // an entry with a higher code needs highestNamedCode raised too, or the loop would write
        // past the end.
        std::array<std::string_view, highestNamedCode + 1> t{};
        for (const auto& [name, code] : keyTable)
            t[code] = name;
        return t;
    }();
    return table;
}

const std::unordered_map<std::string_view, std::uint16_t>& codesByName() {
    // The keys are views of the string literals in keyTable, which live as long as the program, so
    // the map owns no text.
    static const std::unordered_map<std::string_view, std::uint16_t> table(keyTable.begin(),
                                                                           keyTable.end());
    return table;
}

const std::unordered_map<std::string_view, std::string_view>& pcDisplayNames() {
    // Holds only names for which recasing would not give the wanted label. Each key must match the
    // spelling in keyTable exactly, or the label is never found.
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"return_or_enter", "Enter"},
        {"delete_or_backspace", "Backspace"},
        {"delete_forward", "Delete"},
        {"spacebar", "Space"},
        {"escape", "Esc"},
        {"left_arrow", "Left"},
        {"right_arrow", "Right"},
        {"up_arrow", "Up"},
        {"down_arrow", "Down"},
        {"grave_accent_and_tilde", "`"},
        {"application", "Menu"},
        {"hyphen", "-"},
        {"equal_sign", "="},
        {"open_bracket", "["},
        {"close_bracket", "]"},
        {"semicolon", ";"},
        {"quote", "'"},
        {"backslash", "\\"},
        {"comma", ","},
        {"period", "."},
        {"slash", "/"},
        {"non_us_backslash", "\u00A7"},
    };
    return table;
}

/// "page_up" -> "Page Up"; the names are ASCII.
std::string words(std::string_view keyName) {
    std::string out(keyName);
    bool wordStart = true;
    for (char& c : out) {
        if (c == '_') {
            c = ' ';
            // Each underscore restarts capitalisation, so "keypad_num_lock" becomes "Keypad Num
            // Lock".
            wordStart = true;
            continue;
        }
        // std::toupper and std::tolower are undefined for negative values other than EOF, which a
        // plain char may hold, hence the unsigned step.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = false;
    }
    return out;
}

std::string upper(std::string_view keyName) {
    std::string out(keyName);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string_view> keyName(std::uint16_t code) {
    // The range test has to stay first: it short-circuits the lookup, so a code such as 200 never
    // indexes the 127-slot array.
    if (code > highestNamedCode || namesByCode()[code].empty())
        return std::nullopt;
    return namesByCode()[code];
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The plus goes before every part but the first, so a single part stands alone and an
        // empty list gives an empty string.
        if (i > 0)
            out += '+';
        out += parts[i];
    }
    return out;
}

} // namespace

namespace KeyNames {

// Every code gets some text: 36 is return_or_enter and gives "Enter", 116 is page_up and gives
// "Page Up", and the nameless 52 gives "Key 52".
std::string name(std::uint16_t code) {
    const auto key = keyName(code);
    if (!key)
        return "Key " + std::to_string(code);
    const auto& pc = pcDisplayNames();
    // Labels are tried before the recasing rule, which would turn code 117, delete_forward, into
    // "Delete Forward" instead of "Delete".
    if (auto it = pc.find(*key); it != pc.end())
        return std::string(it->second);
    // Short names are letters, digits and function keys, so "tab" becomes
    // TAB by the same rule that makes "f5" F5.
    return key->size() > 3 ? words(*key) : upper(*key);
}

// Takes the key names of keyTable, matched exactly and with case, and not the display texts that
// name() returns: "return_or_enter" gives 36, while "Enter" gives nothing.
std::optional<std::uint16_t> code(std::string_view keyName) {
    const auto& table = codesByName();
    if (auto it = table.find(keyName); it != table.end())
        return it->second;
    return std::nullopt;
}

std::string_view name(ModReq modifier, bool pcStyle) {
    static constexpr auto mac = std::to_array<std::string_view>({
        "Control",
        "Left Control",
        "Right Control",
        "Shift",
        "Left Shift",
        "Right Shift",
        "Option",
        "Left Option",
        "Right Option",
        "Cmd",
        "Left Cmd",
        "Right Cmd",
    });
    static constexpr auto pc = std::to_array<std::string_view>({
        "Win",
        "Left Win",
        "Right Win",
        "Shift",
        "Left Shift",
        "Right Shift",
        "Alt",
        "Left Alt",
        "Right Alt",
        "Ctrl",
        "Left Ctrl",
        "Right Ctrl",
    });
    // One ModReq indexes either list, so both must keep the same order: Cmd and Ctrl share a
    // position, as do Control and Win. The conditional also needs both arrays to have the same
    // type, and therefore the same length.
    return byCase(pcStyle ? pc : mac, modifier);
}

// Uses the Mac modifier names and drops the side. The order comes from the table, not from the
// stroke: Tab with left Command and right Shift gives "Shift", "Cmd", "TAB".
std::vector<std::string> keys(const KeyStroke& stroke) {
    static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 4> words{{
        {"Control", Mods::leftControlBit | Mods::rightControlBit},
        {"Option", Mods::leftOptionBit | Mods::rightOptionBit},
        {"Shift", Mods::leftShiftBit | Mods::rightShiftBit},
        {"Cmd", Mods::leftCommandBit | Mods::rightCommandBit},
    }};
    std::vector<std::string> out;
    for (const auto& [word, bits] : words) {
        // Either side's bit is enough, and holding both sides still adds the word once.
        if (stroke.mods.intersects(Mods(bits)))
            out.emplace_back(word);
    }
    out.push_back(name(stroke.key));
    return out;
}

std::string text(const KeyStroke& stroke) {
    return joined(keys(stroke));
}

} // namespace KeyNames

std::vector<std::string> KeyRule::shortcutKeys(bool pcStyle) const {
    std::vector<std::string> out;
    out.reserve(mandatory.size() + 1);
    // The modifiers keep the order and any repeats of the rule's own list, with no sorting as in
    // sameShortcut. Optional modifiers are not shown. emplace_back is needed because a string_view
    // does not convert to std::string implicitly.
    for (ModReq m : mandatory)
        out.emplace_back(KeyNames::name(m, pcStyle));
    out.push_back(KeyNames::name(from));
    return out;
}

// With Cmd required and key code 8, this gives "Ctrl+C" in PC style and "Cmd+C" otherwise.
std::string KeyRule::shortcut(bool pcStyle) const {
    return joined(shortcutKeys(pcStyle));
}

std::string_view title(KeyAction action) {
    // The texts are picked by position, so they must follow the order of the KeyAction cases; a
    // new case needs its text at the matching place.
    static constexpr auto titles = std::to_array<std::string_view>({
        "Lock screen",
        "Show desktop",
        "Run box",
        "Power-user menu",
        "Focus the menu bar",
        "Clipboard history",
        "Paste image as file",
        "Up a folder",
        "Cut files",
        "Refresh",
        "New desktop",
        "Close desktop",
        "Previous desktop",
        "Next desktop",
    });
    return byCase(titles, action);
}

} // namespace dovrane
