#include "formats/Reduction.h"

#include "formats/WorkProgress.h"
#include "util/Exception.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {

// Where source pixel i of n lies over the result's m pixels. Measured so that
// source pixel i spans [i*m, (i+1)*m) and result pixel j spans [j*n, (j+1)*n),
// every overlap is a whole number; a source pixel meets at most two.
struct Span {
    int first;       // the result pixel the source pixel starts in
    std::uint32_t a; // its overlap with that one
    std::uint32_t b; // with the next one (0 when it lies in one)
};

std::vector<Span> Spans(int n, int m) {
    std::vector<Span> spans(std::size_t(n), Span{0, 0, 0});
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = std::int64_t(i) * m, end = start + m;
        const int j = int(start / n);
        const std::int64_t boundary = std::int64_t(j + 1) * n;
        Span& s = spans[std::size_t(i)];
        s.first = j;
        if (end <= boundary) {
            s.a = std::uint32_t(m);
        } else {
            s.a = std::uint32_t(boundary - start);
            s.b = std::uint32_t(end - boundary);
        }
    }
    return spans;
}

// One axis of a reduction: where each source pixel goes, and the whole
// weight each result pixel collects (its divisor's share).
struct AxisPlan {
    std::vector<Span> spans;
    std::vector<std::uint64_t> total;
};

// n source pixels spread evenly over m: every result pixel collects n.
AxisPlan EvenPlan(int n, int m) {
    return {Spans(n, m), std::vector<std::uint64_t>(std::size_t(m), std::uint64_t(n))};
}

// Level `step` of a picture side `full` halved: pixel i goes whole into i / 2,
// weighted by the picture pixels it stands for (the last block may be short).
AxisPlan HalvingPlan(std::int32_t full, int step) {
    const std::int32_t n = HalvedExtent(full, step), m = HalvedExtent(full, step + 1);
    AxisPlan plan{std::vector<Span>(std::size_t(n)), std::vector<std::uint64_t>(std::size_t(m))};
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t begin = std::int64_t(i) << step;
        const std::int64_t end = std::min<std::int64_t>(std::int64_t(i + 1) << step, full);
        const auto weight = std::uint32_t(end - begin);
        plan.spans[std::size_t(i)] = Span{i / 2, weight, 0};
        plan.total[std::size_t(i / 2)] += weight;
    }
    return plan;
}

// The averager both reductions share. Reads the source once, top to bottom,
// holding only a few rows of the result's width beside it; each result pixel
// is its weighted sums over its whole weight, rounded half up.
Picture Reduce(int sw, int sh, const AxisPlan& xs, const AxisPlan& ys,
               const ReductionRows& sourceRow) {
    const int width = int(xs.total.size()), height = int(ys.total.size());
    Picture result(width, height, Picture::UnsetPixels{});

    // One source row reduced across: channel sums weighted by overlap, then
    // added into the result row(s) it covers, weighted again.
    std::vector<std::uint64_t> across(std::size_t(width) * 3);
    std::vector<std::uint64_t> rows[2] = {std::vector<std::uint64_t>(std::size_t(width) * 3, 0),
                                          std::vector<std::uint64_t>(std::size_t(width) * 3, 0)};
    auto emit = [&](int y, std::vector<std::uint64_t>& sums) {
        std::uint32_t* out = result.row(y);
        const std::uint64_t down = ys.total[std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            const std::uint64_t area = xs.total[std::size_t(x)] * down;
            const std::uint64_t* s = &sums[std::size_t(x) * 3];
            out[x] = 0xff000000u | std::uint32_t((s[0] + area / 2) / area) << 16 |
                     std::uint32_t((s[1] + area / 2) / area) << 8 |
                     std::uint32_t((s[2] + area / 2) / area);
        }
        std::fill(sums.begin(), sums.end(), 0);
    };

    int current = 0; // the result row rows[0] collects
    for (int y = 0; y < sh; ++y) {
        std::fill(across.begin(), across.end(), 0);
        const std::uint32_t* in = sourceRow(y);
        for (int x = 0; x < sw; ++x) {
            const std::uint32_t c = in[x];
            const std::uint64_t r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
            const Span& s = xs.spans[std::size_t(x)];
            std::uint64_t* d = &across[std::size_t(s.first) * 3];
            d[0] += r * s.a, d[1] += g * s.a, d[2] += b * s.a;
            if (s.b) d[3] += r * s.b, d[4] += g * s.b, d[5] += b * s.b;
        }
        const Span& s = ys.spans[std::size_t(y)];
        if (s.first != current) {
            emit(current, rows[0]);
            std::swap(rows[0], rows[1]);
            current = s.first;
        }
        for (std::size_t i = 0; i < across.size(); ++i) {
            rows[0][i] += across[i] * s.a;
            if (s.b) rows[1][i] += across[i] * s.b;
        }
        RowsDone(1);
    }
    emit(current, rows[0]);
    return result;
}

} // namespace

Picture ReduceByArea(const Picture& source, int width, int height) {
    const int sw = source.width(), sh = source.height();
    if (sw <= 0 || sh <= 0) return Picture();
    width = std::clamp(width, 1, sw);
    height = std::clamp(height, 1, sh);
    return Reduce(sw, sh, EvenPlan(sw, width), EvenPlan(sh, height),
                  [&source](int y) { return source.row(y); });
}

std::int32_t HalvedExtent(std::int32_t extent, int step) {
    if (extent <= 0) return 0;
    return std::int32_t((std::int64_t(extent) + (std::int64_t(1) << step) - 1) >> step);
}

Picture HalveByArea(std::int32_t fullWidth, std::int32_t fullHeight, int step,
                    const ReductionRows& rows) {
    if (fullWidth <= 0 || fullHeight <= 0) return Picture();
    return Reduce(HalvedExtent(fullWidth, step), HalvedExtent(fullHeight, step),
                  HalvingPlan(fullWidth, step), HalvingPlan(fullHeight, step), rows);
}

} // namespace quorvel
