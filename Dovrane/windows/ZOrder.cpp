#include "windows/ZOrder.h"

#include "app/AppActions.h"
#include "mac/WindowServer.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

ZOrder::ZOrder(mac::Scheduler& scheduler, WindowStore& store, Outside outside)
    : scheduler_(scheduler)
    , store_(store)
    , outside_(std::move(outside)) {
    store_.addListener([this, alive = std::weak_ptr<int>(life_)](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

std::vector<ClickTarget> ZOrder::published() const {
    std::lock_guard lock(lock_);
    return published_;
}

void ZOrder::windowsChanged(const std::vector<WindowInfo>& windows) {
    const auto focused = std::ranges::find_if(windows, &WindowInfo::isFocused);
    const std::uint32_t id = focused == windows.end() ? 0 : focused->id;
    if (id != focused_) {
        focused_ = id;
        // The focused window may have changed its button (a document that
        // became resizable): read it again.
        if (on && readsZooms && zooms.contains(id))
            readZoom(id);
    }
    schedule();
}

void ZOrder::schedule() {
    if (!on || due_ || held)
        return;
    due_ = true;
    scheduler_.mainQueue().asyncAfter(0.05, [this, alive = std::weak_ptr<int>(life_)] {
        if (!alive.lock())
            return;
        due_ = false;
        refresh();
    });
}

std::optional<ClickTarget> zOrderTarget(const PlistMap& entry) {
    const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->second.asInteger())
            return std::nullopt;
        return *it->second.asInteger();
    };
    const auto number = integer(mac::kCGWindowNumber);
    const auto layer = integer(mac::kCGWindowLayer);
    if (!number || !layer || *layer < 0 || *layer > 24)
        return std::nullopt;
    if (const auto alpha = entry.find(mac::kCGWindowAlpha); alpha != entry.end()) {
        const PlistValue& v = alpha->second;
        const std::optional<double> a = v.asReal()      ? std::optional(*v.asReal())
                                        : v.asInteger() ? std::optional(double(*v.asInteger()))
                                                        : std::nullopt;
        if (a && !(*a > 0))
            return std::nullopt;
    }
    const auto bounds = entry.find(mac::kCGWindowBounds);
    if (bounds == entry.end())
        return std::nullopt;
    const auto frame = mac::CGRectMakeWithDictionaryRepresentation(bounds->second);
    if (!frame)
        return std::nullopt;
    return ClickTarget{static_cast<std::uint32_t>(*number), *frame, std::nullopt};
}

void ZOrder::refresh() {
    if (!on)
        return;
    targets_.clear();
    for (const PlistMap& entry : outside_.onScreenWindows().value_or(std::vector<PlistMap>{}))
        if (auto target = zOrderTarget(entry))
            targets_.push_back(std::move(*target));
    if (readsZooms) {
        std::set<std::uint32_t> known;
        for (const WindowInfo& w : store_.windows())
            known.insert(w.id);
        std::erase_if(zooms, [&](const auto& entry) { return !known.contains(entry.first); });
        for (const ClickTarget& target : targets_)
            if (known.contains(target.id) && !zooms.contains(target.id))
                readZoom(target.id);
    }
    publish();
}

namespace {

std::optional<Rect> readZoomOffset(const mac::AXUIElement& window) {
    const auto frame = axFrame(window);
    if (!frame)
        return std::nullopt;
    const auto button = axElementAttribute(window, "AXZoomButton");
    if (!button)
        return std::nullopt;
    mac::AXValue enabled;
    if (mac::AXUIElementCopyAttributeValue(*button, "AXEnabled", enabled) == mac::kAXErrorSuccess &&
        enabled == mac::AXValue(false))
        return std::nullopt;
    const auto buttonFrame = axFrame(*button);
    if (!buttonFrame)
        return std::nullopt;
    return Rect{buttonFrame->origin.x - frame->origin.x, buttonFrame->origin.y - frame->origin.y,
                buttonFrame->size.width, buttonFrame->size.height};
}

} // namespace

void ZOrder::readZoom(std::uint32_t id) {
    if (!reading_.insert(id).second)
        return;
    const auto element = store_.element(id);
    if (!element) {
        storeZoom(id, std::nullopt);
        return;
    }
    mac::pid_t pid = 0;
    mac::AXUIElementGetPid(*element, pid);
    store_.fetch(
        pid, [window = *element] { return readZoomOffset(window); },
        [this, id, alive = std::weak_ptr<int>(life_)](std::optional<Rect> offset) {
            if (alive.lock())
                storeZoom(id, offset);
        });
}

void ZOrder::storeZoom(std::uint32_t id, std::optional<Rect> offset) {
    reading_.erase(id);
    if (!on || !readsZooms)
        return;
    zooms[id] = offset;
    publish();
}

void ZOrder::publish() {
    const std::vector<DisplayArea> displays =
        readsZooms ? outside_.displayAreas() : std::vector<DisplayArea>{};
    for (ClickTarget& target : targets_) {
        target.zoom.reset();
        if (readsZooms) {
            const auto it = zooms.find(target.id);
            target.zoom =
                zoomRect(it == zooms.end() ? std::nullopt : it->second, target.frame, displays);
        }
    }
    std::lock_guard lock(lock_);
    published_ = targets_;
}

void ZOrder::stop() {
    on = false;
    targets_.clear();
    zooms.clear();
    std::lock_guard lock(lock_);
    published_.clear();
}

} // namespace dovrane::app
