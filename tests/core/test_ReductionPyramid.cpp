// The pyramid of reductions: every level against an exact area average of the
// picture (odd sizes, whose last blocks are short), its memory, the frame kept
// out of it, and a stop during the build.

#include "view/ReductionPyramid.h"

#include "formats/Reduction.h"
#include "selection/Selection.h"
#include "view/ZoomMapping.h"

#include "NoisePicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>

using namespace quorvel;
using quorvel::testing::NoisePicture;

namespace {

// Level k straight from the picture: each pixel the mean of the picture
// pixels its 2^k block holds (fewer at the right and bottom edges), in
// doubles, rounded half up.
Picture ExactLevel(const Picture& s, int k) {
    const int w = HalvedExtent(s.width(), k), h = HalvedExtent(s.height(), k), b = 1 << k;
    Picture r(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = j * b; y < std::min((j + 1) * b, s.height()); ++y)
                for (int x = i * b; x < std::min((i + 1) * b, s.width()); ++x) {
                    const std::uint32_t c = s.pixel(x, y);
                    sum[0] += c >> 16 & 255;
                    sum[1] += c >> 8 & 255;
                    sum[2] += c & 255;
                    ++n;
                }
            std::uint32_t c = 0xff000000u;
            for (int ch = 0; ch < 3; ++ch)
                c |= std::uint32_t(std::floor(sum[ch] / n + 0.5)) << (16 - 8 * ch);
            r.setPixel(i, j, c);
        }
    return r;
}

int MaxDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 24; k += 8)
                worst = std::max(
                    worst, std::abs(int(a.pixel(x, y) >> k & 255) - int(b.pixel(x, y) >> k & 255)));
    return worst;
}

bool SamePixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

} // namespace

