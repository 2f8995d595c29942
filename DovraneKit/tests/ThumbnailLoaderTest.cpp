/*
 * Exercises the keeping of thumbnails, their pixel sizes and the sharing of captures, on a loop
 * whose clock moves when a test advances it. A request is answered from the kept pictures if one
 * is fresh and large enough; otherwise it joins or starts a capture, which waits for one of a few
 * slots and then races a timeout. The loader tests share a rhythm: ask, run the loop so that
 * captures start, deliver a picture by hand, and run the loop again before looking at the answers.
 */
#include "DovraneKit/ThumbnailLoader.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <string>

using namespace dovrane;
using mac::ManualLoop;

namespace {

// The loader is generic over its pictures: text stands in for them.
using Picture = std::string;

/// A reading of the continuous clock.
double at(double seconds) {
    return seconds;
}

} // namespace

TEST(ThumbnailPolicy, KeepsTheMostRecentlyUsedUpToTheLimit) {
    // Room for two pictures, kept for 60 seconds. ids() lists them with the most recently used
    // first.
    ThumbnailPolicy<Picture> policy(2, 60);
    policy.store("a", 1, 480, at(0));
    policy.store("b", 2, 480, at(1));
    policy.store("c", 3, 480, at(2));
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(policy.image(1, 480, 60, at(3)), std::nullopt);

    // A hit counts as use and moves 2 ahead of 3. The next store therefore pushes out 3, although
    // 3 was stored later than 2.
    EXPECT_EQ(policy.image(2, 480, 60, at(3)), "b");
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{2, 3}));
    policy.store("d", 4, 480, at(4));
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{4, 2}));
    EXPECT_EQ(policy.image(3, 480, 60, at(4)), std::nullopt);

    policy.evict(4);
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(policy.image(4, 480, 60, at(4)), std::nullopt);
}

TEST(ThumbnailPolicy, AnswersOnlyWhenFreshAndLargeEnough) {
    ThumbnailPolicy<Picture> policy(64, 60);
    policy.store("p", 7, 480, at(10));
    policy.store("q", 8, 480, at(10));
    // A 480 pixel picture is too small for a request of 720, yet it serves the smaller request for
    // 320 below.
    EXPECT_EQ(policy.image(7, 720, 60, at(11)), std::nullopt);
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{8, 7})) << "a miss changes nothing";
    EXPECT_EQ(policy.image(7, 320, 60, at(11)), "p");
    EXPECT_EQ(policy.image(7, 480, 5, at(15)), "p") << "an age equal to the maximum answers";
    // Stored at 10, the picture is now a nanosecond older than the five seconds allowed. The miss
    // does not remove it, and 7 stays in front because of its earlier hits.
    EXPECT_EQ(policy.image(7, 480, 5, at(15 + 1e-9)), std::nullopt);
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{7, 8}));
}

TEST(ThumbnailPolicy, StoringDropsWhatHasExpired) {
    ThumbnailPolicy<Picture> policy(64, 60);
    policy.store("old", 1, 480, at(0));
    policy.store("edge", 2, 480, at(10));
    // At this moment the two earlier entries are 70 and 60 seconds old, one past the limit of 60
    // and one exactly on it.
    policy.store("new", 3, 480, at(70));
    EXPECT_EQ(policy.ids(), (std::vector<std::uint32_t>{3, 2}))
        << "exactly keepFor old survives; older goes, far below the limit";
    // Expired entries go only when something is stored.
    EXPECT_EQ(policy.image(2, 480, 1000, at(500)), "edge");
}

TEST(ThumbnailPixels, FitsTheLongerSideWithoutEnlarging) {
    struct Case {
        Size points;
        double scale;
        int maxPixel;
        PixelSize want;
    };
    // Points times scale give the pixels, which are then shrunk so that the longer side fits:
    // 800×600 at 2 is 1600×1200, and a factor of 0.45 makes it 720×540. A side never falls below
    // 1, so 1000×1 limited to 10 gives 10×1 and not 10×0.
    const Case cases[] = {
        {{800, 600}, 2, 720, {720, 540}},
        {{600, 800}, 2, 720, {540, 720}},
        {{100, 50}, 1, 720, {100, 50}},
        {{1000, 1}, 1, 10, {10, 1}},
        {{0, 0}, 2, 720, {1, 1}},
        {{0.5, 0.25}, 1, 720, {1, 1}},
        {{3, 5}, 0.5, 720, {2, 3}}, // halves round away from zero
        {{1e300, 1e300}, 1, 720, {720, 720}},
        {{1e300, 1e300}, 1e300, 720, {1, 1}}, // an infinite size is not a number of pixels
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbnailPixels(c.points, c.scale, c.maxPixel), c.want)
            << c.points.width << "×" << c.points.height << " at " << c.scale;
}

