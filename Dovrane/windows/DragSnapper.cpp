/*
 * Turns left-button events into one press record at a time and hands the outcome to the windows
 * module. A press on a candidate window opens the session and adds the drag and release monitors;
 * the first real move asks for the window's state, and the reply makes the tracker. Drags feed
 * that tracker, and the release snaps to its drop. Until the reply arrives, a drag changes no
 * window and a release only ends the press. The handlers and the reply meet in session_, which
 * endDrag clears.
 */
#include "windows/DragSnapper.h"

#include <algorithm>

namespace dovrane::windows {

DragSnapper::DragSnapper(WindowsModule& module, Outside outside)
    : module_(module)
    , outside_(std::move(outside)) {}

DragSnapper::~DragSnapper() {
    stop();
}

void DragSnapper::start() {
    if (downMonitor_ != 0)
        return;
    // A refused monitor answers 0, which also means not started, so a later start tries again.
    downMonitor_ =
        outside_.addMonitor(MouseKind::down, [this](const Mouse& event) { mouseDown(event); });
}

void DragSnapper::stop() {
    if (downMonitor_ != 0)
        outside_.removeMonitor(downMonitor_);
    downMonitor_ = 0;
    endDrag();
}

void DragSnapper::endDrag() {
    for (std::uint64_t token : dragMonitors_)
        outside_.removeMonitor(token);
    dragMonitors_.clear();
    // Only an open press holds the z-order, so the hold is released once for each time it was
    // taken.
    if (session_) {
        outside_.hide();
        outside_.holdZOrder(false);
    }
    session_.reset();
}

void DragSnapper::mouseDown(const Mouse& event) {
    endDrag();
    const std::vector<ClickTarget> targets = outside_.targets();
    const auto candidate = dragCandidate(event.cursor, targets);
    if (!candidate)
        return;
    const std::vector<WindowInfo> windows = module_.outside().windows();
    const auto window = std::ranges::find(windows, candidate->id, &WindowInfo::id);
    if (window == windows.end() || window->isMinimised)
        return;
    const auto frame = outside_.bounds(candidate->id);
    if (!frame)
        return;
    session_ = Session{candidate->id, *frame, std::nullopt, false, {}, false, ++presses_};
    outside_.holdZOrder(true);
    for (MouseKind kind : {MouseKind::dragged, MouseKind::up}) {
        const std::uint64_t token = outside_.addMonitor(kind, [this, kind](const Mouse& e) {
            kind == MouseKind::dragged ? mouseDragged(e) : mouseUp(e);
        });
        if (token != 0)
            dragMonitors_.push_back(token);
    }
}

void DragSnapper::mouseDragged(const Mouse& event) {
    if (!session_)
        return;
    const std::uint32_t id = session_->id;
    const auto frame = outside_.bounds(id);
    if (!frame)
        return;
    if (!session_->asked && isWindowDrag(session_->start, *frame)) {
        // Set before the call, so later drags do not ask again, even if no state ever comes.
        session_->asked = true;
        const Rect start = session_->start;
        const std::uint64_t serial = session_->serial;
        module_.outside().state(id, [this, id, start, serial, alive = std::weak_ptr<int>(life_)](
                                        std::optional<AXState> state) {
            if (alive.lock())
                stateArrived(std::move(state), id, start, serial);
        });
        // The reply may come at once (or the press may have ended meanwhile).
        if (!session_ || session_->serial != serial)
            return;
    }
    if (!session_->tracker)
        return;
    const WindowsPrefs prefs = outside_.prefs();
    // Option held, or a press without snapping, turns off only the snapping argument; shake
    // follows its own setting.
    const DragTracker::Step step =
        session_->tracker->drag(event.cursor, *frame, event.timestamp,
                                session_->snapping && !event.option, prefs.shake, session_->areas);
    if (step.unsnap)
        module_.dropSnap(id, *step.unsnap);
    if (step.zone && step.preview)
        outside_.show(*step.zone, id, *step.preview);
    else
        outside_.hide();
    if (step.shake)
        module_.minimiseOthers(id);
}

void DragSnapper::mouseUp(const Mouse&) {
    if (session_ && session_->tracker)
        if (const auto& drop = session_->tracker->drop())
            module_.snap(session_->id, drop->position, session_->tracker->from(), drop->area);
    endDrag();
}

void DragSnapper::stateArrived(std::optional<AXState> state, std::uint32_t id, Rect start,
                               std::uint64_t serial) {
    // Example: window 7 is pressed as serial 1, released, and pressed again as serial 2; a late
    // reply for serial 1 still matches the id but is dropped here, so its old start frame never
    // reaches the new tracker.
    if (!session_ || session_->id != id || session_->serial != serial || !module_.running() ||
        !state)
        return;
    // A full-screen window, or one on no display, gets no tracker.
    const auto where = module_.displayIndex(*state);
    if (!where)
        return;
    const auto& [areas, index] = *where;
    const bool snapping =
        outside_.prefs().dragSnap && !outside_.stageManager() && !outside_.tilingOn();
    std::optional<Rect> restore;
    // The book is asked about the frame at mouse-down, since the window has already moved by now;
    // without a match the tracker gets no frame to restore.
    if (snapping && module_.book().peek(id, start, areas))
        restore = module_.book().restoreFrame(id, areas[index].work);
    session_->tracker = DragTracker(start, restore);
    session_->areas = areas;
    session_->snapping = snapping;
}

} // namespace dovrane::windows
