/*
 * Holds the key table of the simulated keyboard and answers lookups into it by key code, by HID
 * usage or by name. The table is constant data sorted by code, so keyByCode can use a binary
 * search, while usages and names are found by a scan from the top. Row pointers handed out point
 * into that table, so they stay valid for the whole run and are never freed by the caller.
 * keyCodeNamed folds case, takes a "#" number as it is, and otherwise turns an alias into a row
 * name before it looks for the row.
 */
#include "sim/world/UsKeyboard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace sim {

namespace {

// Rows must stay in ascending code order; gaps such as 52 and 66 are fine. The array size must
// match the number of rows: a size too large would fill the tail with rows of code 0, which fail
// the sort check below. Keys that type nothing have 0 for both characters.
constexpr std::array<KeyRow, 111> rows{{
    {0, "a", 0x04, u'a', u'A'},
    {1, "s", 0x16, u's', u'S'},
    {2, "d", 0x07, u'd', u'D'},
    {3, "f", 0x09, u'f', u'F'},
    {4, "h", 0x0B, u'h', u'H'},
    {5, "g", 0x0A, u'g', u'G'},
    {6, "z", 0x1D, u'z', u'Z'},
    {7, "x", 0x1B, u'x', u'X'},
    {8, "c", 0x06, u'c', u'C'},
    {9, "v", 0x19, u'v', u'V'},
    {10, "section", 0x64, u'\u00A7', u'\u00B1'},
    {11, "b", 0x05, u'b', u'B'},
    {12, "q", 0x14, u'q', u'Q'},
    {13, "w", 0x1A, u'w', u'W'},
    {14, "e", 0x08, u'e', u'E'},
    {15, "r", 0x15, u'r', u'R'},
    {16, "y", 0x1C, u'y', u'Y'},
    {17, "t", 0x17, u't', u'T'},
    {18, "1", 0x1E, u'1', u'!'},
    {19, "2", 0x1F, u'2', u'@'},
    {20, "3", 0x20, u'3', u'#'},
    {21, "4", 0x21, u'4', u'$'},
    {22, "6", 0x23, u'6', u'^'},
    {23, "5", 0x22, u'5', u'%'},
    {24, "equal", 0x2E, u'=', u'+'},
    {25, "9", 0x26, u'9', u'('},
    {26, "7", 0x24, u'7', u'&'},
    {27, "minus", 0x2D, u'-', u'_'},
    {28, "8", 0x25, u'8', u'*'},
    {29, "0", 0x27, u'0', u')'},
    {30, "rightbracket", 0x30, u']', u'}'},
    {31, "o", 0x12, u'o', u'O'},
    {32, "u", 0x18, u'u', u'U'},
    {33, "leftbracket", 0x2F, u'[', u'{'},
    {34, "i", 0x0C, u'i', u'I'},
    {35, "p", 0x13, u'p', u'P'},
    {36, "return", 0x28, u'\r', u'\r'},
    {37, "l", 0x0F, u'l', u'L'},
    {38, "j", 0x0D, u'j', u'J'},
    {39, "quote", 0x34, u'\'', u'"'},
    {40, "k", 0x0E, u'k', u'K'},
    {41, "semicolon", 0x33, u';', u':'},
    {42, "backslash", 0x31, u'\\', u'|'},
    {43, "comma", 0x36, u',', u'<'},
    {44, "slash", 0x38, u'/', u'?'},
    {45, "n", 0x11, u'n', u'N'},
    {46, "m", 0x10, u'm', u'M'},
    {47, "period", 0x37, u'.', u'>'},
    {48, "tab", 0x2B, u'\t', u'\t'},
    {49, "space", 0x2C, u' ', u' '},
    {50, "grave", 0x35, u'`', u'~'},
    {51, "delete", 0x2A, u'\b', u'\b'},
    {53, "escape", 0x29, u'\x1B', u'\x1B'},
    {54, "rightcommand", 0xE7, 0, 0},
    {55, "leftcommand", 0xE3, 0, 0},
    {56, "leftshift", 0xE1, 0, 0},
    {57, "capslock", 0x39, 0, 0},
    {58, "leftoption", 0xE2, 0, 0},
    {59, "leftcontrol", 0xE0, 0, 0},
    {60, "rightshift", 0xE5, 0, 0},
    {61, "rightoption", 0xE6, 0, 0},
    {62, "rightcontrol", 0xE4, 0, 0},
    {63, "fn", 0, 0, 0},
    {64, "f17", 0x6C, u'\uF714', u'\uF714'},
    {65, "keypaddecimal", 0x63, u'.', u'.'},
    {67, "keypadmultiply", 0x55, u'*', u'*'},
    {69, "keypadplus", 0x57, u'+', u'+'},
    {71, "keypadclear", 0x53, u'\uF739', u'\uF739'},
    {75, "keypaddivide", 0x54, u'/', u'/'},
    {76, "keypadenter", 0x58, u'\x03', u'\x03'},
    {78, "keypadminus", 0x56, u'-', u'-'},
    {79, "f18", 0x6D, u'\uF715', u'\uF715'},
    {80, "f19", 0x6E, u'\uF716', u'\uF716'},
    {81, "keypadequals", 0x67, u'=', u'='},
    {82, "keypad0", 0x62, u'0', u'0'},
    {83, "keypad1", 0x59, u'1', u'1'},
    {84, "keypad2", 0x5A, u'2', u'2'},
    {85, "keypad3", 0x5B, u'3', u'3'},
    {86, "keypad4", 0x5C, u'4', u'4'},
    {87, "keypad5", 0x5D, u'5', u'5'},
    {88, "keypad6", 0x5E, u'6', u'6'},
    {89, "keypad7", 0x5F, u'7', u'7'},
    {90, "f20", 0x6F, u'\uF717', u'\uF717'},
    {91, "keypad8", 0x60, u'8', u'8'},
    {92, "keypad9", 0x61, u'9', u'9'},
    {96, "f5", 0x3E, u'\uF708', u'\uF708'},
    {97, "f6", 0x3F, u'\uF709', u'\uF709'},
    {98, "f7", 0x40, u'\uF70A', u'\uF70A'},
    {99, "f3", 0x3C, u'\uF706', u'\uF706'},
    {100, "f8", 0x41, u'\uF70B', u'\uF70B'},
    {101, "f9", 0x42, u'\uF70C', u'\uF70C'},
    {103, "f11", 0x44, u'\uF70E', u'\uF70E'},
    {105, "f13", 0x68, u'\uF710', u'\uF710'},
    {106, "f16", 0x6B, u'\uF713', u'\uF713'},
    {107, "f14", 0x69, u'\uF711', u'\uF711'},
    {109, "f10", 0x43, u'\uF70D', u'\uF70D'},
    {111, "f12", 0x45, u'\uF70F', u'\uF70F'},
    {113, "f15", 0x6A, u'\uF712', u'\uF712'},
    {114, "help", 0x75, u'\x05', u'\x05'},
    {115, "home", 0x4A, u'\x01', u'\x01'},
    {116, "pageup", 0x4B, u'\x0B', u'\x0B'},
    {117, "forwarddelete", 0x4C, u'\x7F', u'\x7F'},
    {118, "f4", 0x3D, u'\uF707', u'\uF707'},
    {119, "end", 0x4D, u'\x04', u'\x04'},
    {120, "f2", 0x3B, u'\uF705', u'\uF705'},
    {121, "pagedown", 0x4E, u'\x0C', u'\x0C'},
    {122, "f1", 0x3A, u'\uF704', u'\uF704'},
    {123, "left", 0x50, u'\x1C', u'\x1C'},
    {124, "right", 0x4F, u'\x1D', u'\x1D'},
    {125, "down", 0x51, u'\x1F', u'\x1F'},
    {126, "up", 0x52, u'\x1E', u'\x1E'},
}};

// The binary search in keyByCode depends on this order. Equal neighbours count as sorted, so
// keeping each code unique is up to whoever edits the table.
static_assert(std::ranges::is_sorted(rows, {}, &KeyRow::code));

// A second spelling for a row. The alias must be lower case, because it is compared with lowered
// input, and the name must equal a row's name exactly for the lookup to succeed.
struct Alias {
    std::string_view alias;
    std::string_view name;
};
// Applied once and not in a chain, so an alias can't lead to another alias. A modifier without a
// side means the left key. Note that "backspace" leads to "delete", code 51, but "del" to
// "forwarddelete", code 117.
constexpr std::array<Alias, 14> aliases{{
    {"command", "leftcommand"},
    {"cmd", "leftcommand"},
    {"shift", "leftshift"},
    {"option", "leftoption"},
    {"alt", "leftoption"},
    {"control", "leftcontrol"},
    {"ctrl", "leftcontrol"},
    {"win", "leftcontrol"},
    {"enter", "return"},
    {"esc", "escape"},
    {"backspace", "delete"},
    {"del", "forwarddelete"},
    {"pgup", "pageup"},
    {"pgdn", "pagedown"},
}};

} // namespace

