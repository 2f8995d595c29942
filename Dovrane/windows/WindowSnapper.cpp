/*
 * Turns window actions into frame changes and keeps book_ in step with where windows really ended
 * up. Changes to one window go through jobs_, so done has to be called for the next job to start
 * before the time-out. Keyboard actions read, decide and move on the app's queue with a copy of
 * the book, while the other operations read through access_ and continue in callbacks. A resizable
 * window is given the zone's frame and then read back: if it took the size the snap is recorded,
 * otherwise it is anchored in the zone at its own size. Full-screen windows are not snapped.
 */
#include "windows/WindowSnapper.h"

#include "DovraneKit/WindowSteps.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace dovrane::windows {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the lambda that matches the step's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang before 17 deduces no aggregate's template arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

constexpr double secondLook = 0.15;

// Width and height are judged separately and the limit is included: 800 and 802 count as the same
// width, 800 and 803 do not.
bool sameSize(Size a, Size b) {
    return std::abs(a.width - b.width) <= frameTolerance &&
           std::abs(a.height - b.height) <= frameTolerance;
}

std::optional<DisplayArea> areaContaining(const Rect& frame,
                                          const std::vector<DisplayArea>& areas) {
    std::vector<DisplayBounds> bounds;
    for (const DisplayArea& area : areas)
        bounds.push_back({area.id, area.bounds});
    // The lookup works on ids and bounds alone, so the id it returns is mapped back to the whole
    // area below.
    const auto id = displayContaining(frame, bounds);
    if (!id)
        return std::nullopt;
    const auto it = std::ranges::find(areas, *id, &DisplayArea::id);
    return it == areas.end() ? std::nullopt : std::optional(*it);
}

// What the window itself reports wins, even when it is false; the frame is compared with the
// display only when nothing was reported.
bool leftAlone(const AXState& state, const DisplayArea& area) {
    return state.fullScreen ? *state.fullScreen : isFullScreen(state.frame, area);
}

/// The index of the area holding the window's frame; none without one, and
/// for a full-screen window.
std::optional<int> indexIn(const AXState& state, const std::vector<DisplayArea>& areas) {
    const auto area = areaContaining(state.frame, areas);
    if (!area || leftAlone(state, *area))
        return std::nullopt;
    const auto it = std::ranges::find(areas, *area);
    if (it == areas.end())
        return std::nullopt;
    return static_cast<int>(it - areas.begin());
}

} // namespace

WindowSnapper::WindowSnapper(WindowAccess& access, WindowJobs& jobs, const bool& running,
                             Outside outside)
    : access_(access)
    , jobs_(jobs)
    , running_(running)
    , outside_(std::move(outside)) {}

void WindowSnapper::clear() {
    book_ = {};
    minimised_ = {};
}

// ---------------------------------------------------------------- actions

std::vector<WindowInfo> WindowSnapper::candidates(const std::vector<WindowInfo>& windows) const {
    // Minimised windows are kept as well, since the on-screen set need not list them and the book
    // should still see them.
    const std::set<std::uint32_t> onScreen = outside_.onScreen();
    std::vector<WindowInfo> result;
    for (const WindowInfo& w : windows)
        if (w.isMinimised || onScreen.contains(w.id))
            result.push_back(w);
    return result;
}

void WindowSnapper::handle(WindowAction action) {
    const std::vector<WindowInfo> windows = outside_.windows();
    const std::optional<std::uint32_t> target = focusedWindow(windows);
    switch (action) {
    // The three minimising actions span several windows, so they run at once and not through the
    // per-window job queue.
    case WindowAction::minimiseAll:
        for (std::uint32_t id : minimised_.minimiseAll(candidates(windows)))
            outside_.setMinimised(id, true);
        return;
    case WindowAction::restoreAll:
        for (std::uint32_t id : minimised_.restoreAll(windows))
            outside_.setMinimised(id, false);
        return;
    case WindowAction::minimiseOthers:
        if (target)
            minimiseOthers(*target);
        return;
    default:
        if (target) {
            const std::uint32_t id = *target;
            jobs_.enqueue(id, [this, id, action](Done done) { performAction(id, action, done); });
        }
    }
}

