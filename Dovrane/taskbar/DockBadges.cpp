#include "taskbar/DockBadges.h"

#include "DovraneKit/Tray.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"
#include "mac/RunLoop.h"
#include "mac/Workspace.h"

namespace dovrane::taskbar {

namespace {

std::optional<std::string> dockStringAttribute(const mac::AXUIElement& element,
                                               std::string_view name) {
    mac::AXValue value;
    if (mac::AXUIElementCopyAttributeValue(element, name, value) != mac::kAXErrorSuccess)
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

std::vector<mac::AXUIElement> dockChildren(const mac::AXUIElement& element) {
    mac::AXValue value;
    if (mac::AXUIElementCopyAttributeValue(element, "AXChildren", value) != mac::kAXErrorSuccess)
        return {};
    if (auto* list = std::get_if<std::vector<mac::AXUIElement>>(&value))
        return std::move(*list);
    return {};
}

} // namespace

DockBadges::Badges DockBadges::walkDock(std::int32_t pid) {
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(pid);
    mac::AXUIElementSetMessagingTimeout(app, 1.0f);
    Badges result;
    for (const mac::AXUIElement& list : dockChildren(app)) {
        if (dockStringAttribute(list, "AXRole") != "AXList")
            continue;
        for (const mac::AXUIElement& tile : dockChildren(list)) {
            if (dockStringAttribute(tile, "AXSubrole") != "AXApplicationDockItem")
                continue;
            const auto badge = dockBadge(dockStringAttribute(tile, "AXStatusLabel"));
            if (!badge)
                continue;
            mac::AXValue url;
            if (mac::AXUIElementCopyAttributeValue(tile, "AXURL", url) != mac::kAXErrorSuccess)
                continue;
            const auto* file = std::get_if<mac::AXURL>(&url);
            if (!file)
                continue;
            // A later tile of the same app replaces an earlier one.
            if (const auto bundleID = mac::bundleIdentifierOfBundleAt(file->path))
                result[*bundleID] = *badge;
        }
    }
    return result;
}

DockBadges::DockBadges(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , self_(std::make_shared<DockBadges*>(this)) {}

DockBadges::~DockBadges() {
    if (timer_)
        timer_->invalidate();
}

void DockBadges::start() {
    if (timer_)
        return;
    read();
    // The platform's timers have no tolerance; the 1 s of slack a Mac may
    // take is not needed for correctness.
    timer_ = scheduler_.scheduleTimer(interval, true, [weak = std::weak_ptr(self_)](Timer&) {
        if (const auto self = weak.lock())
            (*self)->read();
    });
}

void DockBadges::stop() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    badges_.clear();
}

std::optional<std::string> DockBadges::badge(const std::string& bundleID) const {
    const auto it = badges_.find(bundleID);
    if (it == badges_.end())
        return std::nullopt;
    return it->second;
}

void DockBadges::read() {
    if (reading_)
        return;
    const auto pid = outside_.dockPid();
    if (!pid)
        return;
    reading_ = true;
    Queue& main = scheduler_.mainQueue();
    scheduler_.globalQueue(QoS::utility)
        .async([walk = outside_.walk, pid = *pid, &main, weak = std::weak_ptr(self_)] {
            Badges result = walk(pid);
            main.async([weak, result = std::move(result)]() mutable {
                if (const auto self = weak.lock())
                    (*self)->apply(std::move(result));
            });
        });
}

void DockBadges::apply(Badges next) {
    reading_ = false;
    // Stopped while the walk ran.
    if (!timer_)
        return;
    if (next == badges_)
        return;
    std::vector<std::string> changed;
    for (const auto& [app, text] : badges_) {
        const auto it = next.find(app);
        if (it == next.end() || it->second != text)
            changed.push_back(app);
    }
    for (const auto& [app, text] : next)
        if (!badges_.contains(app))
            changed.push_back(app);
    badges_ = std::move(next);
    if (onChange)
        onChange(changed);
}

} // namespace dovrane::taskbar
