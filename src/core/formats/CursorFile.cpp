/*
 * Reads and writes Windows cursor files held in memory. ReadCursorFile walks the icon directory,
 * picks the largest entry and passes its bytes to DecodeDibImage, which turns the colour rows and
 * the AND mask into top-down 0xAARRGGBB pixels. ReadAnimatedCursor walks the RIFF chunks of an
 * ACON file, gathers the anih header, the rate and seq arrays and the icon chunks, then decodes
 * each frame it uses through ReadCursorFile. The writers go the other way: WriteCursorFile emits
 * one 4-bit .cur picture, and WriteAnimatedCursor wraps one such file per frame in a RIFF LIST.
 * Every read goes through U16, U32, Slice or TagIs, which check bounds first.
 */
#include "formats/CursorFile.h"

#include "util/SafeSize.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quorvel {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Every parse failure in this file ends here, so callers see a single exception type,
// EInvalidCursor.
[[noreturn]] void Fail(const char* why) {
    throw EInvalidCursor(why);
}

std::uint16_t U16(Bytes d, std::size_t at) {
    // Little-endian. The test is written as d.size() - at rather than at + 2 so that a huge offset
    // cannot wrap around and pass.
    if (at > d.size() || d.size() - at < 2) Fail("Cursor data is truncated");
    return std::uint16_t(d[at] | d[at + 1] << 8);
}