void WindowSnapper::minimiseOthers(std::uint32_t anchor) {
    // One toggle yields both lists, so the same action can minimise the others or bring them back,
    // as the book decides.
    const MinimiseBook::Toggle toggle =
        minimised_.toggleOthers(anchor, candidates(outside_.windows()));
    for (std::uint32_t id : toggle.minimise)
        outside_.setMinimised(id, true);
    for (std::uint32_t id : toggle.restore)
        outside_.setMinimised(id, false);
}

std::optional<std::pair<std::vector<DisplayArea>, int>>
WindowSnapper::displayIndex(const AXState& state) {
    std::vector<DisplayArea> areas = outside_.areas();
    const auto index = indexIn(state, areas);
    if (!index)
        return std::nullopt;
    return std::pair{std::move(areas), *index};
}

void WindowSnapper::performAction(std::uint32_t id, WindowAction action, Done done) {
    // The read, the decision and the move run as one job on the app's
    // queue: each trip between threads costs a wake-up, and a snap used to
    // make three before the window moved. The decision works on copies of
    // what it needs; the book itself changes only on the main thread, when
    // the job's answer comes back.
    access_.onAppQueue(id, [this, id, action, done, book = book_, areas = outside_.areas(),
                            cycle = outside_.cycle()](const WindowAccess::QueueAccess& window) {
        const std::optional<AXState> state = window.state();
        // The areas were copied when the job was handed over, so the index here and those in the
        // step refer to the same list, even if the displays change meanwhile.
        const auto index = state ? indexIn(*state, areas) : std::nullopt;
        // An unreadable window, one on no display or a full-screen one is left as it is; returning
        // done still frees the window's job slot.
        if (!index)
            return done;
        const DisplayArea& current = areas[*index];
        // Peeked at, because this is the job's own copy: a record dropped here would not be
        // dropped from the real book.
        const auto position = book.peek(id, state->frame, areas);
        const auto step =
            windowStep(action, position, *index, static_cast<int>(areas.size()), cycle);
        // Back on the main thread, the book drops a record the window has
        // since left, as it would have on reading the state there.
        const auto thenOnMain = [this, id, frame = state->frame, areas](auto block) {
            return std::function<void()>([this, id, frame, areas, block = std::move(block)] {
                if (!running_)
                    return;
                book_.position(id, frame, areas);
                block();
            });
        };
        if (!step)
            return thenOnMain(done);
        return std::visit(Overloaded{
                              [&](const windowstep::Snap& snap) {
                                  // A window that is already snapped passes no restore frame.
                                  // Going from the left half to the right half must not make the
                                  // left half the frame to return to.
                                  return snapOnQueue(
                                      window, id, snap.position, areas[snap.display], *state, areas,
                                      position ? std::nullopt : std::optional(state->frame),
                                      current.work, done, thenOnMain);
                              },
                              [&](const windowstep::Move& move) {
                                  // The current size is passed so that a move between displays
                                  // that keeps the size sets the position alone.
                                  window.setFrame(moved(state->frame, current, areas[move.display]),
                                                  state->frame.size);
                                  return thenOnMain(done);
                              },
                              [&](const windowstep::Restore&) {
                                  // Restoring reads and changes the real book, so it waits for the
                                  // main thread, after the stale-record check in thenOnMain.
                                  return thenOnMain([this, id, current, done] {
                                      restoreSnapped(id, current);
                                      done();
                                  });
                              },
                              [&](const windowstep::Minimise&) {
                                  return thenOnMain([this, id, done] {
                                      outside_.setMinimised(id, true);
                                      done();
                                  });
                              },
                              [&](const windowstep::FullHeight&) {
                                  // No current size is given, so the whole frame is set.
                                  window.setFrame(fullHeight(state->frame, current.work));
                                  return thenOnMain(done);
                              },
                              [&](const windowstep::Centre&) {
                                  // Keeps the window's size and anchors it in the whole work area,
                                  // using the maximised position as the zone.
                                  window.setFrame(anchored(state->frame.size, current.work,
                                                           SnapPosition::maximised, current.work),
                                                  state->frame.size);
                                  return thenOnMain(done);
                              },
                              [&](const windowstep::Nothing&) { return thenOnMain(done); },
                          },
                          *step);
    });
}