namespace {

/// A loader over a manual loop whose captures finish when the test says.
class Loader : public ::testing::Test {
protected:
    // The arguments of one started capture. Holding on to deliver lets a test choose when the
    // capture finishes, in which order, or after its timeout.
    struct Capture {
        std::uint32_t id;
        int pixels;
        CancelToken cancel;
        ThumbnailLoader<Picture>::Deliver deliver;
        /// Cancelled by the loader once the race is decided either way.
        bool running() const { return !cancel.isCancelled(); }
    };

    // An unanswered request and one answered with nothing both leave image empty, so calls tells
    // them apart. It also reveals a callback that runs twice.
    struct Answer {
        int calls = 0;
        std::optional<Picture> image;
    };

    std::shared_ptr<Answer> ask(std::uint32_t id, int pixels, CancelToken request = {},
                                double maxAge = 60) {
        // Shared with the callback, which may run long after ask() has returned and even when the
        // test has dropped the result.
        auto answer = std::make_shared<Answer>();
        loader->image(
            id, pixels, maxAge,
            [answer](std::optional<Picture> image) {
                ++answer->calls;
                answer->image = std::move(image);
            },
            request);
        return answer;
    }

    int running() const {
        return static_cast<int>(
            std::count_if(captures.begin(), captures.end(), [](auto& c) { return c.running(); }));
    }

    // Replaces any loader already there with one that times out after 2 seconds and runs at most
    // width captures at a time. Its capture function just records the call and leaves the finish
    // to the test.
    void makeLoader(int width) {
        loader.emplace(
            ThumbnailPolicy<Picture>(64, 60), 2, width,
            [this](std::uint32_t id, int pixels, CancelToken cancel, auto deliver) {
                captures.push_back({id, pixels, cancel, std::move(deliver)});
                // Measured after the push, so that the new capture counts towards the peak.
                maxRunning = std::max(maxRunning, running());
            },
            loop);
    }

    void SetUp() override { makeLoader(4); }

    ManualLoop loop;
    std::vector<Capture> captures;
    int maxRunning = 0;
    // As the last member it is destroyed first, while the loop and the capture list that its
    // callbacks refer to still exist.
    std::optional<ThumbnailLoader<Picture>> loader;
};

using Ids = std::set<std::uint32_t>;

} // namespace

TEST_F(Loader, SharesOneCaptureAmongAskersOfTheSameOrASmallerSize) {
    auto first = ask(7, 720);
    // The 720 pixel capture under way is large enough for 480, so this request joins it.
    auto second = ask(7, 480);
    loop.runUntilIdle();
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].pixels, 720);
    EXPECT_EQ(loader->ids(), Ids{7});

    // 720 pixels are too few for this request, so a second capture takes over as the current one
    // for window 7. The first goes on and still answers those who joined it.
    auto larger = ask(7, 1000);
    loop.runUntilIdle();
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(captures[1].pixels, 1000);

    captures[0].deliver("720px");
    loop.runUntilIdle();
    EXPECT_EQ(first->image, "720px");
    EXPECT_EQ(second->image, "720px");
    EXPECT_TRUE(loader->policy().ids().empty()) << "the replaced capture is not kept";

    captures[1].deliver("1000px");
    loop.runUntilIdle();
    EXPECT_EQ(larger->image, "1000px");
    EXPECT_EQ(loader->policy().ids(), (std::vector<std::uint32_t>{7}));

    auto kept = ask(7, 800);
    EXPECT_EQ(kept->image, "1000px") << "a kept thumbnail answers at once";
    // All four requests have their picture, so a total of four calls means one call for each of
    // them.
    EXPECT_EQ(first->calls + second->calls + larger->calls + kept->calls, 4);
    EXPECT_EQ(captures.size(), 2u);
}

