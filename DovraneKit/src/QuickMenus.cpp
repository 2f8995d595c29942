/*
 * Builds two menus as flat lists of entries, one from the settings and the frontmost app, the
 * other from the settings alone. The order of the calls is the order of the menu, and Separator
 * entries divide it into groups. Nothing is kept between calls, so a change in the settings shows
 * only in a newly built list.
 */
#include "DovraneKit/QuickMenus.h"

#include "DovraneKit/KeysBridge.h"

namespace dovrane {

std::vector<QuickEntry> menuBarEntries(const Prefs& prefs,
                                       const std::optional<FrontApp>& frontmost) {
    using namespace quickaction;
    using quickentry::Item;
    using quickentry::Separator;

    const EnumSet<Module> on = prefs.enabled;
    const bool live = !prefs.paused;
    // While paused the switches keep their marks but cannot be used.
    auto module = [&](QuickAction action, Module m) -> QuickEntry {
        // The mark follows the enabled set alone, so a module that modulesToRun holds back still
        // shows as on.
        return Item{std::move(action), on.contains(m), live};
    };

    std::vector<QuickEntry> entries;
    entries.push_back(prefs.paused ? Item{Resume{}} : Item{Pause{}});
    entries.push_back(Separator{});
    entries.push_back(module(Taskbar{}, Module::taskbar));
    entries.push_back(module(Keyboard{}, Module::keyboard));
    // The switch for a single app needs the keyboard module enabled and an app in front other than
    // this one.
    if (frontmost && on.contains(Module::keyboard) && frontmost->id != KeysBridge::appID) {
        const auto& overrides = prefs.keyboard.appOverrides;
        const auto found = overrides.find(frontmost->id);
        // An app without an override counts as on; only an override with allOff set clears the
        // mark.
        const bool allOff = found != overrides.end() && found->second.allOff;
        entries.push_back(Item{App{frontmost->id, frontmost->name}, !allOff, live});
    }
    entries.push_back(module(Switcher{}, Module::switcher));
    entries.push_back(module(Windows{}, Module::windows));
    entries.push_back(module(Extras{}, Module::extras));
    entries.push_back(module(QuitOnClose{}, Module::quitOnClose));
    entries.push_back(module(MenuBar{}, Module::menuBar));
    entries.push_back(Separator{});
    entries.push_back(Item{Settings{}});
    entries.push_back(Item{Setup{}});
    entries.push_back(Separator{});
    entries.push_back(Item{Quit{}});
    return entries;
}

std::vector<QuickEntry> barMenuEntries(const Prefs& prefs) {
    using namespace quickaction;
    using quickentry::Item;
    using quickentry::Separator;

    std::vector<QuickEntry> entries{Item{TaskbarSettings{}}, Item{KeyboardSettings{}}, Separator{},
                                    Item{ShowDesktop{}}, Separator{}};
    // Left out when the module is already off. Only the enabled set is asked, so pausing makes no
    // difference here.
    if (prefs.enabled.contains(Module::keyboard))
        entries.push_back(Item{TurnOffKeyboard{}});
    entries.push_back(Item{HideTaskbar{}});
    return entries;
}

} // namespace dovrane
