/*
 * Builds the page that switches the window features, and merges imported shortcuts into the stored
 * rules. The keyboard and mouse rows come from two tables whose entries point at a bool in
 * WindowsPrefs; the constructor binds a switch to each through that pointer. What depends on other
 * state, such as the paused note, is kept current by callbacks given to follow. The import row
 * reads the other app's settings, converts them, and answers with a line of text for the user.
 */
#include "settings/pages/WindowsPage.h"

#include "DovraneKit/Product.h"
#include "DovraneKit/RectangleImport.h"
#include "prefs/ModuleBinding.h"
#include "settings/pages/ImportRow.h"
#include "settings/pages/Keys.h"
#include "settings/pages/PageControls.h"

#include <algorithm>

namespace dovrane::settings {

std::string importRectangle(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings) {
    // Without settings nothing is modified, so rules from an earlier import stay.
    if (!settings)
        return "Rectangle’s settings weren’t found on this Mac.";
    return takeRectangleImport(prefs, rectangleImport(*settings));
}

std::string takeRectangleImport(prefs::PrefsAccess& prefs, const RectangleImport& imported) {
    // Removing the old "rectangle" rules before adding the new ones makes a repeated import
    // replace the last one instead of doubling it, provided the new rules carry that source. With
    // 2 rules of other sources and 5 imported ones, an import of 3 leaves 5: the 2 others first,
    // in their order, then the 3 new.
    prefs.modify([&](Prefs& p) {
        std::vector<KeyRule>& rules = p.keyboard.userRules;
        std::erase_if(rules, [](const KeyRule& rule) { return rule.source == "rectangle"; });
        rules.insert(rules.end(), imported.rules.begin(), imported.rules.end());
        // When the import says nothing about cycling displays, the user's own choice stands.
        if (imported.cycleDisplays)
            p.windows.cycleDisplays = *imported.cycleDisplays;
    });
    // One rule gives the singular; 0 or 2 give "Imported 0 shortcuts." or "Imported 2 shortcuts."
    // Two skipped names A and B add " Skipped: A, B."
    std::string line = imported.rules.size() == 1
                           ? std::string("Imported 1 shortcut.")
                           : "Imported " + std::to_string(imported.rules.size()) + " shortcuts.";
    if (!imported.skipped.empty()) {
        std::string names;
        for (const std::string& name : imported.skipped)
            names += (names.empty() ? "" : ", ") + name;
        line += " Skipped: " + names + ".";
    }
    return line;
}

namespace {

struct FeatureRow {
    // A pointer to the member rather than a value, so a single loop can bind a switch to whichever
    // setting the row names.
    bool WindowsPrefs::*field;
    const char* title;
    /// Key caps beside the title; none for a plain title.
    std::vector<std::string> keys;
    const char* note;
};

// Order matters: the constructor takes the second row, index 1, as "Next display" and ties it to
// the arrows setting. A row put in before it would move that rule to the wrong one.
const std::vector<FeatureRow>& keyboardRows() {
    static const std::vector<FeatureRow> rows{
        {&WindowsPrefs::winArrows,
         "Snap and maximise",
         {"Win", "←", "→", "↑", "↓"},
         "Win+↓ restores, then minimises. Win+Shift+←/→ moves to the next display, Win+Shift+↑ "
         "fills the height."},
        {&WindowsPrefs::cycleDisplays,
         "Next display",
         {},
         "Win+← or Win+→ past the edge moves on to the next display."},
        {&WindowsPrefs::minimiseAll, "Minimise all", {"Win", "M"}, "Win+Shift+M brings them back."},
        {&WindowsPrefs::minimiseOthers,
         "Minimise the others",
         {"Win", "Home"},
         "Again brings them back."},
        {&WindowsPrefs::windowMenu,
         "Window menu",
         {"Alt", "Space"},
         "Restore, move, size, minimise, maximise or close."},
    };
    return rows;
}

// The constructor splits this table just after the greenButton entry to fit a note beneath that
// row, so that entry has to stay in it; the others may change places, which changes what stands
// above and below the note.
const std::vector<FeatureRow>& mouseRows() {
    static const std::vector<FeatureRow> rows{
        {&WindowsPrefs::dragSnap,
         "Drag to screen edges",
         {},
         "Snaps to a half, a quarter or the whole screen, in place of macOS’s own tiling."},
        {&WindowsPrefs::linearPointer,
         "Linear pointer",
         {},
         "No pointer acceleration, as with Windows’ “Enhance pointer precision” off. macOS’s "
         "own setting."},
        {&WindowsPrefs::shake,
         "Shake",
         {},
         "Shake a window by its title bar to minimise the others."},
        {&WindowsPrefs::greenButton,
         "Green button maximises",
         {},
         "Option-click and the button’s menu still do what macOS does."},
        {&WindowsPrefs::doubleClick,
         "Double-click title bar",
         {},
         "Maximises, or restores a maximised window."},
        {&WindowsPrefs::fitFill,
         "Fit macOS Fill above the taskbar",
         {},
         "A window macOS fills (double-click, the green button’s menu, Globe+Control+F) stops at "
         "the bar."},
    };
    return rows;
}

/// A row title that greys with its row, as a disabled switch's does.
QLabel* greyingTitle(const ui::Palette& palette, const std::string& title) {
    QLabel* label = ui::formLabel(palette, title, 13);
    QPalette colours = label->palette();
    // Only the disabled colour is replaced; an enabled title keeps the one formLabel gave it.
    colours.setColor(QPalette::Disabled, QPalette::WindowText, palette.window.secondaryLabel);
    label->setPalette(colours);
    return label;
}

} // namespace

WindowsPage::WindowsPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs) {
    // This flag lives in the services and not in the preferences, so the page observes it
    // separately and refreshes when it changes; the waiting note below depends on it. Both are
    // used by reference and must outlive the page.
    Watched<bool>& refused = services.greenButtonRefused;
    keep(refused.observe([this] { refresh(); }));

    ui::FormSection& top =
        addSection(std::nullopt, "Keyboard features need the Windows keyboard and the PC-style "
                                 "layout.");
    ui::Switch* master = masterSwitch(look(), "Windows");
    master->bind(bindings_, prefs::moduleBinding(prefs_, Module::windows));
    top.add(new PageHeader(look(), SettingsTab::windows, std::nullopt,
                           "Snap, maximise and minimise windows as on Windows.", master));
    QWidget* paused = top.add(pausedNote(look()));
    follow([this, paused] { paused->setVisible(prefs_.prefs().paused); });

    // Returns the rows in table order, so that a caller can pick one by its index. A row with key
    // caps gets a Keys title, one without gets a plain label that greys when the row is disabled.
    const auto addRows = [this](ui::FormSection& section, const std::vector<FeatureRow>& rows) {
        std::vector<ui::FormRow*> made;
        for (const FeatureRow& row : rows) {
            auto* toggle = new ui::Switch(look(), row.title);
            toggle->bind(bindings_, prefs::binding(prefs_, &Prefs::windows, row.field));
            QWidget* title = row.keys.empty()
                                 ? static_cast<QWidget*>(greyingTitle(look(), row.title))
                                 : new Keys(look(), row.title, row.keys);
            made.push_back(section.add(new ui::FormRow(look(), title, row.note, toggle)));
        }
        return made;
    };

    ui::FormSection& keyboard = addSection("Keyboard");
    const std::vector<ui::FormRow*> keyRows = addRows(keyboard, keyboardRows());
    // "Next display" only acts through Win+arrows; off, it keeps its value.
    ui::FormRow* nextDisplay = keyRows[1];
    follow([this, nextDisplay] { nextDisplay->setEnabled(prefs_.prefs().windows.winArrows); });

    ui::FormSection& mouse = addSection("Mouse");
    const std::vector<FeatureRow>& mouseFeatures = mouseRows();
    const auto green = std::find_if(mouseFeatures.begin(), mouseFeatures.end(), [](const auto& r) {
        return r.field == &WindowsPrefs::greenButton;
    });
    // The range ends at green + 1 so that it includes the green button's own row: four rows come
    // before the note and the remaining two after it.
    addRows(mouse, std::vector<FeatureRow>(mouseFeatures.begin(), green + 1));
    QLabel* waiting = ui::formLabel(look(),
                                    "Waiting for Accessibility: macOS hasn’t let " +
                                        Product::name() + " watch clicks yet.",
                                    11);
    QPalette orange = waiting->palette();
    orange.setColor(QPalette::WindowText, look().window.warning);
    waiting->setPalette(orange);
    waiting->setContentsMargins(10, 0, 10, 8);
    mouse.add(waiting);
    // Shown only when both hold: the green button setting is on and the flag says refused. Turning
    // the setting off hides the note even while the refusal lasts.
    follow([this, &refused, waiting] {
        waiting->setVisible(prefs_.prefs().windows.greenButton && refused.value());
    });
    addRows(mouse, std::vector<FeatureRow>(green + 1, mouseFeatures.end()));

    // The settings are exported when the callback runs, not when the page is built, so an import
    // sees their state at that moment. The callback keeps a reference to apps, which must
    // therefore outlive the row.
    const OtherApps& apps = services.otherApps;
    addSection().add(new ImportRow(
        look(), "Rectangle", "Bring over Rectangle’s shortcuts.", "Import Rectangle’s Settings",
        [this, &apps] { return importRectangle(prefs_, apps.exportDefaults(rectangleDomain)); }));
}

} // namespace dovrane::settings
