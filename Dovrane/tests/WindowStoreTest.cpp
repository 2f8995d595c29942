// The window store on the simulated Mac, in process, with a manual clock:
// it follows apps and windows through Accessibility and workspace
// notifications and the reconcile pass, backs off from apps that refuse,
// and publishes every change.

#include "windows/WindowStore.h"

#include "InProcessMac.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace dovrane;
using namespace dovrane::windows;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

sim::App makeApp(std::string bundleID, std::string name) {
    sim::App app;
    app.bundleID = std::move(bundleID);
    app.name = std::move(name);
    return app;
}

// Two displays side by side, the first with two spaces. Finder's dialog and the Dock's window on
// layer 20 are there to be left out, so a started store lists Documents alone. TextEdit is
// installed but not running, which lets a test launch it.
const sim::Json scenario = sim::Json::parse(R"({
  "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true, "spaces": [1, 2]},
               {"id": 2, "frame": [1440, 0, 1920, 1080], "spaces": [3]}],
  "trust": {"Dovrane": {"accessibility": true}},
  "installed": [
    {"path": "/Applications/TextEdit.app", "bundleID": "com.apple.TextEdit", "name": "TextEdit",
     "windows": [{"title": "Untitled", "frame": [200, 150, 600, 400]}]}
  ],
  "apps": [
    {"bundleID": "com.apple.finder", "name": "Finder",
     "windows": [{"title": "About", "subrole": "AXDialog", "frame": [10, 10, 100, 100]},
                 {"title": "Documents", "frame": [100, 100, 800, 500]}]},
    {"bundleID": "com.apple.Dock", "name": "Dock", "policy": "accessory",
     "windows": [{"title": "Dock", "layer": 20, "frame": [0, 850, 1440, 50]}]}
  ],
  "frontmost": "Finder"
})");

// Runs a store against the simulated Mac on one manual loop. runUntilIdle() plays the work already
// due, while advance() also moves time on, so the choice between them shows which updates wait for
// a delay.
class WindowStoreTest : public testing::Test, protected InProcessMac {
protected:
    void SetUp() override {
        world.load(scenario);
        // The world takes its time from the loop, so both move together when a test advances.
        world.setClock([this] { return loop.clock().uptime(); });
        store.addListener(
            [this](const std::vector<WindowInfo>& list) { published.push_back(list); });
    }

    // Boils the store's list down to titles in its order, with (min) for a minimised window and *
    // for the focused one, so one ElementsAre checks order, state and focus together.
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const WindowInfo& w : store.windows())
            result.push_back(w.title + (w.isMinimised ? " (min)" : "") + (w.isFocused ? " *" : ""));
        return result;
    }

    pid_t pidOf(const std::string& name) {
        for (const sim::App& app : world.apps())
            if (app.name == name)
                return app.pid;
        return 0;
    }

    std::vector<std::vector<WindowInfo>> published;
};

