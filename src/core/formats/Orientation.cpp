/*
 * Finds the Exif Orientation value (1 to 8) of a JPEG, PNG, WebP or TIFF file and turns a picture
 * to match it. FileOrientation picks a walker for the container: JPEG markers up to the first APP1
 * Exif segment, PNG chunks up to eXIf, or WebP RIFF chunks up to EXIF. Each walker hands the block
 * to ExifOrientation, which reads the first IFD of a classic or BigTIFF structure. Anything
 * missing, truncated or out of range yields 1. OrientPicture mirrors in place for 2 to 4 and
 * transposes into a new picture for 5 to 8.
 */
#include "formats/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel {

namespace {

// Bounds-checked reads of a TIFF structure in its own byte order.
struct TiffView {
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian;

    // Written as two comparisons so that at + n cannot wrap; get does no checking, so callers test
    // has for the same bytes first.
    bool has(std::uint64_t at, std::uint64_t n) const noexcept {
        return at <= size && n <= size - at;
    }
    std::uint64_t get(std::uint64_t at, int bytes) const noexcept {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Builds the value most significant byte first: byte i in big-endian order, counting
            // from the end in little-endian.
            const std::uint8_t b = data[at + (bigEndian ? i : bytes - 1 - i)];
            v = v << 8 | b;
        }
        return v;
    }
};

int OrientationOr1(std::uint64_t v) noexcept {
    return v >= 1 && v <= 8 ? int(v) : 1;
}

std::uint32_t LittleEndian32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint32_t BigEndian32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int JpegOrientation(const std::uint8_t* d, std::size_t size) noexcept {
    // A file must start with SOI (FF D8).
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8) return 1;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (d[at] != 0xff) return 1;
        const std::uint8_t marker = d[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        // Markers without a length; the picture data starts at SOS.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) return 1;
        const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
        // The length counts its own two bytes; one running past the data ends the search.
        if (length < 2 || length > size - at - 2) return 1;
        const std::uint8_t* payload = d + at + 4;
        const std::size_t payloadSize = length - 2;
        // Only the first APP1 that begins with the Exif header is read.
        if (marker == 0xe1 && payloadSize >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
            return ExifOrientation(payload, payloadSize);
        at += 2 + length;
    }
    return 1;
}

int PngOrientation(const std::uint8_t* d, std::size_t size) noexcept {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(d, kSignature, 8) != 0) return 1;
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::size_t length = BigEndian32(d + at);
        // 12 bytes frame each chunk: length, type and CRC.
        if (length > size - at - 12) return 1;
        const std::uint8_t* type = d + at + 4;
        if (std::memcmp(type, "eXIf", 4) == 0) return ExifOrientation(d + at + 8, length);
        if (std::memcmp(type, "IEND", 4) == 0) return 1;
        at += 12 + length;
    }
    return 1;
}

int WebpOrientation(const std::uint8_t* d, std::size_t size) noexcept {
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WEBP", 4) != 0) return 1;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::size_t length = LittleEndian32(d + at + 4);
        if (length > size - at - 8) return 1;
        if (std::memcmp(d + at, "EXIF", 4) == 0) return ExifOrientation(d + at + 8, length);
        // RIFF chunks are padded to an even size: a 5-byte chunk takes 8 + 5 + 1 = 14 bytes.
        at += 8 + length + (length & 1);
    }
    return 1;
}

} // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept {
    // The header is optional, so bare TIFF data, as passed for a TIFF file, is read too.
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) data += 6, size -= 6;
    if (size < 8) return 1;
    TiffView t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        t.bigEndian = true;
    else if (data[0] != 'I' || data[1] != 'I')
        return 1;
    const auto version = t.get(2, 2);
    // Classic TIFF (42) or BigTIFF (43: 8-byte offsets and counts).
    if (version != 42 && version != 43) return 1;
    const bool big = version == 43;
    std::uint64_t ifd;
    if (big) {
        // BigTIFF stores the offset size, which must be 8, at byte 4 and the IFD offset at byte 8.
        if (!t.has(4, 12) || t.get(4, 2) != 8) return 1;
        ifd = t.get(8, 8);
    } else {
        ifd = t.get(4, 4);
    }
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, fieldBytes = big ? 8 : 4;
    // Only the first IFD is searched; entries are 12 bytes (20 in BigTIFF) after a 2-byte count (8
    // in BigTIFF).
    if (!t.has(ifd, std::uint64_t(countBytes))) return 1;
    const std::uint64_t count = t.get(ifd, countBytes);
    const std::uint64_t first = ifd + std::uint64_t(countBytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = first + i * std::uint64_t(entryBytes);
        if (!t.has(entry, std::uint64_t(entryBytes))) return 1;
        // 0x0112 is the TIFF Orientation tag.
        if (t.get(entry, 2) != 0x0112) continue;
        const auto type = t.get(entry + 2, 2);
        const auto values = t.get(entry + 4, fieldBytes);
        if (values < 1) return 1;
        // The value sits inline in the entry after tag, type and count; its leading bytes are read
        // in the file's byte order.
        const std::uint64_t value = entry + 4 + std::uint64_t(fieldBytes);
        if (type == 3) return OrientationOr1(t.get(value, 2)); // SHORT
        if (type == 4) return OrientationOr1(t.get(value, 4)); // LONG
        return 1;
    }
    return 1;
}

