/*
 * Builds the form's rows in the constructor and ties them to two sources: the settings record,
 * which the base class observes, and the list of names behind the notch, which this page observes
 * itself. A change in either runs the same refresh, and that reruns the switch and picker bindings
 * together with the rules that show or hide rows. The import takes the same path, since it writes
 * the record and leaves the redraw to the observer.
 */
#include "settings/pages/MenuBarPage.h"

#include "DovraneKit/ListText.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/ImportRow.h"
#include "settings/pages/PageControls.h"

namespace dovrane::settings {

std::string importIce(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings) {
    // Returning before the modify keeps the user's current menu-bar record when the export yields
    // nothing.
    if (!settings)
        return "Ice’s settings weren’t found on this Mac.";
    prefs.modify([&](Prefs& p) { p.menuBar = MenuBarPrefs::fromIce(*settings); });
    return "Imported Ice’s hover and hide-again settings.";
}

MenuBarPage::MenuBarPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs) {
    Watched<std::vector<std::string>>& behindNotch = services.behindNotchNames;
    const OtherApps& apps = services.otherApps;
    // The base class refreshes on record changes alone, so without this observation the notch row
    // would stay stale until a setting changed.
    keep(behindNotch.observe([this] { refresh(); }));

    ui::FormSection& top = addSection(
        std::nullopt,
        "Items left of the chevron are hidden. Hold Cmd and drag an item across the chevron to "
        "choose.");
    ui::Switch* master = masterSwitch(look(), "Hide menu-bar items");
    master->bind(bindings_, prefs::moduleBinding(prefs_, Module::menuBar));
    top.add(new PageHeader(look(), SettingsTab::menuBar, std::nullopt,
                           "Hide menu-bar items behind a chevron, so none are lost behind the "
                           "notch.",
                           master));
    QWidget* paused = top.add(pausedNote(look()));
    follow([this, paused] { paused->setVisible(prefs_.prefs().paused); });

    ui::FormSection& showing = addSection("Showing hidden items");
    switchRow(showing, "Show on hover over the chevron", std::nullopt,
              prefs::binding(prefs_, &Prefs::menuBar, &MenuBarPrefs::showOnHover));
    switchRow(showing, "Hide them again automatically", std::nullopt,
              prefs::binding(prefs_, &Prefs::menuBar, &MenuBarPrefs::autoRehide));
    std::vector<std::string> seconds;
    // The cast drops the decimals that std::to_string prints for a double: 5 becomes "5 seconds",
    // not "5.000000 seconds".
    for (const double choice : rehideChoices)
        seconds.push_back(std::to_string(static_cast<long long>(choice)) + " seconds");
    // Labels and values match by position, so both are built from rehideChoices: index 2 is "15
    // seconds" and 15.
    auto* after = new ui::Picker(toolkit_, "After", seconds);
    // A value off the list (one Ice gave) selects nothing and stays.
    after->bind(bindings_,
                ui::pickerBinding<double>(
                    std::vector<double>(std::begin(rehideChoices), std::end(rehideChoices)),
                    prefs::binding(prefs_, &Prefs::menuBar, &MenuBarPrefs::rehideAfter)));
    ui::FormRow* afterRow = showing.add(new ui::FormRow(look(), "After", std::nullopt, after));
    follow([this, afterRow] { afterRow->setVisible(prefs_.prefs().menuBar.autoRehide); });

    ui::FormSection& hidden = addSection(
        std::nullopt,
        "Items don't fit beside the notch? Move fewer to the left of the chevron, or turn some "
        "off there.");
    auto* names = new StaticText(look(), "Behind the notch when shown", "", 13, true);
    names->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::FormRow* notchRow =
        hidden.add(new ui::FormRow(look(), "Behind the notch when shown", std::nullopt, names));
    // The reference captures reach the service objects themselves, not locals of this constructor,
    // so those objects must outlive the page. One read of the list serves both visibility and
    // text, which keeps them in agreement.
    follow([&behindNotch, &apps, notchRow, names] {
        const std::vector<std::string> found = behindNotch.value();
        notchRow->setVisible(!found.empty());
        names->setText(text::andList(found, apps.locale()));
    });
    buttonRow(hidden, "Always hidden",
              "Turn an app's item off in macOS's own “Allow in the Menu Bar” list.",
              "Menu Bar Settings…", [&apps] { apps.openURL(menuBarSettingsURL); });

    addSection().add(new ImportRow(
        look(), "Ice", "Bring over Ice's hover and hide-again settings.", "Import Ice’s Settings",
        [this, &apps] { return importIce(prefs_, apps.exportDefaults(iceDomain)); }));
}

} // namespace dovrane::settings
