#pragma once

// The settings document: the one persisted record of the whole system. The
// main app's settings store keeps it as JSON under "prefs" in the app's
// defaults domain and is its only writer; the keyboard helper reads it at
// start and after every change. Both turn the stored bytes into a record
// with `Prefs::load` and decide what may run with `modulesToRun`.

#include "DovraneKit/EnumSet.h"
#include "DovraneKit/Json.h"
#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/MenuBarHiding.h"
#include "DovraneKit/QuitOnClose.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowsPrefs.h"

#include <optional>
#include <string>
#include <string_view>

namespace dovrane {

/// The feature modules, in the order they are listed and started.
DOVRANE_RAW_ENUM(Module,
                 /// The Windows-style taskbar in place of the Dock.
                 taskbar,
                 /// The keyboard helper with the Windows shortcuts.
                 keyboard,
                 /// Quitting an app when its last window closes.
                 quitOnClose,
                 /// The Alt+Tab window switcher.
                 switcher,
                 /// Window previews on hovering a task button.
                 previews,
                 /// Snapping, Win+arrow moves and the other window features.
                 windows,
                 /// The extra shortcuts (Run box, power menu and the others).
                 extras,
                 /// Hiding menu-bar items behind a chevron.
                 menuBar);

/// The whole settings record. Plain value: the main app's store owns the
/// live copy on its main thread; the keyboard helper holds its own.
struct Prefs {
    /// The document's format number. Always 2: written, never read.
    int version = 2;
    /// The modules the user has switched on.
    EnumSet<Module> enabled{Module::taskbar};
    /// Every module paused at once; while true none runs.
    bool paused = false;
    TaskbarPrefs taskbar;
    KeyboardPrefs keyboard;
    QuitPrefs quit;
    WindowsPrefs windows;
    ExtrasPrefs extras;
    MenuBarPrefs menuBar;
    /// The main app shows its own status item in the menu bar.
    bool menuBarIcon = true;
    /// The main app may send crash summaries and usage events.
    bool sendCrashReports = true;

    /// The defaults of a first start: `Prefs()` with the windows and extras
    /// modules on, buttons combined when the bar is full, and the
    /// notifications button.
    static const Prefs& fresh();

    /// What `load` gives: the record, and what the caller must keep.
    struct Loaded;

    /// Never fails. No data gives `fresh()`; bytes that are not JSON, or
    /// whose top level is not an object, give `Prefs()` and come back as the
    /// backup (an empty buffer is data, not its absence); any other
    /// document is read field by field, so that a member that cannot be
    /// read keeps its default while the rest still loads.
    static Loaded load(std::optional<std::string_view> data);

    friend bool operator==(const Prefs&, const Prefs&) = default;
};

struct Prefs::Loaded {
    Prefs prefs;
    /// The stored bytes, unchanged, when the document could not be read
    /// at all (it is then the plain defaults, not `fresh`).
    std::optional<std::string> backup;
    /// Something present in the document could not be read and holds
    /// its default in `prefs` (always so when `backup` is set): the
    /// caller keeps the stored bytes before it first writes over them.
    bool lossy = false;
    /// What could not be read, by path ("keyboard.layout"), when `lossy`
    /// and the document was read field by field.
    std::vector<std::string> dropped;

    friend bool operator==(const Loaded&, const Loaded&) = default;
};

/// Every settings record is read by the tolerant rule of TolerantReader.
/// "version" is never read; "enabled" is read as a list of texts, dropping
/// those that name no module. Every member is always written, "version" as
/// 2; write the text with `writeJson`, which refuses a non-finite number.
template <>
struct Codec<Prefs> {
    static Prefs decode(const Json& j);
    static Json encode(const Prefs& p);
    static void write(JsonWriter& w, const Prefs& p);
};

/// The modules that may run now: none while `trusted` (the caller holds
/// the Accessibility permission) is false or the app is paused; the switcher
/// and the extras only with the keyboard module on and the PC-style layout;
/// previews only with the taskbar.
EnumSet<Module> modulesToRun(const Prefs& prefs, bool trusted);

} // namespace dovrane
