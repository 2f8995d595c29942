#pragma once

// The software-update controller: made with the app, its updater started at
// start-up, and kept for the life of the process. A stand-in that
// checks nothing remote; the General settings page reads and sets its
// automatic check and asks it to check now.

namespace dovrane::app {

class UpdaterController {
public:
    bool automaticallyChecksForUpdates() const { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) { automatic_ = on; }
    /// There is no update feed to ask.
    void checkForUpdates() {}

private:
    bool automatic_ = true;
};

} // namespace dovrane::app
