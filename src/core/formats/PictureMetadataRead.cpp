/*
 * Gathers a picture file's colour profile, Exif block, pixel density and colour code points into a
 * PictureMetadata, with one reader per format that walks the container's own structure: JPEG
 * markers, PNG chunks, the WebP demuxer, Exiv2 for TIFF and libheif for HEIF and AVIF.
 * ReadPictureMetadata picks the reader by format and turns any std::exception other than bad_alloc
 * into one note, keeping whatever the reader had stored before it failed. The readers hand raw
 * profile and Exif bytes to TakeIcc and TakeExif, which check them before storing and otherwise
 * add a sentence to `problems`. A reader given bytes that do not look like its format returns
 * without a note, and a null `problems` drops every message.
 */
#include "formats/PictureMetadataRead.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <libheif/heif.h>
#include <webp/demux.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace quorvel {

namespace {

// Most significant byte first, e.g. 00 00 01 02 gives 258; the caller makes sure four bytes are
// there.
std::uint32_t BigEndian32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t BigEndian16(const std::uint8_t* p) noexcept {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// The caller passes null when it wants no messages, and then the text is simply dropped.
void Note(std::vector<std::string>* problems, std::string what) {
    if (problems) problems->push_back(std::move(what));
}

// Keeps a profile that is one; says why not otherwise.
void TakeIcc(PictureMetadata& m, std::vector<std::uint8_t> icc, const char* where,
             std::vector<std::string>* problems) {
    // An empty answer from IccProfileProblem means the profile passed every check; otherwise its
    // reason ends the message.
    const std::string why = IccProfileProblem(icc.data(), icc.size());
    if (why.empty())
        m.icc = std::move(icc);
    else
        Note(problems, std::string("The colour profile in ") + where + " was left out: " + why);
}

// "II" must be followed by 42 in little-endian order and "MM" by 42 in big-endian order; eight
// bytes cover the header with its first directory offset, and BigTIFF's 43 does not match.
bool LooksLikeTiffHeader(const std::uint8_t* d, std::size_t size) noexcept {
    return size >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                         (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42));
}

// Exif from its TIFF header on; a leading "Exif\0\0" (which some writers put
// in PNG and WebP too) is dropped.
void TakeExif(PictureMetadata& m, const std::uint8_t* d, std::size_t size, const char* where,
              std::vector<std::string>* problems) {
    // After the prefix is dropped, the stored block begins at the TIFF header, and the size limit
    // is applied to what remains.
    if (size >= 6 && std::memcmp(d, "Exif\0\0", 6) == 0) d += 6, size -= 6;
    if (size > kMaxExifBytes)
        Note(problems, std::string("The Exif block in ") + where + " was left out: " +
                           std::to_string(size) + " bytes is more than an Exif block holds");
    else if (!LooksLikeTiffHeader(d, size))
        Note(problems, std::string("The Exif block in ") + where +
                           " was left out: it does not begin with a TIFF header");
    else
        m.exif.assign(d, d + size);
}

// --- JPEG ---------------------------------------------------------------------

void ReadJpeg(PictureMetadata& m, const std::uint8_t* d, std::size_t size,
              std::vector<std::string>* problems) {
    // A JPEG must open with the SOI marker FF D8; anything else gives no metadata.
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8) return;
    // ICC_PROFILE segments by sequence number (1-based), all saying the same count.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> icc;
    int iccCount = 0;
    bool iccBroken = false, exifSeen = false;
    // `at` points at the FF of each marker, and the loop needs four bytes for the marker and its
    // length.
    std::size_t at = 2;
    while (at + 4 <= size) {
        // Anything but FF where a marker should start ends the scan; what was gathered so far
        // still counts.
        if (d[at] != 0xff) break;
        const std::uint8_t marker = d[at + 1];
        // FF FF is fill: stepping one byte makes the second FF the start of the marker.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        // SOI, RST0 to RST7 and TEM stand alone with no length field, so only their two bytes are
        // skipped.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // Metadata segments come before SOS (start of scan) and EOI, so the scan stops there.
        if (marker == 0xda || marker == 0xd9) break;
        // The length counts its own two bytes but not the marker: length 16 gives 14 payload bytes
        // at at+4, and the next marker at at+18.
        const std::size_t length = BigEndian16(d + at + 2);
        // A segment that would run past the end stops the scan; at+4 <= size keeps the subtraction
        // from wrapping.
        if (length < 2 || length > size - at - 2) break;
        const std::uint8_t* p = d + at + 4;
        const std::size_t n = length - 2;
        if (marker == 0xe0 && n >= 12 && std::memcmp(p, "JFIF\0", 5) == 0 && !m.resolution) {
            // JFIF keeps the unit at payload byte 7 and the two densities at bytes 8 to 11; only
            // the first resolution found is kept.
            const std::uint8_t unit = p[7];
            const std::uint16_t x = BigEndian16(p + 8), y = BigEndian16(p + 10);
            // 1:1 without a unit is libjpeg's default: it says nothing.
            if (x && y && unit <= 2 && (unit != 0 || x != y))
                m.resolution = PictureResolution{double(x), double(y),
                                                 unit == 1   ? PictureResolution::Unit::Inch
                                                 : unit == 2 ? PictureResolution::Unit::Centimetre
                                                             : PictureResolution::Unit::None};
        } else if (marker == 0xe1 && n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0 && !exifSeen) {
            // Only the first Exif APP1 segment is considered, even when TakeExif rejects it.
            exifSeen = true;
            TakeExif(m, p, n, "the JPEG file", problems);
        } else if (marker == 0xe2 && n >= 14 && std::memcmp(p, "ICC_PROFILE\0", 12) == 0) {
            // Bytes 12 and 13 are this segment's sequence number and the total segment count, each
            // 0 to 255.
            const int seq = p[12], count = p[13];
            // The first ICC segment sizes the table; a count of 0 leaves it empty and marks the
            // profile broken just below.
            if (icc.empty()) {
                iccCount = count;
                icc.assign(std::size_t(count), {nullptr, 0});
            }
            // A sequence number of 0, a number beyond the count, a count unlike the first one or a
            // slot already filled all mark the profile broken.
            if (seq < 1 || count != iccCount || seq > count || icc[std::size_t(seq - 1)].first)
                iccBroken = true;
            else
                icc[std::size_t(seq - 1)] = {p + 14, n - 14};
        }
        // Skips the marker's two bytes and the length, which counts its own field.
        at += 2 + length;
    }
    // No ICC segment at all is not a problem worth a note.
    if (icc.empty() && !iccBroken) return;
    std::vector<std::uint8_t> profile;
    // Joins the parts in sequence order, so they may appear in any order in the file; an unfilled
    // slot stops the join and marks the profile broken.
    for (const auto& [part, n] : icc) {
        if (!part) iccBroken = true;
        if (iccBroken) break;
        profile.insert(profile.end(), part, part + n);
    }
    if (iccBroken || iccCount == 0)
        Note(problems, "The colour profile in the JPEG file was left out: its segments are "
                       "missing, repeated or out of order");
    else
        TakeIcc(m, std::move(profile), "the JPEG file", problems);
}

