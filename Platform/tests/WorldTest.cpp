// The simulated Mac in process: the scenario, the window server's list and
// each app's Accessibility tree, as the programs read and change them.

#include "sim/World.h"

#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Pasteboard.h"
#include "mac/ServiceManagement.h"
#include "mac/SymbolicHotKeys.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "sim/client/Link.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace mac;
using dovrane::Point;
using dovrane::Rect;
using dovrane::Size;
using testing::ElementsAre;

namespace {

// Drives a simulated Mac from two sides: the mac calls a program would make, and the sim::World
// object behind them, so that a change made on one side can be checked on the other. The fixture
// gives each test a fresh world with the two-app scenario and an in-process session built on it;
// tests that need other apps, agents or hot keys load a further scenario. Windows go by number in
// the window list and by element in the Accessibility tree, and some tests cross between the two.
// The last two tests install a link that counts the questions reaching the world.
class WorldTest : public testing::Test {
protected:
    void SetUp() override { world.loadFile(DOVRANE_TEST_DATA "/two-apps.json"); }

    // Gives the first app of that name, or 0 when there is none; callers use the result unchecked,
    // so a misspelt name shows up as a failing call further on.
    pid_t pidOf(const std::string& name) {
        for (const sim::App& app : world.apps())
            if (app.name == name)
                return app.pid;
        return 0;
    }

