#include "mac/ScreenLock.h"

#include "sim/client/Link.h"

#include <dlfcn.h>

namespace mac {

namespace {

/// The stand-in's lock reaches the simulated Mac: the screen is locked.
void tellWorldLocked() {
    sim::callOrNone("screen.lock", sim::Json::object());
}

} // namespace

const std::string& loginFrameworkPath() {
    static const std::string path = DOVRANE_LOGIN_FRAMEWORK;
    return path;
}

bool lockScreen() {
    return lockScreen(loginFrameworkPath());
}

bool lockScreen(const std::string& frameworkPath) {
    void* framework = dlopen(frameworkPath.c_str(), RTLD_LAZY);
    if (!framework)
        return false;
    void* lock = dlsym(framework, "SACLockScreenImmediate");
    if (!lock) {
        dlclose(framework);
        return false;
    }
    if (void* tell = dlsym(framework, "DovraneLoginStandInTell"))
        reinterpret_cast<void (*)(void (*)())>(tell)(&tellWorldLocked);
    // What it returns says nothing we act on.
    reinterpret_cast<int (*)()>(lock)();
    return true;
}

} // namespace mac
