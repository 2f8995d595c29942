// Hiding the Dock and putting it back: which tools run, what the app keeps
// of the user's setting, and the order of queued jobs.

#include "taskbar/Dock.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

/// The Dock's setting, the app's record and the tools, in memory.
struct FakeDock {
    bool autohide = false;
    std::optional<PlistValue> saved;
    bool defaultsStarts = true;
    bool defaultsWrites = true;
    std::vector<std::string> ran;
    std::vector<std::string> logged;

    // The closures hold a pointer to this object, so the fake must outlive the tools and every job
    // that uses them.
    DockTools tools() {
        DockTools t;
        t.dockAutohide = [this] { return autohide; };
        t.savedAutohide = [this] { return saved; };
        t.setSavedAutohide = [this](std::optional<PlistValue> v) { saved = std::move(v); };
        // The command line is recorded before the outcome is decided, so a tool that fails to
        // start still shows up in `ran`.
        t.run = [this](const std::string& path, const std::vector<std::string>& args) {
            std::string line = path;
            for (const std::string& a : args)
                line += " " + a;
            ran.push_back(line);
            // Restarting the Dock succeeds and changes nothing here; the setting moves only
            // through the defaults tool.
            if (path != "/usr/bin/defaults")
                return true;
            if (!defaultsStarts)
                return false;
            // The last argument is the value being written, "true" or "false". With
            // `defaultsWrites` off the tool still reports success, but the setting keeps its old
            // value.
            if (defaultsWrites)
                autohide = args.back() == "true";
            return true;
        };
        t.log = [this](const std::string& line) { logged.push_back(line); };
        return t;
    }
};

// These lines must match what `run` records: the path, then each argument after one space.
const std::string dockWriteOn = "/usr/bin/defaults write com.apple.dock autohide -bool true";
const std::string dockWriteOff = "/usr/bin/defaults write com.apple.dock autohide -bool false";
const std::string dockRestart = "/usr/bin/killall Dock";

// Each row hides and then restores on one fake, so the record and the setting left by the first
// job are the input of the second. In the second row the Dock starts shown: hiding stores false
// and turns autohide on, and restoring finds that record, turns autohide off and erases it.
TEST(DockTest, HidingAndRestoringAsTheTableSays) {
    struct Case {
        const char* what;
        bool autohide;
        std::optional<PlistValue> saved;
        std::function<void(FakeDock&)> between; // after hiding, before restoring
        std::vector<std::string> hideRuns;
        std::optional<PlistValue> savedAfterHide;
        std::vector<std::string> restoreRuns;
        std::optional<PlistValue> savedAfterRestore;
        bool autohideAfter;
    };
    const Case cases[] = {
        {"the user's Dock already hides",
         true,
         std::nullopt,
         {},
         {},
         std::nullopt,
         {},
         std::nullopt,
         true},
        {"shown: hidden, then shown again",
         false,
         std::nullopt,
         {},
         {dockWriteOn, dockRestart},
         PlistValue(false),
         {dockWriteOff, dockRestart},
         std::nullopt,
         false},
        {"the user switched hiding off meanwhile",
         false,
         std::nullopt,
         [](FakeDock& d) { d.autohide = false; },
         {dockWriteOn, dockRestart},
         PlistValue(false),
         {},
         std::nullopt,
         false},
        {"a record of an earlier run stays",
         true,
         PlistValue(false),
         {},
         {},
         PlistValue(false),
         {dockWriteOff, dockRestart},
         std::nullopt,
         false},
        {"a record that is no Boolean is left alone",
         false,
         PlistValue("yes"),
         {},
         {dockWriteOn, dockRestart},
         PlistValue("yes"),
         {},
         PlistValue("yes"),
         true},
    };
    for (const Case& c : cases) {
        FakeDock dock;
        dock.autohide = c.autohide;
        dock.saved = c.saved;
        hideDockJob(dock.tools());
        EXPECT_EQ(dock.ran, c.hideRuns) << c.what;
        EXPECT_EQ(dock.saved, c.savedAfterHide) << c.what;
        // Most rows leave this empty, and calling an empty std::function throws.
        if (c.between)
            c.between(dock);
        // Cleared so that the next comparison sees the restore's tools alone; the record and the
        // setting stay.
        dock.ran.clear();
        restoreDockJob(dock.tools());
        EXPECT_EQ(dock.ran, c.restoreRuns) << c.what;
        EXPECT_EQ(dock.saved, c.savedAfterRestore) << c.what;
        EXPECT_EQ(dock.autohide, c.autohideAfter) << c.what;
        EXPECT_TRUE(dock.logged.empty()) << c.what;
    }
}

// Both failures must end alike: the record stays and one line is logged. When the tool starts,
// `run` returns true although nothing changed, so the failure shows only in the setting read back
// afterwards.
TEST(DockTest, AFailedRestoreKeepsTheRecordForTheNextStart) {
    for (const bool starts : {false, true}) {
        FakeDock dock;
        // The state a hide leaves behind: autohide on, with a record that it was off before.
        dock.autohide = true;
        dock.saved = PlistValue(false);
        // The tool does not start, or exits 0 without the Dock taking it.
        dock.defaultsStarts = starts;
        dock.defaultsWrites = false;
        restoreDockJob(dock.tools());
        // The Dock is restarted even after the write failed.
        EXPECT_EQ(dock.ran, (std::vector<std::string>{dockWriteOff, dockRestart})) << starts;
        EXPECT_EQ(dock.saved, PlistValue(false)) << starts;
        EXPECT_EQ(dock.logged.size(), 1u) << starts;

        // The next start's restore gets through.
        dock.defaultsStarts = dock.defaultsWrites = true;
        // The same fake goes on, so this restore works from the record the failed one kept. Had
        // that been erased, nothing would say that the Dock was shown before.
        restoreDockJob(dock.tools());
        EXPECT_FALSE(dock.saved) << starts;
        EXPECT_FALSE(dock.autohide) << starts;
    }
}

// The setter returns nothing, so a refused write can be noticed only by reading the record back.
// Without a record a hidden Dock could not be put back later, which is why no tool may run at all.
TEST(DockTest, ADockWhoseRecordCannotBeStoredIsLeftAlone) {
    FakeDock dock;
    DockTools tools = dock.tools();
    tools.setSavedAutohide = [](std::optional<PlistValue>) {}; // the write is refused
    hideDockJob(tools);
    EXPECT_TRUE(dock.ran.empty());
    EXPECT_FALSE(dock.autohide);
    EXPECT_EQ(dock.logged, std::vector<std::string>{"Dovrane: the Dock is left as it is: the "
                                                    "record that would put it back could not be "
                                                    "stored"});
}

// Queued jobs wait until the loop is run, so `ran` is still empty after both calls. The final
// state depends on the order: the restore has to find the record that the hide stores.
TEST(DockTest, JobsRunInTheOrderTheyWereQueued) {
    mac::ManualLoop loop;
    const auto queue = loop.makeSerialQueue("dock", mac::QoS::defaultQoS);
    FakeDock dock;
    queue->async([&] { hideDockJob(dock.tools()); });
    queue->async([&] { restoreDockJob(dock.tools()); });
    EXPECT_TRUE(dock.ran.empty());
    loop.runUntilIdle();
    EXPECT_EQ(dock.ran,
              (std::vector<std::string>{dockWriteOn, dockRestart, dockWriteOff, dockRestart}));
    EXPECT_FALSE(dock.autohide);
    EXPECT_FALSE(dock.saved);
}

} // namespace
} // namespace dovrane::taskbar
