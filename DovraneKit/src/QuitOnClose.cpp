/*
 * Decides when an app should quit because its last window was closed. QuitDetector is told of
 * close actions and window counts per process: a fall to zero soon after a close action makes the
 * process pending, and tick reports it once the settle time has passed without a window coming
 * back. The caller passes in the times, which must all come from one clock. shouldQuit is a
 * separate test of the bundle id against the user's lists.
 */
#include "DovraneKit/QuitOnClose.h"

#include <algorithm>

namespace dovrane {

// ------------------------------------------------------------ settings

const std::set<std::string, std::less<>>& QuitPrefs::neverQuit() {
    static const std::set<std::string, std::less<>> apps{"com.apple.finder",
                                                         "uk.co.kestovan.dovrane"};
    return apps;
}

QuitPrefs QuitPrefs::fromOstrafel(const PlistMap& settings) {
    QuitPrefs out;
    // The mode is settled before apps() is used, here as in the JSON decoder; keep that order,
    // since the list is stored for the mode in force.
    if (auto m = settings.find("mode"); m != settings.end()) {
        const std::string* text = m->second.asString();
        if (text && *text == rawValue(QuitMode::onlyListed))
            out.mode = QuitMode::onlyListed;
    }
    auto l = settings.find("list");
    if (l == settings.end())
        return out;
    const PlistValue::Array* list = l->second.asArray();
    if (!list)
        return out;
    // Gathered aside, so an entry that is not a text can drop the whole list without leaving half
    // of it in out.
    std::vector<std::string> apps;
    apps.reserve(list->size());
    for (const PlistValue& v : *list) {
        const std::string* text = v.asString();
        if (!text)
            return out; // not a list of texts: both lists stay empty
        apps.push_back(*text);
    }
    out.apps() = std::move(apps);
    return out;
}

QuitPrefs Codec<QuitPrefs>::decode(const Json& j) {
    TolerantReader r(j, "QuitPrefs");
    QuitPrefs p;
    r.field("mode", p.mode);
    std::vector<std::string> older;
    r.field("apps", older);
    // The older member is stored first, so exceptApps or onlyApps, where present, wins over it.
    p.apps() = std::move(older);
    r.field("exceptApps", p.exceptApps);
    r.field("onlyApps", p.onlyApps);
    return p;
}

namespace {

// In the stored order (by name), listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const QuitPrefs& p) {
    out("exceptApps", p.exceptApps);
    out("mode", p.mode);
    out("onlyApps", p.onlyApps);
}

} // namespace

Json Codec<QuitPrefs>::encode(const QuitPrefs& p) {
    return buildObject([&](auto& out) { members(out, p); });
}

void Codec<QuitPrefs>::write(JsonWriter& w, const QuitPrefs& p) {
    w.object([&](auto& out) { members(out, p); });
}

bool shouldQuit(const std::optional<std::string>& bundleID, const QuitPrefs& prefs) {
    // Tested before the user's lists, so an app in neverQuit is spared even if it is listed under
    // onlyListed. An app without a bundle id is spared too.
    if (!bundleID || QuitPrefs::neverQuit().contains(*bundleID))
        return false;
    const auto& listed = prefs.apps();
    const bool isListed = std::find(listed.begin(), listed.end(), *bundleID) != listed.end();
    // The list names the apps to quit in one mode and the exceptions in the other. When it is
    // empty, onlyListed quits nothing, while the other mode quits every app that passed the test
    // above.
    return prefs.mode == QuitMode::onlyListed ? isListed : !isListed;
}

// A process without windows gets no entry at all, rather than a zero.
std::map<std::int32_t, int> windowCounts(std::span<const WindowInfo> windows) {
    std::map<std::int32_t, int> out;
    for (const WindowInfo& w : windows)
        ++out[w.pid];
    return out;
}

// ------------------------------------------------------------ detector

void QuitDetector::userClosedSomething(std::int32_t pid, double at) {
    // A newer action replaces the older one, so only the latest time per process counts.
    actions_[pid] = at;
}

bool QuitDetector::windowsChanged(std::int32_t pid, int count, double at) {
    // The new count is stored before any early return, so the next call compares with the latest
    // one.
    std::optional<int> before;
    if (auto it = counts_.find(pid); it != counts_.end()) {
        before = it->second;
        it->second = count;
    } else {
        counts_.emplace(pid, count);
    }
    if (count > 0) {
        pending_.erase(pid); // a window came back
        return false;
    }
    // The first count seen for a process is not a fall, and neither is a second zero in a row: 2
    // then 0 goes on, 0 then 0 stops here.
    if (!before || *before <= 0 || count != 0)
        return false;
    auto action = actions_.find(pid);
    // Written so that a difference that is not a number fails too. A close
    // action that is too old stays: only a fall to zero consumes one.
    if (action == actions_.end() || !(at - action->second <= actionWindow))
        return false;
    // Used up, so one close action cannot account for a second fall to zero.
    actions_.erase(action);
    pending_[pid] = at;
    return true;
}

std::vector<std::int32_t> QuitDetector::tick(double at) {
    std::vector<std::int32_t> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // A process leaves pending_ as it is reported, so each fall is reported at most once.
        if (at - it->second >= settle) {
            due.push_back(it->first); // the map runs in ascending order
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

std::optional<double> QuitDetector::nextDue() const {
    if (pending_.empty())
        return std::nullopt;
    // The map is ordered by process id, not by time, so the earliest entry has to be searched for.
    const auto earliest =
        std::min_element(pending_.begin(), pending_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return earliest->second + settle;
}

// Process ids can be reused by the system, so leftovers in any of the maps could be taken for the
// history of a new process.
void QuitDetector::forget(std::int32_t pid) {
    counts_.erase(pid);
    actions_.erase(pid);
    pending_.erase(pid);
}

} // namespace dovrane
