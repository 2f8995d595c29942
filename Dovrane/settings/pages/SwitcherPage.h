#pragma once

// The Switcher page: the Alt+Tab switcher's module and the taskbar's window
// previews, with a warning when the switcher is on but the keyboard
// settings cannot carry it, and one when previews are on without Screen
// Recording.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

namespace dovrane::settings {

/// What the page warns of under its header and under Previews.
struct SwitcherNotices {
    enum class Header { none, paused, notRunning };
    Header header = Header::none;
    bool screenRecording = false;
    friend bool operator==(const SwitcherNotices&, const SwitcherNotices&) = default;
};

/// Paused comes first and hides "Not running"; the Screen Recording notice
/// does not depend on pause.
SwitcherNotices switcherNotices(const Prefs& prefs, bool screenRecording);

class SwitcherPage : public Page {
    Q_OBJECT

public:
    SwitcherPage(ui::Toolkit& toolkit, const PageServices& services);
};

} // namespace dovrane::settings