TEST_F(WindowStoreTest, FollowsASessionOfLaunchesWindowsAndQuitsWithFocusHistory) {
    store.start();
    loop.runUntilIdle();
    ASSERT_TRUE(store.running());
    EXPECT_THAT(titles(), ElementsAre("Documents *")); // no dialogs, no accessory apps
    const std::uint32_t documents = numberOf("Documents");
    EXPECT_THAT(store.focusHistory(), ElementsAre(documents));

    const pid_t textEdit = *world.launch("TextEdit");
    // 0.2 s covers the gathering delay of about 0.1 s that the burst test below measures.
    loop.advance(0.2);
    EXPECT_THAT(titles(), ElementsAre("Documents", "Untitled *"));
    const std::uint32_t untitled = numberOf("Untitled");
    EXPECT_THAT(store.focusHistory(), ElementsAre(untitled, documents));
    EXPECT_EQ(store.windows()[1].bundleID, "com.apple.TextEdit");

    const auto report =
        world.openWindow(textEdit, {.title = "Report", .frame = {300, 300, 500, 400}});
    loop.advance(0.2);
    EXPECT_THAT(titles(), ElementsAre("Documents", "Untitled", "Report *"));

    // A move needs no time to pass: the new frame is in the store as soon as the loop has run its
    // queue.
    world.moveWindow(untitled, {10, 40, 640, 480});
    loop.runUntilIdle();
    EXPECT_EQ(store.windows()[1].frame, (Rect{10, 40, 640, 480}));
    // x = 2000 lies within the second display, which spans 1440 to 3360.
    world.moveWindow(untitled, {2000, 40, 640, 480});
    loop.runUntilIdle();
    EXPECT_EQ(store.windows()[1].displayID, 2u);

    // Minimising the focused window passes the focus to Untitled, which thereby moves ahead of
    // Report in the history.
    world.setMinimised(*report, true);
    loop.advance(0.2);
    EXPECT_THAT(titles(), ElementsAre("Documents", "Untitled *", "Report (min)"));

    store.focus(documents);
    // The history changes within the call, before the loop has run the raise on Finder's queue.
    EXPECT_THAT(store.focusHistory(), ElementsAre(documents, untitled, *report));
    loop.advance(1.0); // the raise on Finder's queue, then the re-read 0.5 s later
    EXPECT_EQ(world.frontmostApp()->name, "Finder");
    EXPECT_EQ(store.focusedID(), documents);

    world.closeWindow(untitled);
    loop.advance(0.2);
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Report (min)"));
    EXPECT_THAT(store.focusHistory(), ElementsAre(documents, *report));

    world.quit(textEdit);
    loop.runUntilIdle();
    EXPECT_THAT(titles(), ElementsAre("Documents *"));
    EXPECT_THAT(store.focusHistory(), ElementsAre(documents));
}

TEST_F(WindowStoreTest, ABurstOfNotificationsFromOneAppGivesOneRescan) {
    // Every rescan takes the displays for its records; nothing else here does.
    int rescans = 0;
    const pid_t notes = world.addApp(makeApp("com.example.Notes", "Notes"));
    WindowStore::Outside outside = dovrane::desktop::windowStoreOutside(loop, [&rescans] {
        ++rescans;
        return dovrane::desktop::readScreens();
    });
    // A store of its own, built on the counting callback; the fixture's store stays unstarted
    // here.
    WindowStore counted(loop, outside);
    counted.addListener([this](const std::vector<WindowInfo>& list) { published.push_back(list); });
    counted.start();
    loop.runUntilIdle();
    // Starting up publishes and rescans too, so both tallies begin again before the burst.
    published.clear();
    rescans = 0;
    for (const char* title : {"A", "B", "C"})
        world.openWindow(notes, {.title = title});
    world.closeWindow(numberOf("A"));
    // The delay ends between 0.09 and 0.11 s after the burst: until then nothing is out, and
    // afterwards a single rescan covers three openings and a closing.
    loop.advance(0.09);
    EXPECT_THAT(published, IsEmpty());
    loop.advance(0.02);
    EXPECT_EQ(rescans, 1);
    ASSERT_EQ(published.size(), 1u);
    ASSERT_EQ(published[0].size(), 3u);
    // Appended in the order the app lists them, front to back.
    EXPECT_EQ(published[0][1].title, "C");
    EXPECT_EQ(published[0][2].title, "B");
}

TEST_F(WindowStoreTest, WindowsOnOtherSpacesJoinThroughTheAllSpacesListing) {
    // The window opens while space 2 is shown, and switching back to space 1 hides it before the
    // store starts.
    world.call("space", sim::Json{{"display", 1}, {"space", 2}}, {});
    world.openWindow(pidOf("Finder"), {.title = "Elsewhere"});
    world.call("space", sim::Json{{"display", 1}, {"space", 1}}, {});
    store.start();
    loop.runUntilIdle();
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Elsewhere"));
}