TEST_F(Loader, RunsAtMostWidthCapturesInArrivalOrder) {
    // The scenario is a lambda so that it can run twice from a fresh loader; equal results show
    // that the start order is repeatable.
    auto run = [&] {
        captures.clear();
        maxRunning = 0;
        loader.reset();
        makeLoader(4);
        std::vector<std::shared_ptr<Answer>> answers;
        for (std::uint32_t id = 1; id <= 7; ++id)
            answers.push_back(ask(id, 480));
        loop.runUntilIdle();
        std::vector<std::uint32_t> started;
        // Appends just the captures started since the last call, using the length of started as
        // the place to resume.
        auto record = [&] {
            for (std::size_t i = started.size(); i < captures.size(); ++i)
                started.push_back(captures[i].id);
        };
        record();
        EXPECT_EQ(started, (std::vector<std::uint32_t>{1, 2, 3, 4}));
        // Index 2 is window 3. Its finish frees a slot, which goes to window 5.
        captures[2].deliver("3");
        loop.runUntilIdle();
        record();
        // A capture that ends without a picture must free its slot too; this one lets window 6
        // start.
        captures[0].deliver(std::nullopt);
        loop.runUntilIdle();
        record();
        loop.advance(2); // the rest time out, handing their slots on
        record();
        // Window 7 could not start until the others timed out at 2 seconds, so its own timeout
        // falls at 4.
        loop.advance(2);
        record();
        EXPECT_LE(maxRunning, 4);
        EXPECT_EQ(running(), 0);
        EXPECT_EQ(answers[2]->image, "3");
        for (auto& a : answers)
            EXPECT_EQ(a->calls, 1);
        // Window 3 alone delivered a picture. Failed and timed-out captures leave no id behind.
        EXPECT_EQ(loader->ids(), Ids{3});
        return started;
    };
    const auto once = run();
    EXPECT_EQ(once, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(run(), once);
}

TEST_F(Loader, GivesUpOnACaptureAfterTheTimeout) {
    auto answer = ask(7, 480);
    // Stops a nanosecond short of the 2 second timeout, to show that the loader does not give up
    // early.
    loop.advance(2 - 1e-9);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(answer->calls, 0);
    loop.advance(1e-9);
    EXPECT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->image, std::nullopt);
    EXPECT_FALSE(captures[0].running()) << "the capture is told to stop";
    captures[0].deliver("late");
    loop.runUntilIdle();
    EXPECT_TRUE(loader->ids().empty()) << "nothing delivered after the race is kept";

    // If the timed-out capture were still registered, this request would join a race that is
    // already over and never get an answer.
    ask(7, 480);
    loop.runUntilIdle();
    EXPECT_EQ(captures.size(), 2u) << "the next request captures again";
}

TEST_F(Loader, ACaptureThatAnswersAtOnceStopsItsTimer) {
    captures.clear();
    // Replaces the fixture's loader with one whose capture delivers before the capture function
    // has even returned, so the race can be won before it has properly begun.
    loader.emplace(
        ThumbnailPolicy<Picture>(64, 60), 2, 4,
        [](std::uint32_t, int, CancelToken, auto deliver) { deliver("ready"); }, loop);
    auto answer = ask(7, 480);
    loop.runUntilIdle();
    EXPECT_EQ(answer->image, "ready");
    EXPECT_FALSE(loop.step()) << "no timeout waits";
}

TEST_F(Loader, EvictionDuringACaptureKeepsNothing) {
    auto answer = ask(7, 480);
    loop.runUntilIdle();
    // Eviction forgets the capture without cancelling it: the asker below still gets its picture,
    // but the picture is not kept.
    loader->evict(7);
    EXPECT_TRUE(loader->ids().empty());
    captures[0].deliver("pic");
    loop.runUntilIdle();
    EXPECT_EQ(answer->image, "pic");
    EXPECT_TRUE(loader->ids().empty());
}

TEST_F(Loader, RemoveAllForgetsKeptAndRunning) {
    ask(1, 480);
    loop.runUntilIdle();
    captures[0].deliver("one");
    loop.runUntilIdle();
    auto running = ask(2, 480);
    // The loop has not run since the second request, so ids() also lists captures that are asked
    // for but not yet started.
    EXPECT_EQ(loader->ids(), (Ids{1, 2}));
    loader->removeAll();
    EXPECT_TRUE(loader->ids().empty());
    // The forgotten capture still starts here and later answers its asker; removeAll() affects
    // what is kept, not who is answered.
    loop.runUntilIdle();
    captures[1].deliver("two");
    loop.runUntilIdle();
    EXPECT_EQ(running->image, "two");
    EXPECT_TRUE(loader->ids().empty());
}

