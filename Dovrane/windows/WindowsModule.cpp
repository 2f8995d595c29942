#include "windows/WindowsModule.h"

#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/WindowSteps.h"
#include "app/AppActions.h"
#include "app/Permission.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/Log.h"
#include "mac/Workspace.h"
#include "prefs/PrefsStore.h"
#include "taskbar/TaskbarModule.h"
#include "windows/GreenButtonTap.h"
#include "windows/SystemSettingsTakeover.h"
#include "windows/WindowStore.h"
#include "windows/ZOrder.h"

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <variant>

namespace dovrane::app {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

constexpr std::size_t maxWaiting = 4;
constexpr double jobTimeOut = 3.0;
constexpr double secondLook = 0.15;
constexpr double moveSizeWatchdog = 10.0;
constexpr double frameTolerance = 2;
/// How near a window must come to a screen's visible frame to count as filled.
constexpr double fillTolerance = 4;

bool sameSize(Size a, Size b) {
    return std::abs(a.width - b.width) <= frameTolerance &&
           std::abs(a.height - b.height) <= frameTolerance;
}

/// Read on the app's queue.
std::optional<AXState> readAXState(const mac::AXUIElement& window) {
    const auto frame = axFrame(window);
    if (!frame)
        return std::nullopt;
    AXState state{*frame, std::nullopt, false};
    mac::AXValue fullScreen;
    if (mac::AXUIElementCopyAttributeValue(window, "AXFullScreen", fullScreen) ==
            mac::kAXErrorSuccess &&
        std::holds_alternative<bool>(fullScreen))
        state.fullScreen = std::get<bool>(fullScreen);
    bool settable = false;
    state.sizable =
        mac::AXUIElementIsAttributeSettable(window, "AXSize", settable) == mac::kAXErrorSuccess &&
        settable;
    return state;
}

} // namespace

std::vector<DisplayArea> displayAreas(const std::vector<mac::DisplayInfo>& displays,
                                      const std::vector<Rect>& bars, BarPosition position) {
    const double primaryHeight = displays.empty() ? 0 : displays.front().bounds.size.height;
    std::vector<Rect> axBars;
    for (const Rect& bar : bars)
        axBars.push_back(axRect(bar, primaryHeight));
    std::vector<DisplayArea> areas;
    for (const mac::DisplayInfo& d : displays) {
        // The visible frame: the display less the menu bar and the Dock.
        Rect visible = d.bounds;
        visible.origin.y += d.menuBarHeight;
        visible.size.height -= d.menuBarHeight + d.dockHeight;
        std::optional<Rect> bar;
        for (const Rect& b : axBars)
            if (!bar && d.bounds.contains(b.centre()))
                bar = b;
        areas.push_back({d.id, d.bounds, visible, workArea(visible, bar, position), d.safeTop});
    }
    std::ranges::stable_sort(areas, {}, [](const DisplayArea& a) { return a.bounds.minX(); });
    return areas;
}