    std::vector<std::string> titlesFrontToBack() {
        std::vector<std::string> titles;
        for (const sim::Window& w : world.windows())
            titles.push_back(w.title);
        return titles;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read std::get throws, as at() does for an index past the end, and either ends the test as a
    // failure.
    AXUIElement child(const AXUIElement& parent, std::size_t index) {
        AXValue value;
        EXPECT_EQ(AXUIElementCopyAttributeValue(parent, "AXChildren", value), kAXErrorSuccess);
        return std::get<std::vector<AXUIElement>>(value).at(index);
    }

    // A refused read gives a marker text instead of failing the test, which lets the token scan
    // below ask elements that have no such attribute. A value that is read but is not a string
    // still throws.
    std::string stringOf(const AXUIElement& e, const char* attribute) {
        AXValue value;
        if (AXUIElementCopyAttributeValue(e, attribute, value) != kAXErrorSuccess)
            return "<error>";
        return std::get<std::string>(value);
    }

    // Declared before the session, which is built from it; members are destroyed in reverse order,
    // so the session ends while the world still exists.
    sim::World world;
    sim::InProcess session{world};
};

TEST_F(WorldTest, ScenarioSeedsAppsWindowsInFrontToBackOrderAndTheFrontmostApp) {
    EXPECT_THAT(titlesFrontToBack(), ElementsAre("Start Page", "Downloads", "Documents"));
    const auto front = NSWorkspace::frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.apple.Safari");
    EXPECT_GE(front->processIdentifier, sim::firstSimulatedPid);
    ASSERT_EQ(CGGetActiveDisplayList().size(), 2u);
    EXPECT_EQ(CGMainDisplayID(), 1u);
    // TextEdit is found although it is not running: the launch test below is what starts it.
    EXPECT_EQ(NSWorkspace::urlForApplication("com.apple.TextEdit"), "/Applications/TextEdit.app");
}

TEST_F(WorldTest, ABadScenarioIsRefusedWithWhatWasWrong) {
    // The frame has two numbers where four are needed.
    EXPECT_THROW(
        world.load(sim::Json{{"apps", {{{"name", "X"}, {"windows", {{{"frame", {1, 2}}}}}}}}}),
        std::runtime_error);
    try {
        world.load(sim::Json{{"frontmost", "Nobody"}});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "scenario: no app \"Nobody\" to put in front");
    }
}

TEST_F(WorldTest, SettingAWindowsPositionThroughAccessibilityMovesItInTheWindowList) {
    const AXUIElement app = AXUIElementCreateApplication(pidOf("Finder"));
    AXValue windows;
    ASSERT_EQ(AXUIElementCopyAttributeValue(app, "AXWindows", windows), kAXErrorSuccess);
    // The app's windows come front to back, so Downloads is at 0 and Documents at 1.
    const AXUIElement documents = std::get<std::vector<AXUIElement>>(windows).at(1);
    EXPECT_EQ(stringOf(documents, "AXTitle"), "Documents");

    std::vector<std::string> heard;
    AXObserverRef observer;
    // The notification is registered on the app's element, but the callback is handed the window
    // that moved, which is what the comparison with documents checks.
    ASSERT_EQ(AXObserverCreate(
                  app.pid,
                  [&](const AXObserverRef&, const AXUIElement& e, const std::string& name) {
                      heard.push_back(name + (e == documents ? " documents" : " other"));
                  },
                  observer),
              kAXErrorSuccess);
    ASSERT_EQ(AXObserverAddNotification(observer, app, "AXWindowMoved"), kAXErrorSuccess);
    // A second registration of the same name on the same element is reported as an error, and the
    // single entry in heard further down shows that it does not double the delivery.
    EXPECT_EQ(AXObserverAddNotification(observer, app, "AXWindowMoved"),
              kAXErrorNotificationAlreadyRegistered);

    EXPECT_EQ(AXUIElementSetAttributeValue(documents, "AXPosition", AXValueCreate(Point{500, 300})),
              kAXErrorSuccess);
    // A title bar is kept below the menu bar, as macOS does.
    EXPECT_EQ(AXUIElementSetAttributeValue(documents, "AXSize", AXValueCreate(Size{640, 480})),
              kAXErrorSuccess);

    // Crosses from the Accessibility element to the window server's number, so the new frame is
    // read from the other side.
    CGWindowID number = 0;
    ASSERT_EQ(_AXUIElementGetWindow(documents, number), kAXErrorSuccess);
    const auto described = CGWindowListCreateDescriptionFromArray({number});
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(CGRectMakeWithDictionaryRepresentation(described[0].at(kCGWindowBounds)),
              (Rect{500, 300, 640, 480}));
    // One entry for two changes: resizing is not heard as a move. The source was put on no run
    // loop and the list is read straight away, so the callback has to run before the setting call
    // returns.
    EXPECT_THAT(heard, ElementsAre("AXWindowMoved documents"));

    ASSERT_EQ(AXUIElementSetAttributeValue(documents, "AXPosition", AXValueCreate(Point{10, 5})),
              kAXErrorSuccess);
    // The y of 5 was raised to 24, while the x of 10 was kept.
    EXPECT_EQ(world.window(number)->frame.origin, (Point{10, 24}));
}

TEST_F(WorldTest, AnObserverWhoseSourceIsOnARunLoopHearsOnThatLoopsThread) {
    std::promise<std::shared_ptr<RunLoop>> ready;
    std::thread observerThread([&] {
        // RunLoop::current() belongs to the calling thread, so the loop has to be fetched here and
        // handed out through the promise before run() blocks.
        auto loop = RunLoop::current();
        ready.set_value(loop);
        loop->run();
    });
    const auto loop = ready.get_future().get();
    const pid_t finder = pidOf("Finder");
    std::promise<std::thread::id> heardOn;
    AXObserverRef observer;
    ASSERT_EQ(AXObserverCreate(
                  finder,
                  [&](const AXObserverRef&, const AXUIElement&, const std::string&) {
                      // A promise can be set once, so this test must cause a single notification;
                      // a second would throw.
                      heardOn.set_value(std::this_thread::get_id());
                  },
                  observer),
              kAXErrorSuccess);
    ASSERT_EQ(AXObserverAddNotification(observer, AXUIElementCreateApplication(finder),
                                        "AXWindowCreated"),
              kAXErrorSuccess);
    // The source must be on the loop before the window opens, or the callback would not be tied to
    // the observer's thread.
    CFRunLoopAddSource(loop, AXObserverGetRunLoopSource(observer));
    world.openWindow(finder, sim::WindowSpec{.title = "New"});
    // Blocks until the callback has run, which also proves the loop is running before stop() is
    // called on it. The join then waits for run() to return.
    EXPECT_EQ(heardOn.get_future().get(), observerThread.get_id());
    loop->stop();
    observerThread.join();
}

TEST_F(WorldTest, SymbolicHotKeysAndThePasteboardKeepTheirState) {
    // Key 32 starts switched off, and 79 is one whose setting fails. Key 33 is not mentioned and
    // counts as enabled.
    world.load(sim::Json{{"hotKeys", {{"32", false}}}, {"hotKeysFailing", {79}}});
    EXPECT_FALSE(CGSIsSymbolicHotKeyEnabled(32));
    EXPECT_TRUE(CGSIsSymbolicHotKeyEnabled(33));
    EXPECT_EQ(CGSSetSymbolicHotKeyEnabled(33, false), kCGErrorSuccess);
    EXPECT_FALSE(CGSIsSymbolicHotKeyEnabled(33));
    EXPECT_EQ(CGSSetSymbolicHotKeyEnabled(79, false), kCGErrorFailure);
    // The failed call must leave the key as it was.
    EXPECT_TRUE(CGSIsSymbolicHotKeyEnabled(79));

    const auto before = NSPasteboard::changeCount();
    EXPECT_EQ(NSPasteboard::clearContents(), before + 1);
    // The length is given because the data holds zero bytes; without it the string would end at
    // the first of them, after 8 bytes instead of 10.
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    EXPECT_TRUE(NSPasteboard::setData(png, "public.png"));
    EXPECT_THAT(NSPasteboard::types(), ElementsAre("public.png"));
    EXPECT_EQ(NSPasteboard::data("public.png"), png);
    EXPECT_FALSE(NSPasteboard::data("public.tiff"));
}

TEST_F(WorldTest, MenuItemsAreFoundAndPressedThroughTheMenuBar) {
    const pid_t safari = pidOf("Safari");
    AXValue value;
    ASSERT_EQ(
        AXUIElementCopyAttributeValue(AXUIElementCreateApplication(safari), "AXMenuBar", value),
        kAXErrorSuccess);
    const AXUIElement bar = std::get<AXUIElement>(value);
    const AXUIElement file = child(bar, 2);
    EXPECT_EQ(stringOf(file, "AXTitle"), "File");
    // A menu bar item does not hold its entries directly: its child is an AXMenu, and the entries
    // are the children of that.
    const AXUIElement fileMenu = child(file, 0);
    EXPECT_EQ(stringOf(fileMenu, "AXRole"), "AXMenu");
    const AXUIElement newWindow = child(fileMenu, 0);
    const AXUIElement closeWindow = child(fileMenu, 1);
    AXValue enabled;
    ASSERT_EQ(AXUIElementCopyAttributeValue(newWindow, "AXEnabled", enabled), kAXErrorSuccess);
    EXPECT_EQ(enabled, AXValue(false));
    EXPECT_EQ(stringOf(closeWindow, "AXMenuItemCmdChar"), "W");
    // An item without this attribute answers that there is no value, which is distinct from a
    // refused or failed call.
    EXPECT_EQ(AXUIElementCopyAttributeValue(closeWindow, "AXMenuItemCmdVirtualKey", value),
              kAXErrorNoValue);

    // New Window is disabled, so the press fails and leaves no trace in menuPresses, which lists
    // the other press alone.
    EXPECT_EQ(AXUIElementPerformAction(newWindow, "AXPress"), kAXErrorCannotComplete);
    EXPECT_EQ(AXUIElementPerformAction(closeWindow, "AXPress"), kAXErrorSuccess);
    EXPECT_THAT(world.menuPresses(safari), ElementsAre("Close Window"));
    // The press has its effect as well as being recorded: Safari's Start Page is gone from the
    // window list.
    EXPECT_THAT(titlesFrontToBack(), ElementsAre("Downloads", "Documents"));

    // Opening the app menu, then cancelling the open menu.
    const AXUIElement appMenu = child(bar, 1);
    ASSERT_EQ(AXUIElementPerformAction(appMenu, "AXPress"), kAXErrorSuccess);
    ASSERT_EQ(AXUIElementCopyAttributeValue(bar, "AXSelectedChildren", value), kAXErrorSuccess);
    EXPECT_EQ(value, AXValue(std::vector<AXUIElement>{appMenu}));
    ASSERT_EQ(AXUIElementPerformAction(appMenu, "AXCancel"), kAXErrorSuccess);
    ASSERT_EQ(AXUIElementCopyAttributeValue(bar, "AXSelectedChildren", value), kAXErrorSuccess);
    // With no menu open the attribute still reads successfully, as an empty list.
    EXPECT_EQ(value, AXValue(std::vector<AXUIElement>{}));

    std::vector<std::string> actions;
    ASSERT_EQ(AXUIElementCopyActionNames(appMenu, actions), kAXErrorSuccess);
    EXPECT_THAT(actions, testing::Contains("AXPress"));
}

TEST_F(WorldTest, WithoutTrustEveryAccessibilityCallIsRefused) {
    // Trust is kept by program name, and this is the name the fixture's session goes by. An empty
    // grant gives neither permission.
    world.setTrust("PlatformTests", {});
    EXPECT_FALSE(AXIsProcessTrusted());
    AXValue value;
    EXPECT_EQ(AXUIElementCopyAttributeValue(AXUIElementCreateApplication(pidOf("Finder")),
                                            "AXWindows", value),
              kAXErrorAPIDisabled);
    world.setTrust("PlatformTests", {.accessibility = true, .screenRecording = false});
    EXPECT_TRUE(AXIsProcessTrusted());
}

TEST_F(WorldTest, AHungAppAnswersNothingWithinTheMessagingTimeout) {
    world.load(sim::Json{{"apps", {{{"name", "Slow"}, {"responseDelay", 2.0}}}}});
    const AXUIElement slow = AXUIElementCreateApplication(pidOf("Slow"));
    AXValue value;
    // The app takes 2 seconds to answer, which the timeout in force at first allows; with 1 second
    // the same read fails.
    EXPECT_EQ(AXUIElementCopyAttributeValue(slow, "AXRole", value), kAXErrorSuccess);
    AXUIElementSetMessagingTimeout(slow, 1.0f);
    EXPECT_EQ(AXUIElementCopyAttributeValue(slow, "AXRole", value), kAXErrorCannotComplete);
}

TEST_F(WorldTest, AnElementCallChecksTrustThenTheElementThenWhetherItsAppAnswers) {
    world.load(sim::Json{{"apps", {{{"name", "Slow"}, {"responseDelay", 2.0}}}}});
    const sim::Caller tester{1, "Tester"};
    const auto code = [&](const char* verb, const sim::Json& args) {
        // A reply without a code reads as 1, which no row expects, so a missing code cannot pass
        // for success.
        return world.call(verb, args, tester).value("ax", 1);
    };
    // One set of arguments serves the five verbs. The delay of 2 seconds exceeds the timeout of 1,
    // so a verb that waits for the app must fail.
    const sim::Json slowApp{{"element", {pidOf("Slow"), 0}},
                            {"timeout", 1.0},
                            {"attribute", "AXRole"},
                            {"action", "AXRaise"}};
    const sim::Json goneWindow{{"element", {pidOf("Slow"), 999}}};
    // Reading, setting and acting are messages the app must answer in time;
    // what is settable and which actions there are come from the tree alone.
    struct Row {
        const char* verb;
        int noElement;
        int slowApp;
    };
    const Row rows[] = {{"ax.copy", kAXErrorIllegalArgument, kAXErrorCannotComplete},
                        {"ax.set", kAXErrorIllegalArgument, kAXErrorCannotComplete},
                        {"ax.perform", kAXErrorIllegalArgument, kAXErrorCannotComplete},
                        {"ax.settable", kAXErrorInvalidUIElement, kAXErrorSuccess},
                        {"ax.actions", kAXErrorInvalidUIElement, kAXErrorSuccess}};
    // Each step gets past one more check than the last: no trust, then trust without an element,
    // then an element that does not exist, then a real one whose app is slow. The order shows
    // because the slow app yields the trust error first.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.verb);
        world.setTrust("Tester", {});
        EXPECT_EQ(code(row.verb, slowApp), kAXErrorAPIDisabled);
        world.setTrust("Tester", {.accessibility = true, .screenRecording = false});
        // The verbs differ on a missing element: the first three call it an illegal argument, the
        // last two an invalid element.
        EXPECT_EQ(code(row.verb, sim::Json::object()), row.noElement);
        EXPECT_EQ(code(row.verb, goneWindow), kAXErrorInvalidUIElement);
        EXPECT_EQ(code(row.verb, slowApp), row.slowApp);
    }
}