TEST_F(Loader, ACancelledAskerLeavesTheCaptureToTheOthers) {
    CancelToken request;
    auto cancelled = ask(7, 720, request);
    auto other = ask(7, 480);
    loop.runUntilIdle();
    // One asker remains, and that is enough to keep the shared capture running, even though the
    // larger of the two requests is the one withdrawn.
    request.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(captures[0].running());
    captures[0].deliver("pic");
    loop.runUntilIdle();
    EXPECT_EQ(cancelled->image, "pic") << "a cancelled request still gets what arrives";
    EXPECT_EQ(other->image, "pic");
    EXPECT_EQ(loader->ids(), Ids{7});
}

TEST_F(Loader, CancellingEveryAskerStopsTheCapture) {
    CancelToken a;
    CancelToken b;
    auto first = ask(7, 720, a);
    auto second = ask(7, 480, b);
    loop.runUntilIdle();
    a.cancel();
    // With the last asker gone nobody wants the picture, so the capture is cancelled and both
    // requests are answered with nothing at once, without waiting for the timeout.
    b.cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(captures[0].running());
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->image, std::nullopt);
    EXPECT_EQ(second->image, std::nullopt);
    EXPECT_TRUE(loader->ids().empty());
    EXPECT_FALSE(loop.step()) << "the timeout stops too";

    // The cancelled capture must be forgotten as well, so that a new request starts its own.
    ask(7, 480);
    loop.runUntilIdle();
    EXPECT_EQ(captures.size(), 2u);
}

TEST_F(Loader, ARequestCancelledBeforeItAsksStopsItsCaptureAtOnce) {
    CancelToken request;
    request.cancel();
    auto answer = ask(7, 480, request);
    loop.runUntilIdle();
    // The capture function is still called once, but its token is cancelled by the time the loop
    // is idle.
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_FALSE(captures[0].running());
    EXPECT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->image, std::nullopt);
    EXPECT_TRUE(loader->ids().empty());
}

TEST_F(Loader, ACancelledCaptureWaitingForASlotPassesItOn) {
    // These four fill all the slots, so windows 5 and 6 below have to queue.
    for (std::uint32_t id = 1; id <= 4; ++id)
        ask(id, 480);
    CancelToken request;
    auto cancelled = ask(5, 480, request);
    auto next = ask(6, 480);
    loop.runUntilIdle();
    request.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(cancelled->calls, 0) << "it waits for a slot like the others";
    // Window 5 is forgotten as soon as it is cancelled, although its answer has to wait for a
    // slot.
    EXPECT_EQ(loader->ids(), (Ids{1, 2, 3, 4, 6}));

    captures[0].deliver("one");
    loop.runUntilIdle();
    EXPECT_EQ(cancelled->calls, 1);
    EXPECT_EQ(cancelled->image, std::nullopt);
    // Five and not six: the capture function is not called for window 5 at all.
    ASSERT_EQ(captures.size(), 5u);
    EXPECT_EQ(captures[4].id, 6u) << "the slot went through to the next waiter";
    EXPECT_EQ(running(), 4);
    captures[4].deliver("six");
    loop.runUntilIdle();
    EXPECT_EQ(next->image, "six");
}

TEST_F(Loader, CancellingAFinishedRequestTouchesNoLaterCapture) {
    CancelToken request;
    ask(7, 480, request);
    loop.runUntilIdle();
    captures[0].deliver("old");
    loop.runUntilIdle();
    // Without the eviction the kept picture would answer the next request and no second capture
    // would start.
    loader->evict(7);
    auto later = ask(7, 480);
    loop.runUntilIdle();
    // This token belonged to the first capture of the same window. Cancellation has to be tied to
    // that capture and not to the window id, or it would stop the second one.
    request.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(captures[1].running());
    captures[1].deliver("new");
    loop.runUntilIdle();
    EXPECT_EQ(later->image, "new");
    EXPECT_EQ(loader->ids(), Ids{7});
}

TEST_F(Loader, DestroyingTheLoaderAnswersEveryWaitingRequestWithNothing) {
    std::vector<std::shared_ptr<Answer>> answers;
    // Six requests for four slots, so that both running and queued captures are present when the
    // loader goes away.
    for (std::uint32_t id = 1; id <= 6; ++id)
        answers.push_back(ask(id, 480));
    loop.runUntilIdle();
    loader.reset();
    // Goes well past the timeout to show that no leftover timer answers a request a second time.
    loop.advance(5);
    for (auto& a : answers) {
        EXPECT_EQ(a->calls, 1);
        EXPECT_EQ(a->image, std::nullopt);
    }
    // Destruction has to cancel the running captures too, not just answer their askers.
    EXPECT_EQ(running(), 0);
}