WindowsModule::Outside WindowsModule::Outside::live(WindowStore& store, mac::Scheduler& scheduler) {
    Outside o;
    o.windows = [&store] { return store.windows(); };
    o.state = [&store](std::uint32_t id, std::function<void(std::optional<AXState>)> then) {
        const auto element = store.element(id);
        mac::pid_t pid = 0;
        if (!element || mac::AXUIElementGetPid(*element, pid) != mac::kAXErrorSuccess) {
            then(std::nullopt);
            return;
        }
        store.fetch(
            pid, [element = *element] { return readAXState(element); }, std::move(then));
    };
    o.setFrame = [&store](std::uint32_t id, Rect frame) {
        store.perform(id, setWindowFrame(frame));
    };
    o.setMinimised = [&store](std::uint32_t id, bool minimised) {
        store.perform(id, setWindowMinimised(minimised));
    };
    o.onScreen = [] {
        std::set<std::uint32_t> numbers;
        const auto list = mac::CGWindowListCopyWindowInfo(
            mac::kCGWindowListOptionOnScreenOnly | mac::kCGWindowListExcludeDesktopElements,
            mac::kCGNullWindowID);
        for (const PlistMap& window : list.value_or(std::vector<PlistMap>{})) {
            const auto it = window.find(mac::kCGWindowNumber);
            if (it != window.end() && it->second.asInteger())
                numbers.insert(static_cast<std::uint32_t>(*it->second.asInteger()));
        }
        return numbers;
    };
    o.now = [&scheduler] { return scheduler.clock().uptime(); };
    o.after = [&scheduler](double seconds, std::function<void()> block) {
        scheduler.mainQueue().asyncAfter(seconds, std::move(block));
    };
    o.focus = [&store](std::uint32_t id) { store.focus(id); };
    o.focusOrder = [&store] { return store.focusHistory(); };
    o.activate = [](std::int32_t pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->activate();
    };
    o.close = [&store](std::uint32_t id) { store.close(id); };
    o.capture = [](bool on) {
        const KeysBridge::Notice notice = KeysBridge::encode(KeysBridge::Capture{on});
        mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                                 notice.userInfo);
    };
    o.observe = [&scheduler](std::string_view name,
                             std::function<void(const mac::Notification&)> handler) {
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(name), std::nullopt, &scheduler.mainQueue(), std::move(handler));
    };
    o.log = [](std::string_view line) { mac::NSLog(line); };

    o.systemSettings = [](const SettingMap& wanted) { applySystemSettings(wanted); };
    o.linearPointer = [](bool on) { setLinearPointer(on); };
    o.visibles = [] {
        const std::vector<mac::NSScreen> screens = mac::NSScreens();
        const double primaryHeight = screens.empty() ? 0 : screens.front().frame.height();
        std::vector<Rect> visibles;
        for (const mac::NSScreen& screen : screens)
            visibles.push_back(axRect(screen.visibleFrame, primaryHeight));
        return visibles;
    };
    o.stageManager = [] {
        constexpr std::string_view domain = "com.apple.WindowManager";
        mac::preferences::appSynchronize(domain);
        const auto value = mac::preferences::copyAppValue("GloballyEnabled", domain);
        return value && value->asBool() && *value->asBool();
    };
    return o;
}

WindowsModule::WindowsModule(WindowStore& store, Outside outside)
    : store_(store)
    , outside_(std::move(outside)) {
    foreignMoves = [this](const std::vector<Moved>& moves) { adoptFills(moves); };
    store_.addListener([this, alive = std::weak_ptr<int>(life_)](const auto& windows) {
        if (alive.lock())
            windowsChanged(windows);
    });
}

// ---------------------------------------------------------------- lifecycle

void WindowsModule::Outside::leaveSettingsAlone() {
    prefs = [] { return WindowsPrefs{}; };
    prefsChanges = [](std::function<void()>) { return mac::Subscription(); };
    trustGranted = [](std::function<void()>) { return mac::Subscription(); };
    systemSettings = [](const SettingMap&) {};
    linearPointer = [](bool) {};
    zOrder = [](bool, bool) {};
    startGreenButton = [] { return true; };
    stopGreenButton = [] {};
    greenButtonRefused = [](bool) {};
    fitFill = [] { return false; };
}

void WindowsModule::start() {
    if (running_)
        return;
    running_ = true;
    store_.join(Module::windows);
    token_ = outside_.observe(KeysBridge::window, [this](const mac::Notification& n) {
        if (const auto message = KeysBridge::decodeAs<KeysBridge::Window>(n.object, n.userInfo))
            handle(message->action);
    });
    prefs_ = outside_.prefs();
    prefsSub_ = outside_.prefsChanges([this] { prefsChanged(); });
    trustSub_ = outside_.trustGranted([this] { trustChanged(); });
    apply();
}

void WindowsModule::stop() {
    if (!running_)
        return;
    endMoveSize(false);
    running_ = false;
    token_.reset();
    prefsSub_.reset();
    trustSub_.reset();
    undoSettings();
    book_ = {};
    minimised_ = {};
    history_ = {};
    expected_.clear();
    queued_.clear();
    runningJob_.clear();
    store_.leave(Module::windows);
}

