// The apps' icons as the taskbar finds and keeps them.

#include "taskbar/AppFaces.h"

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

// Checks two ways of getting at app icons and names: the module's direct appIcon call, and
// AppFaces, which answers from what it has kept and sends lookups to a background job. In the
// second way a request returns empty at first, the job gathers the answers, and a block on the
// main thread announces them as one arrival. The tests hold jobs and blocks in queues, so they
// decide when each half of that path runs, and count calls to tell a kept answer from a new
// lookup.
TEST_F(TaskbarModuleTest, IconsComeFromTheAppsLocationOrItsProcessAndMissesAreNotKept) {
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(iconLookups, 1);
    EXPECT_EQ(module->appIcon("org.example.Tool", 42)->name, "pid 42");
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    // One lookup for TextEdit, one for the process and one for each of the two misses make 1 + 1 +
    // 2 = 4.
    EXPECT_EQ(iconLookups, 4);
}

/// The faces the bars ask for while the workspace answers on another
/// thread: jobs and main-thread blocks are held until the test runs them.
struct BackgroundFaces {
    std::vector<std::function<void()>> jobs, blocks;
    int calls = 0;
    std::vector<taskbar::ArrivedFaces> arrivals;
    std::vector<WindowInfo> windows;
    // Declared last, so it is destroyed first, while the queues and lists that its callbacks reach
    // through this still exist.
    std::unique_ptr<taskbar::AppFaces> faces;

    BackgroundFaces() {
        taskbar::AppFaces::Seam seam;
        seam.windows = [this]() -> const std::vector<WindowInfo>& { return windows; };
        seam.appLocation = [this](const std::string& app) -> std::optional<std::string> {
            ++calls;
            if (app == "com.apple.TextEdit")
                return "/Applications/TextEdit.app";
            return std::nullopt;
        };
        // The path fills both text fields of the icon, so a test can read from the result which
        // file was asked for.
        seam.iconForFile = [this](const std::string& path) -> std::optional<taskbar::AppIcon> {
            ++calls;
            return taskbar::AppIcon{std::nullopt, path, path};
        };
        seam.runningAppIcon = [this](std::int32_t) -> std::optional<taskbar::AppIcon> {
            ++calls;
            return std::nullopt;
        };
        seam.appDisplayName = [this](const std::optional<std::string>& app,
                                     std::optional<std::int32_t>) {
            ++calls;
            return "name of " + app.value_or("?");
        };
        seam.badge = [](const std::string&) { return std::nullopt; };
        seam.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        seam.onMain = [this](std::function<void()> block) { blocks.push_back(std::move(block)); };
        faces = std::make_unique<taskbar::AppFaces>(std::move(seam));
        faces->onArrival([this](const taskbar::ArrivedFaces& f) { arrivals.push_back(f); });
    }

    void runAll() {
        // Taking the list out first means that work queued by a running job cannot disturb the
        // loop; it waits for the next call. Jobs go before blocks so that what they post through
        // onMain is delivered in this same call.
        for (auto all = std::exchange(jobs, {}); auto& job : all)
            job();
        for (auto all = std::exchange(blocks, {}); auto& block : all)
            block();
    }
};

TaskbarButton pinnedOnly(const std::string& app) {
    return {TaskbarButton::Pinned{app}, app, app};
}

TEST(AppFacesInTheBackground, TheBarsAskWithoutWaitingAndHearOnceTheFacesArrive) {
    BackgroundFaces f;
    // Nothing found yet and no call to the workspace here; one job for all.
    EXPECT_FALSE(f.faces->buttonIcon(pinnedOnly("com.apple.TextEdit")));
    EXPECT_EQ(f.faces->appName(BarItem(BarItem::Single{pinnedOnly("com.apple.TextEdit")})), "");
    EXPECT_FALSE(f.faces->buttonIcon(pinnedOnly("org.example.NoIcon")));
    EXPECT_FALSE(f.faces->fileIcon("/Users/me/notes.txt"));
    EXPECT_EQ(f.calls, 0);
    // Four requests, two of them for the same app, share a single job.
    EXPECT_EQ(f.jobs.size(), 1u);

    f.runAll();
    ASSERT_EQ(f.arrivals.size(), 1u);
    // TextEdit was asked for by icon and by name but arrives as one entry, and the app without an
    // icon is announced too.
    EXPECT_EQ(f.arrivals[0].apps,
              (std::set<std::string>{"com.apple.TextEdit", "org.example.NoIcon"}));
    EXPECT_EQ(f.arrivals[0].files, std::set<std::string>{"/Users/me/notes.txt"});

    // Kept: asked again, they answer at once, and an app without an icon
    // is not looked up over and over.
    const int calls = f.calls;
    EXPECT_EQ(f.faces->buttonIcon(pinnedOnly("com.apple.TextEdit"))->name,
              "/Applications/TextEdit.app");
    EXPECT_EQ(f.faces->appName(BarItem(BarItem::Single{pinnedOnly("com.apple.TextEdit")})),
              "name of com.apple.TextEdit");
    EXPECT_FALSE(f.faces->buttonIcon(pinnedOnly("org.example.NoIcon")));
    EXPECT_EQ(f.faces->fileIcon("/Users/me/notes.txt")->seed, "/Users/me/notes.txt");
    // An unchanged count shows that the missing icon was remembered as well, unlike the module's
    // appIcon above, which looks a miss up again.
    EXPECT_EQ(f.calls, calls);
    EXPECT_TRUE(f.jobs.empty());
}

TEST(AppFacesInTheBackground, AnswersForAnOwnerThatIsGoneAreDropped) {
    BackgroundFaces f;
    f.faces->fileIcon("/Users/me/notes.txt");
    // The job is taken out before the owner goes, then run afterwards, as when a slow lookup
    // outlives the taskbar. Whatever it posts lands in f.blocks, which still exists, and must not
    // reach the arrival callback.
    auto jobs = std::exchange(f.jobs, {});
    f.faces.reset();
    for (auto& job : jobs)
        job();
    for (auto& block : f.blocks)
        block();
    EXPECT_TRUE(f.arrivals.empty());
}

} // namespace
} // namespace dovrane::taskbar::testing
