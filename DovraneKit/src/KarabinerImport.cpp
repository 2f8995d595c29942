/*
 * Turns the text of a Karabiner settings file into modifier swaps, shortcut rules and modifier
 * remaps, with messages for settings it can't carry over. rules() parses the text, picks one
 * profile by name and passes a shared Result through three converters, whose order is also the
 * order of the skipped messages. Each manipulator is judged by itself, so an unsupported one costs
 * a message and not the whole import. An unreadable file or an unknown profile throws Failure
 * instead. The JSON helpers mostly hand out pointers into the parsed document, which therefore has
 * to stay alive until conversion ends.
 */
#include "DovraneKit/KarabinerImport.h"

#include "DovraneKit/Json.h"
#include "DovraneKit/KeyNames.h"
#include "DovraneKit/Product.h"
#include "DovraneKit/Text.h"

#include <algorithm>
#include <array>
#include <set>

namespace dovrane::KarabinerImport {

namespace {

// ------------------------------------------------------------ name tables

/// Keys a simple modification may swap, with their HID usages.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 9> swapKeys{{
    {"caps_lock", HIDUsage::keyboardPage | 0x39},
    {"left_control", HIDUsage::leftControl},
    {"left_shift", HIDUsage::leftShift},
    {"left_option", HIDUsage::leftOption},
    {"left_command", HIDUsage::leftCommand},
    {"right_control", HIDUsage::rightControl},
    {"right_shift", HIDUsage::rightShift},
    {"right_option", HIDUsage::rightOption},
    {"right_command", HIDUsage::rightCommand},
}};

// One row serves both directions: requires_ is used when the name stands in a trigger's mandatory
// list, sends when it stands in an output or a remap.
struct Modifier {
    std::string_view name;
    /// What the key sends; an unsided name sends the left key.
    Mods sends;
    ModReq requires_;
};

// Keep the size equal to the number of rows. A larger size would add rows with an empty name, and
// a lookup of an empty string would then succeed.
constexpr std::array<Modifier, 12> modifierTable{{
    {"control", Mods::leftControl, ModReq::control},
    {"left_control", Mods::leftControl, ModReq::leftControl},
    {"right_control", Mods::rightControl, ModReq::rightControl},
    {"shift", Mods::leftShift, ModReq::shift},
    {"left_shift", Mods::leftShift, ModReq::leftShift},
    {"right_shift", Mods::rightShift, ModReq::rightShift},
    {"option", Mods::leftOption, ModReq::option},
    {"left_option", Mods::leftOption, ModReq::leftOption},
    {"right_option", Mods::rightOption, ModReq::rightOption},
    {"command", Mods::leftCommand, ModReq::command},
    {"left_command", Mods::leftCommand, ModReq::leftCommand},
    {"right_command", Mods::rightCommand, ModReq::rightCommand},
}};

std::optional<std::uint64_t> swapUsage(std::string_view name) {
    for (const auto& [n, usage] : swapKeys) {
        if (n == name)
            return usage;
    }
    return std::nullopt;
}

// Points into the constant table, so the result stays valid for the whole run. Names outside the
// table, such as "caps_lock" or "any", give null, which callers have to check.
const Modifier* modifier(std::string_view name) {
    for (const auto& m : modifierTable) {
        if (m.name == name)
            return &m;
    }
    return nullptr;
}

/// left_… and right_… of the four families.
bool isSidedModifier(std::string_view name) {
    // The table lookup has to come first: "caps_lock" has an underscore too but isn't in the
    // table. Within the table, only the left_ and right_ names contain one.
    return modifier(name) && name.find('_') != std::string_view::npos;
}

using MemberSet = std::set<std::string, std::less<>>;

