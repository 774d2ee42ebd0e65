// Bytes to the GIF reader; small pictures it gives go through the writer and
// back, and must come back unchanged when they have at most 256 colours.

#include "formats/RxGIF.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Keeps each run small enough for many runs a second.
    static const bool capped = (quorvel::SetAllocationCeiling(std::uint64_t(4) << 20), true);
    (void)capped;
    quorvel::Picture picture;
    try {
        picture = quorvel::ReadGifPicture(data, size);
    } catch (const quorvel::Exception&) {
        return 0;
    }
    const std::size_t pixels = std::size_t(picture.width()) * std::size_t(picture.height());
    if (picture.empty() || pixels > 256 * 256) return 0;
    quorvel::VectorSink sink;
    quorvel::WriteGifPicture(picture, true, sink);
    const quorvel::Picture back = quorvel::ReadGifPicture(sink.bytes.data(), sink.bytes.size());
    std::unordered_set<std::uint32_t> colours(picture.data(), picture.data() + pixels);
    if (back.width() != picture.width() || back.height() != picture.height()) std::abort();
    if (colours.size() <= 256 && !std::equal(picture.data(), picture.data() + pixels, back.data()))
        std::abort();
    return 0;
}