std::uint32_t U32(Bytes d, std::size_t at) {
    if (at > d.size() || d.size() - at < 4) Fail("Cursor data is truncated");
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

// Unlike U16 and U32, a tag past the end gives false instead of throwing, so callers can probe for
// an optional tag.
bool TagIs(Bytes d, std::size_t at, std::string_view tag) {
    return at <= d.size() && d.size() - at >= 4 && std::memcmp(d.data() + at, tag.data(), 4) == 0;
}

// The sub-span [at, at + size) or a failure when it leaves the data.
Bytes Slice(Bytes d, std::size_t at, std::size_t size) {
    if (at > d.size() || d.size() - at < size) Fail("Cursor data is truncated");
    return d.subspan(at, size);
}

// hotX and hotY come from cursor entries and bitCount from icon entries; the other field of each
// pair stays zero.
struct DirEntry {
    int width, height, hotX, hotY;
    std::uint32_t size, offset;
    int bitCount;
};

// Decodes the BITMAPINFOHEADER picture of one directory entry: colour (XOR)
// rows, then the 1-bit AND mask, both bottom-up.
CursorFrame DecodeDibImage(Bytes image, const DirEntry& entry) {
    // A PNG stream begins with 0x89 'P', while a DIB begins with its little-endian header size, so
    // two bytes tell them apart.
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P')
        Fail("PNG pictures in cursor files are not supported");
    const std::uint32_t headerSize = U32(image, 0);
    if (headerSize < 40 || headerSize > image.size()) Fail("Bad cursor picture header");
    const std::int32_t width = std::int32_t(U32(image, 4));
    // The stored height covers the colour rows and the mask rows together, so it is halved at 140;
    // an odd value loses its last row.
    const std::int32_t doubleHeight = std::int32_t(U32(image, 8));
    const int bitCount = U16(image, 14);
    const std::uint32_t compression = U32(image, 16);
    std::uint32_t colorsUsed = U32(image, 32);
    if (width < 1 || width > MaxCursorExtent || doubleHeight < 2 ||
        doubleHeight > 2 * MaxCursorExtent)
        Fail("Bad cursor picture size");
    // Only BI_BITFIELDS (3) is accepted, and only at 32 bits, where the pixels are read as BGRA
    // whatever the masks say.
    if (compression != 0 && !(compression == 3 && bitCount == 32))
        Fail("Compressed cursor pictures are not supported");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        Fail("Bad cursor picture depth");
    const int height = doubleHeight / 2;

    std::size_t paletteCount = 0;
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        // A zero or oversized colour count means a full table: for 4 bits with colorsUsed 0, that
        // is 16 entries, or 64 bytes.
        paletteCount = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    }
    // BI_BITFIELDS keeps three masks after the header; we read 32-bit as BGRA.
    const std::size_t masksSize = compression == 3 && headerSize == 40 ? 12 : 0;
    // The colour table follows the header and any masks, and the XOR rows follow the table, at
    // xorAt.
    const std::size_t paletteAt = headerSize + masksSize;
    const Bytes palette = Slice(image, paletteAt, paletteCount * 4);

    // Rows are padded to 4 bytes: 32 pixels at 4 bits give (128 + 31) / 32 * 4 = 16 bytes, and
    // their mask gives (32 + 31) / 32 * 4 = 4 bytes.
    const std::size_t xorStride = (std::size_t(width) * std::size_t(bitCount) + 31) / 32 * 4;
    const std::size_t andStride = (std::size_t(width) + 31) / 32 * 4;
    const std::size_t xorAt = paletteAt + paletteCount * 4;
    const Bytes xorBits = Slice(image, xorAt, xorStride * std::size_t(height));
    // Some writers leave the mask out of 32-bit pictures; the alpha then decides.
    const bool hasMask = image.size() - xorAt - xorBits.size() >= andStride * std::size_t(height);
    if (!hasMask && bitCount != 32) Fail("Cursor mask is truncated");
    const Bytes andBits =
        hasMask ? Slice(image, xorAt + xorBits.size(), andStride * std::size_t(height)) : Bytes{};

    CursorFrame frame;
    frame.Width = width;
    frame.Height = height;
    // A hot spot outside the picture is pulled to its nearest edge, so HotX stays within
    // 0..Width-1.
    frame.HotX = std::clamp(entry.hotX, 0, width - 1);
    frame.HotY = std::clamp(entry.hotY, 0, height - 1);
    const auto pixelCount = MulSize(std::size_t(width), std::size_t(height));
    // The byte count of the pixel buffer goes to RequireAllocatable before the resize; an
    // overflowed product is passed as SIZE_MAX.
    RequireAllocatable(MulSize(pixelCount.value_or(SIZE_MAX), 4), "cursor picture");
    frame.Pixels.resize(*pixelCount);

    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // The file stores rows bottom-up, so output row y reads file row height-1-y.
        const std::uint8_t* row = xorBits.data() + std::size_t(height - 1 - y) * xorStride;
        const std::uint8_t* mask =
            hasMask ? andBits.data() + std::size_t(height - 1 - y) * andStride : nullptr;
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = 0, alpha = 0xff;
            if (bitCount <= 8) {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the high bits: at 4 bits, x = 2 gives shift 8 - 4*1 =
                // 4 and x = 3 gives shift 0.
                const int shift = 8 - bitCount * (x % perByte + 1);
                const std::size_t index = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
                if (index < paletteCount) {
                    const std::uint8_t* q = palette.data() + index * 4;
                    rgb = std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
                }
            } else {
                const std::uint8_t* p = row + std::size_t(x) * std::size_t(bitCount / 8);
                rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                if (bitCount == 32) {
                    alpha = p[3];
                    anyAlpha = anyAlpha || alpha != 0;
                }
            }
            // Mask bits run MSB first: x = 10 tests bit 7 - 2 = 5 of mask[1].
            const bool screen = mask && (mask[x / 8] >> (7 - x % 8) & 1);
            // A masked pixel with colour inverts the screen; Qt cannot, so it shows black.
            if (screen) {
                // A black pixel under the mask turns transparent, while a coloured one stays
                // opaque but is painted black.
                if (rgb == 0)
                    alpha = 0;
                else
                    rgb = 0;
            }
            frame.Pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = alpha << 24 | rgb;
        }
    }
    // When any 32-bit pixel has nonzero alpha, the mask results above are thrown away and the raw
    // BGRA values replace them.
    if (bitCount == 32 && anyAlpha) {
        // The alpha channel is the truth; re-read the colours without the mask.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = xorBits.data() + std::size_t(height - 1 - y) * xorStride;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = row + std::size_t(x) * 4;
                frame.Pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                    std::uint32_t(p[1]) << 8 | p[0];
            }
        }
    } else if (bitCount == 32 && !hasMask) {
        // A 32-bit picture with no mask and all alpha zero would be fully invisible, so it is made
        // opaque.
        for (auto& px : frame.Pixels) px |= 0xff000000u;
    }
    return frame;
}

