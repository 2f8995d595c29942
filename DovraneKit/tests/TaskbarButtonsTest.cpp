/*
 * Checks how windows and preferences become the ordered buttons of the taskbar, and how dragging
 * changes that order. `taskbarButtons` puts pinned apps first, then the apps of the user's order,
 * then the others by first appearance, keeping an app's windows together; a pinned app without a
 * window on the chosen display gets a launcher. `movePinned` and `dropApp` return new lists and
 * leave their input alone. Most results are compared by title, since a title such as "C2" shows
 * both the app and the window.
 */
#include "DovraneKit/TaskbarButtons.h"

#include <gtest/gtest.h>
#include <limits>

using namespace dovrane;

namespace {

using Apps = std::vector<std::optional<std::string>>;
using Strings = std::vector<std::string>;

// The second field repeats the id, and both flags start false; tests that need a focused or
// minimised window set them afterwards.
WindowInfo window(std::uint32_t id, std::optional<std::string> app, std::string title,
                  std::uint32_t display = 1) {
    return {id,
            static_cast<std::int32_t>(id),
            std::move(app),
            std::move(title),
            Rect{},
            false,
            false,
            display};
}

Strings titles(const std::vector<TaskbarButton>& buttons) {
    Strings out;
    for (const auto& b : buttons)
        out.push_back(b.title);
    return out;
}

TaskbarPrefs prefs(Strings pinned, Strings excluded = {}) {
    TaskbarPrefs p;
    p.pinned = std::move(pinned);
    p.excluded = std::move(excluded);
    return p;
}

} // namespace

TEST(TaskbarButtons, PinnedFirstThenTheUsersOrder) {
    std::vector<WindowInfo> windows{
        window(1, "B", "B1"), window(2, "C", "C1"), window(3, "A", "A1"),
        window(4, "X", "X1"), window(5, "C", "C2"), window(6, std::nullopt, "N1"),
    };
    windows[2].isFocused = true;
    windows[4].isMinimised = true;
    // The second "A" has no effect, and an excluded app loses its buttons though it has a window.
    const TaskbarPrefs bar = prefs({"A", "B", "A"}, {"X"});

    // No display filter and no user order: A and B follow the pinned list, not the window order,
    // and C2 joins C1 although X and C1 come before it. The window without an app comes last.
    const auto buttons = taskbarButtons(windows, bar, std::nullopt, {});
    EXPECT_EQ(titles(buttons), (Strings{"A1", "B1", "C1", "C2", "N1"}));
    EXPECT_EQ(buttons[0], (TaskbarButton{TaskbarButton::Window{3}, "A", "A1", true, false}));
    EXPECT_EQ(buttons[3], (TaskbarButton{TaskbarButton::Window{5}, "C", "C2", false, true}));
    EXPECT_EQ(buttons[4].bundleID, std::nullopt);

    // A nullopt in the order stands for the windows without an app, so they can be placed like an
    // app.
    EXPECT_EQ(titles(taskbarButtons(windows, bar, std::nullopt, {std::nullopt, "C"})),
              (Strings{"A1", "B1", "N1", "C1", "C2"}));
    // "Q" has no window and adds nothing, because only pinning creates launchers.
    EXPECT_EQ(titles(taskbarButtons(windows, bar, std::nullopt, {"Q", "C", "A"})),
              (Strings{"A1", "B1", "C1", "C2", "N1"}))
        << "order does not move pinned apps";
}

TEST(TaskbarButtons, LaunchersStandForPinnedAppsWithoutWindowsHere) {
    const std::vector<WindowInfo> windows{window(1, "A", "A1", 1), window(2, "B", "B1", 2),
                                          window(3, "C", "C1", 2)};
    // X is both pinned and excluded; exclusion wins, so it gets no launcher.
    const TaskbarPrefs bar = prefs({"B", "X", "Z", "B"}, {"X"});

    EXPECT_EQ(titles(taskbarButtons(windows, bar, std::nullopt, {})),
              (Strings{"B1", "Z", "A1", "C1"}));
    // B's window is on display 2, so here B is a launcher, titled with its own entry because there
    // is no window to name it.
    const auto onFirst = taskbarButtons(windows, bar, 1, {});
    EXPECT_EQ(titles(onFirst), (Strings{"B", "Z", "A1"}))
        << "windows of other displays count for nothing";
    EXPECT_EQ(onFirst[0], (TaskbarButton{TaskbarButton::Pinned{"B"}, "B", "B", false, false}));
    EXPECT_EQ(titles(taskbarButtons(windows, bar, 2, {})), (Strings{"B1", "Z", "C1"}));
    EXPECT_EQ(titles(taskbarButtons({}, prefs({}), std::nullopt, {"A"})), Strings{});
}

