/*
 * Lays out the switches of the switcher and the window previews, each with its warnings.
 * switcherNotices works out from the settings and the permission alone which warnings apply. The
 * page builds the warning rows once, and the closure given to follow merely shows or hides them.
 * The Screen Recording permission is not part of the settings, so the page observes it separately
 * and refreshes when it changes.
 */
#include "settings/pages/SwitcherPage.h"

#include "prefs/ModuleBinding.h"
#include "settings/pages/PageControls.h"

#include <QHBoxLayout>
#include <QPainter>

namespace dovrane::settings {

SwitcherNotices switcherNotices(const Prefs& prefs, bool screenRecording) {
    SwitcherNotices notices;
    // The switcher needs both: the keyboard module on and the PC-style layout chosen.
    const bool keyboardCarries = prefs.enabled.contains(Module::keyboard) &&
                                 prefs.keyboard.layout == KeyboardLayout::pcStyle;
    // With the switcher on and the keyboard module off, a paused app gives `paused` and a running
    // one `notRunning`. With the switcher off and no pause, the header stays at `none`.
    if (prefs.paused)
        notices.header = SwitcherNotices::Header::paused;
    else if (prefs.enabled.contains(Module::switcher) && !keyboardCarries)
        notices.header = SwitcherNotices::Header::notRunning;
    notices.screenRecording = prefs.enabled.contains(Module::previews) && !screenRecording;
    return notices;
}

namespace {

/// The orange dot of a warning.
class WarningDot : public QWidget {
public:
    WarningDot(const ui::Palette& palette, QWidget* parent)
        : QWidget(parent)
        , palette_(palette) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.window.warning);
        p.drawEllipse(QRectF(rect()));
    }

private:
    const ui::Palette& palette_;
};

/// A warning row with a button that leads to the fix.
QWidget* notice(const ui::Palette& palette, const std::string& text, const std::string& button,
                std::function<void()> action) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(8);
    layout->addWidget(new WarningDot(palette, row), 0, Qt::AlignVCenter);
    layout->addWidget(ui::formLabel(palette, text, 12, false, row), 1);
    auto* press = new ui::Button(palette, button, row);
    press->onClick = std::move(action);
    layout->addWidget(press, 0, Qt::AlignVCenter);
    row->setAccessibleName(QString::fromStdString(text));
    return row;
}

} // namespace

SwitcherPage::SwitcherPage(ui::Toolkit& toolkit, const PageServices& services)
    : Page(toolkit, services.prefs) {
    ScreenRecording& permission = services.screenRecording;
    keep(permission.observe([this] { refresh(); }));

    ui::FormSection& top =
        addSection(std::nullopt, "Needs the Windows keyboard and the PC-style layout.");
    ui::Switch* master = masterSwitch(look(), "Switcher");
    master->bind(bindings_, prefs::moduleBinding(prefs_, Module::switcher));
    top.add(new PageHeader(look(), SettingsTab::switcher, std::nullopt,
                           "Alt+Tab through your open windows, as on Windows.", master));
    QWidget* paused = top.add(pausedNote(look()));
    // The closure takes its own copy of selectTab, so it does not depend on `services` after the
    // constructor returns.
    QWidget* notRunning = top.add(
        notice(look(), "Not running: turn on the Windows keyboard with the PC-style layout",
               "Keyboard…", [select = services.selectTab] { select(SettingsTab::keyboard); }));

    ui::FormSection& previews = addSection();
    switchRow(previews, "Previews", "Window thumbnails when you hover a taskbar button.",
              prefs::moduleBinding(prefs_, Module::previews));
    QWidget* needsRecording = previews.add(
        notice(look(), "Needs Screen Recording to show thumbnails", "Fix…", services.showSetup));

    // The rows are captured as pointers by value, since the local variables end with the
    // constructor. The permission is captured by reference and must outlive the page.
    follow([this, &permission, paused, notRunning, needsRecording] {
        const SwitcherNotices shown = switcherNotices(prefs_.prefs(), permission.granted());
        paused->setVisible(shown.header == SwitcherNotices::Header::paused);
        notRunning->setVisible(shown.header == SwitcherNotices::Header::notRunning);
        needsRecording->setVisible(shown.screenRecording);
    });
}

} // namespace dovrane::settings
