// Feeds arbitrary bytes to the HEIF/AVIF reader the way a file is opened (orientation
// included): only our own exceptions may come out; anything else (a crash, a
// sanitizer report, another exception) is a find.

#include "formats/PictureFormats.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Stay well inside libFuzzer's memory limit.
    static const bool ceiling = (quorvel::SetAllocationCeiling(256u << 20), true);
    (void)ceiling;
    try {
        quorvel::Picture p = quorvel::DecodePicture(quorvel::PictureFormat::Avif, data, size);
        (void)p;
    } catch (const quorvel::Exception&) {
    }
    return 0;
}
