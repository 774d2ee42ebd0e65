// Reduction by area: against a plain double-precision mean of the covered
// areas, on pictures whose sizes do and do not divide.

#include "formats/Reduction.h"
#include "formats/WorkProgress.h"

#include "NoisePicture.h"
#include "ToolOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace quorvel;
using quorvel::testing::MaxDifference;
using quorvel::testing::NoisePicture;

namespace {

// The mean of each result pixel's area, in doubles, rounded half up.
Picture Reference(const Picture& s, int w, int h) {
    Picture r(w, h);
    const double fx = double(s.width()) / w, fy = double(s.height()) / h;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double sum[3] = {0, 0, 0}, total = 0;
            const double x0 = i * fx, x1 = (i + 1) * fx, y0 = j * fy, y1 = (j + 1) * fy;
            for (int y = int(y0); y < int(std::ceil(y1)); ++y)
                for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
                    const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                    const std::uint32_t c = s.pixel(x, y);
                    sum[0] += wx * wy * (c >> 16 & 255);
                    sum[1] += wx * wy * (c >> 8 & 255);
                    sum[2] += wx * wy * (c & 255);
                    total += wx * wy;
                }
            std::uint32_t c = 0xff000000u;
            for (int k = 0; k < 3; ++k)
                c |= std::uint32_t(std::floor(sum[k] / total + 0.5)) << (16 - 8 * k);
            r.setPixel(i, j, c);
        }
    return r;
}

} // namespace

TEST(ReduceByArea, MeansOfTheCoveredAreas) {
    struct Case {
        int sw, sh, w, h;
    };
    const Case cases[] = {
        {8, 6, 8, 6},    // unchanged
        {8, 6, 4, 3},    // halves
        {9, 7, 4, 3},    // pixels split between results
        {100, 3, 7, 1},  // a single row out
        {5, 200, 5, 13}, // down one way only
        {1, 1, 1, 1},    {640, 480, 123, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h);
        const Picture source = NoisePicture(c.sw, c.sh, std::uint32_t(c.sw * 31 + c.h));
        const Picture reduced = ReduceByArea(source, c.w, c.h);
        ASSERT_EQ(reduced.width(), c.w);
        ASSERT_EQ(reduced.height(), c.h);
        // The sums are exact; the reference's doubles may round a half the other way.
        EXPECT_LE(MaxDifference(reduced, Reference(source, c.w, c.h)), 1);
    }
    // A flat picture stays exactly flat, whatever the sizes.
    Picture flat(1000, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 1000; ++x) flat.setPixel(x, y, 0xff3a7fc2u);
    const Picture small = ReduceByArea(flat, 13, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(small.pixel(x, y), 0xff3a7fc2u);
}

TEST(ReduceByArea, ReportsRowsAndStops) {
    const Picture source = NoisePicture(50, 40, 7);
    WorkProgress progress;
    {
        const WorkProgressScope scope(&progress);
        ReduceByArea(source, 10, 8);
    }
    EXPECT_EQ(progress.done(), 40);
    progress.answer(true);
    const WorkProgressScope scope(&progress);
    EXPECT_THROW(ReduceByArea(source, 10, 8), EAbort);
}
