// The clock item: its styles and hour cycles in three regions, the timer at
// each minute boundary, the changes it follows, its settings and its
// calendar's toggle; and the calendar flyout: the month grid of Monday- and
// Sunday-first regions, paging, the one-second timer only while open, and
// pictures of it in two looks.

#include "tray/views/ClockView.h"

#include "FakeTray.h"
#include "tray/views/CalendarFlyout.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

using testing::FakeTray;
using ui::testing::FakeDesktop;

// Runs the clock item and its calendar on simulated time: tests set the date or region in the fake
// tray, advance the desktop to fire timers, and compare the text shown. Region and clock changes
// reach a started clock only when the fake posts them, so tests change a value first and post
// afterwards. The calendar belongs to its clock but keeps a timer of its own, and works even when
// the clock was never started. Times count from FakeTray::start, which is Friday 15 January 2027,
// 08:00 in London.
struct ClockTest : ::testing::Test {
    FakeDesktop desktop;
    FakeTray mac{desktop};

    std::string textOf(const ClockView& clock) { return clock.text().toStdString(); }
};

// All cases show one instant: 08:00 in London, 09:00 in Berlin, 03:00 in New York. Without
// use24Hour the region picks the hour cycle; true or false overrides it, as in the German case
// that turns to AM. The space before AM is U+202F, a narrow no-break space, and a plain space
// would not match.
TEST_F(ClockTest, StylesAndHourCyclesFollowTheRegion) {
    const struct {
        const char* locale;
        const char* zone;
        ClockStyle style;
        std::optional<bool> use24Hour;
        const char* want;
    } cases[] = {
        {"en_GB", "Europe/London", ClockStyle::dayAndTime, std::nullopt, "Fri 15, 08:00"},
        {"de_DE", "Europe/Berlin", ClockStyle::dayAndTime, std::nullopt, "Fr., 15., 09:00"},
        {"en_US", "America/New_York", ClockStyle::dayAndTime, std::nullopt, "15 Fri, 3:00\u202fAM"},
        {"en_GB", "Europe/London", ClockStyle::timeOnly, false, "8:00\u202fam"},
        {"de_DE", "Europe/Berlin", ClockStyle::timeOnly, false, "9:00\u202fAM"},
        {"en_US", "America/New_York", ClockStyle::timeOnly, true, "03:00"},
        {"en_GB", "Europe/London", ClockStyle::timeAndDate, std::nullopt, "08:00 15/01/2027"},
        {"de_DE", "Europe/Berlin", ClockStyle::timeAndDate, std::nullopt, "09:00 15.01.2027"},
        {"en_US", "America/New_York", ClockStyle::timeAndDate, std::nullopt,
         "3:00\u202fAM 01/15/2027"},
    };
    for (const auto& c : cases) {
        mac.locale = c.locale;
        mac.zone = c.zone;
        ClockView clock(desktop.toolkit, mac);
        clock.configure(c.style, c.use24Hour, true);
        // Configuring sets up the formats, but the first text comes with start.
        EXPECT_EQ(clock.text(), QString()) << "no text before it starts";
        clock.start();
        EXPECT_EQ(textOf(clock), c.want) << c.locale << " " << int(c.style);
    }
}

TEST_F(ClockTest, ChangesExactlyAtEachMinuteBoundary) {
    // Steps of binary fractions, so that the clock lands exactly on them.
    mac.setDate(FakeTray::start + 3 * 3600 - 0.5); // 10:59:59.5 in London
    ClockView clock(desktop.toolkit, mac);
    clock.configure(ClockStyle::timeOnly, std::nullopt, true);
    clock.start();
    EXPECT_EQ(textOf(clock), "10:59");
    // The timer aims at the boundary itself, 11:00:00, not at a minute from the start at
    // 10:59:59.5.
    EXPECT_EQ(clock.timerFireDate(), FakeTray::start + 3 * 3600);
    desktop.advance(0.25);
    EXPECT_EQ(textOf(clock), "10:59");
    desktop.advance(0.25);
    EXPECT_EQ(textOf(clock), "11:00");
    // Brings the time to 11:00:59.75, a quarter second short of the next change.
    desktop.advance(59.75);
    EXPECT_EQ(textOf(clock), "11:00");
    desktop.advance(0.25);
    EXPECT_EQ(textOf(clock), "11:01");
    // One timer at a time: the next fires a minute on.
    EXPECT_EQ(clock.timerFireDate(), FakeTray::start + 3 * 3600 + 120);
}

