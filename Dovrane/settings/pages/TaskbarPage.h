#pragma once

// The Taskbar page: the taskbar module's switch, a live preview of the bar,
// and every user-facing field of the taskbar's settings in seven sections
// (Buttons, Start and desktop, Tray, Clock, Placement, Appearance, Apps),
// disabled as one while the module is off. Which rows are enabled or shown
// follows from the record alone (`taskbarRows`); rows disabled or hidden
// keep their stored values. No control edits the bar's height.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

namespace dovrane::settings {

class PreviewStrip;

/// The rows' own rules. `settings`: the seven sections take input (the
/// module is on); within them a row is enabled by its own rule.
struct TaskbarRows {
    bool settings = true;
    bool pausedNote = false;
    /// Both width sliders.
    bool widths = true;
    bool winKeyStart = true;
    /// "Needs the Windows keyboard" under "Win key opens Start".
    bool winKeyNote = false;
    bool peek = true;
    /// "Calendar on click", "Style" and "24-hour time".
    bool clockDetails = true;
    /// "Show buttons on" is present.
    bool buttonsOn = true;
    friend bool operator==(const TaskbarRows&, const TaskbarRows&) = default;
};

TaskbarRows taskbarRows(const Prefs& prefs);

class TaskbarPage : public Page {
    Q_OBJECT

public:
    TaskbarPage(ui::Toolkit& toolkit, const PageServices& services);

    PreviewStrip& preview() { return *preview_; }

private:
    /// A fresh strip for the record's theme, in place of the old one.
    void makePreview();

    const PageServices& services_;
    QWidget* previewHolder_ = nullptr;
    PreviewStrip* preview_ = nullptr;
};

} // namespace dovrane::settings