// A pinned entry of 20 MB once held the app's start for seconds: hashed,
// copied into each button, looked up and drawn on every refresh.
TEST(TaskbarButtons, AnEntryTooLongToNameAnAppGetsNoButtonButStaysPinned) {
    // Four bytes over the limit, while `longest` is exactly at it and still gets a launcher.
    const std::string huge = "com." + std::string(longestAppEntry, 'x');
    const std::string longest(longestAppEntry, 'y');
    const TaskbarPrefs bar = prefs({"A", huge, longest});
    EXPECT_EQ(titles(taskbarButtons({window(1, "A", "A1")}, bar, std::nullopt, {})),
              (Strings{"A1", longest}));
    // A lands to the right of the slot at 50 and so moves to the end of the pinned list. `huge`
    // has no slot on the bar, yet it must survive the rewrite in its old place.
    EXPECT_EQ(dropApp("A", 100, {{longest, 50}}, bar.pinned).pinned, (Strings{huge, longest, "A"}))
        << "a drop keeps the entry";
}

TEST(TaskbarButtons, ShortenedEntriesKeepWholeCharacters) {
    EXPECT_EQ(shortenedEntry("com.apple.Safari"), "com.apple.Safari");
    // Cut to 64 bytes, with the full length added. The count is in bytes, not characters.
    EXPECT_EQ(shortenedEntry(std::string(100, 'x')), std::string(64, 'x') + "… (100 bytes)");
    // The 64th byte is the second of an "é".
    EXPECT_EQ(shortenedEntry(std::string(63, 'a') + "éé"), std::string(63, 'a') + "… (67 bytes)");
}

TEST(TaskbarButtons, AppsTheOrderDoesNotNameFollowInFirstAppearance) {
    const std::vector<WindowInfo> windows{
        window(1, "D", "D1"),          window(2, "E", "E1"), window(3, "F", "F1"),
        window(4, "D", "D2"),          window(5, "G", "G1"), window(6, std::nullopt, "N1"),
        window(7, std::nullopt, "N2"),
    };
    // G and E come first as the order says, the repeated E counting once. D2 moves up to D1, and
    // the two windows without an app stay together.
    EXPECT_EQ(titles(taskbarButtons(windows, prefs({}), std::nullopt, {"G", "E", "E"})),
              (Strings{"G1", "E1", "D1", "D2", "F1", "N1", "N2"}));
}

TEST(TaskbarButtons, MovePinned) {
    const Strings abc{"a", "b", "c"};
    // `to` is a gap in the list before the move, from 0 to 3, not the final index: moving 0 to 2
    // puts "a" before "c". Gaps 1 and 2 both touch "b", so moving it there changes nothing. A
    // `from` or `to` out of range returns the list unchanged.
    const struct {
        int from;
        int to;
        Strings want;
    } cases[] = {
        {0, 2, {"b", "a", "c"}},
        {0, 3, {"b", "c", "a"}},
        {2, 0, {"c", "a", "b"}},
        {1, 1, abc},
        {1, 2, abc},
        {3, 0, abc},
        {0, 4, abc},
        {-1, 0, abc},
        {0, -1, abc},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movePinned(abc, c.from, c.to), c.want) << c.from << " to " << c.to;
}

TEST(TaskbarButtons, DropsKeepPinnedAppsTogether) {
    const Strings pinned{"p1", "p2", "p3"};
    // p2 is pinned but has no slot here, so a drop has to place it in both the bar order and the
    // pinned list.
    const std::vector<BarSlot> pinnedBar{{"p1", 10}, {"p3", 50}, {"b", 90}};
    const std::vector<BarSlot> mixedBar{{"p1", 10}, {"b", 50}};
    // Each result holds the new bar order, one entry per app, and the new pinned list. The drop
    // point is compared with the slot positions: p2 at 70 falls between p3 at 50 and b at 90.
    // Pinned apps stay in front, so c dropped at 5 still lands behind p1, and p3 dropped at 100
    // goes ahead of b. Dropping an unpinned app leaves the pinned list alone. Slots without an app
    // collapse into a single nullopt.
    const struct {
        const char* name;
        std::string app;
        double at;
        std::vector<BarSlot> among;
        AppDrop want;
    } cases[] = {
        {"pinned, to the front", "p2", 5, pinnedBar, {{"p2", "p1", "p3", "b"}, {"p2", "p1", "p3"}}},
        {"pinned, right of the block",
         "p2",
         70,
         pinnedBar,
         {{"p1", "p3", "p2", "b"}, {"p1", "p3", "p2"}}},
        {"unpinned, never before a pinned app", "c", 5, mixedBar, {{"p1", "c", "b"}, pinned}},
        {"unpinned, to the end", "c", 70, mixedBar, {{"p1", "b", "c"}, pinned}},
        {"its other windows drop out",
         "b",
         5,
         {{"p1", 10}, {"b", 30}, {"c", 50}, {"b", 70}},
         {{"p1", "b", "c"}, pinned}},
        {"spread windows collapse to their first place",
         "c",
         40,
         {{"b", 10}, {"d", 30}, {"b", 50}, {std::nullopt, 60}, {std::nullopt, 80}},
         {{"b", "d", "c", std::nullopt}, pinned}},
        {"pinned on a bar of no pinned buttons",
         "p3",
         100,
         {{"b", 10}, {"c", std::numeric_limits<double>::max()}},
         {{"p3", "b", "c"}, pinned}},
        {"pinned onto an empty bar", "p1", 0, {}, {{"p1"}, {"p2", "p3", "p1"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropApp(c.app, c.at, c.among, pinned), c.want) << c.name;
}
