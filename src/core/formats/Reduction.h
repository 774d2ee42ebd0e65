#pragma once
// A picture made smaller by averaging: each pixel of the result is the mean of
// the source area it covers, parts of pixels weighted by the part covered.

#include "formats/Picture.h"

#include <cstdint>
#include <functional>

namespace quorvel {

// The source reduced to width x height (each at most the source's, at least
// 1). Reads the source once, top to bottom, holding only a few rows of the
// result's width beside it. Reports the source rows to this thread's
// WorkProgress (EAbort when stopped). Throws EOutOfResources for the result.
Picture ReduceByArea(const Picture& source, int width, int height);

// Where a reduction reads its source: row y (asked once each, top to bottom),
// valid until the next call. It may throw to end the reduction.
using ReductionRows = std::function<const std::uint32_t*(int y)>;

// The side of a pyramid's level `step` of a picture side `extent`: the
// picture pixels in blocks of 2^step, the last block cut short by the edge.
std::int32_t HalvedExtent(std::int32_t extent, int step);

// One step down a pyramid of reductions by area. `rows` gives level `step` of
// a fullWidth x fullHeight picture (HalvedExtent each way, each pixel the mean
// of its block; step 0 is the picture itself); the result is level step + 1:
// each pixel the mean of the level's pixels under it, each weighted by the
// picture pixels it stands for, rounded half up as ReduceByArea rounds. From
// step 0 that is the exact area average of the picture's pixels, rounded;
// each further step rounds once more, so level k lies within k/2 of the exact
// average and differs from it rounded by at most k/2 rounded down (level 1
// not at all, levels 2 and 3 by 1, level 4 by 2).
// Reports the rows read to this thread's WorkProgress. Throws
// EOutOfResources for the result.
Picture HalveByArea(std::int32_t fullWidth, std::int32_t fullHeight, int step,
                    const ReductionRows& rows);

} // namespace quorvel