TEST_F(ClockTest, FollowsWakeClockZoneAndRegionAtOnce) {
    ClockView clock(desktop.toolkit, mac);
    clock.configure(ClockStyle::timeOnly, std::nullopt, true);
    clock.start();
    clock.start(); // a second start registers nothing more
    for (const Change c : {Change::wake, Change::clock, Change::timeZone, Change::locale})
        EXPECT_EQ(mac.observers(c), 1u);
    EXPECT_EQ(textOf(clock), "08:00");

    mac.zone = "Europe/Berlin";
    // Changing the fake's zone tells the clock nothing; the post is what makes it look again.
    mac.post(Change::timeZone);
    EXPECT_EQ(textOf(clock), "09:00");

    mac.locale = "en_US";
    mac.post(Change::locale);
    EXPECT_EQ(textOf(clock), "9:00\u202fAM");

    // Asleep for seven and a half minutes: no timer ran meanwhile.
    mac.offset += 450;
    mac.post(Change::wake);
    EXPECT_EQ(textOf(clock), "9:07\u202fAM");
    // 450 s after the start it is 08:07:30 in London, so the next boundary is 08:08:00, 480 s
    // after the start. The timer set before the sleep has been replaced.
    EXPECT_EQ(clock.timerFireDate(), FakeTray::start + 480);

    // The system clock is put back an hour: 9:07 in Berlin becomes 8:07.
    mac.offset -= 3600;
    mac.post(Change::clock);
    EXPECT_EQ(textOf(clock), "8:07\u202fAM");
}

TEST_F(ClockTest, StopEndsTimerAndObserversAndStartWorksAgain) {
    ClockView clock(desktop.toolkit, mac);
    clock.configure(ClockStyle::timeOnly, std::nullopt, true);
    clock.start();
    clock.stop();
    for (const Change c : {Change::wake, Change::clock, Change::timeZone, Change::locale})
        EXPECT_EQ(mac.observers(c), 0u);
    EXPECT_FALSE(clock.timerFireDate());
    desktop.advance(180);
    // Three minutes have passed, so a timer left running would show 08:03 here.
    EXPECT_EQ(textOf(clock), "08:00") << "no timer while stopped";

    // Changes while stopped rebuild the formatters without a refresh.
    clock.configure(ClockStyle::timeOnly, true, true);
    EXPECT_EQ(textOf(clock), "08:00");
    clock.start();
    // Start refreshes at once instead of waiting for the next minute.
    EXPECT_EQ(textOf(clock), "08:03");
    EXPECT_EQ(mac.observers(Change::wake), 1u);
}

TEST_F(ClockTest, ADestroyedClockLeavesNothingThatCallsIt) {
    auto clock = std::make_unique<ClockView>(desktop.toolkit, mac);
    clock->start();
    // Opening the calendar adds its tick to the minute timer, and stop is never called, so the
    // destructor alone must end both.
    clock->calendar().open({100, 40, 80, 40});
    clock.reset();
    for (const Change c : {Change::wake, Change::clock, Change::timeZone, Change::locale})
        EXPECT_EQ(mac.observers(c), 0u);
    desktop.advance(120); // the minute timer and the calendar's tick find it gone
}

TEST_F(ClockTest, ConfigureRebuildsOnlyForStyleOrHourChanges) {
    ClockView clock(desktop.toolkit, mac);
    clock.start();
    const int builds = clock.formatterBuilds();
    // These values equal the defaults the clock started with, so nothing is rebuilt.
    clock.configure(ClockStyle::dayAndTime, std::nullopt, true);
    EXPECT_EQ(clock.formatterBuilds(), builds);
    clock.configure(ClockStyle::dayAndTime, false, true);
    EXPECT_EQ(clock.formatterBuilds(), builds + 1);
    // A started clock shows the new format straight away, without waiting for its timer.
    EXPECT_EQ(textOf(clock), "Fri 15, 8:00\u202fam");
    clock.configure(ClockStyle::dayAndTime, false, true);
    EXPECT_EQ(clock.formatterBuilds(), builds + 1);
}