TEST(ReductionPyramid, LevelsAreAreaAveragesOfThePicture) {
    struct Case {
        int w, h, levels;
    } cases[] = {{64, 48, 4}, {37, 23, 4}, {33, 17, 4}, {1, 17, 4}, {17, 1, 4},
                 {16, 16, 4}, {9, 1, 4},   {8, 8, 3},   {4, 4, 2},  {2, 1, 1}};
    for (const Case& c : cases) {
        // Noise makes every rounding count; ramps with columns of 0 and 255
        // give block means that fall on halves.
        Picture ramps(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ramps.setPixel(x, y,
                               Picture::rgb(std::uint8_t(x * 7 + y), std::uint8_t(y * 3 + 1),
                                            std::uint8_t((x + y) % 2 ? 255 : 0)));
        const Picture noise = NoisePicture(c.w, c.h, std::uint32_t(c.w * 131 + c.h));
        for (const Picture& source : {noise, ramps}) {
            ReductionPyramid pyramid(source);
            pyramid.wait();
            ASSERT_EQ(pyramid.plannedLevels(), c.levels) << c.w << " x " << c.h;
            ASSERT_EQ(pyramid.readyLevels(), c.levels);
            EXPECT_FALSE(pyramid.incomplete());
            for (int k = 1; k <= c.levels; ++k) {
                const ReductionPyramid::Source level = pyramid.bestFor(-k);
                ASSERT_EQ(level.level, k);
                const Picture exact = ExactLevel(source, k);
                ASSERT_EQ(level.picture->width(), exact.width());
                ASSERT_EQ(level.picture->height(), exact.height());
                // The first level is the exact average; each later one rounds
                // once more (HalveByArea's bound).
                EXPECT_LE(MaxDifference(*level.picture, exact), k / 2)
                    << c.w << " x " << c.h << " level " << k;
            }
            // The level's pixels are the blocks the zoomed-out view shows.
            EXPECT_EQ(pyramid.bestFor(-c.levels).picture->width(), ZoomedExtent(c.w, -c.levels));
        }
    }
}

TEST(ReductionPyramid, BestReadyLevelForAZoom) {
    const Picture picture = NoisePicture(4, 4, 3); // levels 2 x 2 and 1 x 1
    ReductionPyramid pyramid(picture);
    pyramid.wait();
    EXPECT_EQ(pyramid.bestFor(0).picture, &picture);
    EXPECT_EQ(pyramid.bestFor(3).picture, &picture);
    EXPECT_EQ(pyramid.bestFor(-1).level, 1);
    // 1 x 1 at 1/4 is also what 1/8 and 1/16 show.
    EXPECT_EQ(pyramid.bestFor(-3).level, 2);
    EXPECT_EQ(pyramid.bestFor(-4).picture->width(), 1);

    const Picture one = NoisePicture(1, 1, 5);
    ReductionPyramid none(one);
    none.wait();
    EXPECT_EQ(none.plannedLevels(), 0);
    EXPECT_EQ(none.bestFor(-4).picture, &one);
    EXPECT_EQ(none.bytes(), 0u);
}

TEST(ReductionPyramid, TakesAThirdOfThePicture) {
    // The bench's picture, by arithmetic alone: 6000 x 4500, 3000 x 2250,
    // 1500 x 1125 and 750 x 563.
    const std::size_t big = ReductionPyramid::PlannedBytes(12000, 9000);
    EXPECT_EQ(big, (std::size_t(6000) * 4500 + 3000 * 2250 + 1500 * 1125 + 750 * 563) * 4);
    EXPECT_LE(big * 3, std::size_t(12000) * 9000 * 4);
    // Built: what it holds is what was planned, below a third also for odd sides.
    const Picture picture = NoisePicture(1001, 757, 11);
    ReductionPyramid pyramid(picture);
    pyramid.wait();
    EXPECT_EQ(pyramid.bytes(), ReductionPyramid::PlannedBytes(1001, 757));
    EXPECT_LE(pyramid.bytes() * 3, std::size_t(1001) * 757 * 4);
}

TEST(ReductionPyramid, StopsDuringTheBuild) {
    const Picture picture = NoisePicture(640, 480, 9);
    // The worker is held once the first level is ready, until the stop is asked.
    std::promise<void> firstReady, go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<int> told{0};
    ReductionPyramid pyramid(picture, std::nullopt, [&](int level) {
        ++told;
        if (level == 1) {
            firstReady.set_value();
            released.wait();
        }
    });
    firstReady.get_future().wait();
    EXPECT_EQ(pyramid.bestFor(-4).level, 1);
    EXPECT_FALSE(pyramid.finished());
    pyramid.stop();
    go.set_value();
    pyramid.wait();
    EXPECT_TRUE(pyramid.finished());
    EXPECT_TRUE(pyramid.incomplete());
    EXPECT_EQ(pyramid.readyLevels(), 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(pyramid.bestFor(-4).level, 1);
    EXPECT_EQ(pyramid.bytes(), std::size_t(320) * 240 * 4);
}

// The selection's frame lives in the picture's pixels and the window changes
// them while the worker reads: the levels are those of the picture without it,
// whenever the changes come.
TEST(ReductionPyramid, LeavesTheFrameOut) {
    const Picture clean = NoisePicture(1201, 803, 21);
    ReductionPyramid reference(clean);
    reference.wait();

    Picture picture = clean;
    Selection selection;
    selection.SetBounds(picture, {10, 10, 200, 150});
    ReductionPyramid pyramid(picture, selection.Frame());
    for (int i = 0; i < 400; ++i)
        pyramid.changeSource([&] {
            selection.MoveBorder(picture,
                                 i % 2 ? BorderMove::mnMoveRight_R : BorderMove::mnMoveBottom_U);
            return selection.Frame();
        });
    pyramid.changeSource([&] {
        selection.SetBounds(picture, {0, 0, 1200, 802});
        return selection.Frame();
    });
    pyramid.wait();
    ASSERT_EQ(pyramid.readyLevels(), reference.readyLevels());
    for (int k = 1; k <= reference.readyLevels(); ++k)
        EXPECT_TRUE(SamePixels(*pyramid.bestFor(-k).picture, *reference.bestFor(-k).picture)) << k;
}
