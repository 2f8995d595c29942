#include "DovraneKit/TaskbarGrouping.h"

#include <algorithm>
#include <set>

namespace dovrane {

std::string_view title(CombineMode mode) {
    static constexpr std::array<std::string_view, caseCount<CombineMode>()> titles{
        "Always", "When the taskbar is full", "Never"};
    return titles[static_cast<std::size_t>(mode)];
}

BarItem::BarItem(Kind k)
    : kind(std::move(k)) {
    if (const auto* single = std::get_if<Single>(&kind)) {
        isActive = single->button.isActive;
        isMinimised = single->button.isMinimised;
    } else {
        const auto& members = std::get<Group>(kind).buttons;
        isActive = std::any_of(members.begin(), members.end(),
                               [](const TaskbarButton& b) { return b.isActive; });
        isMinimised = std::all_of(members.begin(), members.end(),
                                  [](const TaskbarButton& b) { return b.isMinimised; });
    }
}

ClickAction clickAction(const TaskbarButton& button) {
    // A launcher carries its app in its kind; the bundleID field may differ.
    if (const auto* pinned = std::get_if<TaskbarButton::Pinned>(&button.kind))
        return clickaction::Launch{pinned->bundleID};
    const std::uint32_t window = std::get<TaskbarButton::Window>(button.kind).id;
    if (button.isMinimised)
        return clickaction::Restore{window};
    if (button.isActive)
        return clickaction::Minimise{window};
    return clickaction::Focus{window};
}

namespace {

bool shouldCombine(std::size_t count, CombineMode mode, const FitsPredicate& fits,
                   bool wasCombined) {
    switch (mode) {
    case CombineMode::always:
        return true;
    case CombineMode::never:
        return false;
    case CombineMode::whenFull:
        return !fits(count + (wasCombined ? 2 : 0));
    }
    return false;
}

bool isWindowOf(const TaskbarButton& b, const std::string& bundleID) {
    return std::holds_alternative<TaskbarButton::Window>(b.kind) && b.bundleID == bundleID;
}

} // namespace

BarItems barItems(const std::vector<TaskbarButton>& buttons, CombineMode mode,
                  const FitsPredicate& fits, bool wasCombined) {
    BarItems out;
    out.items.reserve(buttons.size());
    if (!shouldCombine(buttons.size(), mode, fits, wasCombined)) {
        for (const auto& b : buttons)
            out.items.emplace_back(BarItem::Single{b});
        return out;
    }

    out.combined = true;
    std::set<std::string, std::less<>> handled;
    for (const auto& b : buttons) {
        if (!b.bundleID || std::holds_alternative<TaskbarButton::Pinned>(b.kind)) {
            out.items.emplace_back(BarItem::Single{b});
            continue;
        }
        if (!handled.insert(*b.bundleID).second)
            continue; // already in its app's slot
        // The slot stands where the app's first window button stood.
        std::vector<TaskbarButton> members;
        for (const auto& other : buttons)
            if (isWindowOf(other, *b.bundleID))
                members.push_back(other);
        if (members.size() >= 2)
            out.items.emplace_back(BarItem::Group{*b.bundleID, std::move(members)});
        else
            out.items.emplace_back(BarItem::Single{b});
    }
    return out;
}

Overflow overflow(std::size_t buttons, const FitsPredicate& fits) {
    std::size_t shown = 0;
    for (std::size_t n = buttons; n >= 1; --n) {
        if (fits(n)) {
            shown = n;
            break;
        }
    }
    return {shown, buttons - shown};
}

GroupClick groupClick(const BarItem& item) {
    if (const auto* single = std::get_if<BarItem::Single>(&item.kind))
        return groupclick::Action{clickAction(single->button)};
    return groupclick::ShowList{};
}

} // namespace dovrane
