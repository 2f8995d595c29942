/*
 * Chooses which apps quit with their last window, through a mode and one app list per mode. The
 * constructor binds the mode picker and both list editors to the record, and a rule that runs with
 * those bindings shows the editor of the current mode. The import converts the other app's
 * settings, saves mode and list in two steps, then words its answer from the converted values.
 * Those saves reach the open page through the record's observer, like a change made by hand.
 */
#include "settings/pages/QuitOnClosePage.h"

#include "DovraneKit/ListText.h"
#include "DovraneKit/Product.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/AppListEditor.h"
#include "settings/pages/ImportRow.h"
#include "settings/pages/PageControls.h"

namespace dovrane::settings {

std::string importOstrafel(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings,
                           const Workspace& workspace, const OtherApps& apps) {
    // Leaves before either save, so a failed export changes neither the mode nor a list.
    if (!settings)
        return "Ostrafel’s settings weren’t found on this Mac.";
    const QuitPrefs converted = QuitPrefs::fromOstrafel(*settings);
    // The mode first, so that the list lands on that mode's own.
    prefs.modify([&](Prefs& p) { p.quit.mode = converted.mode; });
    // apps() selects the list by the mode stored in the same record, which the save above has just
    // set. If the import brings onlyListed, its apps therefore go to the "Quit only these" list.
    prefs.modify([&](Prefs& p) { p.quit.apps() = converted.apps(); });

    std::vector<std::string> names;
    for (const std::string& bundleID : converted.apps())
        names.push_back(appRowName(workspace, bundleID));
    const std::string listed = text::andList(names, apps.locale());
    // An empty list means opposite things in the two modes, no app quits or no app is spared, so
    // each mode has its own wording for it. With names that join as "A and B", onlyListed reads
    // "Imported: only A and B."
    if (converted.mode == QuitMode::onlyListed)
        return names.empty() ? "Imported: only listed apps, and Ostrafel’s list was empty."
                             : "Imported: only " + listed + ".";
    return names.empty() ? "Imported: all apps, no exceptions."
                         : "Imported: all apps except " + listed + ".";
}

QuitOnClosePage::QuitOnClosePage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs) {
    const OtherApps& apps = services.otherApps;

    ui::FormSection& top = addSection();
    ui::Switch* master = masterSwitch(look(), "Quit on close");
    master->bind(bindings_, prefs::moduleBinding(prefs_, Module::quitOnClose));
    top.add(new PageHeader(look(), SettingsTab::quitOnClose, std::nullopt,
                           "Quit apps when you close their last window.", master));
    QWidget* paused = top.add(pausedNote(look()));
    follow([this, paused] { paused->setVisible(prefs_.prefs().paused); });

    ui::FormSection& which = addSection(std::nullopt, "Only a window you close counts, with a "
                                                      "click or Cmd+W. Finder and " +
                                                          Product::name() + " never quit.");
    auto* mode = new ui::Picker(toolkit_, "Which apps", {"All apps except…", "Only these apps"});
    // Values pair with the titles above by position: index 0 is exceptListed, index 1 onlyListed.
    // Reordering one without the other would swap the meaning of the choices.
    mode->bind(bindings_,
               ui::pickerBinding<QuitMode>({QuitMode::exceptListed, QuitMode::onlyListed},
                                           prefs::binding<QuitMode>(
                                               prefs_, [](const Prefs& p) { return p.quit.mode; },
                                               [](Prefs& p, QuitMode m) { p.quit.mode = m; })));
    which.add(new ui::FormRow(look(), "Which apps", std::nullopt, mode));
    // One editor per mode, each over its own list: switching the mode shows
    // the other list under the other title, and merges or clears neither.
    Workspace& workspace = services.workspace;
    auto* never =
        which.add(new AppListEditor(toolkit_, workspace, "Never quit", bindings_,
                                    prefs::binding(prefs_, &Prefs::quit, &QuitPrefs::exceptApps)));
    auto* only =
        which.add(new AppListEditor(toolkit_, workspace, "Quit only these", bindings_,
                                    prefs::binding(prefs_, &Prefs::quit, &QuitPrefs::onlyApps)));
    // Both editors stay bound while hidden, so a change of mode needs just this visibility swap.
    // One comparison drives both calls, so exactly one editor is set visible.
    follow([this, never, only] {
        const bool onlyListed = prefs_.prefs().quit.mode == QuitMode::onlyListed;
        never->setVisible(!onlyListed);
        only->setVisible(onlyListed);
    });

    // The captured workspace and apps refer to the service objects, not to this constructor's
    // locals, so they must live as long as the row can be clicked.
    addSection().add(new ImportRow(
        look(), "Ostrafel", "Bring over Ostrafel’s mode and app list.",
        "Import Ostrafel’s Settings", [this, &workspace, &apps] {
            return importOstrafel(prefs_, apps.exportDefaults(ostrafelDomain), workspace, apps);
        }));
}

} // namespace dovrane::settings
