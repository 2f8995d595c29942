// The simulated Mac's stand-in for the private login framework
// (login.framework/login). Locking only counts: there is no screen to lock.
// Built a second time without the lock function, as a framework that lacks it.

#include <atomic>

namespace {
std::atomic<int> locks{0};
}

extern "C" {

#ifndef DOVRANE_WITHOUT_LOCK
__attribute__((visibility("default"))) int SACLockScreenImmediate() {
    ++locks;
    return 0;
}
#endif

/// How many times the screen was locked since the library was loaded.
__attribute__((visibility("default"))) int DovraneLoginStandInLocks() {
    return locks.load();
}
}
