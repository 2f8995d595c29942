#pragma once

// The shared application object: a program that has one is a running
// application of the workspace, listed under its bundle identifier (the
// main bundle's, or $SIMMAC_BUNDLE_ID where a test gives one), so that
// other processes find it with `NSRunningApplication::runningApplications`.

namespace mac {

class NSApplication {
public:
    /// Made on first use, which registers this process; kept for the life
    /// of the process. Any thread.
    static NSApplication& shared();

private:
    NSApplication();
};

} // namespace mac