// A member outside this set makes convertManipulator skip the manipulator, so a setting with an
// unknown effect isn't silently lost. "parameters" and "description" are let through but have no
// influence on the result.
const MemberSet& manipulatorMembers() {
    static const MemberSet set{"type",       "from",        "to",
                               "conditions", "to_if_alone", "to_after_key_up",
                               "parameters", "description"};
    return set;
}
const MemberSet& fromMembers() {
    static const MemberSet set{"key_code", "modifiers"};
    return set;
}
// "shell_command" is left out on purpose of this set: output() deals with a lone command before it
// checks members, so a command mixed with keys is refused here.
const MemberSet& toMembers() {
    static const MemberSet set{"key_code", "modifiers", "repeat"};
    return set;
}
// An extra member could narrow when the condition holds, so appConditions() refuses the condition
// rather than ignore it.
const MemberSet& conditionMembers() {
    static const MemberSet set{"type", "bundle_identifiers", "description"};
    return set;
}

// ----------------------------------------------------------- JSON access

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

/// A member of the given kind; one of another kind counts as absent.
const Json* objectMember(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_object() ? v : nullptr;
}
const Json* arrayMember(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_array() ? v : nullptr;
}
const std::string* stringMember(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    // Taking a reference avoids a copy; the returned pointer is good only as long as the JSON
    // value it came from.
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

/// Karabiner takes a lone event written as the object itself for a list of
/// one; `storage` holds that list.
const Json* eventList(const Json* value, Json& storage) {
    // Null and values that aren't objects come back unchanged, so callers still have to check for
    // an array. When an object is wrapped, the result points to storage, which must outlive it.
    if (!value || !value->is_object())
        return value;
    storage = Json::array();
    storage.push_back(*value);
    return &storage;
}

// Checks for unwanted members only. An empty object passes, so required members need a check of
// their own.
bool onlyMembers(const Json& object, const MemberSet& allowed) {
    for (const auto& [key, value] : object.items()) {
        if (!allowed.count(key))
            return false;
    }
    return true;
}

using Names = std::vector<std::string>;

/// Absent: empty; a string: that one; an array of strings: those.
std::optional<Names> nameList(const Json* value) {
    // An empty list means nothing was asked for, while nullopt means the value can't be read. A
    // JSON null is present but neither string nor array, so it counts as unreadable.
    if (!value)
        return Names{};
    if (value->is_string())
        return Names{value->get<std::string>()};
    if (!value->is_array())
        return std::nullopt;
    Names out;
    for (const auto& e : *value) {
        // One bad element rejects the whole list, since dropping a modifier would yield a
        // different shortcut.
        if (!e.is_string())
            return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

/// An array of objects holding nothing but a "key_code" string.
std::optional<Names> keyList(const Json* value) {
    // A missing value gives nullopt but an empty array gives an empty list; the lone-tap test in
    // convertManipulator relies on that difference. The size check refuses an entry such as
    // {"key_code": "f19", "repeat": false}.
    if (!value || !value->is_array())
        return std::nullopt;
    Names out;
    for (const auto& e : *value) {
        const std::string* key =
            e.is_object() && e.size() == 1 ? stringMember(e, "key_code") : nullptr;
        if (!key)
            return std::nullopt;
        out.push_back(*key);
    }
    return out;
}

struct AppLists {
    std::vector<std::string> onlyIn;
    std::vector<std::string> notIn;
};

/// "frontmost_application_if" and "…_unless" conditions; one "if" at most.
std::optional<AppLists> appConditions(const Json* value) {
    // No conditions means two empty lists, that is, no limit on apps. An unsupported condition
    // gives nullopt, because ignoring it would let the shortcut act in apps where it shouldn't.
    AppLists out;
    if (!value)
        return out;
    if (!value->is_array())
        return std::nullopt;
    bool sawIf = false;
    for (const auto& c : *value) {
        if (!c.is_object() || !onlyMembers(c, conditionMembers()))
            return std::nullopt;
        const Json* ids = arrayMember(c, "bundle_identifiers");
        const std::string* type = stringMember(c, "type");
        if (!ids || !type)
            return std::nullopt;
        std::vector<std::string>* into = nullptr;
        if (*type == "frontmost_application_if") {
            // Conditions must all hold at once, so two "if" lists would mean their overlap;
            // joining them in onlyIn would mean either one.
            if (sawIf)
                return std::nullopt;
            sawIf = true;
            into = &out.onlyIn;
        } else if (*type == "frontmost_application_unless") {
            // Several "unless" conditions can share one list: not in A and not in B is the same as
            // not in A or B together.
            into = &out.notIn;
        } else {
            return std::nullopt;
        }
        for (const auto& id : *ids) {
            if (!id.is_string())
                return std::nullopt;
            into->push_back(id.get<std::string>());
        }
    }
    return out;
}

// ---------------------------------------------------------------- output

/// The bundle identifier of "<name>.app" in the usual application folders.
std::optional<std::string> appBundleID(const std::string& name, const AppBundles& apps) {
    // Without a lookup function no name can be resolved, and shellOutput() keeps the app name
    // instead.
    if (!apps.bundleIdentifier)
        return std::nullopt;
    // A name is one folder entry: "/" or a dot folder would make it a path.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    // The order matters, as the first folder with a match wins. The name "Safari" is tried as
    // "/Applications/Safari.app" first.
    static const std::array<std::string_view, 4> systemFolders{
        "/Applications", "/System/Applications", "/System/Applications/Utilities",
        "/System/Library/CoreServices"};
    std::vector<std::string> folders(systemFolders.begin(), systemFolders.end());
    // With an empty home the path would be "/Applications" again, which is already in the list.
    if (!apps.home.empty())
        folders.push_back(apps.home + "/Applications");
    for (const auto& folder : folders) {
        if (auto id = apps.bundleIdentifier(folder + "/" + name + ".app"))
            return id;
    }
    return std::nullopt;
}

/// "open -a App" and "open -b id" open an app; anything else stays a shell
/// command, exactly as written.
KeyRule::Output shellOutput(const std::string& command, const AppBundles& apps) {
    // Compiled once, on the first call. Group 1 is the option letter; groups 2, 3 and 4 are the
    // target in single quotes, in double quotes or bare. The anchors keep a longer line such as
    // "open -a Foo && ls" from matching, so it stays a shell command.
    static const auto openCommand =
        text::Regex::compile(R"re(^open -([ab]) (?:'([^']+)'|"([^"]+)"|([^\s'"]+))$)re");
    const auto groups = openCommand->firstMatch(text::trimmed(command));
    if (!groups)
        return KeyRule::Shell{command};
    const auto& g = *groups;
    // A match fills exactly one of the three target groups. For "open -a 'My App'" that is group
    // 2, giving My App without its quotes.
    const std::string target = g[2] ? *g[2] : g[3] ? *g[3] : g[4].value_or("");
    if (g[1] == "b")
        return KeyRule::OpenApp{target};
    // OpenApp can end up holding either a bundle identifier or, when none is found, the plain app
    // name.
    return KeyRule::OpenApp{appBundleID(target, apps).value_or(target)};
}

// Expects an array of objects, which convertManipulator has checked. The list is either one shell
// command or all keystrokes; one entry that fits neither gives nullopt for the whole list.
std::optional<KeyRule::Output> output(const Json& entries, const AppBundles& apps) {
    // The entry must hold nothing but the command. With a further member it goes on to the loop,
    // where "shell_command" isn't allowed and the list is refused.
    if (entries.size() == 1 && entries[0].size() == 1) {
        if (const std::string* command = stringMember(entries[0], "shell_command"))
            return shellOutput(*command, apps);
    }
    if (entries.empty())
        return std::nullopt;
    // Past the empty check, each entry either adds a stroke or ends the function, so
    // strokes.front() below has an element to return.
    std::vector<KeyStroke> strokes;
    for (const auto& e : entries) {
        if (!onlyMembers(e, toMembers()))
            return std::nullopt;
        const std::string* key = stringMember(e, "key_code");
        const auto code = key ? KeyNames::code(*key) : std::nullopt;
        const auto names = nameList(member(e, "modifiers"));
        if (!code || !names)
            return std::nullopt;
        Mods mods;
        for (const auto& n : *names) {
            const Modifier* m = modifier(n);
            if (!m)
                return std::nullopt;
            mods |= m->sends;
        }
        strokes.push_back({*code, mods});
    }
    // The special cases below apply to a single stroke only; a sequence is kept as it is, even if
    // it contains one of them.
    if (strokes.size() > 1)
        return KeyRule::Keys{std::move(strokes)};
    const KeyStroke s = strokes.front();
    // F11 and Control+Command+Q are macOS's show desktop and lock screen.
    if (s.key == 103 && s.mods.empty())
        return KeyRule::Builtin{KeyAction::showDesktop};
    // Unsided names send the left keys, so q with "control" and "command" becomes leftControl plus
    // leftCommand and matches. With "right_command" it doesn't match and stays an ordinary key.
    if (s.key == KeyCode::q && s.mods == Mods{Mods::leftControl, Mods::leftCommand})
        return KeyRule::Builtin{KeyAction::lockScreen};
    return KeyRule::Key{s.key, s.mods};
}

// ----------------------------------------------------------- manipulators

struct Replaced {};
// The reason is shown after the rule's title and a colon, so it is worded to continue that line.
struct Skipped {
    std::string reason;
};
using Converted = std::variant<KeyRule, ModifierRemap, Skipped, Replaced>;

std::string loneTapReason() {
    return "lone-tap rules aren't supported (" + Product::name() + "'s lone Win tap opens Start)";
}

// Tests run in a fixed order and the first one that fails supplies the reason. Lone taps are
// settled first, then modifier remaps, and what is left has to be an ordinary shortcut.
Converted convertManipulator(const Json& m, const AppBundles& apps) {
    const std::string* type = stringMember(m, "type");
    if (!type || *type != "basic")
        return Skipped{"only basic manipulators are supported"};

    const Json* from = objectMember(m, "from");
    const std::string* trigger = from ? stringMember(*from, "key_code") : nullptr;
    // The trigger is tested first because it is null whenever from is, which keeps *from from
    // being reached with a null pointer.
    if (!trigger || !onlyMembers(*from, fromMembers()))
        return Skipped{"only key_code triggers are supported"};

    // Object members come sorted, so the first one outside the list is the
    // one whose name sorts first.
    for (const auto& [key, value] : m.items()) {
        if (!manipulatorMembers().count(key))
            return Skipped{key + " isn't supported"};
    }

    // Read with member(), not objectMember(), so that a value of the wrong kind is refused.
    // Treating it as absent would make the shortcut fire without its modifiers.
    const Json* modifiers = member(*from, "modifiers");
    if (modifiers && !modifiers->is_object())
        return Skipped{"its modifiers can't be read"};
    const auto mandatory = nameList(modifiers ? member(*modifiers, "mandatory") : nullptr);
    const auto optional = nameList(modifiers ? member(*modifiers, "optional") : nullptr);
    if (!mandatory || !optional)
        return Skipped{"its modifiers can't be read"};

    // These hold events that were written without a list. The pointers below may refer to them
    // until the function returns, so each needs its own storage.
    Json toStorage, aloneStorage, afterKeyUpStorage;
    const Json* to = eventList(member(m, "to"), toStorage);
    // A missing "to" is still acceptable here, because a lone-tap rule may lack it. For a
    // shortcut, output() refuses the empty list later.
    if (to && (!to->is_array() ||
               !std::all_of(to->begin(), to->end(), [](const Json& e) { return e.is_object(); })))
        return Skipped{"its \u201Cto\u201D can't be read"};
    static const Json noEntries = Json::array();
    const Json& toEntries = to ? *to : noEntries;

    const auto scope = appConditions(member(m, "conditions"));
    if (!scope)
        return Skipped{"only \u201Cfrontmost application\u201D conditions are supported, one "
                       "\u201Cif\u201D at most"};

    // Not refused yet, since a modifier remap may carry a harmless one.
    const Json* afterKeyUp = eventList(member(m, "to_after_key_up"), afterKeyUpStorage);

    // Left Control tapped alone for F19 is how Karabiner users make the Win
    // key open Start; this system does that itself.
    if (const Json* alone = eventList(member(m, "to_if_alone"), aloneStorage)) {
        const auto aloneKeys = keyList(alone);
        const auto heldKeys = keyList(&toEntries);
        // For example, left_control sending left_control, with f19 when alone and no conditions,
        // is reported as replaced; with f18 it is skipped. Held keys may also be empty, as all_of
        // holds for an empty list.
        const bool winTapForStart =
            *trigger == "left_control" && mandatory->empty() && aloneKeys &&
            *aloneKeys == Names{"f19"} && heldKeys &&
            std::all_of(heldKeys->begin(), heldKeys->end(),
                        [](const std::string& k) { return k == "left_control"; }) &&
            !afterKeyUp && scope->onlyIn.empty() && scope->notIn.empty();
        if (winTapForStart)
            return Replaced{};
        return Skipped{loneTapReason()};
    }

    // Such a pair becomes a remap: left_command to left_control gives leftCommand and leftControl.
    // Here "to" is used instead of toEntries, and a missing one gives nullopt. A pair that doesn't
    // fit falls through and is refused below as a trigger.
    if (isSidedModifier(*trigger) && mandatory->empty()) {
        const auto toKeys = keyList(to);
        if (toKeys && toKeys->size() == 1 && isSidedModifier(toKeys->front())) {
            if (!scope->onlyIn.empty())
                return Skipped{"modifier remaps can only have \u201Cunless\u201D app conditions"};
            if (afterKeyUp) {
                const auto upKeys = keyList(afterKeyUp);
                // Accepted only if it names no key other than the remap's own target; an empty
                // list passes as well.
                if (!upKeys || !std::all_of(upKeys->begin(), upKeys->end(),
                                            [&](const auto& k) { return k == toKeys->front(); }))
                    return Skipped{"to_after_key_up isn't supported"};
            }
            // Neither lookup can be null, because isSidedModifier() has already found both names
            // in the table.
            return ModifierRemap{modifier(*trigger)->sends, modifier(toKeys->front())->sends,
                                 scope->notIn};
        }
    }

    if (afterKeyUp)
        return Skipped{"to_after_key_up isn't supported"};
    const auto code = KeyNames::code(*trigger);
    if (!code || isSidedModifier(*trigger) || *trigger == "caps_lock")
        return Skipped{"the key " + *trigger + " can't start a shortcut"};

    KeyRule rule;
    // Here the name sets what must be held, so "shift" becomes ModReq::shift and not the left key.
    // "any" isn't in the table and leads to a skip.
    for (const auto& name : *mandatory) {
        const Modifier* mod = modifier(name);
        if (!mod)
            return Skipped{"the modifier " + name + " isn't supported"};
        rule.mandatory.push_back(mod->requires_);
    }

    // Caps lock is dropped before the choice, so it has no effect: "caps_lock" alone gives none,
    // and "caps_lock" with "shift" gives shift. "any" outweighs whatever else is listed.
    std::set<std::string> optionalNames(optional->begin(), optional->end());
    optionalNames.erase("caps_lock");
    if (optionalNames.count("any"))
        rule.optional = OptionalMods::any;
    else if (optionalNames.empty())
        rule.optional = OptionalMods::none;
    else if (std::all_of(optionalNames.begin(), optionalNames.end(), [](const std::string& n) {
                 return n == "shift" || n == "left_shift" || n == "right_shift";
             }))
        rule.optional = OptionalMods::shift;
    else
        return Skipped{"optional modifiers other than shift or any aren't supported"};

    auto out = output(toEntries, apps);
    if (!out)
        return Skipped{"only keys or one shell command can be sent"};

    // The title stays unset here; convertComplexModifications() fills it in, as only it knows the
    // rule's description.
    rule.from = *code;
    rule.to = std::move(*out);
    rule.onlyIn = scope->onlyIn;
    rule.notIn = scope->notIn;
    rule.source = "karabiner";
    return rule;
}

// --------------------------------------------------------------- profiles

/// The "profiles" array when the data is a settings file, else null.
const Json* profileList(const Json* document) {
    // An empty "profiles" array still counts as a settings file, so rules() then reports a missing
    // profile. A single entry that isn't an object makes the whole file unreadable, which lets
    // later code take each profile for an object.
    if (!document || !document->is_object() || document->empty())
        return nullptr;
    const Json* list = arrayMember(*document, "profiles");
    if (!list ||
        !std::all_of(list->begin(), list->end(), [](const Json& p) { return p.is_object(); }))
        return nullptr;
    return list;
}

std::string noted(std::size_t n) {
    return std::to_string(n);
}

/// A profile's or device's "simple_modifications" or "fn_function_keys" as
/// the list of {"from", "to"} entries, also where an older Karabiner wrote
/// it as one object from key name to key name ({"caps_lock":
/// "left_control"}); none when it is neither.
std::optional<Json> modificationList(const Json& owner, std::string_view name) {
    const Json* value = member(owner, name);
    if (!value || value->is_array())
        return value ? std::optional<Json>(*value) : std::nullopt;
    if (!value->is_object())
        return std::nullopt;
    Json list = Json::array();
    // {"caps_lock": "left_control"} becomes one entry whose "from" has key_code caps_lock and
    // whose "to" list holds left_control. A target that isn't a string leaves "to" empty, and the
    // key then shows as "?" in the message.
    for (const auto& [from, to] : value->items()) {
        Json entry = {{"from", {{"key_code", from}}}, {"to", Json::array()}};
        if (to.is_string())
            entry["to"].push_back({{"key_code", to}});
        list.push_back(std::move(entry));
    }
    return list;
}

void convertSimpleModifications(const Json& profile, Result& out) {
    const auto list = modificationList(profile, "simple_modifications");
    if (!list)
        return;
    for (const auto& mod : *list) {
        if (!mod.is_object())
            continue;
        const Json* from = objectMember(mod, "from");
        const std::string* fromName = from ? stringMember(*from, "key_code") : nullptr;
        // Declared inside the loop so that it outlives toName, which may point into it, yet starts
        // afresh for each modification.
        Json toStorage;
        const Json* to = eventList(member(mod, "to"), toStorage);
        // Anything but an array becomes null, so the index below is used only on a non-empty
        // array.
        to = to && to->is_array() ? to : nullptr;
        const std::string* toName =
            to && !to->empty() ? stringMember((*to)[0], "key_code") : nullptr;
        const auto fromUsage = fromName ? swapUsage(*fromName) : std::nullopt;
        const auto toUsage = toName ? swapUsage(*toName) : std::nullopt;
        // Both ends must be in swapKeys. A name that is missing or unreadable gives no usage
        // either, and the message shows it as "?".
        if (fromUsage && toUsage) {
            out.swaps.push_back({*fromUsage, *toUsage});
            continue;
        }
        out.skipped.push_back("Simple modification " + (fromName ? *fromName : "?") + " \u2192 " +
                              (toName ? *toName : "?") + ": only modifier keys can be swapped");
    }
}

// Nothing here is converted; it only counts settings so the user learns what is left behind.
// Absent or empty lists produce no message.
void reportFunctionKeysAndDevices(const Json& profile, Result& out) {
    if (const auto fn = modificationList(profile, "fn_function_keys"); fn && !fn->empty())
        out.skipped.push_back("Function keys (" + noted(fn->size()) + " settings): not imported");

    const Json* devices = arrayMember(profile, "devices");
    if (!devices)
        return;
    std::size_t d = 0;
    for (const auto& device : *devices) {
        if (!device.is_object())
            continue;
        // Counts from 1 and only over entries that are objects, unlike the rule number below,
        // which counts each entry.
        ++d;
        for (std::string_view name : {"simple_modifications", "fn_function_keys"}) {
            const auto list = modificationList(device, name);
            if (!list || list->empty())
                continue;
            // Turns the member name into words, giving a message such as "Device 2: 3 simple
            // modifications not imported".
            std::string words(name);
            std::replace(words.begin(), words.end(), '_', ' ');
            out.skipped.push_back("Device " + noted(d) + ": " + noted(list->size()) + " " + words +
                                  " not imported");
        }
    }
}

void convertComplexModifications(const Json& profile, const AppBundles& apps, Result& out) {
    const Json* complex = objectMember(profile, "complex_modifications");
    const Json* rules = complex ? arrayMember(*complex, "rules") : nullptr;
    if (!rules)
        return;
    std::size_t r = 0;
    for (const auto& rule : *rules) {
        ++r;
        if (!rule.is_object()) {
            out.skipped.push_back("Rule " + noted(r) + ": not a rule");
            continue;
        }
        const std::string* description = stringMember(rule, "description");
        const std::string title = description ? *description : "Untitled rule";
        // Only an explicit false switches a rule off; a missing or non-boolean "enabled" leaves it
        // on.
        if (const Json* enabled = member(rule, "enabled");
            enabled && enabled->is_boolean() && !enabled->get<bool>()) {
            out.skipped.push_back(title + ": switched off in Karabiner");
            continue;
        }
        const Json* manipulators = arrayMember(rule, "manipulators");
        if (!manipulators)
            continue;
        for (const auto& m : *manipulators) {
            if (!m.is_object()) {
                out.skipped.push_back(title + ": not a manipulator");
                continue;
            }
            // Sorts the outcome into the matching list of Result. The last branch stands for
            // Replaced, so a new alternative in Converted would land there unless it gets a branch
            // of its own.
            std::visit(
                [&](auto&& c) {
                    using C = std::decay_t<decltype(c)>;
                    if constexpr (std::is_same_v<C, Skipped>) {
                        out.skipped.push_back(title + ": " + c.reason);
                    } else if constexpr (std::is_same_v<C, KeyRule>) {
                        // Rules from one description are told apart by their trigger key. The size
                        // counts skipped manipulators too, so a lone survivor of two still gets
                        // the suffix. The title must be set before the rule is moved away.
                        c.title = manipulators->size() == 1
                                      ? title
                                      : title + " (" + KeyNames::name(c.from) + ")";
                        out.rules.push_back(std::move(c));
                    } else if constexpr (std::is_same_v<C, ModifierRemap>) {
                        out.remaps.push_back(std::move(c));
                    } else {
                        out.replaced.push_back(title);
                    }
                },
                convertManipulator(m, apps));
        }
    }
}

// Each case other than NoProfile gets the last text, so a new case needs its own branch above it.
std::string describe(const Failure::Case& c) {
    if (const auto* missing = std::get_if<Failure::NoProfile>(&c))
        return "There's no profile called \u201C" + missing->profile + "\u201D.";
    return "That isn't a Karabiner settings file.";
}

} // namespace

// The description is made from case_, since c has been moved from by then. This needs case_ to be
// declared before description_ in the class, because members are initialised in declaration order.
Failure::Failure(Case c)
    : case_(std::move(c))
    , description_(describe(case_)) {}

// Gives an empty list for unreadable text, where rules() throws. Profiles without a string name
// are left out, and rules() couldn't find them by name either.
std::vector<std::string> profiles(std::string_view json) {
    const auto document = parseJson(json);
    const Json* list = profileList(document ? &*document : nullptr);
    std::vector<std::string> names;
    if (!list)
        return names;
    for (const auto& p : *list) {
        if (const std::string* name = stringMember(p, "name"))
            names.push_back(*name);
    }
    return names;
}

Result rules(std::string_view json, std::string_view profileName, const AppBundles& apps) {
    const auto document = parseJson(json);
    // The list points into document, so document has to stay in scope until the conversion is
    // done.
    const Json* list = profileList(document ? &*document : nullptr);
    if (!list)
        throw Failure(Failure::Unreadable{});
    // The name must match exactly, and if two profiles share it the first one is used.
    const auto profile = std::find_if(list->begin(), list->end(), [&](const Json& p) {
        const std::string* name = stringMember(p, "name");
        return name && *name == profileName;
    });
    if (profile == list->end())
        throw Failure(Failure::NoProfile{std::string(profileName)});

    Result out;
    convertSimpleModifications(*profile, out);
    reportFunctionKeysAndDevices(*profile, out);
    convertComplexModifications(*profile, apps, out);
    return out;
}

} // namespace dovrane::KarabinerImport