TEST_F(ClockTest, ClickTogglesTheCalendarWithTheReopenGuard) {
    ClockView clock(desktop.toolkit, mac);
    clock.start();
    CalendarFlyout& calendar = clock.calendar();
    clock.accessibilityPress();
    EXPECT_TRUE(calendar.isOpen());
    EXPECT_TRUE(clock.isOpen()) << "the item mirrors its flyout";
    clock.accessibilityPress();
    EXPECT_FALSE(calendar.isOpen());
    desktop.advance(0.3);
    clock.accessibilityPress();
    EXPECT_FALSE(calendar.isOpen()) << "within 0.4 s of the close";
    // Now 0.5 s after the close. The refused press at 0.3 s did not restart the wait, or this one
    // would be refused as well.
    desktop.advance(0.2);
    clock.accessibilityPress();
    EXPECT_TRUE(calendar.isOpen());

    // Clicks off: an open calendar closes, and clicks do nothing.
    clock.configure(ClockStyle::dayAndTime, std::nullopt, false);
    EXPECT_FALSE(calendar.isOpen());
    // Goes well past the 0.4 s guard, so only the setting can be what keeps the calendar shut.
    desktop.advance(1);
    clock.accessibilityPress();
    EXPECT_FALSE(calendar.isOpen());
    EXPECT_FALSE(clock.isOpen());
}

// ---- the calendar

struct CalendarTest : ClockTest {
    /// 2027-02-10 12:00 UTC: February 2027 has 28 days and begins on a Monday.
    static constexpr double february10 = FakeTray::start + 26 * 86400 + 4 * 3600;

    // Picks grid cells by index, row by row from the top left. Each holds a day and its month
    // relative to the one shown, so {31, -1} is the 31st of the month before. An index outside the
    // grid throws.
    std::vector<CalendarDay> cells(const CalendarView& view, std::initializer_list<int> at) {
        const auto grid = view.grid();
        std::vector<CalendarDay> out;
        for (int i : at)
            out.push_back(grid.at(std::size_t(i)));
        return out;
    }
};

TEST_F(CalendarTest, GridStartsOnTheRegionsFirstWeekday) {
    mac.setDate(february10);
    CalendarView monday(desktop.toolkit.palette, mac);
    // Four full rows of February, then March 1 to 14 in the other-month colour.
    EXPECT_EQ(cells(monday, {0, 27, 28, 41}),
              (std::vector<CalendarDay>{{1, 0}, {28, 0}, {1, 1}, {14, 1}}));
    // The 10th is index 9 when the 1st is in cell 0.
    EXPECT_EQ(monday.todayCell(), 9);

    mac.locale = "en_US";
    mac.zone = "America/New_York";
    CalendarView sunday(desktop.toolkit.palette, mac);
    // With Sunday first, 31 January fills cell 0 and shifts February along by one, so today moves
    // from 9 to 10.
    EXPECT_EQ(cells(sunday, {0, 1, 28, 41}),
              (std::vector<CalendarDay>{{31, -1}, {1, 0}, {28, 0}, {13, 1}}));
    EXPECT_EQ(sunday.todayCell(), 10);
}

TEST_F(CalendarTest, PagingMarksTodayOnlyInTheCurrentMonthAndOpeningComesBack) {
    mac.setDate(february10);
    // The clock is not started: paging and opening need only its calendar.
    ClockView clock(desktop.toolkit, mac);
    CalendarFlyout& calendar = clock.calendar();
    CalendarView& view = calendar.view();
    calendar.open({0, 0, 0, 0});
    view.nextButton().accessibilityPress();
    EXPECT_EQ(cells(view, {0, 30}), (std::vector<CalendarDay>{{1, 0}, {31, 0}})) << "March";
    // 10 March would also sit in cell 9, so the mark must depend on the month and not on the day
    // number alone.
    EXPECT_FALSE(view.todayCell());
    view.previousButton().accessibilityPress();
    view.previousButton().accessibilityPress();
    // Two steps back from March. 1 January 2027 is a Friday, cell 4 in a Monday-first week, after
    // four days of December.
    EXPECT_EQ(cells(view, {0, 4}), (std::vector<CalendarDay>{{28, -1}, {1, 0}})) << "January";
    view.nextButton().accessibilityPress();
    EXPECT_EQ(view.todayCell(), 9);

    // Leaves March on show at the close, so the reopening has something to undo.
    view.nextButton().accessibilityPress();
    calendar.close();
    desktop.advance(1);
    calendar.open({0, 0, 0, 0});
    EXPECT_EQ(view.todayCell(), 9) << "an opening shows the current month";
}

