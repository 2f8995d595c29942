#include "DovraneKit/TaskbarButtons.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace dovrane {

namespace {

TaskbarButton windowButton(const WindowInfo& w) {
    return {TaskbarButton::Window{w.id}, w.bundleID, w.title, w.isFocused, w.isMinimised};
}

/// The listed windows of one app (or of every app without an identifier),
/// in window-list order.
struct AppWindows {
    std::vector<const WindowInfo*> windows;
    bool handled = false;
    const std::optional<std::string>& app() const { return windows.front()->bundleID; }
};

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

std::vector<TaskbarButton> taskbarButtons(const std::vector<WindowInfo>& windows,
                                          const TaskbarPrefs& prefs,
                                          std::optional<std::uint32_t> display,
                                          const std::vector<std::optional<std::string>>& order) {
    const std::unordered_set<std::string_view> excluded(prefs.excluded.begin(),
                                                        prefs.excluded.end());

    // Listed windows, grouped by app in order of first appearance. The keys
    // view the strings of `windows` and `prefs`, which outlive the call.
    std::vector<AppWindows> apps;
    std::unordered_map<std::string_view, std::size_t> appIndex;
    std::optional<std::size_t> anonymous;
    std::size_t listed = 0;
    for (const WindowInfo& w : windows) {
        if (display && w.displayID != *display)
            continue;
        if (w.bundleID && excluded.contains(*w.bundleID))
            continue;
        ++listed;
        std::size_t index;
        if (!w.bundleID) {
            if (!anonymous) {
                anonymous = apps.size();
                apps.emplace_back();
            }
            index = *anonymous;
        } else if (const auto it = appIndex.find(*w.bundleID); it != appIndex.end()) {
            index = it->second;
        } else {
            index = apps.size();
            apps.emplace_back();
            appIndex.emplace(*w.bundleID, index);
        }
        apps[index].windows.push_back(&w);
    }

    std::vector<TaskbarButton> buttons;
    buttons.reserve(listed + prefs.pinned.size());

    // Pinned apps, each once, with their windows here or a launcher.
    std::unordered_set<std::string_view> handled;
    for (const std::string& p : prefs.pinned) {
        if (excluded.contains(p) || !handled.insert(p).second)
            continue;
        if (const auto it = appIndex.find(p); it != appIndex.end()) {
            AppWindows& app = apps[it->second];
            app.handled = true;
            for (const WindowInfo* w : app.windows)
                buttons.push_back(windowButton(*w));
        } else {
            buttons.push_back({TaskbarButton::Pinned{p}, p, p, false, false});
        }
    }

    // The other apps, in the user's order; apps it does not name follow in
    // order of first appearance.
    std::vector<std::pair<std::size_t, const AppWindows*>> rest;
    for (const AppWindows& app : apps) {
        if (app.handled)
            continue;
        const auto at = std::find(order.begin(), order.end(), app.app());
        rest.emplace_back(static_cast<std::size_t>(at - order.begin()), &app);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, app] : rest)
        for (const WindowInfo* w : app->windows)
            buttons.push_back(windowButton(*w));
    return buttons;
}

AppDrop dropApp(const std::string& app, double at, const std::vector<BarSlot>& among,
                const std::vector<std::string>& pinned) {
    std::vector<BarSlot> rest;
    std::copy_if(among.begin(), among.end(), std::back_inserter(rest),
                 [&](const BarSlot& s) { return s.app != app; });
    const auto isPinned = [&](const BarSlot& s) { return s.app && contains(pinned, *s.app); };
    const bool draggedPinned = contains(pinned, app);

    // Where it goes: a pinned app stays inside the pinned block, any other
    // app after it.
    auto k = std::find_if(rest.begin(), rest.end(), [&](const BarSlot& s) {
        return isPinned(s) == draggedPinned && s.midX > at;
    });
    if (draggedPinned && k == rest.end())
        k = std::find_if(rest.begin(), rest.end(), [&](const BarSlot& s) { return !isPinned(s); });
    rest.insert(k, BarSlot{app, at});

    // Windows of one app spread over the bar collapse to their first place.
    AppDrop drop;
    for (const BarSlot& s : rest)
        if (std::find(drop.apps.begin(), drop.apps.end(), s.app) == drop.apps.end())
            drop.apps.push_back(s.app);
    if (!draggedPinned) {
        drop.pinned = pinned;
        return drop;
    }

    // In the pinned list it stands just before the next pinned app that
    // follows it on the bar.
    const auto firstIndex = [&](const std::string& s) {
        return static_cast<int>(std::find(pinned.begin(), pinned.end(), s) - pinned.begin());
    };
    const auto self = std::find(drop.apps.begin(), drop.apps.end(), app);
    const auto next = std::find_if(std::next(self), drop.apps.end(),
                                   [&](const auto& a) { return a && contains(pinned, *a); });
    const int to = next == drop.apps.end() ? static_cast<int>(pinned.size()) : firstIndex(**next);
    drop.pinned = movePinned(pinned, firstIndex(app), to);
    return drop;
}

std::vector<std::string> movePinned(std::vector<std::string> list, int from, int to) {
    const int count = static_cast<int>(list.size());
    if (from < 0 || to < 0 || from >= count || to > count)
        return list;
    std::string moved = std::move(list[static_cast<std::size_t>(from)]);
    list.erase(list.begin() + from);
    if (from < to)
        --to;
    list.insert(list.begin() + to, std::move(moved));
    return list;
}

} // namespace dovrane
