/*
 * Keeps lists of window ids with the most recently used first and steps a selection through them.
 * The free functions take lists and return new ones. mru joins a focus history with the windows
 * that exist now, and the second open builds its list on that, with minimised windows moved to the
 * end. The selection is an index into the items: next and previous wrap it round, remove adjusts
 * it, and target checks it before use.
 */
#include "DovraneKit/SwitcherModel.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace dovrane {

// The older occurrences of id go, so touch(3, {1, 3, 2}) gives {3, 1, 2}. Duplicates of other ids
// stay.
std::vector<std::uint32_t> touch(std::uint32_t id, const std::vector<std::uint32_t>& list) {
    std::vector<std::uint32_t> out;
    out.reserve(list.size() + 1);
    out.push_back(id);
    std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                 [id](std::uint32_t other) { return other != id; });
    return out;
}

std::vector<std::uint32_t> prune(const std::vector<std::uint32_t>& list,
                                 const std::vector<std::uint32_t>& keeping) {
    // The sorted copy is only for binary search; the result follows the order of list.
    std::vector<std::uint32_t> kept = keeping;
    std::sort(kept.begin(), kept.end());
    std::vector<std::uint32_t> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out), [&](std::uint32_t id) {
        return std::binary_search(kept.begin(), kept.end(), id);
    });
    return out;
}

std::vector<WindowInfo> mru(const std::vector<WindowInfo>& windows,
                            const std::vector<std::uint32_t>& focusOrder, bool hideMinimised) {
    // The first record of an id stands for it throughout.
    std::unordered_map<std::uint32_t, const WindowInfo*> byID;
    for (const WindowInfo& w : windows)
        byID.try_emplace(w.id, &w);
    std::vector<WindowInfo> out;
    out.reserve(byID.size());
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t id : focusOrder) {
        // A repeated id keeps its first place. Ids without a window are marked too, but the lookup
        // below drops them.
        if (!seen.insert(id).second)
            continue;
        if (const auto it = byID.find(id); it != byID.end())
            out.push_back(*it->second);
    }
    for (const WindowInfo& w : windows)
        if (seen.insert(w.id).second)
            out.push_back(*byID.at(w.id));
    if (hideMinimised)
        std::erase_if(out, [](const WindowInfo& w) { return w.isMinimised; });
    return out;
}

std::optional<std::uint32_t> SwitcherState::target() const {
    if (selected < 0 || static_cast<std::size_t>(selected) >= items.size())
        return std::nullopt;
    return items[static_cast<std::size_t>(selected)];
}

std::optional<SwitcherState> SwitcherState::open(std::vector<std::uint32_t> items, bool backwards) {
    if (items.empty())
        return std::nullopt;
    const int last = static_cast<int>(items.size()) - 1;
    // Three items start at 1 forwards and at 2 backwards; a lone item starts at 0 either way.
    const int selected = backwards || last == 0 ? last : 1;
    return SwitcherState{std::move(items), selected};
}

std::optional<SwitcherState> SwitcherState::open(const std::vector<WindowInfo>& windows,
                                                 const std::vector<std::uint32_t>& focusOrder,
                                                 bool backwards) {
    // Minimised windows must stay in here, since the second loop below appends them.
    const std::vector<WindowInfo> ordered = mru(windows, focusOrder, false);
    std::vector<std::uint32_t> items;
    items.reserve(ordered.size());
    for (const WindowInfo& w : ordered)
        if (!w.isMinimised)
            items.push_back(w.id);
    for (const WindowInfo& w : ordered)
        if (w.isMinimised)
            items.push_back(w.id);
    if (items.empty())
        return std::nullopt;
    const int last = static_cast<int>(items.size()) - 1;
    const bool anyFocused = std::any_of(windows.begin(), windows.end(),
                                        [](const WindowInfo& w) { return w.isFocused; });
    // Index 1 skips the front window only if some window has focus; otherwise the front one is
    // itself the target.
    const int selected = backwards ? last : (anyFocused && last > 0 ? 1 : 0);
    return SwitcherState{std::move(items), selected};
}

void SwitcherState::next() {
    if (items.empty())
        return;
    const int count = static_cast<int>(items.size());
    selected = (selected + count + 1) % count;
}

void SwitcherState::previous() {
    if (items.empty())
        return;
    const int count = static_cast<int>(items.size());
    // Adding count keeps the left side of % from going negative: at 0 of three items, (0 + 3 - 1)
    // % 3 is 2.
    selected = (selected + count - 1) % count;
}

void SwitcherState::remove(std::uint32_t id) {
    const auto it = std::find(items.begin(), items.end(), id);
    if (it == items.end())
        return;
    const auto index = it - items.begin();
    items.erase(it);
    // With {5, 6, 7} and 7 selected, removing 5 moves the index from 2 to 1, still on 7. Removing
    // the selected item leaves the index, so its successor takes over.
    if (index < selected)
        --selected;
    if (selected >= static_cast<int>(items.size()))
        selected = 0;
}

SwitcherGrid switcherGrid(int count, Size thumb, Size chrome, double gap, Size room,
                          double minScale) {
    if (count < 1)
        return {0, 0, 1};
    double s = 1;
    int rows = 0;
    for (;;) {
        // The last column needs no gap, hence the extra gap in the width: a room of 1000 with
        // tiles of 190 and gaps of 10 gives 1010 / 200, so 5 columns.
        const double fit = (room.width + gap) / (chrome.width + thumb.width * s + gap);
        // More columns than tiles change nothing (one row either way), and
        // capping them keeps a huge fit from overflowing the conversion.
        const int cols = fit >= 1 ? (fit < count ? static_cast<int>(fit) : count) : 1;
        rows = (count + cols - 1) / cols;
        const double needed = rows * (thumb.height * s + chrome.height + gap) - gap;
        // At minScale the loop ends even if the rows are still too high.
        if (room.height >= needed || minScale >= s)
            break;
        s = std::max(s - 0.05, minScale);
    }
    // Columns are worked out again from the rows to even them: 5 tiles at 4 columns need 2 rows,
    // and (5 + 1) / 2 makes 3 columns.
    return {(count + rows - 1) / rows, rows, s};
}

} // namespace dovrane