// --- PNG ----------------------------------------------------------------------

// A zlib stream inflated whole, at most `limit` bytes; false when damaged or longer.
bool InflateBounded(const std::uint8_t* d, std::size_t size, std::size_t limit,
                    std::vector<std::uint8_t>& out, std::string& why) {
    z_stream z{};
    // A failed zlib initialisation is treated as memory running out.
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    z.next_in = const_cast<Bytef*>(d);
    z.avail_in = uInt(std::min<std::size_t>(size, UINT32_MAX));
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::size_t done = out.size();
        // Reaching the limit before the stream ends fails with a size reason; limit >> 20 gives
        // whole MiB, e.g. 4 for 4 MiB.
        if (done >= limit) {
            why = "it inflates to more than " + std::to_string(limit >> 20) + " MiB";
            break;
        }
        // The buffer grows by 64 KiB or doubles, whichever is more, capped at the limit: 65536,
        // then 131072, then 262144 bytes.
        out.resize(std::min(limit, done + std::max<std::size_t>(65536, done)));
        z.next_out = out.data() + done;
        z.avail_out = uInt(out.size() - done);
        rc = inflate(&z, Z_NO_FLUSH);
        // Shrinks back to what inflate actually wrote, so out.size() is always the output
        // produced.
        out.resize(out.size() - z.avail_out);
        // No progress with no input left means the stream was cut short; rc stays Z_BUF_ERROR and
        // the result is false.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
        // Otherwise the output was full, so the loop grows the buffer and calls inflate again.
        if (rc == Z_BUF_ERROR) rc = Z_OK; // the output was full
    }
    inflateEnd(&z);
    // Only a complete stream is a success; Z_DATA_ERROR and other codes leave the loop because rc
    // is no longer Z_OK.
    if (rc == Z_STREAM_END) return true;
    if (why.empty()) why = "its compressed data is damaged or cut short";
    return false;
}