// ---------------------------------------------------------------- settings

void WindowsModule::apply() {
    outside_.systemSettings(wantedSettings(prefs_));
    outside_.linearPointer(prefs_.linearPointer);
    const bool mouse = prefs_.dragSnap || prefs_.shake;
    outside_.zOrder(mouse || prefs_.greenButton, prefs_.greenButton);
    dragSnapping(mouse);
    if (prefs_.greenButton)
        refused_ = !outside_.startGreenButton();
    else {
        outside_.stopGreenButton();
        refused_ = false;
    }
    outside_.greenButtonRefused(refused_);
}

void WindowsModule::undoSettings() {
    dragSnapping(false);
    outside_.stopGreenButton();
    refused_ = false;
    outside_.greenButtonRefused(false);
    outside_.zOrder(false, false);
    outside_.systemSettings({});
    outside_.linearPointer(false);
}

void WindowsModule::prefsChanged() {
    if (!running_)
        return;
    WindowsPrefs stored = outside_.prefs();
    if (stored == prefs_)
        return;
    prefs_ = std::move(stored);
    apply();
}

void WindowsModule::trustChanged() {
    if (refused_ && running_)
        apply();
}

// ---------------------------------------------------------------- Fill adoption

void WindowsModule::adoptFills(const std::vector<Moved>& moves) {
    if (moves.empty() || !outside_.fitFill())
        return;
    const std::vector<Rect> visibles = outside_.visibles();
    const bool nearVisible = std::ranges::any_of(moves, [&](const Moved& m) {
        return std::ranges::any_of(
            visibles, [&](const Rect& v) { return m.window.frame.isNear(v, fillTolerance); });
    });
    // Only now is Stage Manager's setting read: most moves are no Fill.
    if (!nearVisible || outside_.stageManager())
        return;
    for (const Adoption& a : adoptions(moves, outside_.areas(), book_)) {
        if (a.action == FillAdoption::maximise)
            snap(a.id, SnapPosition::maximised, a.old, a.area);
        else
            adoptRestore(a.id, a.area);
    }
}

void WindowsModule::adoptRestore(std::uint32_t id, const DisplayArea& area) {
    enqueue(id, [this, id, area](Done done) {
        readState(id, [this, id, area, done](std::optional<AXState> state) {
            if (!running_)
                return;
            if (state) {
                const bool fullScreen =
                    state->fullScreen ? *state->fullScreen : isFullScreen(state->frame, area);
                if (!fullScreen)
                    restoreSnapped(id, area);
            }
            done();
        });
    });
}

// ---------------------------------------------------------------- actions

std::vector<WindowInfo> WindowsModule::candidates(const std::vector<WindowInfo>& windows) const {
    const std::set<std::uint32_t> onScreen = outside_.onScreen();
    std::vector<WindowInfo> result;
    for (const WindowInfo& w : windows)
        if (w.isMinimised || onScreen.contains(w.id))
            result.push_back(w);
    return result;
}

void WindowsModule::handle(WindowAction action) {
    const std::vector<WindowInfo> windows = outside_.windows();
    const auto target =
        std::ranges::find_if(windows, [](const auto& w) { return w.isFocused && !w.isMinimised; });
    const bool hasTarget = target != windows.end();
    switch (action) {
    case WindowAction::minimiseAll:
        for (std::uint32_t id : minimised_.minimiseAll(candidates(windows)))
            outside_.setMinimised(id, true);
        return;
    case WindowAction::restoreAll:
        for (std::uint32_t id : minimised_.restoreAll(windows))
            outside_.setMinimised(id, false);
        return;
    case WindowAction::minimiseOthers:
        if (hasTarget)
            minimiseOthers(target->id);
        return;
    case WindowAction::windowMenu:
        if (hasTarget) {
            endMoveSize(false);
            const std::uint32_t id = target->id;
            readState(id, [this, id](std::optional<AXState> state) { showWindowMenu(id, state); });
        }
        return;
    default:
        if (hasTarget) {
            const std::uint32_t id = target->id;
            enqueue(id, [this, id, action](Done done) { performAction(id, action, done); });
        }
    }
}

