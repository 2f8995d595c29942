#include "DovraneKit/ModifierSwap.h"

namespace dovrane {

std::string_view title(KeyboardLayout layout) {
    static constexpr auto titles =
        std::to_array<std::string_view>({"Mac", "PC-style (Ctrl, Win, Alt)"});
    return byCase(titles, layout);
}

const std::vector<ModifierSwap>& swaps(KeyboardLayout layout) {
    static const std::vector<ModifierSwap> none;
    static const std::vector<ModifierSwap> pcStyle{
        {HIDUsage::leftCommand, HIDUsage::leftOption},  // PC Alt position sends Option
        {HIDUsage::leftControl, HIDUsage::leftCommand}, // PC Ctrl position sends Command
        {HIDUsage::leftOption, HIDUsage::leftControl},  // PC Win position sends Control
        {HIDUsage::rightCommand, HIDUsage::rightOption},
        {HIDUsage::rightOption, HIDUsage::rightControl},
    };
    return layout == KeyboardLayout::pcStyle ? pcStyle : none;
}

namespace AppleKeyboards {

std::vector<PlistMap> matchers() {
    // Generic desktop page, keyboard usage.
    auto keyboard = [](PlistMap own) {
        own.emplace("PrimaryUsagePage", 1);
        own.emplace("PrimaryUsage", 6);
        return own;
    };
    constexpr int appleBluetoothVendor = 76, appleUSBVendor = 1452;
    return {
        keyboard({{"Built-In", true}}),
        keyboard({{"VendorID", appleBluetoothVendor}}),
        keyboard({{"VendorID", appleUSBVendor}, {"Transport", "USB"}}),
        keyboard({{"VendorID", appleUSBVendor}, {"Transport", "Bluetooth"}}),
    };
}

std::string json() {
    // Json objects keep their members sorted by name, which the text needs.
    Json out = Json::array();
    for (const PlistMap& matcher : matchers()) {
        Json object = Json::object();
        for (const auto& [key, value] : matcher) {
            if (const bool* b = value.asBool())
                object[key] = *b;
            else if (const std::int64_t* i = value.asInteger())
                object[key] = *i;
            else if (const std::string* s = value.asString())
                object[key] = *s;
        }
        out.push_back(std::move(object));
    }
    return out.dump();
}

} // namespace AppleKeyboards

std::vector<std::string> hidutilArguments(const std::vector<ModifierSwap>& swaps) {
    // The tool reads source before destination as written; keep that order
    // rather than a sorted one.
    OrderedJson entries = OrderedJson::array();
    for (const ModifierSwap& s : swaps)
        entries.push_back(OrderedJson{{"HIDKeyboardModifierMappingSrc", s.from},
                                      {"HIDKeyboardModifierMappingDst", s.to}});
    OrderedJson mapping = OrderedJson::object();
    mapping["UserKeyMapping"] = std::move(entries);
    return {"property", "--matching", AppleKeyboards::json(), "--set", mapping.dump()};
}

ModifierSwap Codec<ModifierSwap>::decode(const Json& j) {
    const StrictReader r(j, "ModifierSwap");
    return {r.required<std::uint64_t>("from"), r.required<std::uint64_t>("to")};
}

namespace {

// Listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const ModifierSwap& s) {
    out("from", s.from);
    out("to", s.to);
}

} // namespace

Json Codec<ModifierSwap>::encode(const ModifierSwap& s) {
    return buildObject([&](auto& out) { members(out, s); });
}

void Codec<ModifierSwap>::write(JsonWriter& w, const ModifierSwap& s) {
    w.object([&](auto& out) { members(out, s); });
}

} // namespace dovrane
