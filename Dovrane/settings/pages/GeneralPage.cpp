/*
 * Builds the General page from top to bottom as sections of switch and button rows. Pausing, the
 * menu-bar icon and crash reports are bound to fields of the prefs record, while the update switch
 * goes through `autoUpdate_`, a copy of the updater's flag.
 */
#include "settings/pages/GeneralPage.h"

#include "DovraneKit/Product.h"
#include "settings/pages/PageControls.h"

namespace dovrane::settings {

std::string versionLine(const std::optional<std::string>& version) {
    return "Version " + version.value_or("?");
}

GeneralPage::GeneralPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs)
    , autoUpdate_(services.updater.automaticallyChecks()) {
    const std::string& product = Product::name();

    addSection().add(
        new PageHeader(look(), SettingsTab::general, product, "Windows habits on your Mac."));

    switchRow(addSection(), "Pause " + product,
              "Stops everything and gives back the Dock and your keys until you turn this off.",
              prefs::binding(prefs_, &Prefs::paused));

    ui::FormSection& presence = addSection();
    switchRow(presence, "Show menu-bar icon",
              "When it’s hidden, open " + product + " again to get back here.",
              prefs::binding(prefs_, &Prefs::menuBarIcon));
    switchRow(presence, "Send crash reports",
              "A short summary of each crash, and a once-a-day count that " + product +
                  " is in use.",
              prefs::binding(prefs_, &Prefs::sendCrashReports));

    ui::FormSection& updates = addSection();
    UpdaterAccess& updater = services.updater;
    // The switch reads only `autoUpdate_`, so a change has to set both: without the first line it
    // would go on showing the old state.
    switchRow(updates, "Check for updates automatically", std::nullopt,
              {[this] { return autoUpdate_; },
               [this, &updater](const bool& on) {
                   autoUpdate_ = on;
                   updater.setAutomaticallyChecks(on);
               }});
    // `updater` is a reference, so the capture refers to the updater itself and not to a local of
    // this constructor. The updater must outlive the page.
    buttonRow(updates, "Updates", versionLine(services.version()), "Check Now…",
              [&updater] { updater.checkNow(); });

    buttonRow(addSection(), "Setup", "Permissions for " + product + " and its keyboard helper.",
              "Run Setup Again…", services.showSetup);
}

} // namespace dovrane::settings
