/*
 * Turns a flat list of taskbar buttons into the items a bar shows, and decides what a click on one
 * does. barItems first asks shouldCombine; if the answer is yes, one pass counts windows per app,
 * a second assigns slots and collects group members, and a third builds the items. Whether
 * something fits is left to the caller's predicate, which overflow uses as well. groupClick hands
 * single buttons on to clickAction.
 */
#include "DovraneKit/TaskbarGrouping.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace dovrane {

std::string_view title(CombineMode mode) {
    static constexpr auto titles =
        std::to_array<std::string_view>({"Always", "When the taskbar is full", "Never"});
    return byCase(titles, mode);
}

BarItem::BarItem(Kind k)
    : kind(std::move(k)) {
    // Reads kind, because k has already been moved from.
    if (const auto* single = std::get_if<Single>(&kind)) {
        isActive = single->button.isActive;
        isMinimised = single->button.isMinimised;
    } else {
        const auto& members = std::get<Group>(kind).buttons;
        // One active window makes the group active, but it counts as minimised only when all its
        // windows are.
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
    // Tested before isActive, so a button with both flags set is restored.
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
        // A combined bar asks for room for two more buttons before it splits: with 10 buttons it
        // stays combined until 12 fit. Without that margin a width near the limit would flip the
        // bar back and forth.
        return !fits(count + (wasCombined ? 2 : 0));
    }
    return false;
}

} // namespace

BarItems barItems(std::vector<TaskbarButton> buttons, CombineMode mode, const FitsPredicate& fits,
                  bool wasCombined) {
    BarItems out;
    out.items.reserve(buttons.size());
    if (!shouldCombine(buttons.size(), mode, fits, wasCombined)) {
        for (auto& b : buttons)
            out.items.emplace_back(BarItem::Single{std::move(b)});
        return out;
    }
    out.combined = true;

    // One pass finds each app's window buttons; the keys view the buttons'
    // own strings, which stay put until the second pass moves them.
    struct App {
        std::size_t windows = 0;
        std::vector<TaskbarButton> members;
    };
    std::vector<App> apps;
    // SIZE_MAX marks buttons that cannot join a group: launchers and windows without a bundleID.
    std::vector<std::size_t> appOf(buttons.size(), SIZE_MAX);
    std::unordered_map<std::string_view, std::size_t> appIndex;
    appIndex.reserve(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const TaskbarButton& b = buttons[i];
        if (!b.bundleID || !std::holds_alternative<TaskbarButton::Window>(b.kind))
            continue;
        const auto [it, fresh] = appIndex.try_emplace(*b.bundleID, apps.size());
        if (fresh)
            apps.emplace_back();
        ++apps[it->second].windows;
        appOf[i] = it->second;
    }

    // A slot per button, but an app with two or more windows has one slot
    // for them all, where its first window button stood.
    struct Slot {
        std::size_t button;
        std::size_t app = SIZE_MAX;
    };
    std::vector<Slot> slots;
    slots.reserve(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::size_t a = appOf[i];
        // An app with one window keeps a plain button.
        if (a == SIZE_MAX || apps[a].windows < 2) {
            slots.push_back({i});
            continue;
        }
        App& app = apps[a];
        // Empty members means this is the app's first window, the only one that opens a slot.
        // Windows A1, B, A2 give the slots A and B, with A1 and A2 in the first.
        if (app.members.empty()) {
            app.members.reserve(app.windows);
            slots.push_back({i, a});
        }
        app.members.push_back(std::move(buttons[i]));
    }
    // Has to wait for the second pass to end, as a group's later members may stand anywhere in the
    // list.
    for (const Slot& slot : slots) {
        if (slot.app == SIZE_MAX) {
            out.items.emplace_back(BarItem::Single{std::move(buttons[slot.button])});
            continue;
        }
        std::vector<TaskbarButton>& members = apps[slot.app].members;
        // Copied out before members is moved away on the next line.
        std::string bundleID = *members.front().bundleID;
        out.items.emplace_back(BarItem::Group{std::move(bundleID), std::move(members)});
    }
    return out;
}

Overflow overflow(std::size_t buttons, const FitsPredicate& fits) {
    std::size_t shown = 0;
    // Counts down to the largest number that fits: 10 buttons with room for 7 give {7, 3}.
    // Stopping at 1 keeps the unsigned n from wrapping, and if nothing fits all buttons overflow.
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
