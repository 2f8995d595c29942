/*
 * Builds the rows of the quick menu and carries out the action of a chosen one. `items` turns each
 * entry into a row, taking its text from `title` and its key from `keyEquivalent`; `run` takes the
 * row's action and either edits the settings or calls out through `outside_`. Hiding the taskbar
 * is queued for later on the main queue and may bring up a hint.
 */
#include "taskbar/QuickMenu.h"

#include "DovraneKit/Product.h"

namespace dovrane::taskbar {

namespace {

namespace qa = quickaction;

constexpr std::string_view hintShownKey = "taskbarHiddenHintShown";

// Joins several lambdas into one object with an overloaded call operator, so `std::visit` picks
// the lambda by the action's type. A lambda naming the type wins over a generic `const auto&` one,
// whatever their order.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Spelled out: clang before 17 deduces no aggregate's template arguments.
template <class... F>
Overload(F...) -> Overload<F...>;

/// The module that an action switches on and off, if it is one of those.
std::optional<Module> moduleOf(const QuickAction& action) {
    // The lambdas must all return the same type, so each module is wrapped in an optional. The
    // empty result for other actions sends `run` on to its own visit.
    return std::visit(Overload{[](qa::Taskbar) { return std::optional(Module::taskbar); },
                               [](qa::Keyboard) { return std::optional(Module::keyboard); },
                               [](qa::QuitOnClose) { return std::optional(Module::quitOnClose); },
                               [](qa::Switcher) { return std::optional(Module::switcher); },
                               [](qa::Windows) { return std::optional(Module::windows); },
                               [](qa::Extras) { return std::optional(Module::extras); },
                               [](qa::MenuBar) { return std::optional(Module::menuBar); },
                               [](const auto&) { return std::optional<Module>(); }},
                      action);
}

void toggleAppShortcuts(Prefs& prefs, const qa::App& app) {
    auto& overrides = prefs.keyboard.appOverrides;
    AppKeyOverride next;
    if (auto it = overrides.find(app.id); it != overrides.end()) {
        next = it->second;
        next.allOff = !next.allOff;
    } else {
        next.allOff = true;
    }
    // An override equal to a default one is erased instead of stored. One that still differs in
    // another field stays, with only `allOff` flipped.
    if (next == AppKeyOverride{})
        overrides.erase(app.id);
    else
        overrides[app.id] = std::move(next);
}

} // namespace

QuickMenu::QuickMenu(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

std::string QuickMenu::title(const QuickAction& action) {
    const std::string& p = Product::name();
    // There is no generic lambda here, so an action type added without a title fails to compile
    // instead of showing an empty row.
    return std::visit(
        Overload{[](const qa::App& a) { return "Windows shortcuts in " + a.name; },
                 [&](qa::Pause) { return "Pause " + p; }, [&](qa::Resume) { return "Resume " + p; },
                 [](qa::Taskbar) { return std::string("Taskbar"); },
                 [](qa::Keyboard) { return std::string("Windows keyboard"); },
                 [](qa::QuitOnClose) { return std::string("Quit on close"); },
                 [](qa::Switcher) { return std::string("Switcher"); },
                 [](qa::Windows) { return std::string("Windows"); },
                 [](qa::Extras) { return std::string("Extras"); },
                 [](qa::MenuBar) { return std::string("Hide menu-bar items"); },
                 [](qa::Settings) { return std::string("Settings…"); },
                 [](qa::Setup) { return std::string("Setup…"); },
                 [&](qa::Quit) { return "Quit " + p; },
                 [](qa::TaskbarSettings) { return std::string("Taskbar settings"); },
                 [](qa::KeyboardSettings) { return std::string("Keyboard settings"); },
                 [](qa::ShowDesktop) { return std::string("Show desktop"); },
                 [](qa::TurnOffKeyboard) { return std::string("Turn off Windows keyboard"); },
                 [](qa::HideTaskbar) { return std::string("Hide taskbar"); }},
        action);
}

std::string QuickMenu::keyEquivalent(const QuickAction& action) {
    if (std::holds_alternative<qa::Settings>(action))
        return ",";
    if (std::holds_alternative<qa::Quit>(action))
        return "q";
    return {};
}

std::vector<QuickMenuItem> QuickMenu::items(const std::vector<QuickEntry>& entries) {
    std::vector<QuickMenuItem> out;
    out.reserve(entries.size());
    for (const QuickEntry& entry : entries) {
        if (const auto* item = std::get_if<quickentry::Item>(&entry)) {
            out.push_back({.title = title(item->action),
                           .keyEquivalent = keyEquivalent(item->action),
                           .checked = item->checked,
                           .enabled = item->enabled,
                           .action = item->action});
        } else {
            // An entry that is not an item becomes a separator, with the other fields left at
            // their defaults.
            out.push_back({.separator = true});
        }
    }
    return out;
}

void QuickMenu::run(const QuickAction& action) {
    // The settings are read when the action runs, not when the menu was built, so changes made in
    // between are kept.
    auto change = [&](auto&& edit) {
        Prefs copy = outside_.prefs();
        edit(copy);
        outside_.setPrefs(std::move(copy));
    };
    // The toggle goes by the stored set, not by the row's check mark: a module switched off while
    // the menu was open is switched on here.
    if (auto module = moduleOf(action)) {
        change([&](Prefs& p) {
            if (p.enabled.contains(*module))
                p.enabled.erase(*module);
            else
                p.enabled.insert(*module);
        });
        return;
    }
    std::visit(
        Overload{
            [&](const qa::App& app) { change([&](Prefs& p) { toggleAppShortcuts(p, app); }); },
            [&](qa::Pause) { change([](Prefs& p) { p.paused = !p.paused; }); },
            [&](qa::Resume) { change([](Prefs& p) { p.paused = !p.paused; }); },
            [&](qa::Settings) { outside_.showSettings(std::nullopt); },
            [&](qa::Setup) { outside_.showSetup(); },
            [&](qa::TaskbarSettings) { outside_.showSettings(settings::SettingsTab::taskbar); },
            [&](qa::KeyboardSettings) { outside_.showSettings(settings::SettingsTab::keyboard); },
            [&](qa::Quit) { outside_.quit(); }, [&](qa::ShowDesktop) { outside_.toggleDesktop(); },
            [&](qa::TurnOffKeyboard) {
                // Erasing leaves a keyboard module that is already off as it is, whereas
                // `qa::Keyboard` would switch it on.
                change([](Prefs& p) { p.enabled.erase(Module::keyboard); });
            },
            [&](qa::HideTaskbar) { hideTaskbar(); }, [](const auto&) {}},
        action);
}

void QuickMenu::hideTaskbar() {
    // `run` returns with the taskbar still enabled. The block holds a plain `this`, so this object
    // has to live until the block has run.
    scheduler_.mainQueue().async([this] { hideTaskbarNow(); });
}

void QuickMenu::hideTaskbarNow() {
    Prefs copy = outside_.prefs();
    copy.enabled.erase(Module::taskbar);
    outside_.setPrefs(std::move(copy));

    if (outside_.readBool(hintShownKey))
        return;
    // Recorded before the screens are looked at, so the hint counts as shown even when there is no
    // screen to show it on.
    outside_.writeBool(hintShownKey, true);
    const std::vector<Rect> screens = outside_.screens();
    if (screens.empty())
        return;
    const Point pointer = outside_.pointer();
    // The first screen is used when no frame contains the pointer; otherwise the first frame that
    // contains it wins. The pointer refers into `screens`, which must stay unchanged until the
    // hint call below.
    const Rect* screen = &screens.front();
    for (const Rect& s : screens) {
        if (s.contains(pointer)) {
            screen = &s;
            break;
        }
    }
    outside_.showHideHint(*screen);
}

} // namespace dovrane::taskbar
