/*
 * Converts two records of on/off settings to and from JSON and decides when the pointer setting
 * has to be written. A constant table per record pairs stored names with member pointers. Shared
 * templates walk that table, and the Codec functions merely choose the table and the direction.
 */
#include "DovraneKit/WindowsPrefs.h"

#include <array>
#include <string_view>
#include <utility>

namespace dovrane {

// Returns the value to write, or nothing if it is already applied. With wanted false and applied
// true the result holds false, which differs from an empty optional, so callers must test for
// presence before looking at the value.
std::optional<bool> linearPointerWrite(bool wanted, bool applied) {
    if (wanted == applied)
        return std::nullopt;
    return wanted;
}

namespace {

// Both records are nothing but named switches: one table per record drives
// reading and writing alike, in the stored order.
template <class Record, std::size_t N>
using Switches = std::array<std::pair<std::string_view, bool Record::*>, N>;

// The count must match the rows: too many do not compile, while too few leave a null member
// pointer that the loops below would dereference.
constexpr Switches<WindowsPrefs, 11> windowsSwitches{{
    {"winArrows", &WindowsPrefs::winArrows},
    {"cycleDisplays", &WindowsPrefs::cycleDisplays},
    {"minimiseAll", &WindowsPrefs::minimiseAll},
    {"minimiseOthers", &WindowsPrefs::minimiseOthers},
    {"windowMenu", &WindowsPrefs::windowMenu},
    {"dragSnap", &WindowsPrefs::dragSnap},
    {"shake", &WindowsPrefs::shake},
    {"greenButton", &WindowsPrefs::greenButton},
    {"doubleClick", &WindowsPrefs::doubleClick},
    {"fitFill", &WindowsPrefs::fitFill},
    {"linearPointer", &WindowsPrefs::linearPointer},
}};

// The strings are the stored names, so changing one loses touch with settings already saved;
// renaming a member does not.
constexpr Switches<ExtrasPrefs, 10> extrasSwitches{{
    {"runBox", &ExtrasPrefs::runBox},
    {"powerMenu", &ExtrasPrefs::powerMenu},
    {"emoji", &ExtrasPrefs::emoji},
    {"altMenuBar", &ExtrasPrefs::altMenuBar},
    {"printScreen", &ExtrasPrefs::printScreen},
    {"taskView", &ExtrasPrefs::taskView},
    {"settingsKey", &ExtrasPrefs::settingsKey},
    {"searchKey", &ExtrasPrefs::searchKey},
    {"clipboardKey", &ExtrasPrefs::clipboardKey},
    {"desktops", &ExtrasPrefs::desktops},
}};

template <class Record, std::size_t N>
Record readSwitches(const Json& j, std::string_view typeName, const Switches<Record, N>& table) {
    TolerantReader r(j, typeName);
    Record out;
    for (const auto& [key, member] : table)
        r.field(key, out.*member);
    return out;
}

// The switches are stored by name; the text writer puts them in that order.
template <class Record, std::size_t N>
auto switchMembers(const Record& record, const Switches<Record, N>& table) {
    // Captures by reference, so the function must be used while the record still exists, as the
    // callers below do within one expression.
    return [&record, &table](auto& out) {
        for (const auto& [key, member] : table)
            out(key, record.*member);
    };
}

} // namespace

WindowsPrefs Codec<WindowsPrefs>::decode(const Json& j) {
    return readSwitches(j, "WindowsPrefs", windowsSwitches);
}

Json Codec<WindowsPrefs>::encode(const WindowsPrefs& p) {
    return buildObject(switchMembers(p, windowsSwitches));
}

void Codec<WindowsPrefs>::write(JsonWriter& w, const WindowsPrefs& p) {
    w.object(switchMembers(p, windowsSwitches));
}

ExtrasPrefs Codec<ExtrasPrefs>::decode(const Json& j) {
    return readSwitches(j, "ExtrasPrefs", extrasSwitches);
}

Json Codec<ExtrasPrefs>::encode(const ExtrasPrefs& p) {
    return buildObject(switchMembers(p, extrasSwitches));
}

void Codec<ExtrasPrefs>::write(JsonWriter& w, const ExtrasPrefs& p) {
    w.object(switchMembers(p, extrasSwitches));
}

} // namespace dovrane
