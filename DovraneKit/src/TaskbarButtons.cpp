#include "DovraneKit/TaskbarButtons.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace dovrane {

namespace {

TaskbarButton windowButton(const WindowInfo& w) {
    return {TaskbarButton::Window{w.id}, w.bundleID, w.title, w.isFocused, w.isMinimised};
}

/// One app's listed windows (or those of every app without an identifier):
/// where they start in the list grouped by app, and how many.
struct AppWindows {
    const std::optional<std::string>* app = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
    bool handled = false;
};

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

std::string shortenedEntry(std::string_view entry) {
    constexpr std::size_t shown = 64;
    if (entry.size() <= shown)
        return std::string(entry);
    // Cut between characters: a log line is UTF-8 on its way over the bus.
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(entry[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(entry.substr(0, cut)) + "… (" + std::to_string(entry.size()) + " bytes)";
}

std::vector<TaskbarButton> taskbarButtons(const std::vector<WindowInfo>& windows,
                                          const TaskbarPrefs& prefs,
                                          std::optional<std::uint32_t> display,
                                          const std::vector<std::optional<std::string>>& order) {
    // Views of the strings of `windows`, `prefs` and `order`, which outlive
    // the call.
    std::vector<std::string_view> excluded(prefs.excluded.begin(), prefs.excluded.end());
    std::ranges::sort(excluded);
    const auto isExcluded = [&](std::string_view app) {
        return std::ranges::binary_search(excluded, app);
    };

    // Listed windows by app, apps in order of first appearance: each window's
    // app first, then the windows grouped by app in one counting pass.
    std::vector<AppWindows> apps;
    std::unordered_map<std::string_view, std::size_t> appIndex;
    appIndex.reserve(64);
    std::optional<std::size_t> anonymous;
    std::vector<std::pair<const WindowInfo*, std::size_t>> listed;
    listed.reserve(windows.size());
    for (const WindowInfo& w : windows) {
        if (display && w.displayID != *display)
            continue;
        if (w.bundleID && isExcluded(*w.bundleID))
            continue;
        std::size_t index;
        if (!w.bundleID) {
            if (!anonymous) {
                anonymous = apps.size();
                apps.push_back({&w.bundleID});
            }
            index = *anonymous;
        } else {
            const auto [it, fresh] = appIndex.try_emplace(*w.bundleID, apps.size());
            if (fresh)
                apps.push_back({&w.bundleID});
            index = it->second;
        }
        ++apps[index].count;
        listed.emplace_back(&w, index);
    }
    std::size_t start = 0;
    for (AppWindows& app : apps) {
        app.first = start;
        start += std::exchange(app.count, 0);
    }
    std::vector<const WindowInfo*> byApp(listed.size());
    for (const auto& [w, index] : listed) {
        AppWindows& app = apps[index];
        byApp[app.first + app.count++] = w;
    }

    std::vector<TaskbarButton> buttons;
    buttons.reserve(listed.size() + prefs.pinned.size());
    const auto addWindows = [&](const AppWindows& app) {
        for (std::size_t i = 0; i < app.count; ++i)
            buttons.push_back(windowButton(*byApp[app.first + i]));
    };

    // Pinned apps, each once, with their windows here or a launcher. A
    // list of thousands is the user's to keep: each is checked in one look-up.
    std::unordered_set<std::string_view> pinnedSeen;
    pinnedSeen.reserve(prefs.pinned.size());
    for (const std::string& p : prefs.pinned) {
        // Checked before it is hashed: an entry of megabytes names no app.
        if (!couldNameAnApp(p) || isExcluded(p) || !pinnedSeen.insert(p).second)
            continue;
        if (const auto it = appIndex.find(p); it != appIndex.end()) {
            AppWindows& app = apps[it->second];
            app.handled = true;
            addWindows(app);
        } else {
            buttons.push_back({TaskbarButton::Pinned{p}, p, p, false, false});
        }
    }

    // The other apps, in the user's order; apps it does not name follow in
    // order of first appearance.
    std::unordered_map<std::string_view, std::size_t> place; // first mention
    place.reserve(order.size());
    std::size_t anonymousPlace = order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i])
            place.try_emplace(*order[i], i);
        else
            anonymousPlace = std::min(anonymousPlace, i);
    }
    std::vector<std::pair<std::size_t, const AppWindows*>> rest;
    rest.reserve(apps.size());
    for (const AppWindows& app : apps) {
        if (app.handled)
            continue;
        std::size_t at = anonymousPlace;
        if (*app.app) {
            const auto it = place.find(**app.app);
            at = it == place.end() ? order.size() : it->second;
        }
        rest.emplace_back(at, &app);
    }
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, app] : rest)
        addWindows(*app);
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
