// Feeds arbitrary bytes to the metadata readers (the format told by the
// file's first bytes, as a picture file's would be) and what they find to the
// save preparation: the Exif cleaned by libexiv2, profiles checked by lcms2
// and built from code points. The bytes also go to the Exif cleaner as they
// are. Only our own exceptions may come out; anything else is a find.

#include "formats/ExifClean.h"
#include "formats/MetadataEmbed.h"
#include "formats/PictureMetadataRead.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

quorvel::PictureFormat Sniff(const std::uint8_t* d, std::size_t n) {
    using quorvel::PictureFormat;
    if (n >= 2 && d[0] == 0xff && d[1] == 0xd8) return PictureFormat::Jpeg;
    if (n >= 4 && std::memcmp(d, "\x89PNG", 4) == 0) return PictureFormat::Png;
    if (n >= 4 && std::memcmp(d, "RIFF", 4) == 0) return PictureFormat::Webp;
    if (n >= 2 && (std::memcmp(d, "II", 2) == 0 || std::memcmp(d, "MM", 2) == 0))
        return PictureFormat::Tiff;
    return PictureFormat::Avif;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ceiling = (quorvel::SetAllocationCeiling(256u << 20), true);
    (void)ceiling;
    try {
        const quorvel::PictureMetadata m =
            quorvel::ReadPictureMetadata(Sniff(data, size), data, size);
        for (const auto format : {quorvel::PictureFormat::Jpeg, quorvel::PictureFormat::Png}) {
            const quorvel::PictureMetadata ready =
                quorvel::PrepareMetadataForSave(m, format, 17, 5, {});
            quorvel::VectorSink sink;
            quorvel::WritePngMetadataChunks(sink, ready);
        }
        const quorvel::ExifCleanOptions clean{true, false, 3, 4};
        (void)quorvel::CleanExif(data, size, clean, nullptr);
    } catch (const quorvel::Exception&) {
    }
    return 0;
}
