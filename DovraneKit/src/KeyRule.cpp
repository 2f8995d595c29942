/*
 * Names the rule groups, decides which group a rule is shown in and when two rules are the same
 * shortcut, and converts rules and modifier remaps to and from JSON. Each record's fields are
 * listed once in a members template, which both encode, for a tree, and write, for text, run
 * through. Decoding lists the fields separately, so a new field has to be added on both sides. A
 * rule's output is stored under a case name, and the position of that name links the JSON to the
 * variant.
 */
#include "DovraneKit/KeyRule.h"

#include <algorithm>

namespace dovrane {

std::string_view title(KeyGroup group) {
    // Picked by position, so the order must follow the KeyGroup cases.
    static constexpr auto titles = std::to_array<std::string_view>({
        "Ctrl works as Cmd",
        "Window shortcuts",
        "Text editing",
        "Finder like Explorer",
        "System",
        "Your rules",
        "Imported from Karabiner",
        "Imported from Rectangle",
    });
    return byCase(titles, group);
}

// An explicit group wins over the source. Any source other than the two tested here, including the
// "windows" that decoding fills in, ends up under the user's own rules.
KeyGroup KeyRule::shownGroup() const {
    if (group)
        return *group;
    if (source == "karabiner")
        return KeyGroup::karabiner;
    if (source == "rectangle")
        return KeyGroup::rectangle;
    return KeyGroup::user;
}

// Modifier order and repeats do not matter, but onlyIn and notIn are compared as stored, so the
// same apps in another order make a different shortcut. The id, title, enabled, source, group and
// postAtHID members are left out, which lets the Karabiner merge recognise a rule it stored
// earlier under a new id.
bool KeyRule::sameShortcut(const KeyRule& other) const {
    auto asSet = [](const std::vector<ModReq>& reqs) {
        std::vector<ModReq> s = reqs;
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        return s;
    };
    return from == other.from && asSet(mandatory) == asSet(other.mandatory) &&
           optional == other.optional && to == other.to && onlyIn == other.onlyIn &&
           notIn == other.notIn;
}

// ------------------------------------------------------------------ JSON

namespace {

// The order is shared by three places: the alternatives of the KeyRule::Output variant, whose
// index() picks the name when writing, and the case numbers in decode. Moving an entry alone would
// store outputs under the wrong name.
constexpr std::array<std::string_view, 6> outputCases{"key",   "keys",    "openApp",
                                                      "shell", "builtin", "window"};

} // namespace

KeyRule::Output Codec<KeyRule::Output>::decode(const Json& j) {
    const auto [index, payload] = payloadCase(j, outputCases);
    const StrictReader r(*payload, "KeyRule.Output");
    switch (index) {
    case 0:
        return KeyRule::Key{r.required<std::uint16_t>("_0"), r.required<Mods>("_1")};
    case 1:
        return KeyRule::Keys{r.required<std::vector<KeyStroke>>("_0")};
    case 2:
        return KeyRule::OpenApp{r.required<std::string>("_0")};
    case 3:
        return KeyRule::Shell{r.required<std::string>("_0")};
    case 4:
        return KeyRule::Builtin{r.required<KeyAction>("_0")};
    // Stands for index 5, "window", the last of the six names.
    default:
        return KeyRule::Window{r.required<WindowAction>("_0")};
    }
}

namespace {

// Each record's members, listed once for the tree and the text alike.

// {"<case>": {"_0": …, "_1": …}}
template <class Members>
void members(Members& out, const KeyRule::Output& o) {
    out.object(outputCases[o.index()], [&](auto& payloads) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                // The alternatives have different members, so the choice must be made at compile
                // time; a plain if would not compile. Builtin and Window share the last branch
                // because both call their member `action`.
                if constexpr (std::is_same_v<C, KeyRule::Key>) {
                    payloads("_0", c.code);
                    payloads("_1", c.mods.rawValue());
                } else if constexpr (std::is_same_v<C, KeyRule::Keys>)
                    payloads("_0", c.strokes);
                else if constexpr (std::is_same_v<C, KeyRule::OpenApp>)
                    payloads("_0", c.app);
                else if constexpr (std::is_same_v<C, KeyRule::Shell>)
                    payloads("_0", c.command);
                else
                    payloads("_0", c.action);
            },
            o);
    });
}

// In the stored order, which is by name.
template <class Members>
void members(Members& out, const KeyRule& rule) {
    out("enabled", rule.enabled);
    out("from", rule.from);
    // Written only when set; without it, shownGroup works from the source.
    if (rule.group)
        out("group", *rule.group);
    out("id", rule.id);
    out("mandatory", rule.mandatory);
    out("notIn", rule.notIn);
    out("onlyIn", rule.onlyIn);
    out("optional", rule.optional);
    out("postAtHID", rule.postAtHID);
    out("source", rule.source);
    out("title", rule.title);
    out("to", rule.to);
}

template <class Members>
void members(Members& out, const ModifierRemap& remap) {
    out("from", remap.from.rawValue());
    out("notIn", remap.notIn);
    out("to", remap.to.rawValue());
}

} // namespace

Json Codec<KeyRule::Output>::encode(const KeyRule::Output& o) {
    return buildObject([&](auto& out) { members(out, o); });
}

void Codec<KeyRule::Output>::write(JsonWriter& w, const KeyRule::Output& o) {
    w.object([&](auto& out) { members(out, o); });
}

KeyRule Codec<KeyRule>::decode(const Json& j) {
    const StrictReader r(j, "KeyRule");
    KeyRule rule;
    rule.id = r.required<std::string>("id");
    rule.title = r.required<std::string>("title");
    rule.enabled = r.required<bool>("enabled");
    rule.from = r.required<std::uint16_t>("from");
    rule.mandatory = r.required<std::vector<ModReq>>("mandatory");
    // Members read with optional may be absent and then take the default given here, while id,
    // title, enabled, from, mandatory and to must be present.
    rule.optional = r.optional<OptionalMods>("optional", OptionalMods::none);
    rule.to = r.required<KeyRule::Output>("to");
    rule.onlyIn = r.optional<std::vector<std::string>>("onlyIn", {});
    rule.notIn = r.optional<std::vector<std::string>>("notIn", {});
    rule.source = r.optional<std::string>("source", "windows");
    rule.postAtHID = r.optional<bool>("postAtHID", false);
    rule.group = r.lenient<KeyGroup>("group");
    return rule;
}

Json Codec<KeyRule>::encode(const KeyRule& rule) {
    return buildObject([&](auto& out) { members(out, rule); });
}

void Codec<KeyRule>::write(JsonWriter& w, const KeyRule& rule) {
    w.object([&](auto& out) { members(out, rule); });
}

ModifierRemap Codec<ModifierRemap>::decode(const Json& j) {
    const StrictReader r(j, "ModifierRemap");
    // The values fill the struct by position. `from` and `to` have the same type, so exchanging
    // them would compile and silently reverse the remap. Unlike in KeyRule, notIn is required
    // here.
    return {r.required<Mods>("from"), r.required<Mods>("to"),
            r.required<std::vector<std::string>>("notIn")};
}

Json Codec<ModifierRemap>::encode(const ModifierRemap& remap) {
    return buildObject([&](auto& out) { members(out, remap); });
}

void Codec<ModifierRemap>::write(JsonWriter& w, const ModifierRemap& remap) {
    w.object([&](auto& out) { members(out, remap); });
}

} // namespace dovrane