TEST_F(WorldTest, RemoteTokensReachWindowsOnOtherSpaces) {
    const pid_t finder = pidOf("Finder");
    // The window has to be opened while Space 2 is showing; going back to Space 1 afterwards
    // leaves it off screen.
    world.call("space", sim::Json{{"display", 1}, {"space", 2}}, {});
    const auto id = world.openWindow(finder, sim::WindowSpec{.title = "On Space 2"});
    ASSERT_TRUE(id);
    world.call("space", sim::Json{{"display", 1}, {"space", 1}}, {});

    AXValue windows;
    ASSERT_EQ(
        AXUIElementCopyAttributeValue(AXUIElementCreateApplication(finder), "AXWindows", windows),
        kAXErrorSuccess);
    // The ordinary list leaves out the window on the other Space, so the tokens are what finds it.
    EXPECT_EQ(std::get<std::vector<AXUIElement>>(windows).size(), 2u);

    std::vector<std::string> found;
    // The token holds the pid in bytes 0 to 3, zeros in 4 to 7, four fixed bytes in 8 to 11 and
    // the element's number in 12 to 19, lowest byte first. Element 300, which is 0x012C, puts 0x2C
    // in byte 12 and 0x01 in byte 13.
    std::array<std::uint8_t, 20> token{};
    for (int i = 0; i < 4; ++i)
        token[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(finder >> (8 * i));
    token[8] = 0x6F, token[9] = 0x63, token[10] = 0x6F, token[11] = 0x63;
    // The numbers are simply tried in turn; those that give no element, or one that is not a
    // standard window, are passed over.
    for (std::uint64_t element = 0; element < 1000; ++element) {
        for (int i = 0; i < 8; ++i)
            token[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(element >> (8 * i));
        if (const auto e = _AXUIElementCreateWithRemoteToken(token);
            e && stringOf(*e, "AXSubrole") == "AXStandardWindow")
            found.push_back(stringOf(*e, "AXTitle"));
    }
    // The order is that of rising element numbers, not front to back, which is why Documents
    // precedes Downloads here.
    EXPECT_THAT(found, ElementsAre("Documents", "Downloads", "On Space 2"));
    EXPECT_FALSE(world.window(*id)->onScreen);
}

TEST_F(WorldTest, WindowListOptionsFilterAndKeepTheFrontToBackOrder) {
    const auto all = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    // This is Downloads, the middle one of the three windows.
    const auto second = *(*all)[1].at(kCGWindowNumber).asInteger();
    world.setMinimised(static_cast<sim::WindowNumber>(second), true);
    const auto onScreen =
        CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    ASSERT_EQ(onScreen->size(), 2u);
    EXPECT_FALSE((*all)[0].contains(kCGWindowName)); // titles need Screen Recording
    // Downloads and Documents both lie below Start Page, but Downloads is now minimised, so one
    // window of Finder's is left.
    const auto below = CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenBelowWindow,
        static_cast<CGWindowID>(*(*all)[0].at(kCGWindowNumber).asInteger()));
    ASSERT_EQ(below->size(), 1u);
    EXPECT_EQ(*(*below)[0].at(kCGWindowOwnerPID).asInteger(), pidOf("Finder"));
}

TEST_F(WorldTest, LaunchingAndQuittingAppsIsHeardByWorkspaceObservers) {
    std::vector<std::string> heard;
    const auto launch =
        NSWorkspace::addObserver(NSWorkspaceDidLaunchApplicationNotification, [&](const auto& app) {
            heard.push_back("launch " + app->bundleIdentifier.value_or(""));
        });
    const auto quit = NSWorkspace::addObserver(
        NSWorkspaceDidTerminateApplicationNotification,
        [&](const auto& app) { heard.push_back("quit " + app->bundleIdentifier.value_or("")); });
    std::optional<NSRunningApplication> opened;
    // The completion handler has to run before the call returns, since opened is checked on the
    // next line.
    NSWorkspace::openApplication("/Applications/TextEdit.app", {}, [&](auto app, auto error) {
        EXPECT_FALSE(error);
        opened = app;
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(NSWorkspace::frontmostApplication()->processIdentifier, opened->processIdentifier);
    EXPECT_EQ(titlesFrontToBack().front(), "Untitled");
    EXPECT_TRUE(opened->terminate());
    EXPECT_THAT(heard, ElementsAre("launch com.apple.TextEdit", "quit com.apple.TextEdit"));
    // The callbacks refer to the local list, so they are removed before it goes out of scope.
    NSWorkspace::removeObserver(launch);
    NSWorkspace::removeObserver(quit);
}

TEST_F(WorldTest, DocumentsAndFoldersOpenWithTheAppThatOpensThemAndAreKept) {
    world.load(sim::Json{{"installed",
                          {{{"path", "/Applications/TextEdit.app"},
                            {"bundleID", "com.apple.TextEdit"},
                            {"opens", {"txt", "rtf"}}},
                           {{"path", "/System/Library/CoreServices/Finder.app"},
                            {"bundleID", "com.apple.finder"},
                            {"opens", {"folder"}}}}},
                         {"apps", {{{"bundleID", "com.apple.finder"}, {"name", "Finder"}}}}});
    // The app is chosen by the path's extension: txt leads to TextEdit, a path without an
    // extension counts as a folder and goes to Finder, and png, which neither app lists, gives
    // nothing.
    EXPECT_EQ(NSWorkspace::urlForApplicationToOpen("/Users/me/notes.txt"),
              "/Applications/TextEdit.app");
    EXPECT_EQ(NSWorkspace::urlForApplicationToOpen("/Users/me/Documents"),
              "/System/Library/CoreServices/Finder.app");
    EXPECT_EQ(NSWorkspace::urlForApplicationToOpen("/Users/me/picture.png"), std::nullopt);

    // TextEdit is launched for the document; the running Finder takes the
    // folder.
    std::vector<std::string> pids;
    for (const char* path : {"/Users/me/notes.txt", "/Users/me/Documents"})
        NSWorkspace::open(path, *NSWorkspace::urlForApplicationToOpen(path), {},
                          [&](auto app, auto error) {
                              EXPECT_FALSE(error);
                              pids.push_back(app ? app->bundleIdentifier.value_or("") : "none");
                          });
    EXPECT_THAT(pids, ElementsAre("com.apple.TextEdit", "com.apple.finder"));
    // The app that took the last item is in front, even though it was already running.
    EXPECT_EQ(NSWorkspace::frontmostApplication()->bundleIdentifier, "com.apple.finder");
    // The world keeps what was opened in order, each entry with the path and the app that took it.
    const sim::Json opened = world.call("ws.opened", sim::Json::object(), {});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].value("open", ""), "/Users/me/notes.txt");
    EXPECT_EQ(opened[1].value("with", ""), "/System/Library/CoreServices/Finder.app");
}

TEST_F(WorldTest, AgentsRegisterAndKickstartWithTheirLabelInTheEnvironment) {
    world.load(sim::Json{{"agents",
                          {{{"plist", "a.plist"}, {"label", "a"}, {"program", "/bin/a"}},
                           {{"plist", "b.plist"},
                            {"label", "b"},
                            {"program", "/bin/b"},
                            {"needsApproval", true}}}}});
    std::vector<std::string> started;
    // Stands in for starting a real process: it notes the program with the first environment entry
    // and returns a made-up pid, which the world then reports as running.
    world.setSpawner([&](const std::string& program, const auto&, const auto& environment) {
        started.push_back(program + " " + environment.at(0).first + "=" + environment.at(0).second);
        return pid_t{4242};
    });
    const auto a = SMAppService::agent("a.plist");
    EXPECT_EQ(a.status(), SMAppService::Status::notRegistered);
    EXPECT_EQ(SMAppService::agent("c.plist").status(), SMAppService::Status::notFound);
    // The result is an error if there is one, so false means the registration went through. The
    // same handle then reports the new status.
    EXPECT_FALSE(a.registerService());
    EXPECT_EQ(a.status(), SMAppService::Status::enabled);
    // Registering succeeds here too, but the agent waits for approval instead of becoming enabled.
    EXPECT_FALSE(SMAppService::agent("b.plist").registerService());
    EXPECT_EQ(SMAppService::agent("b.plist").status(), SMAppService::Status::requiresApproval);

    const std::string domain = "gui/" + std::to_string(getuid()) + "/";
    // An agent still awaiting approval answers 113. The fallback of 0 makes a reply without a
    // status fail the check.
    EXPECT_EQ(world.call("launchd.print", {{"target", domain + "b"}}, {}).value("status", 0), 113);
    EXPECT_EQ(world.call("launchd.kickstart", {{"target", domain + "a"}}, {}).value("status", -1),
              0);
    // Kickstarting an agent that is already running succeeds without starting it again, hence the
    // single entry in started.
    EXPECT_EQ(world.call("launchd.kickstart", {{"target", domain + "a"}}, {}).value("status", -1),
              0);
    EXPECT_THAT(started, ElementsAre("/bin/a XPC_SERVICE_NAME=a"));
    EXPECT_EQ(world.agent("a")->running, 4242);
    // The target names user 0's domain, which holds this agent only when the tests themselves run
    // as that user.
    EXPECT_EQ(world.call("launchd.print", {{"target", "gui/0/a"}}, {}).value("status", 0),
              getuid() == 0 ? 0 : 113);
}

} // namespace