void ReadPng(PictureMetadata& m, const std::uint8_t* d, std::size_t size,
             std::vector<std::string>* problems) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(d, kSignature, 8) != 0) return;
    bool iccSeen = false, exifSeen = false;
    std::size_t at = 8;
    // Each chunk has a 4-byte length, a 4-byte type, its data and a 4-byte CRC, which is not
    // checked here.
    while (at + 12 <= size) {
        const std::size_t length = BigEndian32(d + at);
        // A chunk running past the end of the bytes stops the scan.
        if (length > size - at - 12) break;
        const std::uint8_t* type = d + at + 4;
        const std::uint8_t* p = d + at + 8;
        auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (is("IEND")) break;
        if (is("iCCP") && !iccSeen) {
            // Only the first iCCP chunk is considered.
            iccSeen = true;
            // iCCP holds a profile name, a NUL, a compression method byte, then the zlib stream;
            // the search stays inside the chunk.
            const auto* nul = static_cast<const std::uint8_t*>(std::memchr(p, 0, length));
            std::vector<std::uint8_t> profile;
            std::string why;
            // The name must be 1 to 79 bytes, the method byte must lie inside the chunk and it
            // must be 0 (deflate).
            if (!nul || nul == p || nul - p > 79 || std::size_t(nul - p) + 2 > length ||
                nul[1] != 0)
                Note(problems, "The colour profile in the PNG file was left out: its iCCP "
                               "chunk has no name or an unknown compression");
            else if (!InflateBounded(nul + 2, length - std::size_t(nul + 2 - p), kMaxIccBytes,
                                     profile, why))
                Note(problems, "The colour profile in the PNG file was left out: " + why);
            else
                TakeIcc(m, std::move(profile), "the PNG file", problems);
        } else if (is("eXIf") && !exifSeen) {
            exifSeen = true;
            TakeExif(m, p, length, "the PNG file", problems);
        } else if (is("pHYs") && length == 9 && !m.resolution) {
            // pHYs gives pixels per unit for x and y, then the unit byte; unit 1 (metre) is turned
            // into per centimetre, e.g. 3780 gives 37.8.
            const std::uint32_t x = BigEndian32(p), y = BigEndian32(p + 4);
            if (x && y && p[8] <= 1)
                m.resolution = p[8] == 1 ? PictureResolution{x / 100.0, y / 100.0,
                                                             PictureResolution::Unit::Centimetre}
                                         : PictureResolution{double(x), double(y),
                                                             PictureResolution::Unit::None};
        } else if (is("sRGB") && length == 1 && !m.pngColour.srgbIntent) {
            // Rendering intents 0 to 3 are the defined ones; other values are ignored.
            if (p[0] <= 3) m.pngColour.srgbIntent = p[0];
        } else if (is("gAMA") && length == 4 && !m.pngColour.gamma) {
            // The value is gamma times 100000 as PNG stores it, e.g. 45455 for 1/2.2; zero and
            // values above 31 bits are ignored.
            if (const std::uint32_t g = BigEndian32(p); g && g <= INT32_MAX) m.pngColour.gamma = g;
        } else if (is("cHRM") && length == 32 && !m.pngColour.chromaticities) {
            // White point x, y, then red, green and blue x, y, each times 100000 as stored.
            std::array<std::uint32_t, 8> c{};
            for (std::size_t i = 0; i < 8; ++i) c[i] = BigEndian32(p + 4 * i);
            m.pngColour.chromaticities = c;
        } else if (is("cICP") && length == 4 && !m.codePoints) {
            // Colour primaries, transfer characteristics, matrix coefficients and the full-range
            // flag.
            m.codePoints = ColourCodePoints{p[0], p[1], p[2], p[3] != 0};
        }
        // Skips length, type, data and CRC.
        at += 12 + length;
    }
}

// --- WebP ---------------------------------------------------------------------

void ReadWebp(PictureMetadata& m, const std::uint8_t* d, std::size_t size,
              std::vector<std::string>* problems) {
    WebPData data{d, size};
    // Partial: what a cut-short file holds before its end still counts.
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemuxPartial(&data, nullptr),
                                                               WebPDemuxDelete);
    // No demuxer means the bytes are not a WebP container the library can read, so nothing is
    // noted.
    if (!demux) return;
    WebPChunkIterator it;
    // Chunk number 1 is the first ICCP chunk; later ones are ignored, and the same holds for EXIF
    // below.
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &it)) {
        if (it.chunk.size > kMaxIccBytes)
            Note(problems, "The colour profile in the WebP file was left out: it is too large");
        else
            TakeIcc(m, {it.chunk.bytes, it.chunk.bytes + it.chunk.size}, "the WebP file", problems);
        WebPDemuxReleaseChunkIterator(&it);
    }
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &it)) {
        TakeExif(m, it.chunk.bytes, it.chunk.size, "the WebP file", problems);
        WebPDemuxReleaseChunkIterator(&it);
    }
}

