/*
 * Maintains a list of on-screen windows, with their zoom rectangles when wanted, that callers copy
 * through `published`. A window list change schedules a delayed `refresh`, which reloads the
 * targets and requests missing zoom offsets; each answer is stored and the list published again.
 * `targets_` and `zooms` are working state used without the lock, which is taken just around
 * `published_`.
 */
#include "windows/ZOrder.h"

#include "windows/WindowStore.h"

namespace dovrane::windows {

ZOrder::ZOrder(Scheduler& scheduler, WindowStore& store, Outside outside)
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
    // Changes that arrive while a refresh is due share it, so a burst of them costs one reload.
    if (!on || due_ || held)
        return;
    due_ = true;
    scheduler_.mainQueue().asyncAfter(0.05, [this, alive = std::weak_ptr<int>(life_)] {
        if (!alive.lock())
            return;
        // Cleared before refreshing, so that a later change can schedule the next one.
        due_ = false;
        refresh();
    });
}

void ZOrder::refresh() {
    if (!on)
        return;
    targets_.clear();
    targets_ = outside_.onScreenWindows().value_or(std::vector<ClickTarget>{});
    if (readsZooms) {
        std::set<std::uint32_t> known;
        for (const WindowInfo& w : store_.windows())
            known.insert(w.id);
        // Forgets windows the store no longer lists, so the cache cannot grow with closed windows.
        std::erase_if(zooms, [&](const auto& entry) { return !known.contains(entry.first); });
        for (const ClickTarget& target : targets_)
            if (known.contains(target.id) && !zooms.contains(target.id))
                readZoom(target.id);
    }
    publish();
}

void ZOrder::readZoom(std::uint32_t id) {
    // One read per window at a time: the id stays in `reading_` until `storeZoom` removes it.
    if (!reading_.insert(id).second)
        return;
    const auto element = store_.element(id);
    if (!element) {
        // An empty offset is cached too, which keeps `refresh` from asking for this window again
        // each time.
        storeZoom(id, std::nullopt);
        return;
    }
    store_.fetch(
        element->pid, [window = *element, ax = store_.ax()] { return ax->zoomOffset(window); },
        [this, id, alive = std::weak_ptr<int>(life_)](std::optional<Rect> offset) {
            if (alive.lock())
                storeZoom(id, offset);
        });
}

void ZOrder::storeZoom(std::uint32_t id, std::optional<Rect> offset) {
    // Done even when switched off meanwhile; otherwise the id would block every later read of this
    // window.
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
        // Recomputed from the current frame on each publish, so an offset read earlier still
        // follows a window that has moved.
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
    // Pending refreshes and zoom reads are not cancelled; they find `on` false when they arrive
    // and publish nothing.
    on = false;
    targets_.clear();
    zooms.clear();
    std::lock_guard lock(lock_);
    published_.clear();
}

} // namespace dovrane::windows