template <class ThenOnMain>
std::function<void()>
WindowSnapper::snapOnQueue(const WindowAccess::QueueAccess& window, std::uint32_t id,
                           SnapPosition position, const DisplayArea& target, const AXState& state,
                           const std::vector<DisplayArea>& areas, std::optional<Rect> restore,
                           Rect restoreWork, Done done, const ThenOnMain& thenOnMain) {
    // A frame that lies on no display is judged against the target display instead.
    const DisplayArea current = areaContaining(state.frame, areas).value_or(target);
    if (leftAlone(state, current))
        return thenOnMain(done);
    // The size before the snap is kept so that confirmSnap can tell an app that has not resized
    // yet from one that chose another size.
    const Snapping s{id,      position,   target, snapRect(position, target.work), state.frame.size,
                     restore, restoreWork};
    if (state.sizable) {
        window.setFrame(s.rect, state.frame.size);
        // The frame is read while the lambda is being built, still on the app's queue and after
        // the set, so confirmSnap starts with an answer and needs no further trip.
        return thenOnMain(
            [this, s, fresh = window.frame(), done] { confirmSnap(s, fresh, true, done); });
    }
    // A window of fixed size cannot fill the work area, so it is neither moved nor recorded as
    // maximised.
    if (position == SnapPosition::maximised)
        return thenOnMain(done);
    // Placed in the zone at the size it keeps, as `anchorSnap` places it.
    const Rect frame = anchored(state.frame.size, s.rect, s.position, s.target.work);
    window.setFrame(frame, state.frame.size);
    // The frame read back is recorded when there is one, else the frame asked for, so the book
    // holds the window's real place where it is known.
    return thenOnMain([this, s, frame, fresh = window.frame(), done] {
        book_.snapped(s.id, s.position, fresh.value_or(frame), s.restore, s.restoreWork);
        done();
    });
}

// ---------------------------------------------------------------- snapping

void WindowSnapper::applySnap(std::uint32_t id, SnapPosition position, const DisplayArea& target,
                              const AXState& state, const std::vector<DisplayArea>& areas,
                              std::optional<Rect> restore, Rect restoreWork, Done done) {
    // The same choices as in snapOnQueue, made on the main thread: the set and the read are
    // separate calls through access_, and the result arrives in a callback.
    const DisplayArea current = areaContaining(state.frame, areas).value_or(target);
    if (leftAlone(state, current)) {
        done();
        return;
    }
    const Snapping s{id,      position,   target, snapRect(position, target.work), state.frame.size,
                     restore, restoreWork};
    if (state.sizable) {
        access_.setFrame(id, s.rect, state.frame.size);
        // Asked for after the set, so the answer shows what the app made of the new frame; nothing
        // is recorded once the module has stopped.
        access_.readFrame(id, [this, s, done](std::optional<Rect> fresh) {
            if (running_)
                confirmSnap(s, fresh, true, done);
        });
    } else if (position != SnapPosition::maximised) {
        anchorSnap(s, state.frame.size, done);
    } else {
        done();
    }
}

// Take a zone of 960 by 1050 and a window that was 800 by 600. Read back as 960 by 1050, the snap
// is recorded. Still 800 by 600 at the first look, it is read again after 0.15 s, and if unchanged
// then, first is false and it is anchored at that size. At 1000 by 1050 it is anchored straight
// away.
void WindowSnapper::confirmSnap(const Snapping& s, const std::optional<Rect>& fresh, bool first,
                                Done done) {
    // Without a frame there is no telling where the window went, so no snap is recorded.
    if (!fresh) {
        done();
        return;
    }
    if (sameSize(fresh->size, s.rect.size)) {
        // Records the frame the window took, which may differ from the zone by up to the
        // tolerance.
        book_.snapped(s.id, s.position, *fresh, s.restore, s.restoreWork);
        done();
    } else if (first && sameSize(fresh->size, s.before)) {
        // The app has not resized yet: one more look a little later.
        outside_.after(secondLook, [this, s, done, alive = std::weak_ptr<int>(life_)] {
            if (!alive.lock())
                return;
            access_.readFrame(s.id, [this, s, done](std::optional<Rect> again) {
                if (running_)
                    confirmSnap(s, again, false, done);
            });
        });
    } else {
        // The app keeps a size of its own (its minimum, say): placed in the zone.
        anchorSnap(s, fresh->size, done);
    }
}

