#include "DovraneKit/Prefs.h"

namespace dovrane {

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
        return {fresh(), std::nullopt, false};
    LossScope scope;
    if (const auto json = parseJsonTolerant(*data); json && json->is_object())
        return {decode<Prefs>(*json), std::nullopt, scope.lossy()};
    return {Prefs(), std::string(*data), true};
}

Prefs Codec<Prefs>::decode(const Json& j) {
    TolerantReader r(j, "Prefs");
    Prefs p;
    // "enabled" as texts, so that a name this version does not know (or a
    // wrongly cased one) drops only itself.
    if (const Json* v = r.find("enabled")) {
        if (const auto names = tryDecode<std::vector<std::string>>(*v)) {
            p.enabled = {};
            for (const std::string& name : *names)
                if (const auto module = fromRaw<Module>(name))
                    p.enabled.insert(*module);
        } else {
            r.noteLoss();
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

Json Codec<Prefs>::encode(const Prefs& p) {
    Json j = Json::object();
    j.emplace("version", 2);
    j.emplace("enabled", dovrane::encode(p.enabled));
    j.emplace("paused", p.paused);
    j.emplace("taskbar", dovrane::encode(p.taskbar));
    j.emplace("keyboard", dovrane::encode(p.keyboard));
    j.emplace("quit", dovrane::encode(p.quit));
    j.emplace("windows", dovrane::encode(p.windows));
    j.emplace("extras", dovrane::encode(p.extras));
    j.emplace("menuBar", dovrane::encode(p.menuBar));
    j.emplace("menuBarIcon", p.menuBarIcon);
    j.emplace("sendCrashReports", p.sendCrashReports);
    return j;
}

EnumSet<Module> modulesToRun(const Prefs& prefs, bool trusted) {
    if (!trusted || prefs.paused)
        return {};
    EnumSet<Module> run = prefs.enabled;
    if (!run.contains(Module::keyboard) || prefs.keyboard.layout != KeyboardLayout::pcStyle) {
        run.erase(Module::switcher);
        run.erase(Module::extras);
    }
    if (!run.contains(Module::taskbar))
        run.erase(Module::previews);
    return run;
}

} // namespace dovrane
