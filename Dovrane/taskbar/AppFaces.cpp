#include "taskbar/AppFaces.h"

namespace dovrane::taskbar {

AppFaces::AppFaces(Seam seam)
    : seam_(std::move(seam)) {}

std::optional<taskbar::AppIcon> AppFaces::appIcon(const std::string& bundleID,
                                                  std::optional<std::int32_t> pid) {
    if (const auto it = icons_.find(bundleID); it != icons_.end())
        return it->second;
    std::optional<taskbar::AppIcon> icon;
    if (const auto location = seam_.appLocation(bundleID))
        icon = seam_.iconForFile(*location);
    else if (pid)
        icon = seam_.runningAppIcon(*pid);
    // A miss is not kept, so a later call tries again.
    if (icon)
        icons_.emplace(bundleID, *icon);
    return icon;
}

std::optional<WindowInfo> AppFaces::windowInfo(const TaskbarButton& button) const {
    const auto* window = std::get_if<TaskbarButton::Window>(&button.kind);
    if (!window)
        return std::nullopt;
    for (const WindowInfo& w : seam_.windows())
        if (w.id == window->id)
            return w;
    return std::nullopt;
}

std::optional<taskbar::AppIcon> AppFaces::buttonIcon(const TaskbarButton& button) {
    const auto info = windowInfo(button);
    if (button.bundleID)
        return appIcon(*button.bundleID,
                       info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
    if (info)
        return seam_.runningAppIcon(info->pid);
    return std::nullopt;
}

std::string AppFaces::appName(const TaskbarButton& button) const {
    if (std::holds_alternative<TaskbarButton::Window>(button.kind) && !button.title.empty())
        return button.title;
    const auto info = windowInfo(button);
    return seam_.appDisplayName(button.bundleID,
                                info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
}

std::string AppFaces::appName(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind)) {
        const auto info = group->buttons.empty() ? std::nullopt : windowInfo(group->buttons[0]);
        return seam_.appDisplayName(group->bundleID,
                                    info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
    }
    const TaskbarButton& first = std::get<BarItem::Single>(item.kind).button;
    return appName(first);
}

} // namespace dovrane::taskbar