TEST_F(CalendarTest, TicksEverySecondOnlyWhileOpen) {
    mac.setDate(FakeTray::start + 0.5);
    ClockView clock(desktop.toolkit, mac);
    CalendarFlyout& calendar = clock.calendar();
    const QLabel& line = calendar.view().clockLabel();
    EXPECT_FALSE(calendar.ticking());
    calendar.open({0, 0, 0, 0});
    EXPECT_TRUE(calendar.ticking());
    EXPECT_EQ(line.text(), "08:00:00");
    desktop.advance(0.25);
    EXPECT_EQ(line.text(), "08:00:00");
    // Opened at 08:00:00.5, the line changes after half a second. Ticks fall on whole seconds, not
    // a second after the opening.
    desktop.advance(0.25);
    EXPECT_EQ(line.text(), "08:00:01") << "at the next whole second";
    desktop.advance(2);
    EXPECT_EQ(line.text(), "08:00:03");
    calendar.close();
    EXPECT_FALSE(calendar.ticking());
    desktop.advance(5);
    EXPECT_EQ(line.text(), "08:00:03");
    // The check can ask for no timers at all because the clock was never started and has no minute
    // timer of its own.
    EXPECT_TRUE(desktop.timers.empty()) << "nothing re-armed after the close";
}

TEST_F(CalendarTest, MidnightMovesTheDateAndTodayWhileOpen) {
    mac.setDate(february10 + 12 * 3600 - 1); // 23:59:59 in London
    ClockView clock(desktop.toolkit, mac);
    CalendarFlyout& calendar = clock.calendar();
    calendar.open({0, 0, 0, 0});
    EXPECT_EQ(calendar.view().dateText(), "Wednesday, 10 February 2027");
    EXPECT_EQ(calendar.view().todayCell(), 9);
    // A single tick crosses midnight and must move both the date line and the mark.
    desktop.advance(1);
    EXPECT_EQ(calendar.view().dateText(), "Thursday, 11 February 2027");
    EXPECT_EQ(calendar.view().todayCell(), 10);
}

TEST_F(CalendarTest, HourSettingTakesEffectAtTheNextOpening) {
    mac.locale = "en_US";
    mac.zone = "America/New_York";
    ClockView clock(desktop.toolkit, mac);
    clock.start();
    CalendarFlyout& calendar = clock.calendar();
    calendar.open({0, 0, 0, 0});
    EXPECT_EQ(calendar.view().clockLabel().text(), "3:00:00\u202fAM");
    // The last argument stays true, since switching clicks off would close the calendar. It
    // therefore stays open and ticks on in the 12-hour form it was opened with.
    clock.configure(ClockStyle::dayAndTime, true, true);
    desktop.advance(1);
    EXPECT_EQ(calendar.view().clockLabel().text(), "3:00:01\u202fAM");
    calendar.close();
    desktop.advance(1);
    calendar.open({0, 0, 0, 0});
    EXPECT_EQ(calendar.view().clockLabel().text(), "03:00:02");
}

TEST_F(CalendarTest, HoverMarksAnyCellAndLeavesWithThePointer) {
    mac.setDate(february10);
    CalendarView view(desktop.toolkit.palette, mac);
    // Cell 40 is 13 March in February's grid: days of other months can be hovered too.
    const QPointF inMarch = view.cellRect(40).center();
    QMouseEvent move(QEvent::MouseMove, inMarch, view.mapToGlobal(inMarch), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.hovered(), 40);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hovered());
}

TEST_F(CalendarTest, PicturesInTwoLooks) {
    mac.setDate(february10);
    for (const auto& [theme, name] :
         {std::pair{BarTheme::windows10, "windows10"}, std::pair{BarTheme::windows7, "windows7"}}) {
        desktop.toolkit.palette = ui::Palette::of(theme);
        ClockView clock(desktop.toolkit, mac);
        CalendarFlyout& calendar = clock.calendar();
        calendar.open({1300, 40, 80, 40});
        desktop.advance(1);
        CalendarView& view = calendar.view();
        // Cell 17 is hovered so that the picture shows the hover mark as well as today's.
        const QPointF cell = view.cellRect(17).center();
        QMouseEvent move(QEvent::MouseMove, cell, view.mapToGlobal(cell), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        const QImage picture = calendar.picture();
        ui::testing::keepPicture(picture, QString("calendar-") + name);
        // Today's mark in the accent colour.
        const QPointF today = view.mapTo(&calendar, view.cellRect(9).center().toPoint());
        const QColor accent = desktop.toolkit.palette.accentColour();
        // The point is scaled to the picture's pixels first, so the added 12 counts image pixels
        // whatever the ratio.
        const QColor seen =
            picture.pixelColor((today * picture.devicePixelRatio()).toPoint() + QPoint(12, 0));
        // Comparing the hue alone lets lighter or darker shades of the accent pass; a grey pixel
        // has no hue and gives -1.
        EXPECT_NEAR(seen.hue(), accent.hue(), 12) << name;
    }
    desktop.toolkit.palette = ui::Palette::of(BarTheme::windows10);
}

} // namespace
} // namespace dovrane::tray
