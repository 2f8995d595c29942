/*
 * Builds the list of optional key rules from the user's preferences, and decides whether a lone
 * Alt press stands. Each switch that is on appends its rules in a fixed order, built by one helper
 * that tags them with a common source. Some built-in actions are added only while the app is
 * running, so the list has to be built again when that or the preferences change.
 */
#include "DovraneKit/ExtraShortcuts.h"

#include "DovraneKit/WindowsDefaults.h"

namespace dovrane {

namespace {

// Regular expressions with the dots escaped. The first three are anchored at both ends and match
// one identifier each; the last has no end anchor and covers every identifier with that beginning.
std::vector<std::string> terminals() {
    return {"^com\\.apple\\.Terminal$", "^com\\.googlecode\\.iterm2$", "^io\\.alacritty$",
            "^com\\.jetbrains\\."};
}

// Fields not set here keep the defaults of `KeyRule`. `postAtHID` comes before `notIn`, so a rule
// with exclusions has to spell out the flag as well.
KeyRule extra(const char* id, const char* title, std::uint16_t key, std::vector<ModReq> mandatory,
              KeyRule::Output to, bool postAtHID = false, std::vector<std::string> notIn = {}) {
    KeyRule r;
    r.id = id;
    r.title = title;
    r.from = key;
    r.mandatory = std::move(mandatory);
    r.to = std::move(to);
    r.notIn = std::move(notIn);
    r.source = "extras";
    r.postAtHID = postAtHID;
    return r;
}

} // namespace

std::vector<KeyRule> extrasKeyRules(const std::optional<ExtrasPrefs>& extras, bool appRunning) {
    // Absent preferences give no rules at all, including those that do not depend on the app
    // running.
    if (!extras)
        return {};
    const ExtrasPrefs& x = *extras;
    using M = ModReq;
    using K = KeyRule::Key;
    using B = KeyRule::Builtin;
    constexpr bool atHID = true;
    constexpr std::uint16_t printScreen = KeyCode::f13;
    std::vector<KeyRule> out;
    if (x.runBox && appRunning)
        out.push_back(extra("x-run", "Run box", KeyCode::r, {M::control}, B{KeyAction::runBox}));
    // Excluded where `terminals` matches, so Control+X still reaches those apps unchanged.
    if (x.powerMenu && appRunning)
        out.push_back(extra("x-winx", "Power-user menu", KeyCode::x, {M::control},
                            B{KeyAction::powerMenu}, false, terminals()));
    if (x.emoji)
        out.push_back(extra("x-emoji", "Emoji and symbols", KeyCode::period, {M::control},
                            K{KeyCode::space, Mods{Mods::leftControl, Mods::leftCommand}}, atHID));
    if (x.taskView)
        out.push_back(extra("x-taskview", "Mission Control", KeyCode::tab, {M::control},
                            KeyRule::OpenApp{"com.apple.exposelauncher"}));
    // Three rules share one source key and are told apart by their mandatory modifiers: none,
    // Control or Option.
    if (x.printScreen) {
        out.push_back(extra("x-prtscn", "Screenshot to clipboard", printScreen, {},
                            K{KeyCode::three, Mods(0xB)}, atHID));
        out.push_back(extra("x-win-prtscn", "Screenshot to file", printScreen, {M::control},
                            K{KeyCode::three, Mods(0xA)}, atHID));
        // Sends two strokes in this order: four with modifiers, then a bare space.
        out.push_back(extra("x-alt-prtscn", "Screenshot a window", printScreen, {M::option},
                            KeyRule::Keys{{{KeyCode::four, Mods(0xB)}, {KeyCode::space, Mods()}}}));
    }
    if (x.settingsKey)
        out.push_back(extra("x-win-i", "Settings", KeyCode::i, {M::control},
                            KeyRule::OpenApp{"com.apple.systempreferences"}, false, terminals()));
    if (x.searchKey)
        out.push_back(extra("x-win-s", "Search", KeyCode::s, {M::control},
                            K{KeyCode::space, Mods::leftCommand}, atHID));
    // Unlike the run box and the power menu, this built-in action is added whether or not the app
    // is running.
    if (x.clipboardKey)
        out.push_back(extra("x-clipboard", "Clipboard history", KeyCode::v, {M::control},
                            B{KeyAction::clipboard}, false, terminals()));
    if (x.desktops) {
        // Creating and closing desktops need the running app, while switching does not: this
        // option adds four rules with the app and two without it.
        if (appRunning) {
            out.push_back(extra("x-desk-new", "New desktop", KeyCode::d, {M::control, M::command},
                                B{KeyAction::newDesktop}));
            out.push_back(extra("x-desk-close", "Close desktop", KeyCode::f4,
                                {M::control, M::command}, B{KeyAction::closeDesktop}));
        }
        out.push_back(extra("x-desk-left", "Previous desktop", KeyCode::left,
                            {M::control, M::command}, B{KeyAction::desktopLeft}));
        out.push_back(extra("x-desk-right", "Next desktop", KeyCode::right,
                            {M::control, M::command}, B{KeyAction::desktopRight}));
    }
    return out;
}

// Both arguments are ages, so the larger one is the earlier event. Alt pressed 0.3 ago with the
// last key down 0.5 ago stands; a key 0.1 ago came after the press and spoils it. Equal ages still
// stand.
bool loneAltStands(double sincePress, double sinceLastKeyDown, bool buttonDown) {
    return sinceLastKeyDown >= sincePress && !buttonDown;
}

} // namespace dovrane
