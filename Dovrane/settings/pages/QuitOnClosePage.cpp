#include "settings/pages/QuitOnClosePage.h"

#include "DovraneKit/ListText.h"
#include "DovraneKit/Product.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/ImportRow.h"
#include "settings/pages/PageControls.h"

#include <QVBoxLayout>

namespace dovrane::settings {

std::string importOstrafel(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings,
                           const OtherApps& apps) {
    if (!settings)
        return "Ostrafel’s settings weren’t found on this Mac.";
    const QuitPrefs converted = QuitPrefs::fromOstrafel(*settings);
    // The mode first, so that the list lands on that mode's own.
    prefs.modify([&](Prefs& p) { p.quit.mode = converted.mode; });
    prefs.modify([&](Prefs& p) { p.quit.apps() = converted.apps(); });

    std::vector<std::string> names;
    for (const std::string& bundleID : converted.apps())
        names.push_back(apps.appName(bundleID));
    const std::string listed = text::andList(names, apps.locale());
    if (converted.mode == QuitMode::onlyListed)
        return names.empty() ? "Imported: only listed apps, and Ostrafel’s list was empty."
                             : "Imported: only " + listed + ".";
    return names.empty() ? "Imported: all apps, no exceptions."
                         : "Imported: all apps except " + listed + ".";
}

namespace {

/// The apps of one list, each with its remove button.
class QuitAppList : public QWidget {
public:
    QuitAppList(const ui::Palette& palette, std::function<std::string(const std::string&)> name)
        : palette_(palette)
        , name_(std::move(name))
        , column_(new QVBoxLayout(this)) {
        column_->setContentsMargins(10, 4, 10, 4);
        column_->setSpacing(8);
    }

    void show(const std::string& title, const ui::Binding<std::vector<std::string>>& apps) {
        const std::vector<std::string> listed = apps.get();
        if (title == title_ && listed == listed_)
            return;
        title_ = title;
        listed_ = listed;
        // A remove button may be the one whose click got here: the old rows
        // go once the click is over.
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (QWidget* row = item->widget()) {
                row->hide();
                row->deleteLater();
            }
            delete item;
        }
        QLabel* heading = ui::formLabel(palette_, title, 13);
        heading->setFont(ui::systemFont(13, ui::Weight::semibold));
        column_->addWidget(heading);
        if (listed.empty())
            column_->addWidget(ui::formLabel(palette_, "None yet.", 13, true));
        for (const std::string& bundleID : listed) {
            const std::string name = name_(bundleID);
            auto* remove = new ui::Button(palette_, "Remove " + name);
            remove->onClick = [apps, bundleID] {
                std::vector<std::string> kept = apps.get();
                std::erase(kept, bundleID);
                apps.set(kept);
            };
            column_->addWidget(new ui::FormRow(palette_, name, std::nullopt, remove));
        }
    }

private:
    const ui::Palette& palette_;
    std::function<std::string(const std::string&)> name_;
    QVBoxLayout* column_;
    std::string title_;
    std::vector<std::string> listed_;
};

} // namespace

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
    mode->bind(bindings_,
               ui::pickerBinding<QuitMode>({QuitMode::exceptListed, QuitMode::onlyListed},
                                           prefs::binding<QuitMode>(
                                               prefs_, [](const Prefs& p) { return p.quit.mode; },
                                               [](Prefs& p, QuitMode m) { p.quit.mode = m; })));
    which.add(new ui::FormRow(look(), "Which apps", std::nullopt, mode));
    // The list of the mode shown: switching the mode shows the other list,
    // and neither is merged into the other.
    const ui::Binding<std::vector<std::string>> listed = prefs::binding<std::vector<std::string>>(
        prefs_, [](const Prefs& p) { return p.quit.apps(); },
        [](Prefs& p, const std::vector<std::string>& apps) { p.quit.apps() = apps; });
    auto* list = which.add(
        new QuitAppList(look(), [&apps](const std::string& id) { return apps.appName(id); }));
    follow([this, list, listed] {
        list->show(prefs_.prefs().quit.mode == QuitMode::onlyListed ? "Quit only these"
                                                                    : "Never quit",
                   listed);
    });

    addSection().add(new ImportRow(look(), "Ostrafel", "Bring over Ostrafel’s mode and app list.",
                                   "Import Ostrafel’s Settings", [this, &apps] {
                                       return importOstrafel(
                                           prefs_, apps.exportDefaults(ostrafelDomain), apps);
                                   }));
}

} // namespace dovrane::settings
