#pragma once

// Quit on close: an app quits when the user closes its last window, as on
// Windows. The settings record, its import from Ostrafel, and the detector
// that tells a close by the user from windows that merely went away.

#include "DovraneKit/Json.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace dovrane {

/// Which of the two lists of `QuitPrefs` applies.
DOVRANE_RAW_ENUM(QuitMode,
                 /// Every app quits on close except the listed ones.
                 exceptListed,
                 /// Only the listed apps quit on close.
                 onlyListed);

/// The quit-on-close settings (`Prefs::quit`). Both lists are kept so that
/// switching the mode back and forth loses neither.
struct QuitPrefs {
    QuitMode mode = QuitMode::exceptListed;
    /// Bundle identifiers that never quit on close in `exceptListed`.
    std::vector<std::string> exceptApps;
    /// Bundle identifiers that quit on close in `onlyListed`.
    std::vector<std::string> onlyApps;

    /// The list of the current mode; writing it leaves the other alone.
    std::vector<std::string>& apps() {
        return mode == QuitMode::onlyListed ? onlyApps : exceptApps;
    }
    const std::vector<std::string>& apps() const {
        return mode == QuitMode::onlyListed ? onlyApps : exceptApps;
    }

    /// Apps that never quit, whatever the lists say: Finder and this app.
    static const std::set<std::string, std::less<>>& neverQuit();

    /// The settings of Ostrafel: "mode" (exactly "onlyListed", else every
    /// app but the listed) and "list" (texts) for that mode's list.
    static QuitPrefs fromOstrafel(const PlistMap& settings);

    friend bool operator==(const QuitPrefs&, const QuitPrefs&) = default;
};

/// Read by the tolerant rule of the settings records. Older documents keep
/// one list under "apps": it stands in for the decoded mode's list when
/// that list has no readable member of its own. "apps" is never written.
template <>
struct Codec<QuitPrefs> {
    static QuitPrefs decode(const Json& j);
    static Json encode(const QuitPrefs& p);
    static void write(JsonWriter& w, const QuitPrefs& p);
};

/// Whether the app may be quit when its last window closes. An app without
/// a bundle identifier never is.
bool shouldQuit(const std::optional<std::string>& bundleID, const QuitPrefs& prefs);

/// The number of listed windows of each process, minimised ones included;
/// a process without windows has no entry.
std::map<std::int32_t, int> windowCounts(std::span<const WindowInfo> windows);

/// Decides which apps have just lost their last window through the user's
/// own action: a close action at most `actionWindow` before the count fell
/// to zero, and no window back within `settle` after. Each such app is
/// reported once by `tick`.
///
/// Times are seconds on one steadily increasing clock of the caller's.
/// Plain value, no lock: the quit-on-close module owns it on the main
/// thread and feeds it in this order: `userClosedSomething` when the user
/// may have closed a window, `windowsChanged` for every process that had or
/// has windows after each change of the list, `tick` at `nextDue`, and
/// `forget` when an app terminates.
class QuitDetector {
public:
    /// How long a close action stays linked to a fall to zero windows.
    static constexpr double actionWindow = 1.0;
    /// How long an app must stay without windows before it is reported.
    static constexpr double settle = 0.5;

    /// The user may have closed a window of `pid` (a click on one of its
    /// windows, Command-W, or a close through this app). Replaces an
    /// earlier action of that app.
    void userClosedSomething(std::int32_t pid, double at);

    /// Stores the window count of `pid`; true when this change starts a
    /// pending quit. A count above zero cancels a pending quit.
    bool windowsChanged(std::int32_t pid, int count, double at);

    /// The apps whose wait has settled at `at`, in ascending order of
    /// process id; they are reported only this once.
    std::vector<std::int32_t> tick(double at);

    /// When `tick` could next report something; nothing while no quit is
    /// pending.
    std::optional<double> nextDue() const;

    /// Drops everything known of `pid`.
    void forget(std::int32_t pid);

    friend bool operator==(const QuitDetector&, const QuitDetector&) = default;

private:
    /// The window count last reported per process.
    std::map<std::int32_t, int> counts_;
    /// The user's last close action per process, not yet used.
    std::map<std::int32_t, double> actions_;
    /// Processes that lost their last window right after a close action,
    /// with the time they did.
    std::map<std::int32_t, double> pending_;
};

} // namespace dovrane
