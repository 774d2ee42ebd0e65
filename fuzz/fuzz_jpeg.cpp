// libFuzzer target: the JPEG reader on arbitrary bytes. Only our own orderly
// exceptions are expected; anything else is a finding.

#include "formats/JpegCodec.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Well inside the fuzzer's limits, and small pictures keep it fast.
    quorvel::SetAllocationCeiling(std::uint64_t(64) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quorvel::ReadJpegPicture(data, size);
    } catch (const quorvel::Exception&) {
    }
    return 0;
}