void WindowSnapper::anchorSnap(const Snapping& s, Size size, Done done) {
    const Rect frame = anchored(size, s.rect, s.position, s.target.work);
    // The size passed is the one the window already has, so an anchored frame of that size only
    // moves it.
    access_.setFrame(s.id, frame, size);
    access_.readFrame(s.id, [this, s, frame, done](std::optional<Rect> fresh) {
        if (!running_)
            return;
        book_.snapped(s.id, s.position, fresh.value_or(frame), s.restore, s.restoreWork);
        done();
    });
}

void WindowSnapper::restoreSnapped(std::uint32_t id, const DisplayArea& area) {
    // The frame to return to comes from the book, so it has to be fetched before the record is
    // forgotten.
    access_.setFrame(id, book_.restoreFrame(id, area.work));
    book_.forget(id);
}

// ---------------------------------------------------------------- queued operations

void WindowSnapper::restore(std::uint32_t id) {
    jobs_.enqueue(id, [this, id](Done done) {
        access_.read(id, [this, id, done](std::optional<AXState> state) {
            if (!running_)
                return;
            // A window that is unreadable, full screen or on no display keeps its frame and its
            // record, but the job still ends.
            if (const auto where = state ? displayIndex(*state) : std::nullopt)
                restoreSnapped(id, where->first[where->second]);
            done();
        });
    });
}

void WindowSnapper::restoreIn(std::uint32_t id, const DisplayArea& area) {
    jobs_.enqueue(id, [this, id, area](Done done) {
        access_.read(id, [this, id, area, done](std::optional<AXState> state) {
            if (!running_)
                return;
            // The caller's area is used as given, both for the full-screen test and for the
            // restore; the window's own display is not looked up.
            if (state && !leftAlone(*state, area))
                restoreSnapped(id, area);
            done();
        });
    });
}

void WindowSnapper::toggleMaximise(std::uint32_t id) {
    jobs_.enqueue(id, [this, id](Done done) {
        access_.read(id, [this, id, done](std::optional<AXState> state) {
            if (!running_)
                return;
            const auto where = state ? displayIndex(*state) : std::nullopt;
            if (!where) {
                done();
                return;
            }
            const DisplayArea area = where->first[where->second];
            // A maximised window is restored. One in another zone is maximised without a new
            // restore frame, and an unsnapped one passes its present frame as the place to return
            // to.
            const auto position = book_.position(id, state->frame, where->first);
            if (position == SnapPosition::maximised) {
                restoreSnapped(id, area);
                done();
            } else {
                applySnap(id, SnapPosition::maximised, area, *state, where->first,
                          position ? std::nullopt : std::optional(state->frame), area.work, done);
            }
        });
    });
}

void WindowSnapper::dropSnap(std::uint32_t id, Rect frame) {
    jobs_.enqueue(id, [this, id, frame](Done done) {
        // Needs no read, as the caller supplies the frame; set and forgotten within one job, so no
        // other queued change to this window comes between.
        access_.setFrame(id, frame);
        book_.forget(id);
        done();
    });
}

void WindowSnapper::snap(std::uint32_t id, SnapPosition position, std::optional<Rect> restore,
                         const DisplayArea& area) {
    jobs_.enqueue(id, [this, id, position, restore, area](Done done) {
        access_.read(id, [this, id, position, restore, area, done](std::optional<AXState> state) {
            if (!running_)
                return;
            if (!state) {
                done();
                return;
            }
            const std::vector<DisplayArea> areas = outside_.areas();
            // The restore frame is paired with the work area of the display it lies on, not the
            // one snapped to: a window dragged from display 1 and snapped on display 2 keeps
            // display 1's work area with its old frame. The target's is used when there is no
            // restore frame or it lies on no display.
            const Rect work =
                restore ? areaContaining(*restore, areas).value_or(area).work : area.work;
            applySnap(id, position, area, *state, areas, restore, work, done);
        });
    });
}

} // namespace dovrane::windows
