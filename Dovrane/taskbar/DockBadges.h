#pragma once

// The badges apps put on their Dock tiles, read from the Dock's
// Accessibility tree every 5 s off the main thread, kept by bundle
// identifier, and told to the taskbar as the set of apps whose badge
// changed. Runs while the taskbar runs with badges on. Main thread, except
// the walk of the Dock's tree.

#include "DovraneKit/Scheduling.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::taskbar {

class DockBadges {
public:
    /// Bundle identifier → badge text (empty for a dot).
    using Badges = std::map<std::string, std::string>;

    struct Outside {
        /// The process id of the first running Dock.
        std::function<std::optional<std::int32_t>()> dockPid;
        /// The Dock's tiles and their badges; called off the main thread.
        std::function<Badges(std::int32_t pid)> walk;

        static Outside system();
    };

    static constexpr double interval = 5.0;

    DockBadges(Scheduler& scheduler, Outside outside);
    ~DockBadges();

    /// Told after every read that changed something, with the apps whose
    /// badge changed.
    std::function<void(const std::vector<std::string>&)> onChange;

    /// Reads at once, then every 5 s. Does nothing when started.
    void start();
    /// Stops reading and forgets the badges, without telling `onChange`.
    void stop();
    bool started() const { return timer_ != nullptr; }

    std::optional<std::string> badge(const std::string& bundleID) const;

private:
    void read();
    void apply(Badges next);

    Scheduler& scheduler_;
    Outside outside_;
    Badges badges_;
    std::shared_ptr<Timer> timer_;
    bool reading_ = false;
    /// Walks that end after the object is gone find this expired.
    std::shared_ptr<DockBadges*> self_;
};

} // namespace dovrane::taskbar
