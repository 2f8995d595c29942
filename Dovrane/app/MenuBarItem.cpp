#include "app/MenuBarItem.h"

#include "DovraneKit/MenuBarHiding.h"
#include "DovraneKit/Product.h"
#include "taskbar/QuickMenu.h"

namespace dovrane::app {

MenuBarItem::MenuBarItem(Outside outside)
    : outside_(std::move(outside)) {
    // Positions the user chose, or an earlier run stored, are never
    // overwritten: only missing keys are seeded.
    for (const auto& [key, position] : statusItemSeeds(outside_.hasDefault))
        outside_.writeInteger(key, position);

    item_ = outside_.makeStatusItem(std::string(StatusItemName::icon));
    if (item_->hasButton())
        item_->setImage("macwindow", Product::name());
    item_->setMenu([this] { return menuNeedsUpdate(); });
}

std::vector<StatusMenuItem> MenuBarItem::menuNeedsUpdate() {
    const auto entries = menuBarEntries(outside_.prefs(), outside_.frontmost());
    std::vector<StatusMenuItem> menu;
    for (taskbar::QuickMenuItem& item : taskbar::QuickMenu::items(entries)) {
        if (item.separator) {
            menu.push_back(StatusMenuItem::separatorItem());
            continue;
        }
        const bool setup = std::holds_alternative<quickaction::Setup>(*item.action);
        menu.push_back({.title = std::move(item.title),
                        .keyEquivalent = std::move(item.keyEquivalent),
                        .checked = item.checked,
                        .enabled = item.enabled,
                        .action = [run = outside_.run, action = *item.action] { run(action); }});
        // Held at the moment the menu opens, not when an item is chosen.
        if (setup && outside_.optionHeld())
            menu.push_back({.title = "Dump windows", .action = outside_.dumpWindows});
    }
    return menu;
}

} // namespace dovrane::app
