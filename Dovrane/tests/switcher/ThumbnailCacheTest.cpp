// The thumbnail cache on a manual clock, with a screen capture of the
// test's making whose answers come from worker threads: the shared window
// list, the lookup again for a window opened since, the pixel sizes, one
// capture shared by its askers, pictures taken again when too old, and the
// pictures dropped when their windows go and under memory pressure.

#include "switcher/ThumbnailCache.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <thread>

namespace dovrane::switcher {
namespace {

ThumbnailCache::Shareable shareable(std::uint32_t id, Rect frame = {0, 0, 800, 600}) {
    ThumbnailCache::Shareable w;
    w.windowID = id;
    w.frame = frame;
    return w;
}

WindowInfo listed(std::uint32_t id) {
    WindowInfo w;
    w.id = id;
    return w;
}

struct ThumbnailCacheTest : ::testing::Test {
    mac::ManualLoop loop;
    /// What ScreenCaptureKit lists, and its display scale.
    std::vector<ThumbnailCache::Shareable> listedNow{shareable(1), shareable(2)};
    double scale = 1;
    int fetches = 0;
    std::vector<std::function<void(std::optional<std::vector<ThumbnailCache::Shareable>>)>>
        fetching;
    struct Shot {
        std::uint32_t window;
        ThumbnailCache::ShotSettings configuration;
        ThumbnailCache::Done done;
    };
    std::vector<Shot> shots;
    std::function<void()> pressure;
    std::function<void(const std::vector<WindowInfo>&)> listener;
    std::unique_ptr<ThumbnailCache> cache;

    ThumbnailCacheTest() {
        ThumbnailCache::Outside o;
        o.content = [this](auto done) {
            ++fetches;
            fetching.push_back(std::move(done));
        };
        o.info = [this](const ThumbnailCache::Shareable& window) {
            return ThumbnailCache::ContentInfo{{0, 0, window.frame.width(), window.frame.height()},
                                               scale};
        };
        o.screenshot = [this](const ThumbnailCache::Shareable& window,
                              const ThumbnailCache::ShotSettings& configuration,
                              ThumbnailCache::Done done) {
            shots.push_back({window.windowID, configuration, std::move(done)});
        };
        o.observeMemoryPressure = [this](std::function<void()> handler) {
            pressure = std::move(handler);
            return std::shared_ptr<void>();
        };
        o.addWindowListener = [this](auto l) { listener = std::move(l); };
        cache = std::make_unique<ThumbnailCache>(loop, std::move(o));
    }

    /// Answers a pending list fetch from a worker thread, as the framework
    /// does, and lets the main thread take it.
    void answerFetch(std::size_t i, bool fails = false) {
        std::optional<std::vector<ThumbnailCache::Shareable>> content;
        if (!fails)
            content = listedNow;
        auto done = fetching.at(i);
        std::thread([this, done, content] {
            loop.mainQueue().async([done, content] { done(content); });
        }).join();
        loop.runUntilIdle();
    }
    void answerShot(std::size_t i, bool fails = false) {
        const Shot& shot = shots.at(i);
        std::optional<Image> image;
        if (!fails)
            image = Image::filled(shot.configuration.width, shot.configuration.height, 0xffff0000);
        auto done = shot.done;
        std::thread([this, done, image] {
            loop.mainQueue().async([done, image] { done(image); });
        }).join();
        loop.runUntilIdle();
    }

    /// Asks the cache; the answer lands in `out`.
    void ask(std::uint32_t id, int maxPixel, std::optional<std::optional<Image>>& out) {
        cache->image(id, maxPixel, ThumbnailCache::maxAge,
                     [&out](std::optional<Image> image) { out = std::move(image); });
        loop.runUntilIdle();
    }
};

TEST_F(ThumbnailCacheTest, CapturesWithinASecondShareOneListAndAWindowOpenedSinceIsLookedForAgain) {
    std::optional<std::optional<Image>> one, two, three;
    ask(1, 720, one);
    ask(2, 720, two);
    EXPECT_EQ(fetches, 1) << "both captures wait on the same fetch";
    answerFetch(0);
    ASSERT_EQ(shots.size(), 2u);
    answerShot(0);
    answerShot(1);
    ASSERT_TRUE(one && *one);
    EXPECT_EQ((*one)->size(), (PixelSize{720, 540}));
    ASSERT_TRUE(two && *two);

    // Within the second the list is reused; a window it misses is looked
    // for once more in a new list.
    loop.advance(0.5);
    listedNow.push_back(shareable(3));
    ask(3, 720, three);
    EXPECT_EQ(fetches, 2);
    answerFetch(1);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[2].window, 3u);