// --- TIFF ---------------------------------------------------------------------

// The first directory's tags that belong to the photo rather than to the
// file's own layout (strips, samples, compression): they go on with the Exif.
bool PhotoTag(std::uint16_t tag) {
    switch (tag) {
    case 0x010e: // ImageDescription
    case 0x010f: // Make
    case 0x0110: // Model
    case 0x0112: // Orientation
    case 0x011a: // XResolution
    case 0x011b: // YResolution
    case 0x0128: // ResolutionUnit
    case 0x0131: // Software
    case 0x0132: // DateTime
    case 0x013b: // Artist
    case 0x8298: // Copyright
        return true;
    default:
        return false;
    }
}

// Gives 0 for a missing or empty tag and for a zero or negative numerator or denominator; 300/1
// gives 300.
double RationalValue(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1) return 0;
    const Exiv2::Rational r = it->toRational(0);
    return r.second > 0 && r.first > 0 ? double(r.first) / r.second : 0;
}

void ReadTiff(PictureMetadata& m, const std::uint8_t* d, std::size_t size,
              std::vector<std::string>* problems) {
    if (!LooksLikeTiffHeader(d, size)) return; // BigTIFF and others: nothing to say
    // Exiv2 takes the size as a long, so larger inputs are skipped.
    if (size > std::size_t(LONG_MAX)) return;
    PrepareExiv2();
    const auto image = Exiv2::ImageFactory::open(d, long(size));
    if (!image.get()) return;
    // What Exiv2 throws here reaches ReadPictureMetadata's handlers.
    image->readMetadata();
    // A copy, so the erasing below does not touch the image's own data.
    Exiv2::ExifData exif = image->exifData();

    const auto iccKey = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
    if (iccKey != exif.end() && iccKey->size() > 0) {
        if (std::size_t(iccKey->size()) > kMaxIccBytes) {
            Note(problems, "The colour profile in the TIFF file was left out: it is too large");
        } else {
            std::vector<std::uint8_t> icc(std::size_t(iccKey->size()));
            // The profile is a plain byte string, so no byte order applies to the copy.
            iccKey->copy(icc.data(), Exiv2::invalidByteOrder);
            TakeIcc(m, std::move(icc), "the TIFF file", problems);
        }
    }
    const double x = RationalValue(exif, "Exif.Image.XResolution"),
                 y = RationalValue(exif, "Exif.Image.YResolution");
    if (x > 0 && y > 0) {
        const auto unitKey = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        // A missing unit means inch, the TIFF default; 3 is centimetre, 1 none, and any other
        // value is taken as inch.
        const long unit = unitKey != exif.end() && unitKey->count() ? unitKey->toLong(0) : 2;
        m.resolution = PictureResolution{x, y,
                                         unit == 3   ? PictureResolution::Unit::Centimetre
                                         : unit == 1 ? PictureResolution::Unit::None
                                                     : PictureResolution::Unit::Inch};
    }

    // Thumbnail, SubImage and Image groups describe the file's layout and are dropped, except the
    // PhotoTag tags of the first directory's "Image" group; "Image2" and the like go whole, while
    // Photo, GPS and other groups stay.
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool layout =
            group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("Image", 0) == 0;
        if (layout && !(group == "Image" && PhotoTag(it->tag())))
            it = exif.erase(it);
        else
            ++it;
    }
    // No tag left means no Exif block to keep.
    if (exif.empty()) return;
    Exiv2::Blob blob;
    // Re-encodes the kept tags as a TIFF-structured Exif block in the file's byte order, which
    // TakeExif then checks like any other.
    Exiv2::ExifParser::encode(blob, image->byteOrder(), exif);
    TakeExif(m, blob.data(), blob.size(), "the TIFF file", problems);
}

// --- HEIF / AVIF --------------------------------------------------------------