void WindowsModule::minimiseOthers(std::uint32_t anchor) {
    const MinimiseBook::Toggle toggle =
        minimised_.toggleOthers(anchor, candidates(outside_.windows()));
    for (std::uint32_t id : toggle.minimise)
        outside_.setMinimised(id, true);
    for (std::uint32_t id : toggle.restore)
        outside_.setMinimised(id, false);
}

// ---------------------------------------------------------------- job queue

void WindowsModule::enqueue(std::uint32_t id, Job job) {
    if (const auto waiting = queued_.find(id); waiting != queued_.end()) {
        if (waiting->second.size() < maxWaiting)
            waiting->second.push_back(std::move(job));
        return;
    }
    queued_[id] = {};
    run(id, std::move(job));
}

void WindowsModule::run(std::uint32_t id, Job job) {
    const int token = ++jobCount_;
    runningJob_[id] = token;
    outside_.after(jobTimeOut, [this, id, token, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            jobTimedOut(id, token);
    });
    job([this, id, token, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            jobDone(id, token);
    });
}

void WindowsModule::jobTimedOut(std::uint32_t id, int token) {
    const auto it = runningJob_.find(id);
    if (it == runningJob_.end() || it->second != token)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "Dovrane: window %u action timed out; moving on", id);
    outside_.log(line);
    jobDone(id, token);
}

void WindowsModule::jobDone(std::uint32_t id, int token) {
    const auto it = runningJob_.find(id);
    if (it == runningJob_.end() || it->second != token)
        return;
    runningJob_.erase(it);
    const auto waiting = queued_.find(id);
    if (waiting == queued_.end() || waiting->second.empty()) {
        if (waiting != queued_.end())
            queued_.erase(waiting);
        return;
    }
    Job next = std::move(waiting->second.front());
    waiting->second.erase(waiting->second.begin());
    run(id, std::move(next));
}

// ---------------------------------------------------------------- geometry

std::optional<DisplayArea>
WindowsModule::areaContaining(const Rect& frame, const std::vector<DisplayArea>& areas) const {
    std::vector<DisplayBounds> bounds;
    for (const DisplayArea& area : areas)
        bounds.push_back({area.id, area.bounds});
    const auto id = displayContaining(frame, bounds);
    if (!id)
        return std::nullopt;
    const auto it = std::ranges::find(areas, *id, &DisplayArea::id);
    return it == areas.end() ? std::nullopt : std::optional(*it);
}

bool WindowsModule::leftAlone(const AXState& state, const DisplayArea& area) const {
    return state.fullScreen ? *state.fullScreen : isFullScreen(state.frame, area);
}

std::optional<std::pair<std::vector<DisplayArea>, int>>
WindowsModule::displayIndex(const AXState& state) {
    std::vector<DisplayArea> areas = outside_.areas();
    const auto area = areaContaining(state.frame, areas);
    if (!area || leftAlone(state, *area))
        return std::nullopt;
    const auto it = std::ranges::find(areas, *area);
    if (it == areas.end())
        return std::nullopt;
    const int index = static_cast<int>(it - areas.begin());
    return std::pair{std::move(areas), index};
}

void WindowsModule::readState(std::uint32_t id, std::function<void(std::optional<AXState>)> then) {
    outside_.state(id, [alive = std::weak_ptr<int>(life_), then = std::move(then)](auto state) {
        if (alive.lock())
            then(std::move(state));
    });
}

void WindowsModule::setFrame(std::uint32_t id, Rect frame) {
    expected_[id] = frame;
    outside_.setFrame(id, frame);
}

// ---------------------------------------------------------------- keyboard actions