namespace {

/// The world in process, as a link that hears its notices and counts the
/// verbs it carries.
class CountingLink : public sim::Link {
public:
    CountingLink(sim::World& world, sim::Caller caller)
        : world_(world)
        , caller_(std::move(caller)) {}
    // Counts before passing the verb on under the fixed caller. Calls made directly on the world
    // do not go through here and are not counted.
    sim::Json call(const std::string& verb, const sim::Json& args) override {
        ++calls;
        return world_.call(verb, args, caller_);
    }
    // Taps are not carried to the world: creating one returns 0 and dropping one does nothing.
    std::uint64_t createTap(const sim::Json&, std::shared_ptr<sim::TapHost>) override { return 0; }
    void dropTap(std::uint64_t) override {}
    bool hearsNotices() const override { return true; }
    int calls = 0;

private:
    // Held by reference, so the world must outlive any use of the link.
    sim::World& world_;
    sim::Caller caller_;
};

} // namespace

TEST_F(WorldTest, AProgramAsksForItsPermissionsOnceUntilTheWorldTellsOfAChangeOfTrust) {
    // A Mac answers these from the process's side at no cost: a program
    // that polls them must not make a round trip to the world each time.
    const sim::Caller caller{::getpid(), "Polling"};
    world.setTrust(caller.program, {true, false});
    const auto link = std::make_shared<CountingLink>(world, caller);
    sim::setInProcessLink(link);
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_TRUE(AXIsProcessTrusted());
        EXPECT_FALSE(CGPreflightScreenCaptureAccess());
    }
    // Six questions cost two calls, one for each permission; a refusal is remembered just as a
    // grant is.
    EXPECT_EQ(link->calls, 2);
    // Switched in System Settings (`simmac trust`): both are asked again.
    world.call("trust",
               {{"program", caller.program}, {"accessibility", false}, {"screenRecording", true}},
               caller);
    EXPECT_FALSE(AXIsProcessTrusted());
    EXPECT_TRUE(CGPreflightScreenCaptureAccess());
    // The change names one program and both permissions, and each is asked again once, taking the
    // count from 2 to 4.
    EXPECT_EQ(link->calls, 4);
    // A prompt always reaches the world; so does a question after a new
    // scenario, whose trust may differ.
    EXPECT_FALSE(AXIsProcessTrustedWithOptions(true));
    EXPECT_EQ(link->calls, 5);
    // Loading a scenario also drops the remembered answer: the same question now gets the new
    // grant, at the cost of a sixth call.
    world.load(sim::Json{{"trust", {{caller.program, {{"accessibility", true}}}}}});
    EXPECT_TRUE(AXIsProcessTrusted());
    EXPECT_EQ(link->calls, 6);
}

