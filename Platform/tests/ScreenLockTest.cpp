#include "mac/ScreenLock.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace mac;

namespace {

/// How often the stand-in framework has locked the screen in this process.
int standInLocks() {
    // RTLD_NOLOAD gives a handle only to a library already loaded, so asking does not load it.
    void* framework = dlopen(loginFrameworkPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!framework)
        return 0;
    auto count = reinterpret_cast<int (*)()>(dlsym(framework, "DovraneLoginStandInLocks"));
    const int n = count ? count() : -1;
    dlclose(framework);
    return n;
}

} // namespace

TEST(ScreenLock, CallsTheLoginFramework) {
    const int before = standInLocks();
    EXPECT_TRUE(lockScreen());
    EXPECT_EQ(standInLocks(), before + 1);
    EXPECT_TRUE(lockScreen());
    EXPECT_EQ(standInLocks(), before + 2);
}

TEST(ScreenLock, MissingFrameworkOrFunctionIsReported) {
    EXPECT_FALSE(lockScreen("/System/Library/PrivateFrameworks/nowhere.framework/login"));
    EXPECT_FALSE(lockScreen(DOVRANE_LOGIN_FRAMEWORK_WITHOUT_LOCK));
}