void WindowsModule::performAction(std::uint32_t id, WindowAction action, Done done) {
    readState(id, [this, id, action, done](std::optional<AXState> state) {
        if (!running_)
            return;
        const auto where = state ? displayIndex(*state) : std::nullopt;
        if (!where) {
            done();
            return;
        }
        const auto& [areas, index] = *where;
        const DisplayArea& current = areas[index];
        const auto position = book_.position(id, state->frame, areas);
        const auto step =
            windowStep(action, position, index, static_cast<int>(areas.size()), outside_.cycle());
        if (!step) {
            done();
            return;
        }
        std::visit(Overloaded{
                       [&](const windowstep::Snap& snap) {
                           applySnap(id, snap.position, areas[snap.display], *state, areas,
                                     position ? std::nullopt : std::optional(state->frame),
                                     current.work, done);
                       },
                       [&](const windowstep::Move& move) {
                           setFrame(id, moved(state->frame, current, areas[move.display]));
                           done();
                       },
                       [&](const windowstep::Restore&) {
                           restoreSnapped(id, current);
                           done();
                       },
                       [&](const windowstep::Minimise&) {
                           outside_.setMinimised(id, true);
                           done();
                       },
                       [&](const windowstep::FullHeight&) {
                           setFrame(id, fullHeight(state->frame, current.work));
                           done();
                       },
                       [&](const windowstep::Centre&) {
                           setFrame(id, anchored(state->frame.size, current.work,
                                                 SnapPosition::maximised, current.work));
                           done();
                       },
                       [&](const windowstep::Nothing&) { done(); },
                   },
                   *step);
    });
}

void WindowsModule::applySnap(std::uint32_t id, SnapPosition position, const DisplayArea& target,
                              const AXState& state, const std::vector<DisplayArea>& areas,
                              std::optional<Rect> restore, Rect restoreWork, Done done) {
    const DisplayArea current = areaContaining(state.frame, areas).value_or(target);
    if (leftAlone(state, current)) {
        done();
        return;
    }
    const Snapping s{id,      position,   target, snapRect(position, target.work), state.frame.size,
                     restore, restoreWork};
    if (state.sizable) {
        setFrame(id, s.rect);
        readState(id, [this, s, done](std::optional<AXState> fresh) {
            if (running_)
                confirmSnap(s, fresh, true, done);
        });
    } else if (position != SnapPosition::maximised) {
        anchorSnap(s, state.frame.size, done);
    } else {
        done();
    }
}

void WindowsModule::confirmSnap(const Snapping& s, const std::optional<AXState>& fresh, bool first,
                                Done done) {
    if (!fresh) {
        done();
        return;
    }
    if (sameSize(fresh->frame.size, s.rect.size)) {
        book_.snapped(s.id, s.position, fresh->frame, s.restore, s.restoreWork);
        done();
    } else if (first && sameSize(fresh->frame.size, s.before)) {
        // The app has not resized yet: one more look a little later.
        outside_.after(secondLook, [this, s, done, alive = std::weak_ptr<int>(life_)] {
            if (!alive.lock())
                return;
            readState(s.id, [this, s, done](std::optional<AXState> again) {
                if (running_)
                    confirmSnap(s, again, false, done);
            });
        });
    } else {
        // The app keeps a size of its own (its minimum, say): placed in the zone.
        anchorSnap(s, fresh->frame.size, done);
    }
}

void WindowsModule::anchorSnap(const Snapping& s, Size size, Done done) {
    const Rect frame = anchored(size, s.rect, s.position, s.target.work);
    setFrame(s.id, frame);
    readState(s.id, [this, s, frame, done](std::optional<AXState> fresh) {
        if (!running_)
            return;
        book_.snapped(s.id, s.position, fresh ? fresh->frame : frame, s.restore, s.restoreWork);
        done();
    });
}

void WindowsModule::restoreSnapped(std::uint32_t id, const DisplayArea& area) {
    setFrame(id, book_.restoreFrame(id, area.work));
    book_.forget(id);
}

