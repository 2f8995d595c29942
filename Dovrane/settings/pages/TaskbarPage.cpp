/*
 * Lays out the taskbar's settings as rows bound to the taskbar preferences, under a preview strip
 * that follows them. taskbarRows derives from the settings which rows are usable or visible, and
 * the closure given to follow applies the answer to the widgets and then updates the strip. The
 * sections made between beginBlock and endBlock can be disabled together when the module is off,
 * while the heading and the preview stay outside. A change of theme replaces the strip through
 * makePreview.
 */
#include "settings/pages/TaskbarPage.h"

#include "prefs/ModuleBinding.h"
#include "settings/pages/AppListEditor.h"
#include "settings/pages/PageControls.h"
#include "settings/pages/QuickLaunchEditor.h"
#include "settings/pages/TaskbarPreview.h"

#include <QVBoxLayout>

namespace dovrane::settings {

namespace {

template <class T>
using Options = std::vector<std::pair<std::string, T>>;

/// A picker row: each option a text tagged with its value. `Into` is a
/// section or a block of rows.
template <class T, class Into>
ui::FormRow* taskbarPickerRow(ui::Toolkit& toolkit, ui::Bindings& bindings, Into& section,
                              const std::string& title, const std::optional<std::string>& note,
                              const Options<T>& options, ui::Binding<T> binding) {
    // The pairs are split into two vectors in one pass, so text and value of an option keep the
    // same position. The picker knows just the texts and the binding just the values.
    std::vector<std::string> texts;
    std::vector<T> values;
    for (const auto& [text, value] : options) {
        texts.push_back(text);
        values.push_back(value);
    }
    auto* picker = new ui::Picker(toolkit, title, texts);
    picker->bind(bindings, ui::pickerBinding<T>(values, std::move(binding)));
    return section.add(new ui::FormRow(toolkit.palette, title, note, picker));
}

// Offers every case of the enum in the order of allCases, so a new case appears in the picker
// without a change here. It needs a title() for the enum.
template <class E>
Options<E> titledCases() {
    Options<E> options;
    for (E value : allCases<E>())
        options.emplace_back(std::string(title(value)), value);
    return options;
}

} // namespace

// Works from the settings alone and touches no widget. The fields are independent of one another:
// with the module off and labels on, `widths` is still true, and the rows are unusable because the
// block around them is disabled.
TaskbarRows taskbarRows(const Prefs& prefs) {
    const TaskbarPrefs& t = prefs.taskbar;
    const bool keyboard = prefs.enabled.contains(Module::keyboard);
    return {.settings = prefs.enabled.contains(Module::taskbar),
            .pausedNote = prefs.paused,
            .widths = t.showLabels,
            .winKeyStart = keyboard,
            .winKeyNote = !keyboard,
            .peek = t.showDesktopButton,
            .clockDetails = t.clock,
            .buttonsOn = t.displays == BarDisplays::all};
}

TaskbarPage::TaskbarPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs)
    , services_(services) {
    // Makes the binding for one member of TaskbarPrefs. The type of the member decides the type of
    // the binding, so a row cannot be bound to a member of another type unnoticed.
    const auto field = [this]<class T>(T TaskbarPrefs::*member) {
        return prefs::binding(prefs_, &Prefs::taskbar, member);
    };
    const auto picker = [&]<class T, class Into>(Into& section, const std::string& title,
                                                 const std::optional<std::string>& note,
                                                 const Options<T>& options,
                                                 ui::Binding<T> binding) {
        return taskbarPickerRow<T>(toolkit, bindings_, section, title, note, options,
                                   std::move(binding));
    };

    // Heading.
    ui::FormSection& top = addSection();
    ui::Switch* master = masterSwitch(look(), "Taskbar");
    master->bind(bindings_, prefs::moduleBinding(prefs_, Module::taskbar));
    top.add(new PageHeader(look(), SettingsTab::taskbar, std::nullopt,
                           "A Windows-style bar in place of the Dock.", master));
    QWidget* paused = top.add(pausedNote(look()));

    // Preview.
    ui::FormSection& previewSection =
        addSection(std::nullopt, "Preview. It changes as you change settings.");
    // The holder stays in the form for good, so a strip that replaces another lands in the same
    // place.
    previewHolder_ = previewSection.add(new QWidget);
    auto* holder = new QVBoxLayout(previewHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    // Has to come before follow, whose closure reads preview_.
    makePreview();

    // The settings behind the module's switch.
    QWidget& block = beginBlock();

    ui::FormSection& buttons = addSection("Buttons");
    picker(buttons, "Combine buttons", std::nullopt, titledCases<CombineMode>(),
           field(&TaskbarPrefs::combine));
    switchRow(buttons, "Show window titles", std::nullopt, field(&TaskbarPrefs::showLabels));
    // Both width rows share a block, so that one setEnabled covers them when the window titles are
    // off.
    auto* widths = buttons.add(new ui::RowBlock);
    widths->add(new ui::FormRow(look(), "Minimum button width", std::nullopt,
                                new WidthSlider(look(), "Minimum button width", bindings_,
                                                field(&TaskbarPrefs::minButtonWidth), 64, 120, 8)));
    widths->add(
        new ui::FormRow(look(), "Maximum button width", std::nullopt,
                        new WidthSlider(look(), "Maximum button width", bindings_,
                                        field(&TaskbarPrefs::maxButtonWidth), 120, 260, 10)));
    switchRow(buttons, "Small icons", std::nullopt, field(&TaskbarPrefs::smallIcons));
    switchRow(buttons, "Notification badges", std::nullopt, field(&TaskbarPrefs::badges));

    ui::FormSection& start = addSection("Start and desktop");
    switchRow(start, "Start button", std::nullopt, field(&TaskbarPrefs::startButton));
    // Kept because follow changes both the row's switch and its note.
    ui::FormRow* winKey =
        switchRow(start, "Win key opens Start", std::nullopt, field(&TaskbarPrefs::winKeyStart));
    switchRow(start, "Show desktop button", std::nullopt, field(&TaskbarPrefs::showDesktopButton));
    ui::FormRow* peek =
        switchRow(start, "Peek at the desktop", "Hover over show desktop for half a second.",
                  field(&TaskbarPrefs::peek));

    ui::FormSection& tray = addSection("Tray");
    switchRow(tray, "Hidden tray apps", "Running apps you’ve excluded from the taskbar.",
              field(&TaskbarPrefs::trayApps));
    switchRow(tray, "Battery", "Shown only on Macs with a battery.", field(&TaskbarPrefs::battery));
    switchRow(tray, "Sound", std::nullopt, field(&TaskbarPrefs::sound));
    switchRow(tray, "Bluetooth", std::nullopt, field(&TaskbarPrefs::bluetooth));
    switchRow(tray, "Notifications", "A button right of the clock that opens Notification Centre.",
              field(&TaskbarPrefs::notifications));

    ui::FormSection& clock = addSection("Clock");
    switchRow(clock, "Clock", std::nullopt, field(&TaskbarPrefs::clock));
    // Groups what makes sense just with the clock on; follow disables the three rows together.
    auto* clockDetails = clock.add(new ui::RowBlock);
    auto* calendar = new ui::Switch(look(), "Calendar on click");
    calendar->bind(bindings_, field(&TaskbarPrefs::calendarOnClick));
    clockDetails->add(new ui::FormRow(look(), "Calendar on click", std::nullopt, calendar));
    picker(*clockDetails, "Style", std::nullopt,
           Options<ClockStyle>{{"Day and time", ClockStyle::dayAndTime},
                               {"Time only", ClockStyle::timeOnly},
                               {"Time and date", ClockStyle::timeAndDate}},
           field(&TaskbarPrefs::clockStyle));
    // Three states need an optional: nullopt means "follow the system" and is a different choice
    // from false.
    picker(*clockDetails, "24-hour time", std::nullopt,
           Options<std::optional<bool>>{
               {"System setting", std::nullopt}, {"On", true}, {"Off", false}},
           field(&TaskbarPrefs::use24Hour));

    ui::FormSection& placement = addSection("Placement");
    picker(placement, "Displays", std::nullopt,
           Options<BarDisplays>{{"All displays", BarDisplays::all},
                                {"Main display only", BarDisplays::main}},
           field(&TaskbarPrefs::displays));
    // Hidden, rather than disabled, while the bar is on the main display alone. The stored choice
    // is not changed by that and is there again when all displays are chosen.
    ui::FormRow* buttonsOn = picker(
        placement, "Show buttons on", std::nullopt,
        Options<ButtonsOn>{{"All taskbars", ButtonsOn::all},
                           {"Main taskbar and where the window is", ButtonsOn::mainAndWhereOpen},
                           {"Where the window is", ButtonsOn::whereOpen}},
        field(&TaskbarPrefs::buttonsOn));
    switchRow(placement, "Automatically hide the taskbar",
              "Point at the screen edge to bring it back. Windows get the whole screen.",
              field(&TaskbarPrefs::autoHide));
    picker(placement, "Position",
           "Top: under the menu bar, or at the very top when the menu bar hides.",
           Options<BarPosition>{{"Bottom", BarPosition::bottom}, {"Top", BarPosition::top}},
           field(&TaskbarPrefs::position));
    switchRow(placement, "Hide the Dock", "When off, your own Dock setting comes back.",
              field(&TaskbarPrefs::hideDock));
    switchRow(placement, "Keep windows clear of the bar",
              "Moves or shortens windows that would sit under it.",
              field(&TaskbarPrefs::keepWindowsClear));

    ui::FormSection& appearance = addSection("Appearance");
    // The theme is read and written through accessors of TaskbarPrefs, not as a plain member, so
    // `field` does not serve here.
    picker(appearance, "Theme",
           "The bar, Start menu and flyouts. Glass puts macOS glass behind the bar.",
           titledCases<ThemeChoice>(),
           prefs::binding<ThemeChoice>(
               prefs_, [](const Prefs& p) { return p.taskbar.themeChoice(); },
               [](Prefs& p, ThemeChoice choice) { p.taskbar.setThemeChoice(choice); }));

    ui::FormSection& apps = addSection(
        "Apps", "Pinned apps stay on the bar to open with one click. Excluded apps never get a "
                "button. Quick Launch holds small launchers for apps, folders and files right of "
                "Start.");
    apps.add(new AppListEditor(toolkit, services.workspace, "Pinned apps", bindings_,
                               field(&TaskbarPrefs::pinned)));
    apps.add(new AppListEditor(toolkit, services.workspace, "Excluded apps", bindings_,
                               field(&TaskbarPrefs::excluded)));
    apps.add(new QuickLaunchEditor(look(), services.workspace, bindings_,
                                   field(&TaskbarPrefs::quickLaunch)));
    // Sections that should go dead with the module's switch have to be added before this.
    endBlock();

    // Pointers to the widgets are copied, as the closure is used after the constructor's locals
    // are gone. `block` is itself a reference, so capturing it by reference leads to the widget
    // and not to a local variable.
    follow([=, this, &block] {
        const TaskbarRows rows = taskbarRows(prefs_.prefs());
        paused->setVisible(rows.pausedNote);
        block.setEnabled(rows.settings);
        widths->setEnabled(rows.widths);
        // Disables the switch and not the row, so the note that says what is needed is not greyed
        // out with it.
        winKey->trailing()->setEnabled(rows.winKeyStart);
        winKey->setNote(rows.winKeyNote ? std::optional<std::string>("Needs the Windows keyboard")
                                        : std::nullopt);
        peek->trailing()->setEnabled(rows.peek);
        clockDetails->setEnabled(rows.clockDetails);
        buttonsOn->setVisible(rows.buttonsOn);
        // A new look builds a new strip; anything else updates this one.
        const TaskbarPrefs& taskbar = prefs_.prefs().taskbar;
        // The strip still holds the settings it was last given, which supplies the old theme to
        // compare with.
        if (preview_->prefs().theme != taskbar.theme)
            makePreview();
        else
            preview_->setPrefs(taskbar);
    });
}

// Runs once from the constructor and again for each change of theme. The new strip gets its
// settings before it enters the layout.
void TaskbarPage::makePreview() {
    auto* strip = new PreviewStrip(toolkit_, services_.trayItems, services_.workspace);
    strip->setFixedHeight(48);
    strip->setPrefs(prefs_.prefs().taskbar);
    // The first call finds no strip to replace.
    if (preview_) {
        // Its tray stops as it leaves the window.
        preview_->hide();
        // Deleted later, so the old strip may stay in the layout for a moment; being hidden, it
        // takes no room there beside the new one.
        preview_->deleteLater();
    }
    previewHolder_->layout()->addWidget(strip);
    // Comes last, because the steps above still need the pointer to the old strip.
    preview_ = strip;
}

} // namespace dovrane::settings
