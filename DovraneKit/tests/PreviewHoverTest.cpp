/*
 * Drives the hover state machine of the taskbar previews through scripted events, with no real
 * clock. Each event goes to handle, which updates the state and may name a timer to start; a Fired
 * event stands for that timer running out. Most scenarios are tables of steps that one helper
 * replays, checking the state after each event. The remaining tests cover dismissal, another
 * button type and the fixed delays.
 */
#include "DovraneKit/PreviewHover.h"

#include <gtest/gtest.h>
#include <string>

using namespace dovrane;

namespace {

using Hover = PreviewHover<char>;
using Timer = PreviewTimer;

/// One event and what must follow from it.
struct Step {
    Hover::Event event;
    // The timer that handle asks the caller to start now, as opposed to the one pending below. A
    // second Exit of the same button returns nothing although the close timer is still pending, so
    // the grace period is not restarted.
    std::optional<Timer> returns;
    std::optional<char> shown;
    std::optional<Timer> timer;
    bool overPreview = false;
};

void play(const char* name, Hover& hover, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // This call changes the state, so it must come before the three checks. Steps are numbered
        // from 0 in the messages.
        EXPECT_EQ(hover.handle(s.event), s.returns) << name << ", step " << i;
        EXPECT_EQ(hover.shown, s.shown) << name << ", step " << i;
        EXPECT_EQ(hover.timer, s.timer) << name << ", step " << i;
        EXPECT_EQ(hover.overPreview, s.overPreview) << name << ", step " << i;
    }
}

const Hover::Fired fired;
const Hover::EnterPreview enterPreview;
const Hover::ExitPreview exitPreview;

} // namespace

TEST(PreviewHover, Timelines) {
    // Letters are button identities and {} means no value. In the first timeline, entering A asks
    // for the open timer, firing shows A, leaving asks for the close timer with A still shown, and
    // firing again clears both. Once a flyout is shown, entering B switches to it without any
    // timer.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"open after the delay, close after the grace",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {fired, {}, 'A', {}},
          {Hover::Exit{'A'}, Timer::close, 'A', Timer::close},
          {fired, {}, {}, {}}}},
        {"leaving before the delay cancels the open",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open}, {Hover::Exit{'A'}, {}, {}, {}}}},
        {"a shown flyout follows the pointer at once and drops a pending close",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {fired, {}, 'A', {}},
          {Hover::Exit{'A'}, Timer::close, 'A', Timer::close},
          {Hover::Enter{'B'}, {}, 'B', {}}}},
        {"leaving another button changes nothing",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {Hover::Exit{'B'}, {}, {}, Timer::open}}},
        {"the flyout holds the close off; leaving it starts the close once",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {fired, {}, 'A', {}},
          {Hover::Exit{'A'}, Timer::close, 'A', Timer::close},
          {Hover::Exit{'A'}, {}, 'A', Timer::close},
          {enterPreview, {}, 'A', {}, true},
          {exitPreview, Timer::close, 'A', Timer::close},
          {exitPreview, {}, 'A', Timer::close},
          {fired, {}, {}, {}}}},
        {"leaving the button onto the flyout starts no close",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {fired, {}, 'A', {}},
          {enterPreview, {}, 'A', {}, true},
          {Hover::Exit{'A'}, {}, 'A', {}, true},
          {Hover::Enter{'A'}, {}, 'A', {}, true},
          {exitPreview, {}, 'A', {}}}},
        {"the flyout is no target while nothing is shown",
         {{enterPreview, {}, {}, {}}, {exitPreview, {}, {}, {}}}},
        {"after a switch the flyout of the new button holds",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {fired, {}, 'A', {}},
          {Hover::Exit{'A'}, Timer::close, 'A', Timer::close},
          {Hover::Enter{'B'}, {}, 'B', {}},
          {enterPreview, {}, 'B', {}, true}}},
        {"a timer that fires after being cancelled changes nothing",
         {{Hover::Enter{'A'}, Timer::open, {}, Timer::open},
          {Hover::Exit{'A'}, {}, {}, {}},
          {fired, {}, {}, {}}}},
    };
    for (const auto& c : cases) {
        // Each timeline starts from an idle state, so none depends on the one before it.
        Hover hover;
        play(c.name, hover, c.steps);
    }
}

TEST(PreviewHover, DismissKeepsTheHoveredButton) {
    Hover hover;
    hover.handle(Hover::Enter{'A'});
    hover.handle(fired);
    hover.handle(enterPreview);
    EXPECT_EQ(hover.handle(Hover::Dismiss{}), std::nullopt);
    // Only the hovered button is set, so equality demands that the shown button, the timer and the
    // over-preview flag have all been reset.
    Hover want;
    want.hovered = 'A';
    EXPECT_EQ(hover, want);
    EXPECT_EQ(hover.handle(fired), std::nullopt) << "a stale timer does not reopen it";
    EXPECT_EQ(hover.shown, std::nullopt);
    // The hovered button is still A here, so an Enter for the same button must not be skipped as a
    // repeat.
    EXPECT_EQ(hover.handle(Hover::Enter{'A'}), Timer::open) << "only a new enter waits again";
}

TEST(PreviewHover, WorksOverAnyButtonIdentity) {
    // The identity is a template argument; a string shows that nothing relies on char.
    PreviewHover<std::string> hover;
    EXPECT_EQ(hover.handle(PreviewHover<std::string>::Enter{"Safari"}), Timer::open);
    hover.handle(PreviewHover<std::string>::Fired{});
    EXPECT_EQ(hover.shown, "Safari");
    EXPECT_EQ(rawValue(PreviewTimer::close), "close");
    EXPECT_EQ(Hover::openDelay, 0.4);
    EXPECT_EQ(Hover::closeDelay, 0.3);
}
