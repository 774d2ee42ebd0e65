// The zoomed view's work that needs no window: building the pyramid of
// reductions of a large photo against one ReduceByArea of it to half size, and
// the pyramid's memory against the picture's.

#include "Harness.h"

#include "formats/Reduction.h"
#include "view/ReductionPyramid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

namespace bench {

namespace {

// How far a level made step by step lies from the exact area average of the
// picture's blocks (rounded half up): the largest and the mean difference of
// a channel.
std::string AgainstExactAverage(const quorvel::Picture& picture, const quorvel::Picture& level,
                                int k) {
    const int w = level.width(), h = level.height(), b = 1 << k;
    std::vector<std::uint64_t> sums(std::size_t(w) * 3), counts(static_cast<std::size_t>(w));
    int worst = 0;
    double total = 0;
    for (int j = 0; j < h; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = j * b; y < std::min((j + 1) * b, picture.height()); ++y) {
            const std::uint32_t* row = picture.row(y);
            for (int x = 0; x < picture.width(); ++x) {
                const std::size_t i = std::size_t(x >> k);
                sums[i * 3] += row[x] >> 16 & 255;
                sums[i * 3 + 1] += row[x] >> 8 & 255;
                sums[i * 3 + 2] += row[x] & 255;
                ++counts[i];
            }
        }
        for (int i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t n = counts[std::size_t(i)];
                const int exact = int((sums[std::size_t(i) * 3 + std::size_t(c)] + n / 2) / n);
                const int made = int(level.pixel(i, j) >> (16 - 8 * c) & 255);
                worst = std::max(worst, std::abs(made - exact));
                total += std::abs(made - exact);
            }
    }
    char note[96];
    std::snprintf(note, sizeof note, "1/%d: at most %d apart, %.3f on average", b, worst,
                  total / (double(w) * h * 3));
    return note;
}

// CPU time of the whole process: the pyramid's work is on its worker, and a
// shared machine disturbs the wall clock far more than this.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

template <class F> double ProcessCpuTimeMs(F&& f) {
    const double t0 = ProcessCpuMs();
    f();
    return ProcessCpuMs() - t0;
}

} // namespace

void RunView() {
    const Options& o = options();
    // The size a 108-megapixel camera gives; half each way for --quick.
    const int width = o.quick ? 6000 : 12000, height = o.quick ? 4500 : 9000;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const quorvel::Picture photo = MakePhoto(width, height);

    Section("View: the pyramid of reductions (1/2 .. 1/16, on its worker thread) vs one "
            "ReduceByArea to half size; CPU time of the process");

    std::vector<double> pyramidMs, halfMs;
    for (int i = 0; i < o.runs; ++i) {
        pyramidMs.push_back(ProcessCpuTimeMs([&] {
            quorvel::ReductionPyramid pyramid(photo);
            pyramid.wait();
        }));
        halfMs.push_back(ProcessCpuTimeMs([&] {
            const quorvel::Picture half = quorvel::ReduceByArea(photo, width / 2, height / 2);
            Consume(half.data(), std::size_t(half.width()) * half.height() * 4);
        }));
    }
    const double ours = Median(pyramidMs), peer = Median(halfMs);
    Report({"view pyramid of " + size, ours, peer, 1.5, ""});

    // Once more, untimed, for what it holds.
    quorvel::ReductionPyramid pyramid(photo);
    pyramid.wait();
    const std::size_t built = pyramid.bytes();
    std::string exactness;
    for (int k = 1; k <= pyramid.readyLevels(); ++k)
        exactness +=
            (k > 1 ? "; " : "") + AgainstExactAverage(photo, *pyramid.bestFor(-k).picture, k);
    const double pictureMb = double(width) * height * 4 / 1e6, pyramidMb = double(built) / 1e6;
    char note[96];
    std::snprintf(note, sizeof note, "%.1f MB vs %.1f MB (figures are MB, not ms)", pyramidMb,
                  pictureMb);
    Report({"view pyramid memory of " + size, pyramidMb, pictureMb, 1.0 / 3.0, note});
    Note("levels against the exact area average of the picture's blocks: " + exactness);
    RunViewRepaint();
}

} // namespace bench
