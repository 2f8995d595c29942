#pragma once

// The shared application object: a program that has one is a running
// application of the workspace, listed under its bundle identifier (the
// main bundle's, or $SIMMAC_BUNDLE_ID where a test gives one), so that
// other processes find it with `NSRunningApplication::runningApplications`.

namespace mac {

/// `NSApplication.ActivationPolicy`: whether the app has a Dock icon and a
/// menu bar of its own.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

class NSApplication {
public:
    /// Made on first use, which registers this process; kept for the life
    /// of the process. Any thread.
    static NSApplication& shared();

    /// False when the world refused it. The world lists the app with its
    /// policy (`simmac apps`).
    bool setActivationPolicy(ActivationPolicy policy);
    ActivationPolicy activationPolicy() const;

    /// `activate(ignoringOtherApps: true)`: brings this app to the front.
    void activate();
    /// Whether this app is the active (frontmost) one.
    bool isActive() const;

private:
    NSApplication();
};

/// The shared application's calls, for code that holds no reference to it.
bool setAppActivationPolicy(ActivationPolicy policy);
/// Brings this app to the front; whether it is the active app then.
bool activateApp();

} // namespace mac