// Little-endian writers that mirror U16 and U32; only the low 16 bits of v are kept.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xffff);
    PutU16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.begin() + 4);
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view tag,
              const std::vector<std::uint8_t>& body) {
    PutTag(out, tag);
    PutU32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // RIFF chunks are padded to even length, but the size field keeps the unpadded length, which
    // the reader skips with size & 1.
    if (body.size() % 2) out.push_back(0);
}

void CheckImage(const IndexedCursorImage& image) {
    // The product is computed before Width and Height are checked; it is used only when both are
    // within range.
    const std::size_t n = std::size_t(image.Width) * std::size_t(image.Height);
    if (image.Width < 1 || image.Width > MaxCursorExtent || image.Height < 1 ||
        image.Height > MaxCursorExtent || image.Indices.size() != n ||
        image.Transparent.size() != n)
        Fail("Cursor picture has the wrong size");
}

} // namespace

bool IsAnimatedCursorData(std::span<const std::uint8_t> data) {
    return TagIs(data, 0, "RIFF") && TagIs(data, 8, "ACON");
}

CursorFrame ReadCursorFile(std::span<const std::uint8_t> data) {
    // The reserved word must be zero, and type 1 (icon) or type 2 (cursor) is accepted.
    if (U16(data, 0) != 0) Fail("Not a cursor file");
    const int type = U16(data, 2);
    if (type != 1 && type != 2) Fail("Not a cursor file");
    const int count = U16(data, 4);
    if (count == 0) Fail("Cursor file holds no picture");

    // The largest picture, the deeper one of two the same size.
    DirEntry best{};
    bool found = false;
    for (int i = 0; i < count; ++i) {
        // Directory entries are 16 bytes each and start after the 6-byte header; the Slice call
        // only checks that the entry lies inside the data.
        const std::size_t at = 6 + std::size_t(i) * 16;
        Slice(data, at, 16);
        DirEntry e;
        // A size byte of 0 stands for 256, the largest extent.
        e.width = data[at] ? data[at] : 256;
        e.height = data[at + 1] ? data[at + 1] : 256;
        // Icons keep planes and depth where cursors keep the hot spot.
        e.hotX = type == 2 ? U16(data, at + 4) : 0;
        e.hotY = type == 2 ? U16(data, at + 6) : 0;
        e.bitCount = type == 1 ? U16(data, at + 6) : 0;
        e.size = U32(data, at + 8);
        e.offset = U32(data, at + 12);
        const long area = long(e.width) * e.height, bestArea = long(best.width) * best.height;
        // The first entry always wins over the zeroed best. For cursors bitCount is always 0, so
        // of equal areas the earliest one is kept.
        if (!found || area > bestArea || (area == bestArea && e.bitCount > best.bitCount)) {
            best = e;
            found = true;
        }
    }
    // Only the chosen entry's offset and size are checked against the data; the others are never
    // read.
    const Bytes image = Slice(data, best.offset, best.size);
    return DecodeDibImage(image, best);
}

