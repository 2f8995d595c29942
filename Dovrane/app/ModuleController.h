#pragma once

// The eight feature modules and the reconciler that starts and stops them:
// whenever the settings or the Accessibility trust change, the modules no
// longer wanted stop, then the newly wanted ones start. The only place that
// starts or stops modules, apart from the keyboard module's clean-up of a
// helper left from an earlier run.
//
// Main thread only.

#include "DovraneKit/EnumSet.h"
#include "DovraneKit/Prefs.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane::app {

/// A feature module: one shared object for the life of the process.
class ModuleController {
public:
    virtual ~ModuleController() = default;
    /// Brings the feature up. Called only while the module is not running.
    virtual void start() = 0;
    /// Takes the feature down and undoes what it changed. Called only while
    /// the module runs.
    virtual void stop() = 0;
};

class ModuleRegistry {
public:
    /// Each module with its object, in the order of `Module`.
    using Table = std::vector<std::pair<Module, ModuleController*>>;

    struct Outside {
        /// The current settings record.
        std::function<const Prefs&()> prefs;
        /// The current Accessibility trust.
        std::function<bool()> trusted;
        /// Builds the table, creating each module's object in table order.
        /// Called once, when a module first has to start or stop.
        std::function<Table()> build;
        /// The keyboard module's clean-up of a helper left registered by an
        /// earlier run.
        std::function<void()> stopLeftover;
        /// A line of the modules' system log.
        std::function<void(std::string_view line)> log;
    };

    explicit ModuleRegistry(Outside outside)
        : outside_(std::move(outside)) {}

    /// Stops the running modules that are no longer wanted, then starts the
    /// wanted ones that are not running, each group in table order.
    void reconcile();
    /// Stops every running module; starts nothing.
    void stopAll();
    /// A quit's stops: every running module stops, one per turn of the main
    /// loop (`nextTurn` runs its block on a later turn), then `done` runs.
    /// From the first call on, reconciliation starts and stops nothing, so
    /// a settings or trust change mid-quit brings nothing back up.
    void stopAllForQuit(std::function<void(std::function<void()>)> nextTurn,
                        std::function<void()> done);

    EnumSet<Module> running() const { return running_; }

private:
    ModuleController* controller(Module module);
    void stop(Module module);
    void start(Module module);
    void stopNextForQuit(std::function<void(std::function<void()>)> nextTurn,
                         std::function<void()> done);

    Outside outside_;
    std::optional<Table> table_;
    EnumSet<Module> running_;
    bool leftoverChecked_ = false;
    bool quitting_ = false;
};

} // namespace dovrane::app
