/*
 * Turns clicks, drops and menu choices on task buttons into calls on the seam, the group list and
 * the pins. Where a single app or window is needed, a group is represented by its first button.
 * click, newWindow and contextMenu first close the Start menu, and they close the group list too
 * unless a plain click lands on a group. Menu entries act later through this object, which must
 * outlive them.
 */
#include "taskbar/ButtonClicks.h"

#include "DovraneKit/TaskbarButtons.h"

#include <algorithm>

namespace dovrane::taskbar {

namespace {

/// The button that speaks for an item: the single one, or a group's first.
const TaskbarButton& representativeOf(const BarItem::Kind& kind) {
    // A group must hold at least one button, since front on an empty vector is undefined.
    if (const auto* group = std::get_if<BarItem::Group>(&kind))
        return group->buttons.front();
    return std::get<BarItem::Single>(kind).button;
}

std::optional<std::uint32_t> windowOfButton(const TaskbarButton& button) {
    if (const auto* window = std::get_if<TaskbarButton::Window>(&button.kind))
        return window->id;
    return std::nullopt;
}

} // namespace

ButtonClicks::ButtonClicks(const TaskbarPrefs& prefs, GroupListControl& groupList,
                           const AppFaces& faces, QuickLaunchPins& pins, Seam seam)
    : prefs_(prefs)
    , groupList_(groupList)
    , faces_(faces)
    , pins_(pins)
    , seam_(std::move(seam)) {}

void ButtonClicks::click(const BarItem& item, bool shift, const taskbar::ButtonPlace& place) {
    seam_.closeStartMenu();
    // Shift is tested before the item's kind, so on a group it opens an instance instead of the
    // list.
    if (shift) {
        groupList_.close();
        if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
            seam_.openNewInstance(group->bundleID);
        else
            seam_.openNewInstance(std::get<BarItem::Single>(item.kind).button.bundleID);
        return;
    }
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind)) {
        // Without a display there is nowhere to put the list, and the click does nothing more.
        if (place.display)
            groupList_.show(*place.display, group->buttons, group->bundleID, place.anchor);
        return;
    }
    groupList_.close();
    std::visit(
        [this](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            // Focus and Restore share one call. The last branch takes every other action, so a new
            // action type without a bundleID would fail to compile here.
            if constexpr (std::is_same_v<A, clickaction::Focus> ||
                          std::is_same_v<A, clickaction::Restore>)
                seam_.focusWindow(action.window);
            else if constexpr (std::is_same_v<A, clickaction::Minimise>)
                seam_.minimiseWindow(action.window, true);
            else
                seam_.activateApp(action.bundleID);
        },
        clickAction(std::get<BarItem::Single>(item.kind).button));
}

void ButtonClicks::newWindow(const BarItem::Kind& kind) {
    seam_.closeStartMenu();
    groupList_.close();
    const TaskbarButton& button = representativeOf(kind);
    // Pressing the menu item needs a process id; a button without window info falls back to a new
    // instance.
    if (const auto info = faces_.windowInfo(button))
        seam_.pressNewWindow(info->pid, info->bundleID);
    else
        seam_.openNewInstance(button.bundleID);
}

void ButtonClicks::activateForDrop(const BarItem::Kind& kind) {
    activate(representativeOf(kind));
}

void ButtonClicks::activate(const TaskbarButton& button) {
    // A window wins over its app, and a button with neither is ignored.
    if (const auto id = windowOfButton(button))
        seam_.focusWindow(*id);
    else if (button.bundleID)
        seam_.activateApp(*button.bundleID);
}

std::vector<taskbar::MenuItem> ButtonClicks::contextMenu(const BarItem::Kind& kind) {
    seam_.closeStartMenu();
    groupList_.close();
    std::vector<taskbar::MenuItem> menu;
    const TaskbarButton& button = representativeOf(kind);
    if (const auto* group = std::get_if<BarItem::Group>(&kind)) {
        // The entry copies kind, because the caller's reference may be gone by the time it is
        // chosen.
        menu.push_back({"New window", [this, kind] { newWindow(kind); }});
        // The ids are collected now, so a window opened while the menu is up stays open.
        std::vector<std::uint32_t> windows;
        for (const TaskbarButton& b : group->buttons)
            if (const auto id = windowOfButton(b))
                windows.push_back(*id);
        menu.push_back({"Close all windows", [this, windows] {
                            for (const std::uint32_t id : windows)
                                seam_.closeWindow(id);
                        }});
    } else if (const auto id = windowOfButton(button)) {
        menu.push_back({"Close window", [this, id = *id] { seam_.closeWindow(id); }});
    }
    const auto info = faces_.windowInfo(button);
    const auto pid = info ? std::optional<std::int32_t>(info->pid) : std::nullopt;
    const std::string name = faces_.displayName(button.bundleID, pid);

    std::optional<std::int32_t> app;
    // The button's own process is preferred. If pid 412 has exited but the same app runs as 530,
    // Quit goes to 530; with neither running there is no Quit entry.
    if (pid && seam_.isRunning(*pid))
        app = pid;
    else if (button.bundleID)
        app = seam_.runningApp(*button.bundleID);
    if (app)
        menu.push_back({"Quit " + name, [this, pid = *app] { seam_.terminate(pid); }});

    if (const auto& bundleID = button.bundleID) {
        // The same value picks the title and goes to togglePin, so the two agree even if the pins
        // change while the menu is up.
        const bool pinned =
            std::find(prefs_.pinned.begin(), prefs_.pinned.end(), *bundleID) != prefs_.pinned.end();
        menu.push_back({(pinned ? "Unpin " : "Pin ") + name,
                        [this, pinned, id = *bundleID] { pins_.togglePin(pinned, id); }});
        // Offered only when the app has a location and that path isn't in Quick Launch yet.
        if (const auto path = seam_.appLocation(*bundleID);
            path && std::find(prefs_.quickLaunch.begin(), prefs_.quickLaunch.end(), *path) ==
                        prefs_.quickLaunch.end())
            menu.push_back(
                {"Add to Quick Launch", [this, path = *path] { pins_.addToQuickLaunch(path); }});
    }
    return menu;
}

} // namespace dovrane::taskbar
