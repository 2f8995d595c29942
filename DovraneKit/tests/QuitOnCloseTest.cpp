/*
 * Drives the quit-on-close logic with made-up times and settings, so no test waits for a real
 * clock. A detector takes window counts and close actions per process, sets a deadline when a
 * recent close action takes the count to zero, and hands over the due processes from tick. The
 * order of calls matters: a count above zero and a close action have to be on record before the
 * report of zero. The later tests cover which bundle identifiers may be quit, and how the two app
 * lists are read from JSON or imported settings.
 */
#include "DovraneKit/QuitOnClose.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

QuitPrefs read(const char* json) {
    return decode<QuitPrefs>(Json::parse(json));
}

using Names = std::vector<std::string>;

} // namespace

TEST(QuitDetector, CloseThenFallToZeroSettlesOnce) {
    QuitDetector d;
    // The first report only sets the count that later reports are compared with, so it returns
    // false.
    EXPECT_FALSE(d.windowsChanged(42, 2, 9.0));
    d.userClosedSomething(42, 9.2);
    EXPECT_TRUE(d.windowsChanged(42, 0, 10.0)); // the action is 0.8 s old
    // The deadline is the time of the fall plus half a second: 10.0 + 0.5.
    EXPECT_EQ(d.nextDue(), 10.5);
    EXPECT_TRUE(d.tick(10.4).empty());
    EXPECT_EQ(d.tick(10.5), std::vector<std::int32_t>{42}); // inclusive
    // A process is handed over once; its deadline is gone afterwards.
    EXPECT_TRUE(d.tick(11.0).empty());
    EXPECT_EQ(d.nextDue(), std::nullopt);
}

TEST(QuitDetector, FallsThatDoNotCount) {
    QuitDetector d;
    // This action is at most 0.4 s old in the four reports below, so each refusal comes from the
    // counts alone.
    d.userClosedSomething(1, 0.0);
    EXPECT_FALSE(d.windowsChanged(1, 0, 0.1)); // first report: no count before
    EXPECT_FALSE(d.windowsChanged(1, 0, 0.2)); // 0 to 0
    EXPECT_FALSE(d.windowsChanged(1, 3, 0.3));
    EXPECT_FALSE(d.windowsChanged(1, 1, 0.4)); // 3 to 1

    // Process 1's action is exactly 1.0 s old at the fall below and would still count, so this
    // also shows that actions are kept per process.
    d.windowsChanged(2, 2, 0.0);
    EXPECT_FALSE(d.windowsChanged(2, 0, 1.0)); // no close action at all

    // Exactly 1.0 s counts; 1.5 s does not, and the action stays recorded.
    d.windowsChanged(3, 1, 0.0);
    d.userClosedSomething(3, 1.0);
    EXPECT_TRUE(d.windowsChanged(3, 0, 2.0));
    d.windowsChanged(4, 1, 0.0);
    d.userClosedSomething(4, 1.0);
    EXPECT_FALSE(d.windowsChanged(4, 0, 2.5));
    // Brings the count above zero again; without it the next report would be 0 to 0 and could not
    // count.
    EXPECT_FALSE(d.windowsChanged(4, 2, 2.6));
    EXPECT_TRUE(d.windowsChanged(4, 0, 1.9)); // the same action, now in time

    // A time that is not a number never links an action.
    d.windowsChanged(5, 1, 0.0);
    // Comparisons with NaN are false, so a check that only refuses ages above 1.0 would let this
    // one through.
    d.userClosedSomething(5, std::nan(""));
    EXPECT_FALSE(d.windowsChanged(5, 0, 1.0));
}

TEST(QuitDetector, AWindowBackOrForgetCancels) {
    QuitDetector d;
    for (std::int32_t pid : {7, 8}) {
        d.windowsChanged(pid, 1, 0.0);
        d.userClosedSomething(pid, 0.5);
        // Both deadlines must exist, or the cancelling below would prove nothing.
        ASSERT_TRUE(d.windowsChanged(pid, 0, 1.0));
    }
    // Comes before the deadline of 1.5.
    d.windowsChanged(7, 1, 1.1);
    d.forget(8);
    EXPECT_EQ(d.nextDue(), std::nullopt);
    EXPECT_TRUE(d.tick(5.0).empty());
}

TEST(QuitDetector, DueAppsComeInProcessOrder) {
    QuitDetector d;
    // The deadlines are 10.5 for 30, 10.7 for 20 and 10.6 for 10. The last tick returns 10 before
    // 20, although 20 was reported first.
    for (auto [pid, at] : {std::pair{30, 10.0}, {20, 10.2}, {10, 10.1}}) {
        d.windowsChanged(pid, 1, 0.0);
        d.userClosedSomething(pid, at);
        ASSERT_TRUE(d.windowsChanged(pid, 0, at));
    }
    EXPECT_EQ(d.nextDue(), 10.5);
    EXPECT_EQ(d.tick(10.5), std::vector<std::int32_t>{30});
    EXPECT_EQ(d.nextDue(), 10.6);
    EXPECT_EQ(d.tick(20.0), (std::vector<std::int32_t>{10, 20}));
}

