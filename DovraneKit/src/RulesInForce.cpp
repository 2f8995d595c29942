#include "DovraneKit/RulesInForce.h"

#include "DovraneKit/ExtraShortcuts.h"
#include "DovraneKit/KeysBridge.h"

namespace dovrane {

KeySettings KeySettings::of(const Prefs& prefs, EnumSet<Module> running) {
    KeySettings s;
    s.keyboard = prefs.keyboard;
    s.switcher = running.contains(Module::switcher);
    if (running.contains(Module::windows))
        s.windows = prefs.windows;
    if (running.contains(Module::extras))
        s.extras = prefs.extras;
    return s;
}

RulesInForce rulesInForce(const KeySettings& settings, const KeyFacts& facts) {
    const KeyboardPrefs& keyboard = settings.keyboard;
    // A Run box typed into over Finder must get its Return, not Finder's
    // Command+O: while the main app's panel has the keyboard no app's own
    // rules or exceptions apply, and the Windows keys (Win+R to close the
    // box again) still do. The main app in front keeps its own keys as
    // they are, for a shortcut recorder above all.
    const bool panelOverOtherApp =
        facts.appKeyPanel && facts.appRunning && facts.frontmost != KeysBridge::appID;
    const std::optional<std::string> frontmost = panelOverOtherApp ? std::nullopt : facts.frontmost;
    const bool pcStyle = keyboard.pcStyle();
    // The main app carries out window actions: without it they would
    // swallow their keys for nothing.
    const std::optional<WindowsPrefs> windows = facts.appRunning ? settings.windows : std::nullopt;
    // Only the PC-style layout has the Windows keys the extras answer.
    const std::vector<KeyRule> extras =
        pcStyle ? extrasKeyRules(settings.extras, facts.appRunning) : std::vector<KeyRule>();
    // The main app itself counts as an app switched off.
    const bool switchedOff = frontAppOverride(keyboard, frontmost).allOff;
    const bool mainAppInFront = frontmost == KeysBridge::appID;

    RulesInForce out;
    out.app = buildAppRules(keyboard, windows, extras, frontmost, facts.finderTyping);
    out.winKey = pcStyle;
    out.buttonKeys = facts.appRunning;
    // The switcher is the main app's; it keeps Alt+Tab in front of itself.
    out.altTab =
        pcStyle && settings.switcher && facts.appRunning && (mainAppInFront || !switchedOff);
    out.altMenu = pcStyle && settings.extras && settings.extras->altMenuBar && !switchedOff;
    // Capture moves the main app's windows.
    out.capture = settings.windows && facts.appRunning;
    return out;
}

HotKeySet hotKeysInForce(const KeySettings& settings, bool appRunning) {
    return symbolicHotKeysToDisable(settings.keyboard,
                                    appRunning ? settings.windows : std::nullopt);
}

} // namespace dovrane