// ---------------------------------------------------------------- queued operations

void WindowsModule::restore(std::uint32_t id) {
    enqueue(id, [this, id](Done done) {
        readState(id, [this, id, done](std::optional<AXState> state) {
            if (!running_)
                return;
            if (const auto where = state ? displayIndex(*state) : std::nullopt)
                restoreSnapped(id, where->first[where->second]);
            done();
        });
    });
}

void WindowsModule::toggleMaximise(std::uint32_t id) {
    enqueue(id, [this, id](Done done) {
        readState(id, [this, id, done](std::optional<AXState> state) {
            if (!running_)
                return;
            const auto where = state ? displayIndex(*state) : std::nullopt;
            if (!where) {
                done();
                return;
            }
            const DisplayArea area = where->first[where->second];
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

void WindowsModule::dropSnap(std::uint32_t id, Rect frame) {
    enqueue(id, [this, id, frame](Done done) {
        setFrame(id, frame);
        book_.forget(id);
        done();
    });
}

void WindowsModule::snap(std::uint32_t id, SnapPosition position, std::optional<Rect> restore,
                         const DisplayArea& area) {
    enqueue(id, [this, id, position, restore, area](Done done) {
        readState(id, [this, id, position, restore, area, done](std::optional<AXState> state) {
            if (!running_)
                return;
            if (!state) {
                done();
                return;
            }
            const std::vector<DisplayArea> areas = outside_.areas();
            const Rect work =
                restore ? areaContaining(*restore, areas).value_or(area).work : area.work;
            applySnap(id, position, area, *state, areas, restore, work, done);
        });
    });
}

// ---------------------------------------------------------------- window menu

void WindowsModule::showWindowMenu(std::uint32_t id, const std::optional<AXState>& state) {
    if (!running_ || !state)
        return;
    const auto where = displayIndex(*state);
    if (!where)
        return;
    const auto position = book_.position(id, state->frame, where->first);
    std::set<WindowMenu::Choice> choices{WindowMenu::Choice::move, WindowMenu::Choice::minimise,
                                         WindowMenu::Choice::close};
    if (position)
        choices.insert(WindowMenu::Choice::restore);
    if (state->sizable) {
        choices.insert(WindowMenu::Choice::size);
        if (position != SnapPosition::maximised)
            choices.insert(WindowMenu::Choice::maximise);
    }
    outside_.menu(
        choices,
        [this, id, state = *state, alive = std::weak_ptr<int>(life_)](auto choice) {
            if (alive.lock())
                menuChose(choice, id, state);
        },
        state->frame);
}

void WindowsModule::menuChose(std::optional<WindowMenu::Choice> choice, std::uint32_t id,
                              const AXState& state) {
    if (!running_)
        return;
    if (!choice) {
        outside_.focus(id);
        return;
    }
    switch (*choice) {
    case WindowMenu::Choice::close: {
        const auto windows = outside_.windows();
        const auto it = std::ranges::find(windows, id, &WindowInfo::id);
        outside_.close(id);
        if (it != windows.end())
            outside_.activate(it->pid);
        break;
    }
    case WindowMenu::Choice::minimise: {
        outside_.setMinimised(id, true);
        const auto windows = outside_.windows();
        for (std::uint32_t other : outside_.focusOrder()) {
            const auto it = std::ranges::find(windows, other, &WindowInfo::id);
            if (other != id && it != windows.end() && !it->isMinimised) {
                outside_.focus(other);
                break;
            }
        }
        break;
    }
    case WindowMenu::Choice::restore:
        outside_.focus(id);
        restore(id);
        break;
    case WindowMenu::Choice::move:
    case WindowMenu::Choice::size:
        outside_.focus(id);
        beginMoveSize(id,
                      *choice == WindowMenu::Choice::move ? MoveSizeMode::move : MoveSizeMode::size,
                      state.frame);
        break;
    case WindowMenu::Choice::maximise:
        outside_.focus(id);
        toggleMaximise(id);
        break;
    }
}

// ---------------------------------------------------------------- keyboard move and size

void WindowsModule::beginMoveSize(std::uint32_t id, MoveSizeMode mode, Rect frame) {
    ++moveTicks_;
    moveSize_ = MoveSize{id, mode, frame, frame, moveTicks_, moveTicks_};
    capturedToken_ = outside_.observe(KeysBridge::captured, [this](const mac::Notification& n) {
        const auto message = KeysBridge::decodeAs<KeysBridge::Captured>(n.object, n.userInfo);
        captured(message ? std::optional(message->key) : std::nullopt);
    });
    outside_.capture(true);
    outside_.hint(mode, frame);
    const int armed = moveTicks_;
    outside_.after(moveSizeWatchdog, [this, armed, alive = std::weak_ptr<int>(life_)] {
        if (alive.lock())
            watchdog(armed);
    });
}

void WindowsModule::captured(const std::optional<CaptureKey>& key) {
    if (!key || !moveSize_)
        return;
    const MoveSize copy = *moveSize_;
    std::visit(Overloaded{
                   [&](const capturekey::Commit&) { endMoveSize(false); },
                   [&](const capturekey::Ended&) { endMoveSize(false); },
                   [&](const capturekey::Cancel&) { endMoveSize(true); },
                   [&](const capturekey::Arrow& arrow) {
                       moveSize_->tick = ++moveTicks_;
                       const int armed = moveTicks_;
                       outside_.after(moveSizeWatchdog,
                                      [this, armed, alive = std::weak_ptr<int>(life_)] {
                                          if (alive.lock())
                                              watchdog(armed);
                                      });
                       enqueue(copy.id, [this, copy, a = arrow.arrow, fine = arrow.fine](Done d) {
                           moveSizeStep(copy, a, fine, d);
                       });
                   },
               },
               *key);
}

void WindowsModule::moveSizeStep(const MoveSize& copy, Arrow arrow, bool fine, Done done) {
    if (!moveSize_ || moveSize_->session != copy.session) {
        done();
        return;
    }
    const Rect frame = stepped(moveSize_->frame, arrow, fine, copy.mode);
    setFrame(copy.id, frame);
    readState(copy.id, [this, copy, done](std::optional<AXState> state) {
        if (state && moveSize_ && moveSize_->session == copy.session) {
            moveSize_->frame = state->frame;
            outside_.hint(copy.mode, state->frame);
        }
        done();
    });
}

void WindowsModule::endMoveSize(bool putBack) {
    if (!moveSize_)
        return;
    const MoveSize copy = *moveSize_;
    moveSize_.reset();
    capturedToken_.reset();
    if (putBack)
        enqueue(copy.id, [this, copy](Done done) {
            setFrame(copy.id, copy.start);
            done();
        });
    outside_.capture(false);
    outside_.hint(std::nullopt, copy.frame);
}

void WindowsModule::watchdog(int armed) {
    if (moveSize_ && moveSize_->tick == armed)
        endMoveSize(false);
}

// ---------------------------------------------------------------- window list

void WindowsModule::windowsChanged(const std::vector<WindowInfo>& windows) {
    if (!running_)
        return;
    if (moveSize_) {
        const auto focused = std::ranges::find_if(windows, &WindowInfo::isFocused);
        if (focused == windows.end() || focused->id != moveSize_->id)
            endMoveSize(false);
    }
    std::set<std::uint32_t> ids;
    for (const WindowInfo& w : windows)
        ids.insert(w.id);
    book_.keep(ids);
    std::erase_if(expected_, [&](const auto& e) { return !ids.contains(e.first); });
    std::vector<Moved> foreign;
    for (const Moved& move : history_.update(windows, outside_.now())) {
        const auto it = expected_.find(move.window.id);
        if (it != expected_.end() && move.window.frame.isNear(it->second, frameTolerance))
            expected_.erase(it);
        else
            foreign.push_back(move);
    }
    if (!foreign.empty())
        foreignMoves(foreign);
}

} // namespace dovrane::app
