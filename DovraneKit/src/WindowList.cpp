#include "DovraneKit/WindowList.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace dovrane {

namespace {

std::vector<WindowInfo> upsert(const WindowInfo& window, std::vector<WindowInfo> windows) {
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const WindowInfo& w) { return w.id == window.id; });
    if (it != windows.end())
        *it = window;
    else
        windows.push_back(window);
    return windows;
}

std::vector<WindowInfo> reconcile(const windowevent::Reconcile& e,
                                  const std::vector<WindowInfo>& windows) {
    std::unordered_map<std::uint32_t, const WindowInfo*> live;
    live.reserve(e.live.size());
    for (const WindowInfo& w : e.live)
        live.try_emplace(w.id, &w); // the first record of an id wins

    std::vector<WindowInfo> out;
    out.reserve(windows.size() + e.live.size());
    std::unordered_set<std::uint32_t> listed;
    for (const WindowInfo& w : windows) {
        if (w.pid != e.pid) {
            out.push_back(w);
        } else if (auto found = live.find(w.id); found != live.end()) {
            out.push_back(*found->second);
        } else {
            continue;
        }
        listed.insert(w.id);
    }
    for (const WindowInfo& w : e.live) {
        if (listed.insert(w.id).second)
            out.push_back(w);
    }
    return out;
}

} // namespace

std::vector<WindowInfo> apply(const WindowEvent& event, std::vector<WindowInfo> windows) {
    using namespace windowevent;
    return std::visit(
        [&](const auto& e) -> std::vector<WindowInfo> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Created> || std::is_same_v<E, Updated>) {
                return upsert(e.window, std::move(windows));
            } else if constexpr (std::is_same_v<E, Focused>) {
                for (WindowInfo& w : windows)
                    w.isFocused = w.id == e.id;
                return std::move(windows);
            } else if constexpr (std::is_same_v<E, AppTerminated>) {
                std::erase_if(windows, [&](const WindowInfo& w) { return w.pid == e.pid; });
                return std::move(windows);
            } else {
                return reconcile(e, windows);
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
        if (!isRunning(pid))
            out.emplace(pid, ResyncAction::terminated);
    }
    for (const WindowInfo& w : windows) {
        if (!alive.contains(w.id))
            out.try_emplace(w.pid, ResyncAction::reconcile); // a terminated entry stays
    }
    return out;
}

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
        if (area > bestOverlap) {
            bestOverlap = area;
            best = d.id;
        }
    }
    return best;
}

} // namespace dovrane