std::span<const KeyRow> usKeyboard() {
    return rows;
}

const KeyRow* keyByCode(std::uint16_t code) {
    const auto it = std::ranges::lower_bound(rows, code, {}, &KeyRow::code);
    // lower_bound stops at the first row whose code is not below the wanted one, so gaps have to
    // be ruled out: 52 lands on the row for 53 and gives null.
    return it != rows.end() && it->code == code ? &*it : nullptr;
}

const KeyRow* keyByUsage(std::uint32_t usage) {
    // The fn row has usage 0, so without this test a usage of 0 would find that key.
    if (usage == 0)
        return nullptr;
    const auto it = std::ranges::find(rows, usage, &KeyRow::usage);
    return it != rows.end() ? &*it : nullptr;
}

std::optional<std::uint16_t> keyCodeNamed(std::string_view name) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.starts_with('#')) {
        unsigned value = 0;
        const auto [end, ec] =
            std::from_chars(lower.data() + 1, lower.data() + lower.size(), value);
        // The whole rest of the text must be a decimal number that fits a key code: "#36" gives
        // 36, while "#", "#12x" and "#70000" give nothing.
        if (ec != std::errc{} || end != lower.data() + lower.size() || value > 0xFFFF)
            return std::nullopt;
        // The number needs no row in the table, so "#52" gives 52 although keyByCode(52) is null.
        return static_cast<std::uint16_t>(value);
    }
    std::string_view wanted = lower;
    // "Cmd" was lowered to "cmd", becomes "leftcommand" here and ends as code 55. A name that is
    // no alias goes on to the row search unchanged.
    if (const auto a = std::ranges::find(aliases, wanted, &Alias::alias); a != aliases.end())
        wanted = a->name;
    const auto it = std::ranges::find(rows, wanted, &KeyRow::name);
    if (it == rows.end())
        return std::nullopt;
    return it->code;
}

} // namespace sim