AnimatedCursor ReadAnimatedCursor(std::span<const std::uint8_t> data) {
    if (!IsAnimatedCursorData(data)) Fail("Not an animated cursor file");
    const std::uint32_t riffSize = U32(data, 4);
    // riffSize counts the bytes after the size field and must at least hold the ACON tag, so the
    // chunk walk ends at 8 + riffSize.
    if (riffSize < 4 || riffSize > data.size() - 8) Fail("Animated cursor is truncated");
    const std::size_t end = 8 + std::size_t(riffSize);

    bool haveHeader = false;
    std::uint32_t frameCount = 0, stepCount = 0, defaultRate = 0, flags = 0;
    std::vector<std::uint32_t> rates, sequence;
    std::vector<Bytes> frameData;

    // Reads size / 4 words, rounding down, capped at MaxAnimationSteps; each U32 call still checks
    // the data bounds.
    auto readArray = [&](std::size_t at, std::uint32_t size) {
        std::vector<std::uint32_t> v;
        const std::uint32_t n = std::min<std::uint32_t>(size / 4, MaxAnimationSteps);
        v.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(U32(data, at + 4 * std::size_t(i)));
        return v;
    };

    // Chunks at the top level; a "LIST" of type "fram" holds the "icon" chunks
    // one level down. Walked with loops, never recursively.
    std::size_t at = 12;
    // The walk starts after "RIFF", the size field and "ACON", and each chunk must fit inside the
    // RIFF size.
    while (at + 8 <= end) {
        const std::uint32_t size = U32(data, at + 4);
        if (size > end - at - 8) Fail("Animated cursor chunk leaves the file");
        const std::size_t body = at + 8;
        if (TagIs(data, at, "anih")) {
            // anih holds at least 36 bytes: the frame count at +4, the step count at +8, the
            // default rate at +28 and the flags at +32.
            if (size < 36) Fail("Animated cursor header is too short");
            frameCount = U32(data, body + 4);
            stepCount = U32(data, body + 8);
            defaultRate = U32(data, body + 28);
            flags = U32(data, body + 32);
            haveHeader = true;
        } else if (TagIs(data, at, "rate")) {
            rates = readArray(body, size);
        } else if (TagIs(data, at, "seq ")) {
            sequence = readArray(body, size);
        } else if (TagIs(data, at, "LIST") && size >= 4 && TagIs(data, body, "fram")) {
            std::size_t inner = body + 4;
            const std::size_t listEnd = body + size;
            while (inner + 8 <= listEnd) {
                const std::uint32_t innerSize = U32(data, inner + 4);
                if (innerSize > listEnd - inner - 8) Fail("Animated cursor frame leaves the list");
                if (TagIs(data, inner, "icon")) {
                    if (frameData.size() >= MaxAnimationFrames) Fail("Too many cursor frames");
                    frameData.push_back(Slice(data, inner + 8, innerSize));
                }
                // The inner chunks are padded to even length the same way as those at the top
                // level.
                inner += 8 + std::size_t(innerSize) + (innerSize & 1);
            }
        }
        at = body + std::size_t(size) + (size & 1);
    }

    if (!haveHeader) Fail("Animated cursor has no header");
    // Flag bit 1 says the frames are icon or cursor files, the only form that ReadCursorFile can
    // decode.
    if ((flags & 1) == 0) Fail("Animated cursors of raw bitmaps are not supported");
    if (frameCount == 0 || frameCount > MaxAnimationFrames) Fail("Bad number of cursor frames");
    if (frameData.size() < frameCount) Fail("Animated cursor lacks frames");
    // With no step count, each frame is shown once, in order.
    if (stepCount == 0) stepCount = frameCount;
    if (stepCount > MaxAnimationSteps) Fail("Bad number of cursor steps");

    AnimatedCursor result;
    result.Frames.reserve(frameCount);
    for (std::uint32_t i = 0; i < frameCount; ++i)
        result.Frames.push_back(ReadCursorFile(frameData[i]));

    // A seq chunk is used only when flag bit 2 is set; otherwise it is ignored.
    const bool useSequence = (flags & 2) != 0 && !sequence.empty();
    if (useSequence && sequence.size() < stepCount) Fail("Animated cursor order is too short");
    if (!rates.empty() && rates.size() < stepCount) Fail("Animated cursor rates are too short");
    for (std::uint32_t s = 0; s < stepCount; ++s) {
        // Without a sequence the steps cycle through the frames: 3 frames over 5 steps give 0, 1,
        // 2, 0, 1.
        const std::uint32_t frame = useSequence ? sequence[s] : s % frameCount;
        if (frame >= frameCount) Fail("Animated cursor order names a missing frame");
        result.Sequence.push_back(frame);
        result.Rates.push_back(rates.empty() ? defaultRate : rates[s]);
    }
    return result;
}

