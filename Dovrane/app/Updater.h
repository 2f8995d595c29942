#pragma once

// The software-update controller: made once, on first use at start-up, with
// its updater started, and kept for the life of the process. A stand-in that
// checks nothing remote; the General settings page reads and sets its
// automatic check and asks it to check now.

namespace dovrane::app {

class UpdaterController {
public:
    static UpdaterController& shared() {
        static UpdaterController controller;
        return controller;
    }

    bool automaticallyChecksForUpdates() const { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) { automatic_ = on; }
    /// There is no update feed to ask.
    void checkForUpdates() {}

private:
    UpdaterController() = default;
    bool automatic_ = true;
};

} // namespace dovrane::app