TEST_F(WindowStoreTest, AnAppThatRefusesIsRegisteredAfterTheBackOff) {
    const pid_t notes = world.addApp(makeApp("com.example.Notes", "Notes"), {{.title = "Note"}});
    const pid_t legacy = world.addApp(makeApp("com.example.Legacy", "Legacy"), {{.title = "Old"}});
    // Notes refuses twice and then accepts, so its tries fall at 0, 0.5 and 1.5 s. Legacy refuses
    // the one notification named, which counts as a lasting refusal and not as one to retry.
    world.scriptAccessibility(notes, 0, 2);
    world.scriptAccessibility(legacy, 0, 0, {"AXUIElementDestroyed"});
    store.start();
    loop.runUntilIdle();
    EXPECT_FALSE(store.observes(notes));
    EXPECT_EQ(store.retries().at(notes).attempts, 1);
    loop.advance(0.49);
    EXPECT_FALSE(store.observes(notes));
    loop.advance(0.01); // 0.5 s after the first refusal
    EXPECT_EQ(store.retries().at(notes).attempts, 2);
    loop.advance(0.99);
    EXPECT_FALSE(store.observes(notes));
    loop.advance(0.01); // 1 s after the second
    EXPECT_TRUE(store.observes(notes));
    // Success removes the entry, and with it the count of attempts.
    EXPECT_FALSE(store.retries().contains(notes));
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Note"));

    // One without window notifications is never tried again, even by the
    // reconcile pass.
    EXPECT_EQ(store.retries().at(legacy).notBefore, std::numeric_limits<double>::infinity());
    loop.advance(5.0);
    EXPECT_FALSE(store.observes(legacy));
}

TEST_F(WindowStoreTest, AnAppThatNeverAnswersBacksOffWithoutHoldingUpTheOthers) {
    const pid_t hung = world.addApp(makeApp("com.example.Hung", "Hung"), {{.title = "Frozen"}});
    world.scriptAccessibility(hung, -1);
    store.start();
    loop.runUntilIdle();
    // Documents is listed although Hung's registration has failed: the failure keeps back that
    // app's own windows alone.
    EXPECT_THAT(titles(), ElementsAre("Documents *"));
    EXPECT_EQ(store.retries().at(hung).attempts, 1);
    world.scriptAccessibility(hung, 0); // it recovers
    // The first back-off is 0.5 s, so the recovered app is picked up by its second try.
    loop.advance(0.5);
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Frozen"));
}

TEST_F(WindowStoreTest, TheReconcilePassDropsADeadProcessAndIgnoresAPhantomWindow) {
    // Phantom is in the window server's list but not open to Accessibility, so a rescan cannot
    // turn it into an entry.
    const pid_t ghost =
        world.addApp(makeApp("com.example.Ghost", "Ghost"),
                     {{.title = "Seen"}, {.title = "Phantom", .accessible = false}});
    store.start();
    loop.runUntilIdle();
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Seen"));
    const std::uint32_t phantom = numberOf("Phantom");

    // Rescanned once, then left alone, like Finder's dialog.
    loop.advance(5.0);
    const std::uint32_t about = numberOf("About");
    EXPECT_THAT(store.ignored(), ElementsAre(about, phantom));

    // The process dies and its terminate notification is lost.
    world.vanish(ghost);
    // Without the notification, running the queue changes nothing; the next pass, within 5 s,
    // notices that the process is gone.
    loop.runUntilIdle();
    EXPECT_THAT(titles(), ElementsAre("Documents *", "Seen"));
    loop.advance(5.0);
    EXPECT_THAT(titles(), ElementsAre("Documents *"));
    EXPECT_FALSE(store.observes(ghost));
    EXPECT_THAT(store.ignored(), ElementsAre(about)); // its number left the window server

    // Still, a pass asks for the running apps and the window list alone:
    // the listed apps' processes are not looked for one by one.
    const std::size_t before = world.callsFrom("Dovrane");
    loop.advance(5.0);
    EXPECT_EQ(world.callsFrom("Dovrane") - before, 2u);
}

