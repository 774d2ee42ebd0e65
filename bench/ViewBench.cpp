// The zoomed view's work that needs no window: building the pyramid of
// reductions of a large photo against one ReduceByArea of it to half size, and
// the pyramid's memory against the picture's.

#include "Harness.h"

#include "formats/Reduction.h"
#include "view/ReductionPyramid.h"

#include <cstdio>
#include <string>

namespace bench {

void RunView() {
    const Options& o = options();
    // The size a 108-megapixel camera gives; half each way for --quick.
    const int width = o.quick ? 6000 : 12000, height = o.quick ? 4500 : 9000;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const quorvel::Picture photo = MakePhoto(width, height);

    Section("View: the pyramid of reductions (1/2 .. 1/16, on its worker thread) vs one "
            "ReduceByArea to half size; wall clock");
    std::size_t built = 0;
    const auto [ours, peer] = MedianPair(
        o.runs,
        [&] {
            quorvel::ReductionPyramid pyramid(photo);
            pyramid.wait();
            built = pyramid.bytes();
        },
        [&] {
            const quorvel::Picture half = quorvel::ReduceByArea(photo, width / 2, height / 2);
            Consume(half.data(), std::size_t(half.width()) * half.height() * 4);
        },
        Clock::Wall);
    Report({"view pyramid of " + size, ours, peer, 1.5, ""});

    const double pictureMb = double(width) * height * 4 / 1e6, pyramidMb = double(built) / 1e6;
    char note[96];
    std::snprintf(note, sizeof note, "%.1f MB vs %.1f MB (figures are MB, not ms)", pyramidMb,
                  pictureMb);
    Report({"view pyramid memory of " + size, pyramidMb, pictureMb, 1.0 / 3.0, note});
}

} // namespace bench