int FileOrientation(PictureFormat format, const std::uint8_t* data, std::size_t size) noexcept {
    switch (format) {
    case PictureFormat::Jpeg:
        return JpegOrientation(data, size);
    case PictureFormat::Png:
        return PngOrientation(data, size);
    case PictureFormat::Webp:
        return WebpOrientation(data, size);
    case PictureFormat::Tiff:
        return ExifOrientation(data, size);
    default:
        return 1;
    }
}

Picture OrientPicture(Picture picture, int orientation) {
    const std::int32_t w = picture.width(), h = picture.height();
    // 1, values outside 2..8 and an empty picture come back unchanged.
    if (orientation < 2 || orientation > 8 || picture.empty()) return picture;
    // 2 reverses each row, 4 swaps rows top to bottom, and 3 does both.
    if (orientation <= 4) {
        // Mirroring keeps the size: rows and pixels swap in place.
        if (orientation != 4)
            for (std::int32_t y = 0; y < h; ++y) std::reverse(picture.row(y), picture.row(y) + w);
        if (orientation != 2)
            for (std::int32_t y = 0; y < h / 2; ++y)
                std::swap_ranges(picture.row(y), picture.row(y) + w, picture.row(h - 1 - y));
        return picture;
    }
    // The others swap width and height. Output pixel (x, y) comes from
    // source index base + x * dx + y * dy.
    std::ptrdiff_t base = 0, dx = 0, dy = 0;
    const std::ptrdiff_t W = w, H = h;
    // Example for 6 with a 3 x 2 source: base is 3, dx is -3 and dy is 1. Output pixel (0, 0)
    // reads index 3, the source's bottom-left, and (1, 0) reads index 0, its top-left.
    switch (orientation) {
    case 5:
        base = 0, dx = W, dy = 1;
        break;
    case 6:
        base = (H - 1) * W, dx = -W, dy = 1;
        break;
    case 7:
        base = (H - 1) * W + W - 1, dx = -W, dy = -1;
        break;
    default:
        base = W - 1, dx = W, dy = -1;
        break;
    }
    // The loops write w rows of h pixels, every one of them, so the pixels start unset.
    Picture out{h, w, Picture::UnsetPixels{}};
    const std::uint32_t* src = picture.data();
    // Tiles keep both the rows read and the rows written in the cache.
    constexpr std::int32_t kTile = 32;
    // ty walks output rows (w of them) and tx output columns (h of them), 32 at a time.
    for (std::int32_t ty = 0; ty < w; ty += kTile)
        for (std::int32_t tx = 0; tx < h; tx += kTile) {
            const std::int32_t yEnd = std::min(ty + kTile, w), xEnd = std::min(tx + kTile, h);
            for (std::int32_t y = ty; y < yEnd; ++y) {
                std::uint32_t* d = out.row(y);
                const std::uint32_t* s = src + base + y * dy;
                for (std::int32_t x = tx; x < xEnd; ++x) d[x] = s[x * dx];
            }
        }
    return out;
}

} // namespace quorvel
