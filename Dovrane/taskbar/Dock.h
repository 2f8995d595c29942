#pragma once

// The Dock changes of the taskbar: hiding the Dock while the bar shows, and
// putting the user's own setting back. They are made as a user would make
// them in a terminal (`defaults write com.apple.dock autohide`, then
// `killall Dock`), in order on one serial queue, which the app's shutdown
// waits for. Whether the app changed the Dock is kept in its own defaults
// ("dockAutohideBefore"), so a Dock hidden by the user is never touched and
// a crash between hiding and restoring is mended by the next start.

#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Scheduling.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

/// What the two jobs act through.
struct DockTools {
    /// The Dock's "autohide", read afresh (a missing key reads false).
    std::function<bool()> dockAutohide;
    /// The app's "dockAutohideBefore" as stored, and writing it (none
    /// removes it).
    std::function<std::optional<PlistValue>()> savedAutohide;
    std::function<void(std::optional<PlistValue>)> setSavedAutohide;
    /// Runs a tool to its end: true when it started and exited with 0.
    /// A tool that cannot start is logged by it.
    std::function<bool(const std::string& path, const std::vector<std::string>& arguments)> run;
    std::function<void(const std::string&)> log;

    static DockTools system();
};

/// The app's Dock changes, in order on their own serial queue,
/// "uk.co.kestovan.dovrane.dock".
class DockChanges {
public:
    DockChanges(Scheduler& scheduler, DockTools tools);

    /// Queues the hide job; returns at once.
    void hide();
    /// Queues the restore job; returns at once.
    void restore();
    /// Returns once every change queued so far has finished.
    void wait();
    /// Runs `done` on the main queue once every change queued so far has
    /// finished; returns at once.
    void whenDone(Block done);

private:
    Queue& main_;
    DockTools tools_;
    std::shared_ptr<Queue> queue_;
};

/// The jobs themselves, on the calling thread.
void hideDockJob(const DockTools& tools);
void restoreDockJob(const DockTools& tools);

} // namespace dovrane::taskbar
