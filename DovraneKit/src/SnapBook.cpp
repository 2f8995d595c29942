/*
 * Remembers for each window id where it was snapped and which frame it had before, so that the
 * frame can be restored later. A record counts only while the window is still within the tolerance
 * of where it landed; otherwise the position is judged by whether the frame fills some work area.
 */
#include "DovraneKit/SnapBook.h"

namespace dovrane {

namespace {

constexpr double snapTolerance = nearness::snapped;

std::optional<SnapPosition> fillsWorkArea(const Rect& frame,
                                          const std::vector<DisplayArea>& areas) {
    for (const auto& area : areas) {
        if (frame.isNear(area.work, snapTolerance))
            return SnapPosition::maximised;
    }
    return std::nullopt;
}

} // namespace

std::optional<SnapPosition> SnapBook::position(std::uint32_t window, const Rect& frame,
                                               const std::vector<DisplayArea>& areas) {
    if (auto it = records_.find(window); it != records_.end()) {
        if (it->second.frame.isNear(frame, snapTolerance))
            return it->second.position;
        // The window has left its snapped frame, so the record goes, and with it the old restore
        // frame; the next snap then stores a new one.
        records_.erase(it);
    }
    return fillsWorkArea(frame, areas);
}

// Gives the same answer as position() but leaves a stale record in place.
std::optional<SnapPosition> SnapBook::peek(std::uint32_t window, const Rect& frame,
                                           const std::vector<DisplayArea>& areas) const {
    if (const SnapRecord* r = record(window); r && r->frame.isNear(frame, snapTolerance))
        return r->position;
    return fillsWorkArea(frame, areas);
}

void SnapBook::snapped(std::uint32_t window, SnapPosition to, const Rect& landed,
                       std::optional<Rect> from, const Rect& fromWork) {
    // Going from one snap to another keeps the first restore frame and ignores `from`, which would
    // be the previous snapped frame. A stale record is kept in the same way unless position() has
    // dropped it first.
    if (auto it = records_.find(window); it != records_.end()) {
        it->second.position = to;
        it->second.frame = landed;
        return;
    }
    records_[window] = SnapRecord{to, landed, from, fromWork};
}

Rect SnapBook::restoreFrame(std::uint32_t window, const Rect& work) const {
    const SnapRecord* r = record(window);
    // Without a record, or with one that has no earlier frame, the window gets two thirds of the
    // work area, centred.
    if (!r || !r->restore)
        return defaultRestore(work);
    if (r->restoreWork == work)
        return *r->restore;
    // The work area changed under the window (another display, or the bar
    // moved): carry the frame over as a move between displays would.
    const auto onWork = [](const Rect& w) { return DisplayArea{0, w, w, w, 0}; };
    // The id and inset of 0 have no effect, as moved() reads only the work areas.
    return moved(*r->restore, onWork(r->restoreWork), onWork(work));
}

void SnapBook::forget(std::uint32_t window) {
    records_.erase(window);
}

void SnapBook::keep(const std::set<std::uint32_t>& windows) {
    std::erase_if(records_, [&](const auto& entry) { return !windows.contains(entry.first); });
}

const SnapRecord* SnapBook::record(std::uint32_t window) const {
    auto it = records_.find(window);
    return it == records_.end() ? nullptr : &it->second;
}

std::optional<FillAdoption> fillAdoptionFor(const Rect& frame, const DisplayArea& area,
                                            bool wasMaximised) {
    // With no difference between the two areas, a frame filling the visible one is already
    // maximised and there is nothing to adopt.
    if (area.visible == area.work)
        return std::nullopt;
    if (!frame.isNear(area.visible, snapTolerance))
        return std::nullopt;
    return wasMaximised ? FillAdoption::restore : FillAdoption::maximise;
}

} // namespace dovrane
