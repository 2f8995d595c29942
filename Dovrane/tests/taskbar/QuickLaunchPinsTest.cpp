// The pinned apps and the Quick Launch strip: pinning, the order a drag
// leaves, and opening, showing and removing a strip's path.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

TEST_F(TaskbarModuleTest, PinAppendsAndUnpinRemovesEveryOccurrence) {
    prefs.pinned = {"a", "b", "a"};
    module->start();
    for (const auto& entry : actions->tasks.contextMenu(singleItem(pinnedButton("a")).kind))
        if (entry.title == "Unpin a")
            entry.action();
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b"}));
    change([](TaskbarPrefs&) {});
    for (const auto& entry : actions->tasks.contextMenu(singleItem(windowButton(3, "c")).kind))
        if (entry.title == "Pin c")
            entry.action();
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(writes, 2);
}

TEST_F(TaskbarModuleTest, ADropWritesThePinnedListOnlyWhenItChanged) {
    prefs.pinned = {"a", "b"};
    module->start();
    windows = {{10, 100, "c", "C", {}, false, false, 1}};
    // Only the order: kept in memory, the bars refreshed (they now list
    // the window that came meanwhile).
    actions->layout.reorder({"c", "a", "b"}, {"a", "b"});
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(made[1]->buttons.size(), 3u);
    // A pinned app moved: one write.
    actions->layout.reorder({"b", "a", "c"}, {"b", "a"});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TaskbarModuleTest, QuickLaunchOpensAppsDocumentsAndFoldersAndRemovesEveryCopy) {
    using L = std::vector<std::string>;
    const auto opening = [&](const std::string& path) {
        log.clear();
        actions->quickLaunch.openPath(path);
        return log;
    };
    EXPECT_EQ(opening("/Applications/Safari.app"),
              (L{"open /Applications/Safari.app", "frontmost 77"}));
    EXPECT_EQ(opening("/Users/me/notes.txt"),
              (L{"open /Users/me/notes.txt with /Applications/TextEdit.app", "frontmost 77"}));
    EXPECT_EQ(opening("/Users/me/Documents"),
              (L{"open /Users/me/Documents with /System/Library/CoreServices/Finder.app",
                 "frontmost 77"}));
    // Only a lower-case ".app" is an app of its own; nothing opens this one.
    EXPECT_EQ(opening("/Applications/Odd.App"),
              (L{"Dovrane: nothing opens /Applications/Odd.App"}));
    // A failed launch is not reported.
    EXPECT_EQ(opening("/Applications/Gone.app"), (L{"open /Applications/Gone.app"}));

    log.clear();
    actions->quickLaunch.revealPath("/Users/me/notes.txt");
    EXPECT_EQ(log, (L{"reveal /Users/me/notes.txt"}));
    EXPECT_EQ(actions->quickLaunch.fileName("/Applications/Safari.app"), "Safari");
    EXPECT_EQ(actions->quickLaunch.fileName("/Users/me/notes.txt"), "notes.txt");

    prefs.quickLaunch = {"/a.app", "/b.txt", "/a.app"};
    actions->quickLaunch.removeFromQuickLaunch("/a.app");
    EXPECT_EQ(prefs.quickLaunch, (std::vector<std::string>{"/b.txt"}));
    EXPECT_EQ(writes, 1);
}

} // namespace
} // namespace dovrane::taskbar::testing
