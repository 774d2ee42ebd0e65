/*
 * Decides what metadata a saved file keeps and writes it into each format's own container.
 * PrepareMetadataForSave runs first: it checks the colour profile, builds one from code points
 * when there is none, cleans the Exif and drops blocks too large for JPEG, noting each drop. The
 * JPEG writer then calls SetJpegDensity before compression starts and WriteJpegMetadata after it.
 * The PNG writer routes its output through PngMetadataSink, which inserts the chunks of
 * WritePngMetadataChunks after IHDR. The WebP writer routes through WebpMetadataSink, whose finish
 * remuxes the buffered file with ICCP and EXIF chunks.
 */
#include "formats/MetadataEmbed.h"

#include "formats/ExifClean.h"
#include "formats/IccFromCodePoints.h"
#include "formats/PictureMetadataRead.h"

#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

namespace quorvel {

namespace {

// An APP1 segment holds 65533 bytes after its length, "Exif\0\0" among them.
constexpr std::size_t kJpegExifMax = 65533 - 6;
// APP2 segments: 255 at most, each with 65519 bytes of the profile.
constexpr std::size_t kJpegIccMax = std::size_t(255) * 65519;

// A null list means the caller wants no reasons, and the note is dropped.
void Note(std::vector<std::string>* problems, std::string what) {
    if (problems) problems->push_back(std::move(what));
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8),
    p[3] = std::uint8_t(v);
}

// One PNG chunk: 4-byte big-endian length, 4-byte type, payload, then a CRC-32 over type and
// payload but not the length.
void WriteChunk(ByteSink& out, const char* type, const std::uint8_t* payload, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian32(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    out.write(head, 8);
    if (size) out.write(payload, size);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32_z(crc, payload, size);
    std::uint8_t tail[4];
    PutBigEndian32(tail, std::uint32_t(crc));
    out.write(tail, 4);
}

// pHYs holds whole pixels a unit; the clamp to 1..INT32_MAX turns a tiny density into 1 rather
// than 0.
std::uint32_t Rounded(double v) {
    return std::uint32_t(std::clamp(std::lround(v), 1l, long(INT32_MAX)));
}

} // namespace

PictureMetadata PrepareMetadataForSave(const PictureMetadata& source, PictureFormat format,
                                       std::int32_t width, std::int32_t height,
                                       const MetadataSaveOptions& options,
                                       std::vector<std::string>* problems) {
    PictureMetadata m;
    const bool jpeg = format == PictureFormat::Jpeg, png = format == PictureFormat::Png,
               webp = format == PictureFormat::Webp;
    // Strip, or any format other than JPEG, PNG and WebP, yields empty metadata.
    if (options.strip || !(jpeg || png || webp)) return m;

    // A source profile is kept only if IccProfileProblem finds nothing and, for JPEG, it fits the
    // APP2 segments; code points are consulted only when the source has no profile.
    if (!source.icc.empty()) {
        if (const std::string why = IccProfileProblem(source.icc.data(), source.icc.size());
            !why.empty())
            Note(problems, "The colour profile was left out: " + why);
        else if (jpeg && source.icc.size() > kJpegIccMax)
            Note(problems, "The colour profile was left out: it is larger than a JPEG file holds");
        else
            m.icc = source.icc;
    } else if (source.codePoints && !PlainSrgb(*source.codePoints)) {
        std::string why;
        m.icc = IccFromCodePoints(*source.codePoints, &why);
        // PNG says it by cICP instead when no profile can.
        if (!why.empty() && !png) Note(problems, why);
    }
    if (png) {
        // Same condition as the branch above, so PNG carries the code points as cICP besides any
        // profile built from them.
        if (source.icc.empty() && source.codePoints && !PlainSrgb(*source.codePoints)) {
            // The pixels are full-range RGB by now.
            m.codePoints = *source.codePoints;
            m.codePoints->matrix = 0;
            m.codePoints->fullRange = true;
        }
        m.pngColour = source.pngColour;
        // iCCP and sRGB together contradict each other: the profile wins.
        if (!m.icc.empty()) m.pngColour.srgbIntent.reset();
    }

    if (!source.exif.empty()) {
        ExifCleanOptions clean;
        clean.resetOrientation = options.resetOrientation;
        clean.keepLocation = options.keepLocation;
        clean.width = width;
        clean.height = height;
        std::string why;
        m.exif = CleanExif(source.exif.data(), source.exif.size(), clean, &why);
        if (!why.empty()) Note(problems, why);
        // The limit is checked after cleaning, since it is the cleaned block that gets written.
        if (jpeg && m.exif.size() > kJpegExifMax) {
            m.exif.clear();
            Note(problems, "The Exif block was left out: it is larger than a JPEG file holds");
        }
    }
    // WebP keeps no density.
    if (jpeg || png) m.resolution = source.resolution;
    return m;
}

void SetJpegDensity(jpeg_compress_struct* cinfo, const PictureMetadata* metadata) {
    // Returning early leaves whatever jpeg_set_defaults put in the density fields.
    if (!metadata || !metadata->resolution) return;
    const PictureResolution r = *metadata->resolution;
    if (!(r.x > 0 && r.y > 0 && std::isfinite(r.x) && std::isfinite(r.y))) return;
    double x = r.x, y = r.y;
    // JFIF units: 0 is only an aspect ratio, 1 dots per inch, 2 dots per centimetre; Unit::None
    // stays 0.
    UINT8 unit = 0;
    if (r.unit == PictureResolution::Unit::Inch) {
        unit = 1;
    } else if (r.unit == PictureResolution::Unit::Centimetre) {
        // pHYs keeps dots a metre: 300 dpi comes back as 118.11 a centimetre.
        const double dpiX = x * 2.54, dpiY = y * 2.54;
        // Example: 118.11 a centimetre is 299.9994 dpi, within 0.05 of 300, so it is stored as 300
        // dots per inch; a value not near a whole dpi stays in centimetres.
        if (std::abs(dpiX - std::round(dpiX)) < 0.05 && std::abs(dpiY - std::round(dpiY)) < 0.05)
            unit = 1, x = dpiX, y = dpiY;
        else
            unit = 2;
    }
    // The density fields are 16-bit. Only a bare ratio (unit 0) is scaled down: 100000 x 50000
    // becomes 65535 x about 32768, while a real density above 65535 is not written at all.
    const double scale = std::max({x, y, 65535.0}) / 65535.0; // only a ratio may shrink
    if (unit != 0 && scale > 1) return;
    cinfo->density_unit = unit;
    cinfo->X_density = UINT16(std::clamp(std::lround(x / scale), 1l, 65535l));
    cinfo->Y_density = UINT16(std::clamp(std::lround(y / scale), 1l, 65535l));
}

void WriteJpegMetadata(jpeg_compress_struct* cinfo, const PictureMetadata* metadata) {
    if (!metadata) return;
    // The APP1 length covers the 6-byte Exif header plus the block; the size limit is checked
    // again here, so an oversized block is skipped even in metadata not made by
    // PrepareMetadataForSave.
    if (!metadata->exif.empty() && metadata->exif.size() <= kJpegExifMax) {
        const std::size_t n = metadata->exif.size();
        jpeg_write_m_header(cinfo, JPEG_APP0 + 1, unsigned(n + 6));
        for (const char c : {'E', 'x', 'i', 'f', '\0', '\0'}) jpeg_write_m_byte(cinfo, c);
        for (const std::uint8_t b : metadata->exif) jpeg_write_m_byte(cinfo, b);
    }
    // jpeg_write_icc_profile splits the profile over as many APP2 markers as it needs.
    if (!metadata->icc.empty() && metadata->icc.size() <= kJpegIccMax)
        jpeg_write_icc_profile(cinfo, metadata->icc.data(), unsigned(metadata->icc.size()));
}

void WritePngMetadataChunks(ByteSink& out, const PictureMetadata& m) {
    if (m.codePoints) {
        const std::uint8_t p[4] = {m.codePoints->primaries, m.codePoints->transfer,
                                   m.codePoints->matrix, std::uint8_t(m.codePoints->fullRange)};
        WriteChunk(out, "cICP", p, 4);
    }
    if (!m.icc.empty()) {
        // sizeof kName counts the name's terminating zero; the byte after it is the compression
        // method.
        static constexpr char kName[] = "ICC profile"; // and its zero, and method 0
        // compressBound gives zlib's worst-case output size, so the buffer holds the name, the
        // method byte and any stream.
        std::vector<std::uint8_t> p(sizeof kName + 1 + compressBound(uLong(m.icc.size())));
        std::memcpy(p.data(), kName, sizeof kName);
        p[sizeof kName] = 0;
        uLongf packed = uLongf(p.size() - sizeof kName - 1);
        // Any failure of compress2 is reported as std::bad_alloc; on success packed holds the
        // stream's real length.
        if (compress2(p.data() + sizeof kName + 1, &packed, m.icc.data(), uLong(m.icc.size()),
                      Z_BEST_COMPRESSION) != Z_OK)
            throw std::bad_alloc();
        WriteChunk(out, "iCCP", p.data(), sizeof kName + 1 + packed);
    } else if (m.pngColour.srgbIntent) {
        WriteChunk(out, "sRGB", &*m.pngColour.srgbIntent, 1);
    }
    if (m.pngColour.gamma) {
        std::uint8_t p[4];
        PutBigEndian32(p, *m.pngColour.gamma);
        WriteChunk(out, "gAMA", p, 4);
    }
    if (m.pngColour.chromaticities) {
        std::uint8_t p[32];
        for (std::size_t i = 0; i < 8; ++i)
            PutBigEndian32(p + 4 * i, (*m.pngColour.chromaticities)[i]);
        WriteChunk(out, "cHRM", p, 32);
    }
    if (m.resolution && m.resolution->x > 0 && m.resolution->y > 0 &&
        std::isfinite(m.resolution->x) && std::isfinite(m.resolution->y)) {
        const PictureResolution r = *m.resolution;
        // pHYs counts pixels a metre: 300 dpi gives 300 / 0.0254 = 11811.02, written as 11811.
        // With Unit::None the numbers stay as given, as a ratio, with unit byte 0.
        const double perMetre = r.unit == PictureResolution::Unit::Inch         ? 1 / 0.0254
                                : r.unit == PictureResolution::Unit::Centimetre ? 100
                                                                                : 1;
        std::uint8_t p[9];
        PutBigEndian32(p, Rounded(r.x * perMetre));
        PutBigEndian32(p + 4, Rounded(r.y * perMetre));
        p[8] = r.unit == PictureResolution::Unit::None ? 0 : 1;
        WriteChunk(out, "pHYs", p, 9);
    }
    // A PNG chunk length must fit in 31 bits.
    if (!m.exif.empty() && m.exif.size() <= INT32_MAX)
        WriteChunk(out, "eXIf", m.exif.data(), m.exif.size());
}

namespace {
// 8-byte signature, then IHDR: 12 bytes of length, type and CRC around its 13 data bytes, 33 in
// all.
constexpr std::size_t kPngSignatureAndHeader = 8 + 12 + 13;
} // namespace

PngMetadataSink::PngMetadataSink(ByteSink& out, const PictureMetadata* metadata)
    : out_(out), metadata_(metadata && !metadata->empty() ? metadata : nullptr) {}

void PngMetadataSink::write(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Bytes up to the end of IHDR pass straight through, however the writer splits them across
    // calls. Right after the 33rd byte the metadata chunks follow, once only, because seen_ then
    // keeps this branch from running.
    if (metadata_ && seen_ < kPngSignatureAndHeader) {
        const std::size_t head = std::min(size, kPngSignatureAndHeader - seen_);
        out_.write(p, head);
        seen_ += head, p += head, size -= head;
        if (seen_ == kPngSignatureAndHeader) WritePngMetadataChunks(out_, *metadata_);
    }
    if (size) out_.write(p, size);
}

// Only ICC and Exif go into a WebP, so metadata with neither makes the sink a plain pass-through.
WebpMetadataSink::WebpMetadataSink(ByteSink& out, const PictureMetadata* metadata)
    : out_(out),
      metadata_(metadata && (!metadata->icc.empty() || !metadata->exif.empty()) ? metadata
                                                                                : nullptr) {}

void WebpMetadataSink::write(const void* data, std::size_t size) {
    // With metadata, nothing reaches out_ until finish is called.
    if (!metadata_) return out_.write(data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    file_.insert(file_.end(), p, p + size);
}

void WebpMetadataSink::finish() {
    if (!metadata_) return;
    const WebPData bitstream{file_.data(), file_.size()};
    // Flag 0 makes the mux refer to file_ rather than copy it, so file_ must not change before
    // assembly.
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxCreate(&bitstream, 0), WebPMuxDelete);
    WebPData assembled{nullptr, 0};
    bool ok = mux != nullptr;
    if (ok && !metadata_->icc.empty()) {
        const WebPData icc{metadata_->icc.data(), metadata_->icc.size()};
        ok = WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) == WEBP_MUX_OK;
    }
    if (ok && !metadata_->exif.empty()) {
        const WebPData exif{metadata_->exif.data(), metadata_->exif.size()};
        ok = WebPMuxSetChunk(mux.get(), "EXIF", &exif, 0) == WEBP_MUX_OK;
    }
    ok = ok && WebPMuxAssemble(mux.get(), &assembled) == WEBP_MUX_OK;
    if (!ok) {
        // Only memory fails here: the picture is written without them.
        WebPDataClear(&assembled);
        out_.write(file_.data(), file_.size());
        return;
    }
    // The catch frees the assembled buffer before a sink exception propagates.
    try {
        out_.write(assembled.bytes, assembled.size);
    } catch (...) {
        WebPDataClear(&assembled);
        throw;
    }
    WebPDataClear(&assembled);
}

} // namespace quorvel
