/*
 * Keeps a list of windows in step with events and rescans, finds the apps whose entries have gone
 * stale, spaces out retries and picks the display a window is mostly on. The list is passed by
 * value and handed back changed, so a caller has to keep the returned one. Single events and
 * batches of rescans end in the same reconciling code.
 */
#include "DovraneKit/WindowList.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace dovrane {

namespace {

// A known window is replaced where it stands, so the order holds; an unknown one goes to the end.
std::vector<WindowInfo> upsert(const WindowInfo& window, std::vector<WindowInfo> windows) {
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const WindowInfo& w) { return w.id == window.id; });
    if (it != windows.end())
        *it = window;
    else
        windows.push_back(window);
    return windows;
}

/// Rescans of distinct apps, at once: each app's listed windows replaced
/// in place by its live record or dropped, the others kept, and the new
/// windows appended in the rescans' order.
std::vector<WindowInfo> reconcile(std::span<const windowevent::Reconcile> rescans,
                                  std::vector<WindowInfo> windows) {
    std::unordered_map<std::int32_t, std::unordered_map<std::uint32_t, const WindowInfo*>> live;
    std::size_t found = 0;
    for (const windowevent::Reconcile& e : rescans) {
        // The entry is made even for an empty rescan, which is how an app with no live windows
        // loses its listed ones. The map points into the rescans, so they must outlive this call.
        auto& byID = live[e.pid];
        byID.reserve(e.live.size());
        for (const WindowInfo& w : e.live)
            byID.try_emplace(w.id, &w); // the first record of an id wins
        found += e.live.size();
    }

    std::vector<WindowInfo> out;
    out.reserve(windows.size() + found);
    std::unordered_set<std::uint32_t> listed;
    listed.reserve(windows.size() + found);
    for (WindowInfo& w : windows) {
        const auto app = live.find(w.pid);
        if (app == live.end()) {
            out.push_back(std::move(w));
        } else if (auto record = app->second.find(w.id); record != app->second.end()) {
            out.push_back(*record->second);
        } else {
            continue;
        }
        // Reads the id from the output because the window itself may have been moved from.
        listed.insert(out.back().id);
    }
    // Appends only ids not yet listed, so repeats within a rescan are dropped too. For one app, a
    // list of 1, 2, 3 with live windows 3, 1, 4 becomes 1, 3, 4.
    for (const windowevent::Reconcile& e : rescans)
        for (const WindowInfo& w : e.live)
            if (listed.insert(w.id).second)
                out.push_back(w);
    return out;
}

} // namespace

std::vector<WindowInfo> apply(std::span<const windowevent::Reconcile> rescans,
                              std::vector<WindowInfo> windows) {
    // A batch can be merged in one pass only if its apps differ; otherwise the records of both
    // rescans would be pooled and the first would win over the later one. Nothing has been applied
    // when a repeat turns up, so the fallback starts from the first rescan.
    std::unordered_set<std::int32_t> apps;
    for (const windowevent::Reconcile& e : rescans)
        if (!apps.insert(e.pid).second) {
            // An app rescanned twice: its rescans hold in turn.
            for (const windowevent::Reconcile& each : rescans)
                windows = reconcile(std::span(&each, 1), std::move(windows));
            return windows;
        }
    return reconcile(rescans, std::move(windows));
}

std::vector<WindowInfo> apply(const WindowEvent& event, std::vector<WindowInfo> windows) {
    using namespace windowevent;
    return std::visit(
        [&](const auto& e) -> std::vector<WindowInfo> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Created> || std::is_same_v<E, Updated>) {
                return upsert(e.window, std::move(windows));
            } else if constexpr (std::is_same_v<E, Focused>) {
                // Clears the flag on the other windows as well; an id that is not listed leaves
                // none focused.
                for (WindowInfo& w : windows)
                    w.isFocused = w.id == e.id;
                // The list is captured by reference, so without the move this return would copy
                // it.
                return std::move(windows);
            } else if constexpr (std::is_same_v<E, AppTerminated>) {
                std::erase_if(windows, [&](const WindowInfo& w) { return w.pid == e.pid; });
                return std::move(windows);
            } else {
                return reconcile(std::span(&e, 1), std::move(windows));
            }
        },
        event);
}

std::map<std::int32_t, ResyncAction> staleApps(std::span<const WindowInfo> windows,
                                               const std::set<std::int32_t>& watched,
                                               const std::set<std::uint32_t>& alive,
                                               const std::function<bool(std::int32_t)>& isRunning) {
    std::set<std::int32_t> pids = watched;
    for (const WindowInfo& w : windows)
        pids.insert(w.pid);

    std::map<std::int32_t, ResyncAction> out;
    for (std::int32_t pid : pids) {
        // Ended apps are entered first so that the missing windows below cannot turn them into a
        // mere reconcile. An app that runs and has all its listed windows alive gets no entry.
        if (!isRunning(pid))
            out.emplace(pid, ResyncAction::terminated);
    }
    for (const WindowInfo& w : windows) {
        if (!alive.contains(w.id))
            out.try_emplace(w.pid, ResyncAction::reconcile); // a terminated entry stays
    }
    return out;
}

// Doubles from 0.25 to 2 over attempts 0 to 3, then starts again at 5 for attempt 4. Attempt 9
// gives 160, and attempt 10 would give 320 but is held at 300.
double axRetryDelay(int attempts) {
    if (attempts <= 3)
        return std::ldexp(0.25, attempts);
    // Past 10 attempts the cap holds anyway; clamping the exponent first
    // keeps any count, however large, from overflowing.
    const int doublings = std::min(attempts - 4, 7);
    return std::min(std::ldexp(5.0, doublings), 300.0);
}

std::optional<std::uint32_t> displayContaining(const Rect& frame,
                                               std::span<const DisplayBounds> displays) {
    std::optional<std::uint32_t> best;
    double bestOverlap = 0;
    for (const DisplayBounds& d : displays) {
        const Rect overlap = d.bounds.intersection(frame);
        const double area = overlap.width() * overlap.height();
        // Strictly greater, so the first of two equal overlaps wins and a frame that overlaps no
        // display gives no result.
        if (area > bestOverlap) {
            bestOverlap = area;
            best = d.id;
        }
    }
    return best;
}

} // namespace dovrane
