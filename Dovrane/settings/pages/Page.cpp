/*
 * Joins a form to the settings record: a change of the record reruns the page's bindings, and the
 * row helpers add labelled controls, a switch tied to those bindings or a button that carries just
 * an action.
 */
#include "settings/pages/Page.h"

namespace dovrane::settings {

Page::Page(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs)
    : Form(toolkit.palette)
    , toolkit_(toolkit)
    , prefs_(prefs) {
    // The callback captures this, so its token is kept in the page and released with it.
    keep(prefs_.observe([this] { refresh(); }));
}

ui::FormRow* Page::switchRow(ui::FormSection& section, const std::string& title,
                             const std::optional<std::string>& note, ui::Binding<bool> binding) {
    auto* toggle = new ui::Switch(look(), title);
    toggle->bind(bindings_, std::move(binding));
    return section.add(new ui::FormRow(look(), title, note, toggle));
}

ui::FormRow* Page::buttonRow(ui::FormSection& section, const std::string& title,
                             const std::optional<std::string>& note, const std::string& button,
                             std::function<void()> action) {
    auto* press = new ui::Button(look(), button);
    press->onClick = std::move(action);
    return section.add(new ui::FormRow(look(), title, note, press));
}

} // namespace dovrane::settings