TEST_F(WindowStoreTest, StopPublishesAnEmptyListEveryTime) {
    std::vector<std::size_t> changes;
    // onChange is watched beside the listener from SetUp: both have to hear of each stop once,
    // even of the first, when the store has not been started.
    store.onChange = [&](const std::vector<WindowInfo>& list) { changes.push_back(list.size()); };
    store.stop();
    EXPECT_THAT(changes, ElementsAre(0u));
    EXPECT_EQ(published.size(), 1u);
    store.start();
    loop.runUntilIdle();
    changes.clear();
    published.clear();
    store.stop();
    EXPECT_THAT(changes, ElementsAre(0u));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_THAT(published[0], IsEmpty());
    EXPECT_FALSE(store.running());
    // Work in flight finds the store stopped and changes nothing.
    world.openWindow(pidOf("Finder"), {.title = "Late"});
    // 6 s outlasts both the gathering delay and a reconcile pass, so anything still scheduled
    // would have shown.
    loop.advance(6);
    EXPECT_THAT(store.windows(), IsEmpty());
}

TEST_F(WindowStoreTest, WithoutTrustTheStoreStaysStoppedAndTheDumpSaysSo) {
    world.setTrust("Dovrane", {});
    store.start();
    EXPECT_FALSE(store.running());
    EXPECT_EQ(store.dumpText(), "Accessibility not granted\n");
}

TEST_F(WindowStoreTest, TheDumpWritesOneLinePerWindow) {
    // The process id keeps test runs side by side out of each other's files.
    const std::string home =
        (std::filesystem::temp_directory_path() / ("window-dump-" + std::to_string(::getpid())))
            .string();
    WindowStore::Outside outside =
        dovrane::desktop::windowStoreOutside(loop, [] { return dovrane::desktop::readScreens(); });
    outside.homeFolder = [&] { return home; };
    WindowStore dumped(loop, outside);
    // An empty bundle ID is written as -, a tab in the title goes through as it is, and the frame
    // is cut towards zero: 1.9 gives 1 and -2.5 gives -2, where rounding down would give -3.
    world.addApp(makeApp("", "bare"), {{.title = "tab\there", .frame = {1.9, -2.5, 300.7, 200}}});
    // The fraction of the second is dropped: .75 still prints as 08:00:00.
    loop.manualClock().setWallTime(1'800'000'000.75);
    dumped.dumpToLog();
    loop.runUntilIdle();
    std::ifstream in(home + "/Library/Logs/Dovrane-windows.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string documents = std::to_string(numberOf("Documents"));
    const std::string bare = std::to_string(numberOf("tab\there"));
    // The dump starts the store; its list fills as registrations complete.
    EXPECT_EQ(text.str(), "2027-01-15 08:00:00 +0000 0 windows\n");
    // By now the store runs and has both windows. No loop run follows, so the file must be written
    // before dumpToLog() returns, and it replaces the first dump rather than adding to it.
    dumped.dumpToLog();
    std::stringstream again;
    again << std::ifstream(home + "/Library/Logs/Dovrane-windows.txt").rdbuf();
    EXPECT_EQ(again.str(),
              "2027-01-15 08:00:00 +0000 2 windows\n" + documents + "\t" +
                  std::to_string(pidOf("Finder")) +
                  "\tcom.apple.finder\t\"Documents\"\t100,100 800x500\t-\tfocused\tdisplay 1\n" +
                  bare + "\t" + std::to_string(pidOf("bare")) +
                  "\t-\t\"tab\there\"\t1,-2 300x200\t-\t-\tdisplay 1\n");
    std::filesystem::remove_all(home);
}

} // namespace
