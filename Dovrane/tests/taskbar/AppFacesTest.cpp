// The apps' icons as the taskbar finds and keeps them.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

TEST_F(TaskbarModuleTest, IconsComeFromTheAppsLocationOrItsProcessAndMissesAreNotKept) {
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(iconLookups, 1);
    EXPECT_EQ(module->appIcon("org.example.Tool", 42)->name, "pid 42");
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    EXPECT_EQ(iconLookups, 4);
}

} // namespace
} // namespace dovrane::taskbar::testing