std::vector<std::uint8_t> WriteCursorFile(const IndexedCursorImage& image) {
    CheckImage(image);
    const std::size_t w = std::size_t(image.Width), h = std::size_t(image.Height);
    const std::size_t xorStride = (w * 4 + 31) / 32 * 4, andStride = (w + 31) / 32 * 4;
    // The picture is the 40-byte header, a 16-entry table and the rows: at 32 by 32 that is 40 +
    // 64 + (16 + 4) * 32 = 744 bytes.
    const std::uint32_t imageSize = std::uint32_t(40 + 16 * 4 + (xorStride + andStride) * h);

    std::vector<std::uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 2); // cursor
    PutU16(out, 1);
    // A width or height of 256 is stored as 0, which ReadCursorFile reads back as 256.
    out.push_back(std::uint8_t(image.Width == 256 ? 0 : image.Width));
    out.push_back(std::uint8_t(image.Height == 256 ? 0 : image.Height));
    out.push_back(16);
    out.push_back(0);
    PutU16(out, std::uint32_t(image.HotX));
    PutU16(out, std::uint32_t(image.HotY));
    PutU32(out, imageSize);
    // The picture starts right after the 6-byte header and the single 16-byte entry.
    PutU32(out, 6 + 16);

    PutU32(out, 40);
    PutU32(out, std::uint32_t(w));
    // The doubled height covers the colour rows and the mask rows, as DecodeDibImage expects.
    PutU32(out, std::uint32_t(2 * h));
    PutU16(out, 1);
    PutU16(out, 4);
    // The compression, image size, both resolutions, the used-colour count and the
    // important-colour count are all zero; a used count of zero means the full 16-entry table.
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    for (std::uint32_t c : image.Palette) PutU32(out, c & 0xffffff); // B, G, R, 0
    for (std::size_t row = h; row-- > 0;) {
        std::vector<std::uint8_t> bits(xorStride, 0);
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t index = image.Indices[row * w + x] & 15;
            // Two pixels share a byte, the even x in the high nibble, matching the shift in
            // DecodeDibImage.
            bits[x / 2] |= std::uint8_t(x % 2 ? index : index << 4);
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    for (std::size_t row = h; row-- > 0;) {
        std::vector<std::uint8_t> bits(andStride, 0);
        for (std::size_t x = 0; x < w; ++x)
            if (image.Transparent[row * w + x]) bits[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

std::vector<std::uint8_t> WriteAnimatedCursor(const std::vector<IndexedCursorImage>& frames,
                                              const std::vector<std::uint32_t>& sequence,
                                              const std::vector<std::uint32_t>& rates) {
    if (frames.empty() || sequence.empty() || rates.size() != sequence.size())
        Fail("Animated cursor needs frames and one rate per step");
    for (std::uint32_t f : sequence)
        if (f >= frames.size()) Fail("Animated cursor order names a missing frame");
    // Written with flag 1 only when the steps are exactly 0, 1, 2, ... with one step per frame;
    // otherwise flag 3 also asks for the seq chunk.
    bool inOrder = sequence.size() == frames.size();
    for (std::size_t i = 0; inOrder && i < sequence.size(); ++i) inOrder = sequence[i] == i;
    const bool oneRate = std::all_of(rates.begin(), rates.end(),
                                     [&](std::uint32_t r) { return r == rates.front(); });

    std::vector<std::uint8_t> anih;
    PutU32(anih, 36);
    PutU32(anih, std::uint32_t(frames.size()));
    PutU32(anih, std::uint32_t(sequence.size()));
    PutU32(anih, std::uint32_t(frames.front().Width));
    PutU32(anih, std::uint32_t(frames.front().Height));
    PutU32(anih, 4);
    PutU32(anih, 1);
    // The header rate is the first step's rate; the rate chunk below is written only when the
    // steps differ.
    PutU32(anih, rates.front());
    PutU32(anih, inOrder ? 1u : 3u); // frames are cursors; 2: a "seq " chunk follows

    std::vector<std::uint8_t> body;
    PutTag(body, "ACON");
    PutChunk(body, "anih", anih);
    if (!oneRate) {
        std::vector<std::uint8_t> r;
        for (std::uint32_t v : rates) PutU32(r, v);
        PutChunk(body, "rate", r);
    }
    if (!inOrder) {
        std::vector<std::uint8_t> s;
        for (std::uint32_t v : sequence) PutU32(s, v);
        PutChunk(body, "seq ", s);
    }
    std::vector<std::uint8_t> list;
    PutTag(list, "fram");
    // Each frame is stored as a complete one-picture .cur file, the form that ReadAnimatedCursor
    // passes to ReadCursorFile.
    for (const auto& f : frames) PutChunk(list, "icon", WriteCursorFile(f));
    PutChunk(body, "LIST", list);

    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts the body, which begins with "ACON", matching the reader's end = 8 +
    // riffSize.
    PutU32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace quorvel
