/*
 * Loads and stores the settings as JSON and decides which modules may run. Loading has three
 * outcomes: no data gives the first-run settings, a JSON object is decoded field by field, and
 * anything else gives plain defaults together with the original text. modulesToRun then narrows
 * the enabled set by trust, by pause and by what a module depends on.
 */
#include "DovraneKit/Prefs.h"

namespace dovrane {

// Starts from the defaults of Prefs() and changes a few of them. load uses it only when there is
// no data at all, not when data cannot be read.
const Prefs& Prefs::fresh() {
    static const Prefs prefs = [] {
        Prefs p;
        p.enabled.insert(Module::windows);
        p.enabled.insert(Module::extras);
        p.taskbar.combine = CombineMode::whenFull;
        p.taskbar.notifications = true;
        return p;
    }();
    return prefs;
}

Prefs::Loaded Prefs::load(std::optional<std::string_view> data) {
    if (!data)
        return {fresh(), std::nullopt, false, {}};
    // Opened before decoding, so that the losses noted on the way can be read from it afterwards.
    LossScope scope;
    if (const auto json = parseJsonTolerant(*data); json && json->is_object()) {
        Prefs prefs = decode<Prefs>(*json);
        return {std::move(prefs), std::nullopt, scope.lossy(), scope.lost()};
    }
    // The text is handed back unchanged beside the defaults, so the caller still has it.
    return {Prefs(), std::string(*data), true, {}};
}

Prefs Codec<Prefs>::decode(const Json& j) {
    TolerantReader r(j, "Prefs");
    Prefs p;
    // "enabled" as texts, so that a name this version does not know (or a
    // wrongly cased one) drops only itself.
    if (const Json* v = r.find("enabled")) {
        if (const auto names = tryDecode<std::vector<std::string>>(*v)) {
            // Emptied first, so a stored list replaces the defaults even when it is empty. If the
            // member is absent or not a list of texts, the defaults stay.
            p.enabled = {};
            for (const std::string& name : *names)
                if (const auto module = fromRaw<Module>(name))
                    p.enabled.insert(*module);
        } else {
            r.noteLoss("enabled");
        }
    }
    r.field("paused", p.paused);
    r.field("taskbar", p.taskbar);
    r.field("keyboard", p.keyboard);
    r.field("quit", p.quit);
    r.field("windows", p.windows);
    r.field("extras", p.extras);
    r.field("menuBar", p.menuBar);
    r.field("menuBarIcon", p.menuBarIcon);
    r.field("sendCrashReports", p.sendCrashReports);
    return p;
}

namespace {

// In the stored order (by name), listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const Prefs& p) {
    out("enabled", p.enabled);
    out("extras", p.extras);
    out("keyboard", p.keyboard);
    out("menuBar", p.menuBar);
    out("menuBarIcon", p.menuBarIcon);
    out("paused", p.paused);
    out("quit", p.quit);
    out("sendCrashReports", p.sendCrashReports);
    out("taskbar", p.taskbar);
    out("version", 2);
    out("windows", p.windows);
}

} // namespace

Json Codec<Prefs>::encode(const Prefs& p) {
    return buildObject([&](auto& out) { members(out, p); });
}

void Codec<Prefs>::write(JsonWriter& w, const Prefs& p) {
    w.object([&](auto& out) { members(out, p); });
}

EnumSet<Module> modulesToRun(const Prefs& prefs, bool trusted) {
    if (!trusted || prefs.paused)
        return {};
    // Works on a copy, so prefs keeps the user's choice and a module can run again once its
    // condition holds.
    EnumSet<Module> run = prefs.enabled;
    // switcher and extras need the keyboard module and its PC style; previews needs the taskbar.
    // For example, taskbar, previews and extras without keyboard leave taskbar and previews.
    if (!run.contains(Module::keyboard) || !prefs.keyboard.pcStyle()) {
        run.erase(Module::switcher);
        run.erase(Module::extras);
    }
    if (!run.contains(Module::taskbar))
        run.erase(Module::previews);
    return run;
}

} // namespace dovrane
