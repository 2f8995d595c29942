// The simulated Mac's stand-in for the private login framework
// (login.framework/login). Locking counts, and tells the simulated Mac
// through the hook its loader installed: there is no screen to lock.
// Built a second time without the lock function, as a framework that lacks it.

#include <atomic>

namespace {
std::atomic<int> locks{0};
std::atomic<void (*)()> told{nullptr};
} // namespace

extern "C" {

#ifndef DOVRANE_WITHOUT_LOCK
__attribute__((visibility("default"))) int SACLockScreenImmediate() {
    ++locks;
    if (void (*tell)() = told.load())
        tell();
    return 0;
}
#endif

/// What the simulated Mac's client calls to hear of each lock.
__attribute__((visibility("default"))) void DovraneLoginStandInTell(void (*tell)()) {
    told.store(tell);
}

/// How many times the screen was locked since the library was loaded.
__attribute__((visibility("default"))) int DovraneLoginStandInLocks() {
    return locks.load();
}
}
