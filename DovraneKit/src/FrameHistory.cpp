/*
 * Compares window lists from one call to the next and reports the windows whose frame changed,
 * each with the frame it had before the current run of changes. `adoptions` then uses those
 * reports to find windows that should be treated as filling their display.
 */
#include "DovraneKit/FrameHistory.h"

#include <algorithm>

namespace dovrane {

std::vector<Moved> FrameHistory::update(const std::vector<WindowInfo>& windows, double now) {
    std::vector<Moved> out;
    std::unordered_map<std::uint32_t, Rect> seen;
    seen.reserve(windows.size());
    for (const auto& w : windows) {
        seen.emplace(w.id, w.frame);
        auto before = last_.find(w.id);
        // A window seen for the first time has nothing to compare with, so it is recorded but not
        // reported.
        if (before == last_.end() || before->second == w.frame)
            continue;
        auto changed = changedAt_.find(w.id);
        // Going from A to B and quickly on to C reports A both times, because changes less than
        // `burst` apart keep the first starting frame.
        if (changed == changedAt_.end() || now - changed->second >= burst)
            settled_[w.id] = before->second;
        changedAt_[w.id] = now;
        out.push_back({w, settled_[w.id]});
    }
    last_ = std::move(seen);
    // Windows gone from the list are forgotten, so a reused id starts without history.
    std::erase_if(settled_, [&](const auto& e) { return !last_.contains(e.first); });
    std::erase_if(changedAt_, [&](const auto& e) { return !last_.contains(e.first); });
    return out;
}

std::vector<Adoption> adoptions(const std::vector<Moved>& moved,
                                const std::vector<DisplayArea>& areas, const SnapBook& book) {
    std::vector<Adoption> out;
    for (const auto& m : moved) {
        if (m.window.isMinimised)
            continue;
        auto area = std::find_if(areas.begin(), areas.end(),
                                 [&](const DisplayArea& a) { return a.id == m.window.displayID; });
        if (area == areas.end())
            continue;
        // Asks the book about the settled frame, since the current one has already left the place
        // where it was snapped.
        const bool wasMaximised =
            book.peek(m.window.id, m.settled, areas) == SnapPosition::maximised;
        if (auto action = fillAdoptionFor(m.window.frame, *area, wasMaximised))
            out.push_back({m.window.id, *action, m.settled, *area});
    }
    return out;
}

} // namespace dovrane
