#pragma once

// Per-app exceptions: the "Per-app" section at the end of the Keyboard
// page, one row per app with an exception and the controls that add one,
// and the sheet that edits one app's exception (everything off there, or
// only some shortcuts). Every change is one assignment of the settings
// record; the sheet keeps nothing and reads the store on every redraw.
//
// Main thread only.

#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/Prefs.h"
#include "keyboard/views/KeyboardRules.h"
#include "prefs/PrefsAccess.h"
#include "settings/pages/PageServices.h"
#include "ui/Toolkit.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dovrane::settings {

class Sheet;

namespace appExceptions {

/// "All shortcuts off", "1 shortcut off", "3 shortcuts off" or "Nothing
/// off"; ids that name no rule any more count all the same.
std::string summary(const AppKeyOverride& exception);

/// The apps with an exception, by app name in code-point order (capitals
/// before small letters).
std::vector<std::string> listedApps(const KeyboardPrefs& keyboard, const keyboard::AppNames& names);

/// The app's exception, or nothing off when it has none.
AppKeyOverride current(const KeyboardPrefs& keyboard, const std::string& app);

/// The rules the sheet lists: those in force anywhere, less the window
/// module's own shortcuts.
std::vector<KeyRule> rulesHere(const Prefs& prefs);

/// An app chosen to add: a new exception has everything off. An app that
/// already has one keeps it as it is: the person's choices are not lost.
void add(prefs::PrefsAccess& prefs, const std::string& app);
void setAllOff(prefs::PrefsAccess& prefs, const std::string& app, bool allOff);
void setRuleOn(prefs::PrefsAccess& prefs, const std::string& app, const std::string& ruleID,
               bool on);
void remove(prefs::PrefsAccess& prefs, const std::string& app);
/// "Done": an exception with nothing off goes.
void done(prefs::PrefsAccess& prefs, const std::string& app);

} // namespace appExceptions

/// The section's rows and add controls.
class AppExceptionsSection : public QWidget {
    Q_OBJECT

public:
    using Presenter = std::function<void(std::unique_ptr<Sheet>)>;
    AppExceptionsSection(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs, Workspace& workspace,
                         Presenter present, QWidget* parent = nullptr);

    /// Shows the settings as they are now.
    void refresh();
    /// Opens the sheet of one app.
    void edit(const std::string& app);

private:
    ui::Toolkit& toolkit_;
    prefs::PrefsAccess& prefs_;
    Workspace& workspace_;
    Presenter present_;
    QWidget* rows_;
};

/// The sheet of one app's exception, 520 × 460 pt.
std::unique_ptr<Sheet> makeAppExceptionSheet(ui::Toolkit& toolkit, prefs::PrefsAccess& prefs,
                                             const Workspace& workspace, const std::string& app);

} // namespace dovrane::settings
