#pragma once
// A picture made smaller by averaging: each pixel of the result is the mean of
// the source area it covers, parts of pixels weighted by the part covered.

#include "formats/Picture.h"

namespace quorvel {

// The source reduced to width x height (each at most the source's, at least
// 1). Reads the source once, top to bottom, holding only a few rows of the
// result's width beside it. Reports the source rows to this thread's
// WorkProgress (EAbort when stopped). Throws EOutOfResources for the result.
Picture ReduceByArea(const Picture& source, int width, int height);

} // namespace quorvel