void ReadHeif(PictureMetadata& m, const std::uint8_t* d, std::size_t size,
              std::vector<std::string>* problems) {
    // A function-local static runs heif_init once per process, safely even when threads race.
    static const bool initialised = (heif_init(nullptr), true);
    (void)initialised;
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    if (!context) throw std::bad_alloc();
    // A container libheif cannot read gives no metadata and no note.
    if (heif_context_read_from_memory_without_copy(context.get(), d, size, nullptr).code !=
        heif_error_Ok)
        return;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        raw, heif_image_handle_release);

    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (iccSize > kMaxIccBytes) {
        Note(problems, "The colour profile in the HEIF file was left out: it is too large");
    } else if (iccSize > 0) {
        std::vector<std::uint8_t> icc(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            TakeIcc(m, std::move(icc), "the HEIF file", problems);
    }
    // The nclx box carries the same four code points as PNG's cICP; it is freed once they are
    // copied.
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok &&
        nclx) {
        m.codePoints = ColourCodePoints{
            std::uint8_t(nclx->color_primaries), std::uint8_t(nclx->transfer_characteristics),
            std::uint8_t(nclx->matrix_coefficients), nclx->full_range_flag != 0};
        heif_nclx_color_profile_free(nclx);
    }

    heif_item_id id = 0;
    // Only the first Exif block of the primary image is looked at.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return;
    const std::size_t n = heif_image_handle_get_metadata_size(handle.get(), id);
    // The extra 10 bytes cover the 4-byte offset and a 6-byte "Exif\0\0" prefix that TakeExif
    // strips before its own size check.
    if (n > kMaxExifBytes + 10) {
        Note(problems, "The Exif block in the HEIF file was left out: it is too large");
        return;
    }
    // Fewer than four bytes cannot hold the offset.
    if (n < 4) return;
    std::vector<std::uint8_t> block(n);
    if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok)
        return;
    // The block opens with the offset of the TIFF header after those four bytes.
    const std::uint32_t offset = BigEndian32(block.data());
    // With n = 100 and offset 6, TakeExif gets 90 bytes from block + 10; offset n - 4 leaves zero
    // bytes, which TakeExif rejects for lacking a TIFF header.
    if (offset > n - 4)
        Note(problems, "The Exif block in the HEIF file was left out: its offset is past its end");
    else
        TakeExif(m, block.data() + 4 + offset, n - 4 - offset, "the HEIF file", problems);
}

} // namespace

// Silences Exiv2's log once per process; ReadTiff calls it before each use of Exiv2.
void PrepareExiv2() {
    static const bool done = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)done;
}

// Checks run cheapest first: size, declared length, signature, tag table, each tag's extent, and
// lcms2 last; an empty string means every check passed.
std::string IccProfileProblem(const std::uint8_t* d, std::size_t size) {
    // 132 bytes are the 128-byte header plus the 4-byte tag count.
    if (size < 132) return "it is shorter than a profile's header";
    if (size > kMaxIccBytes) return "it is too large";
    if (BigEndian32(d) != size)
        return "its header gives " + std::to_string(BigEndian32(d)) + " bytes, not " +
               std::to_string(size);
    if (std::memcmp(d + 36, "acsp", 4) != 0) return "it has no profile signature";
    // 64 bits keep 132 + 12 * i and the comparisons below from overflowing.
    const std::uint64_t tags = BigEndian32(d + 128);
    // Each tag entry takes 12 bytes, so e.g. a 432-byte profile can list at most (432 - 132) / 12
    // = 25 tags.
    if (tags > (size - 132) / 12) return "its tag table runs past its end";
    for (std::uint64_t i = 0; i < tags; ++i) {
        const std::uint8_t* t = d + 132 + 12 * i;
        const std::uint64_t offset = BigEndian32(t + 4), length = BigEndian32(t + 8);
        // Comparing length with size - offset avoids adding two 32-bit values that could pass size
        // by wrapping.
        if (offset > size || length > size - offset) return "a tag runs past its end";
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(d, cmsUInt32Number(size));
    if (!profile) return "lcms2 cannot read it";
    cmsCloseProfile(profile);
    return {};
}

// Formats without a reader here, such as GIF and BMP, give empty metadata.
PictureMetadata ReadPictureMetadata(PictureFormat format, const std::uint8_t* data,
                                    std::size_t size, std::vector<std::string>* problems) {
    PictureMetadata m;
    try {
        switch (format) {
        case PictureFormat::Jpeg:
            ReadJpeg(m, data, size, problems);
            break;
        case PictureFormat::Png:
            ReadPng(m, data, size, problems);
            break;
        case PictureFormat::Webp:
            ReadWebp(m, data, size, problems);
            break;
        case PictureFormat::Tiff:
            ReadTiff(m, data, size, problems);
            break;
        case PictureFormat::Heif:
        case PictureFormat::Avif:
            ReadHeif(m, data, size, problems);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory goes to the caller; every other std::exception becomes one note,
        // and the metadata stored before it is still returned.
        throw;
    } catch (const std::exception& e) {
        Note(problems, std::string("The file's metadata could not be read: ") + e.what());
    }
    return m;
}

} // namespace quorvel