TEST_F(WorldTest, AProgramAsksForTheDisplayOptionsOnceUntilTheWorldTellsOfAChange) {
    // Every panel that lays out or animates asks them; a Mac answers them
    // in the app's own process.
    const sim::Caller caller{::getpid(), "Drawing"};
    const auto link = std::make_shared<CountingLink>(world, caller);
    sim::setInProcessLink(link);
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_FALSE(accessibilityDisplayShouldReduceMotion());
        EXPECT_FALSE(accessibilityDisplayShouldReduceTransparency());
    }
    // Unlike the two permissions, both options come back in one reply, so six questions cost a
    // single call.
    EXPECT_EQ(link->calls, 1);
    // Switched in System Settings: both asked again, in one question.
    world.call("display.setOptions", {{"reduceMotion", true}}, caller);
    EXPECT_TRUE(accessibilityDisplayShouldReduceMotion());
    EXPECT_FALSE(accessibilityDisplayShouldReduceTransparency());
    EXPECT_EQ(link->calls, 2);
    world.call("display.setOptions", {{"reduceTransparency", true}}, caller);
    EXPECT_TRUE(accessibilityDisplayShouldReduceTransparency());
    // Reduce motion is still on: setting one option leaves the other, which was not named, as it
    // was.
    EXPECT_TRUE(accessibilityDisplayShouldReduceMotion());
    EXPECT_EQ(link->calls, 3);
}