    // A window that stays missing gives nothing, without a screenshot.
    loop.advance(0.1);
    std::optional<std::optional<Image>> gone;
    ask(9, 720, gone);
    EXPECT_EQ(fetches, 3);
    answerFetch(2);
    EXPECT_EQ(shots.size(), 3u);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}

TEST_F(ThumbnailCacheTest, PixelSizesFollowTheWindowTheScaleAndTheLongestSideAsked) {
    struct Case {
        Rect frame;
        double scale;
        int maxPixel;
        int width, height;
    };
    const Case cases[] = {
        {{0, 0, 1600, 1000}, 2, 720, 720, 450},
        {{0, 0, 1600, 1000}, 2, 480, 480, 300},
        {{0, 0, 300, 200}, 1, 720, 300, 200},
    };
    std::uint32_t id = 10;
    // Answers that come when the captures time out land here.
    std::vector<std::optional<std::optional<Image>>> outs(std::size(cases));
    for (const Case& c : cases) {
        listedNow = {shareable(id, c.frame)};
        scale = c.scale;
        loop.advance(2); // a fresh list each time
        ask(id, c.maxPixel, outs[id - 10]);
        answerFetch(fetching.size() - 1);
        ASSERT_FALSE(shots.empty());
        const auto& configuration = shots.back().configuration;
        EXPECT_EQ(configuration.width, c.width) << c.frame.width();
        EXPECT_EQ(configuration.height, c.height);
        EXPECT_FALSE(configuration.showsCursor);
        EXPECT_TRUE(configuration.ignoreShadowsSingleWindow);
        ++id;
    }
}

TEST_F(ThumbnailCacheTest, AskersShareACaptureAndAnOldPictureIsTakenAgain) {
    std::optional<std::optional<Image>> first, second, smaller, later;
    ask(1, 720, first);
    ask(1, 480, second);
    answerFetch(0);
    ASSERT_EQ(shots.size(), 1u) << "the smaller request joins the larger capture";
    answerShot(0);
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ((*second)->size(), (PixelSize{720, 540}));

    ask(1, 480, smaller);
    ASSERT_TRUE(smaller && *smaller) << "a picture large enough answers at once";
    EXPECT_EQ(shots.size(), 1u);

    loop.advance(2.5);
    ask(1, 720, later);
    answerFetch(1);
    EXPECT_EQ(shots.size(), 2u) << "older than 2 s: captured again";

    // A failed screenshot gives nothing and keeps nothing.
    answerShot(1, true);
    ASSERT_TRUE(later);
    EXPECT_FALSE(*later);
}

TEST_F(ThumbnailCacheTest, PicturesGoWithTheirWindowsAndAllOfThemUnderMemoryPressure) {
    std::optional<std::optional<Image>> one, two;
    ask(1, 720, one);
    ask(2, 720, two);
    answerFetch(0);
    answerShot(0);
    answerShot(1);
    ASSERT_EQ(cache->loader().ids(), (std::set<std::uint32_t>{1, 2}));

    listener({listed(2), listed(5)});
    EXPECT_EQ(cache->loader().ids(), (std::set<std::uint32_t>{2}));

    pressure();
    EXPECT_TRUE(cache->loader().ids().empty());
    std::optional<std::optional<Image>> again;
    ask(2, 720, again);
    EXPECT_FALSE(again) << "not kept any more: a new capture starts";
}

} // namespace
} // namespace dovrane::switcher