TEST(QuitOnClose, ShouldQuitByModeAndNeverQuit) {
    QuitPrefs prefs;
    // Without a bundle identifier there is nothing to look up in the lists, so the answer is no.
    EXPECT_FALSE(shouldQuit(std::nullopt, prefs));
    EXPECT_TRUE(shouldQuit("com.example.editor", prefs));
    // The except list is still empty here, so this refusal comes from a fixed set of apps.
    EXPECT_FALSE(shouldQuit("com.apple.finder", prefs));
    EXPECT_FALSE(shouldQuit("uk.co.kestovan.dovrane", prefs));
    prefs.exceptApps = {"com.example.editor"};
    EXPECT_FALSE(shouldQuit("com.example.editor", prefs));
    EXPECT_TRUE(shouldQuit("com.example.Editor", prefs)); // exact text

    prefs.mode = QuitMode::onlyListed;
    prefs.onlyApps = {"com.apple.finder", "com.example.viewer"};
    // The fixed set wins even over an explicit entry in onlyApps.
    EXPECT_FALSE(shouldQuit("com.apple.finder", prefs));
    EXPECT_TRUE(shouldQuit("com.example.viewer", prefs));
    EXPECT_FALSE(shouldQuit("com.example.editor", prefs));
}

TEST(QuitOnClose, AppsIsTheCurrentModesList) {
    QuitPrefs p{QuitMode::onlyListed, {"a"}, {"b"}};
    EXPECT_EQ(p.apps(), Names{"b"});
    // apps() gives access to the list itself, so this writes onlyApps and leaves exceptApps alone.
    p.apps() = {"c"};
    EXPECT_EQ(p, (QuitPrefs{QuitMode::onlyListed, {"a"}, {"c"}}));
    p.mode = QuitMode::exceptListed;
    EXPECT_EQ(p.apps(), Names{"a"});
}

TEST(QuitOnClose, WindowCountsCountEveryRecord) {
    WindowInfo w{1, 10, std::nullopt, "", {}, false, false, 1};
    WindowInfo minimised = w;
    minimised.id = 2;
    minimised.isMinimised = true;
    WindowInfo other = w;
    other.id = 3;
    other.pid = 20;
    const std::vector<WindowInfo> list{w, minimised, other};
    // The minimised window counts too, which gives process 10 its 2: minimising the last open
    // window is no fall to zero.
    EXPECT_EQ(windowCounts(list), (std::map<std::int32_t, int>{{10, 2}, {20, 1}}));
    EXPECT_TRUE(windowCounts({}).empty());
}

TEST(QuitPrefs, ReadsTolerantlyWithTheOlderAppsList) {
    EXPECT_EQ(read("{}"), QuitPrefs());
    // The older "apps" list goes to whichever list the mode uses; the other stays empty.
    EXPECT_EQ(read(R"({"mode":"onlyListed","apps":["x"]})"),
              (QuitPrefs{QuitMode::onlyListed, {}, {"x"}}));
    EXPECT_EQ(read(R"({"apps":["x"]})"), (QuitPrefs{QuitMode::exceptListed, {"x"}, {}}));
    EXPECT_EQ(read(R"({"mode":"onlyListed","apps":["x"],"onlyApps":["y"]})"),
              (QuitPrefs{QuitMode::onlyListed, {}, {"y"}}));
    // An unreadable list of its own falls back to "apps".
    EXPECT_EQ(read(R"({"mode":"onlyListed","apps":["x"],"onlyApps":[1]})"),
              (QuitPrefs{QuitMode::onlyListed, {}, {"x"}}));
    // Mode names are matched by exact case, so this one falls back to exceptListed. The text in
    // "apps" is no list and is ignored.
    EXPECT_EQ(read(R"({"mode":"OnlyListed","apps":"x","exceptApps":["e"],"onlyApps":null})"),
              (QuitPrefs{QuitMode::exceptListed, {"e"}, {}}));
    // Tolerance ends at the outermost value, which has to be an object.
    EXPECT_THROW(read("[]"), DecodingError);
}

TEST(QuitPrefs, WritesThreeMembersAndReadsBack) {
    // The repeated "a" shows that lists are written as they are, without removing duplicates.
    const QuitPrefs p{QuitMode::onlyListed, {"a", "a"}, {"b"}};
    const Json j = encode(p);
    EXPECT_EQ(j, Json::parse(R"({"mode":"onlyListed","exceptApps":["a","a"],"onlyApps":["b"]})"));
    EXPECT_EQ(decode<QuitPrefs>(j), p);
    EXPECT_EQ(decode<QuitPrefs>(encode(QuitPrefs())), QuitPrefs());
}

TEST(QuitPrefs, ImportsOstrafel) {
    const PlistValue::Array two{"com.a", "com.b"};
    EXPECT_EQ(QuitPrefs::fromOstrafel({{"list", two}}),
              (QuitPrefs{QuitMode::exceptListed, {"com.a", "com.b"}, {}}));
    EXPECT_EQ(QuitPrefs::fromOstrafel({{"mode", "onlyListed"}, {"list", two}}),
              (QuitPrefs{QuitMode::onlyListed, {}, {"com.a", "com.b"}}));
    EXPECT_EQ(QuitPrefs::fromOstrafel({{"mode", "onlylisted"}, {"list", two}}),
              (QuitPrefs{QuitMode::exceptListed, {"com.a", "com.b"}, {}}));
    EXPECT_EQ(QuitPrefs::fromOstrafel({{"mode", 1}, {"list", "com.a"}}), QuitPrefs());
    const PlistValue::Array mixed{"com.a", 3};
    // One entry that is not text voids the whole list, but the mode is still taken.
    EXPECT_EQ(QuitPrefs::fromOstrafel({{"mode", "onlyListed"}, {"list", mixed}}),
              (QuitPrefs{QuitMode::onlyListed, {}, {}}));
    EXPECT_EQ(QuitPrefs::fromOstrafel({}), QuitPrefs());
}
