/*
 * Builds the Extras page from a table with one row per Windows key, each tied to a bool of the
 * extras prefs by a pointer to member. The constructor puts the master switch and the paused note
 * on top, then walks the table and opens a section wherever the heading changes. The switches
 * write straight to the prefs record. The Run box's history is instead a copy in `history_`,
 * renewed by an observer, and that copy decides whether "Clear" is enabled.
 */
#include "settings/pages/ExtrasPage.h"

#include "settings/pages/Keys.h"
#include "settings/pages/PageControls.h"

namespace dovrane::settings {

namespace {

// `field` says which bool the row's switch reads and writes. It also identifies the row in the
// constructor, so a title can change without breaking anything.
struct KeyRow {
    const char* section;
    bool ExtrasPrefs::*field;
    const char* title;
    std::vector<std::string> keys;
    const char* note;
};

// Built on the first call and kept, so the reference stays good. Rows of one section must stand
// together, since a heading is compared only with the one before it: a second "Run" row placed
// after "Menus" would open another "Run" section.
const std::vector<KeyRow>& keyRows() {
    static const std::vector<KeyRow> rows{
        {"Run", &ExtrasPrefs::runBox, "Run box", {"Win", "R"}, "Off: Win+R opens Spotlight."},
        {"Menus",
         &ExtrasPrefs::powerMenu,
         "Power-user menu",
         {"Win", "X"},
         "Apps, settings and power options at the Start button."},
        {"Menus",
         &ExtrasPrefs::altMenuBar,
         "Menu bar",
         {"Alt"},
         "Use Option for push-to-talk? Turn Windows shortcuts off for that app."},
        {"Keys",
         &ExtrasPrefs::emoji,
         "Emoji and symbols",
         {"Win", "."},
         "Opens the Character Viewer at the text."},
        {"Keys",
         &ExtrasPrefs::taskView,
         "Mission Control",
         {"Win", "Tab"},
         "Off: Control+Tab changes tabs."},
        {"Keys",
         &ExtrasPrefs::printScreen,
         "Screenshots",
         {"PrtScn"},
         "PrtScn copies the screen, Win+PrtScn saves it to a file, Alt+PrtScn copies a window."},
        {"Keys", &ExtrasPrefs::settingsKey, "Settings", {"Win", "I"}, "Opens System Settings."},
        {"Keys", &ExtrasPrefs::searchKey, "Search", {"Win", "S"}, "Opens Spotlight."},
        {"Keys",
         &ExtrasPrefs::clipboardKey,
         "Clipboard history",
         {"Win", "V"},
         "Opens Spotlight’s clipboard history. Off: Win+V pastes."},
        {"Virtual desktops",
         &ExtrasPrefs::desktops,
         "New, close and switch desktops",
         {"Win", "Ctrl", "D"},
         "Win+Ctrl+D adds a desktop, Win+Ctrl+F4 closes this one, Win+Ctrl+←/→ switch. macOS "
         "Spaces."},
    };
    return rows;
}

} // namespace

ExtrasPage::ExtrasPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs)
    , history_(services.runHistory.entries()) {
    RunHistory& history = services.runHistory;

    ui::FormSection& top =
        addSection(std::nullopt, "Needs the Windows keyboard and the PC-style layout.");
    // A binding over the record, as every other switch of the page.
    ui::Switch* master = masterSwitch(look(), "Extras");
    // The switch has no bool of its own: it is on while `enabled` contains the module, so turning
    // it leaves the ten key settings as they were.
    master->bind(bindings_,
                 prefs::binding<bool>(
                     prefs_, [](const Prefs& p) { return p.enabled.contains(Module::extras); },
                     [](Prefs& p, bool on) {
                         if (on)
                             p.enabled.insert(Module::extras);
                         else
                             p.enabled.erase(Module::extras);
                     }));
    top.add(new PageHeader(look(), SettingsTab::extras, std::nullopt,
                           "Run box, power menu, screenshots and more Windows keys.", master));
    QWidget* paused = top.add(pausedNote(look()));
    follow([this, paused] { paused->setVisible(prefs_.prefs().paused); });

    ui::FormSection* section = nullptr;
    std::string heading;
    for (const KeyRow& row : keyRows()) {
        // The null test covers the first row. After it, the two "Menus" rows share a section and
        // the step to "Keys" starts the next one.
        if (!section || heading != row.section) {
            heading = row.section;
            section = &addSection(heading);
        }
        auto* toggle = new ui::Switch(look(), row.title);
        toggle->bind(bindings_, prefs::binding(prefs_, &Prefs::extras, row.field));
        section->add(
            new ui::FormRow(look(), new Keys(look(), row.title, row.keys), row.note, toggle));
        // `section` is still the Run box's here, so "Clear" lands right under its switch.
        if (row.field == &ExtrasPrefs::runBox) {
            ui::FormRow* clear = buttonRow(*section, "Clear Run history",
                                           "History keeps what you typed. Clear it here.", "Clear",
                                           [this, &history] {
                                               // Both the store and the page's copy are emptied
                                               // before refresh(), because the enabled check reads
                                               // `history_` and not the store.
                                               history.clear();
                                               history_.clear();
                                               refresh();
                                           });
            follow([this, clear] { clear->trailing()->setEnabled(!history_.empty()); });
        }
    }

    keep(history.observe([this, &history] {
        history_ = history.entries();
        refresh();
    }));
}

} // namespace dovrane::settings
