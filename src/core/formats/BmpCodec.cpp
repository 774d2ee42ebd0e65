/*
 * Decodes BMP files into pictures, either whole or as a window of one, and writes pictures as
 * uncompressed 32-bit BMP files. Open parses the headers through ReadHeader, loads the colour
 * table and finds where the pixels start. ReadBmpPicture and ReadBmpRegion then either replay
 * run-length data through DecodeRle into WholeRows or WindowRows, or convert each stored row with
 * DecodeRow. When an alpha mask carries a nonzero value somewhere, AlphaSampleRow also fills
 * straight RGBA samples. Sizes are checked against the data before any picture is allocated, and
 * every malformed input ends in Invalid's exception.
 */
#include "formats/BmpCodec.h"

#include "formats/SampleRows.h"
#include "formats/WorkProgress.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {

namespace {

// Every parse failure goes through here, so a reader reports a bad file by throwing, never by
// returning a partial picture.
[[noreturn]] void Invalid(const char* why) {
    throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + why);
}

// Little-endian read: the bytes 0x34, 0x12 give 0x1234. The caller must already know that both
// bytes lie inside the buffer.
inline std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
// Little-endian 32-bit read, with the same rule as U16 that all four bytes are in bounds.
inline std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Only these values of the header's compression field are accepted. ReadHeader rejects any other.
enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6
};

// The alpha byte alone. It is the colour given to table entries the file leaves out, and it is
// OR'ed into fast-path 32-bit pixels so that their stored fourth byte never shows through.
constexpr std::uint32_t kOpaque = 0xff000000u;

// RLE data may leave most of a picture unpainted, so its size does not bound
// the picture's. Beyond kRleFreePixels a file must bring at least one byte for
// every kRlePixelsPerByte pixels (runs alone reach about 128): a few bytes
// declaring gigapixels are refused instead of allocating gigabytes of white.
constexpr std::uint64_t kRleFreePixels = std::uint64_t(1) << 26;
// 2^26 is 67,108,864 pixels. A 100,000,000-pixel RLE picture therefore needs more than 97,656
// bytes after the pixel offset.
constexpr std::uint64_t kRlePixelsPerByte = 1024;

// One colour channel of a BITFIELDS pixel, scaled to 0..255 with rounding.
struct Channel {
    // The channel's bits within the pixel. A zero mask makes the channel read as 0.
    std::uint32_t mask = 0;
    // The index of the mask's lowest set bit, so that the field can be moved down to bit 0.
    int shift = 0;
    // The largest value the shifted field can hold, used as the divisor when scaling to 0..255.
    std::uint32_t max = 0;
    std::vector<std::uint8_t> lut; // for channels of up to 12 bits

    // For the 5-bit mask 0x7c00 this gives shift 10 and max 31. lut[31] is 7920 / 31 = 255, and
    // lut[16] is 4095 / 31 = 132.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
        // A table is built only below 4096 entries, which bounds its memory. Wider fields are
        // scaled per pixel instead.
        if (max < 4096) {
            lut.resize(max + 1);
            for (std::uint32_t v = 0; v <= max; ++v)
                lut[v] = std::uint8_t((v * 255 + max / 2) / max);
        }
    }
    // v can never exceed max, because the masked bits shifted down are at most mask >> shift. The
    // table lookup therefore stays in range, even for a mask with gaps.
    std::uint8_t operator()(std::uint32_t px) const {
        if (!mask) return 0;
        const std::uint32_t v = (px & mask) >> shift;
        if (!lut.empty()) return lut[v];
        // The arithmetic is done in 64 bits because v * 255 overflows 32 bits once a field is
        // wider than 24 bits.
        return std::uint8_t((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

// The parsed header. Width and height are 64-bit so that a negative height can be negated and
// checked without overflow.
struct Header {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::size_t tableOffset = 0;
    // Each colour table entry is three bytes after a 12-byte header and four bytes otherwise.
    std::size_t tableEntrySize = 4;
};

// The first 14 bytes are the file header, and the smallest info header is 12 bytes, hence the
// 26-byte minimum. The 12-byte header has unsigned 16-bit sizes, while the larger ones have signed
// 32-bit sizes. Compression is read only from headers of at least 20 bytes, and the colour count
// only from headers of at least 36.
Header ReadHeader(const std::uint8_t* data, std::size_t size) {
    if (size < 14 + 12) Invalid("the file is too short");
    if (data[0] != 'B' || data[1] != 'M') Invalid("no BM signature");
    Header h;
    h.headerSize = U32(data + 14);
    const std::uint8_t* p = data + 14;
    const std::uint32_t hs = h.headerSize;
    if (hs == 12) {
        h.width = U16(p + 4);
        h.height = U16(p + 6);
        if (U16(p + 8) != 1) Invalid("planes is not 1");
        h.bits = U16(p + 10);
        h.tableEntrySize = 3;
    } else if (hs == 16 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124) {
        if (size < 14 + std::size_t(hs)) Invalid("the header is cut short");
        const std::int32_t w = std::int32_t(U32(p + 4)), hgt = std::int32_t(U32(p + 8));
        h.width = w;
        h.height = hgt;
        if (U16(p + 12) != 1) Invalid("planes is not 1");
        h.bits = U16(p + 14);
        if (hs >= 20) h.compression = U32(p + 16);
        if (hs >= 36) h.colorsUsed = U32(p + 32);
        // Headers of 16 and 64 bytes are the OS/2 ones. For them, compression codes above RLE4 are
        // refused by the check that follows.
        const bool os2 = hs == 16 || hs == 64;
        if (os2 && h.compression > kRle4)
            Invalid("OS/2 Huffman and RLE24 compression are not supported");
        // Headers of 52 bytes or more carry the masks themselves: three masks, or four from 56
        // bytes on.
        if (!os2 && hs >= 52)
            for (int i = 0; i < (hs >= 56 ? 4 : 3); ++i) h.masks[i] = U32(p + 40 + 4 * i);
    } else {
        Invalid("unknown header size");
    }
    // A negative height means the rows are stored top row first. INT32_MIN is refused because its
    // magnitude does not fit a 32-bit height.
    if (h.height < 0) {
        if (h.height == INT32_MIN) Invalid("impossible height");
        h.height = -h.height;
        h.topDown = true;
    }
    if (h.width <= 0 || h.height <= 0) Invalid("the width or height is not positive");

    // Where the colour table would start. Masks that follow a 40-byte header push it further
    // along.
    std::size_t afterHeader = 14 + std::size_t(h.headerSize);
    switch (h.compression) {
    case kRgb:
        switch (h.bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 24:
            break;
        // Uncompressed 16-bit pixels are fixed at 5-5-5, and 32-bit ones at 8-8-8 with the fourth
        // byte ignored. These values replace any masks a large header gave.
        case 16:
            h.masks[0] = 0x7c00, h.masks[1] = 0x03e0, h.masks[2] = 0x001f, h.masks[3] = 0;
            break;
        case 32:
            h.masks[0] = 0xff0000, h.masks[1] = 0xff00, h.masks[2] = 0xff, h.masks[3] = 0;
            break;
        default:
            Invalid("unsupported bit count");
        }
        break;
    case kRle8:
        if (h.bits != 8) Invalid("RLE8 needs 8 bits a pixel");
        break;
    case kRle4:
        if (h.bits != 4) Invalid("RLE4 needs 4 bits a pixel");
        break;
    case kBitFields:
    case kAlphaBitFields: {
        if (h.bits != 16 && h.bits != 32) Invalid("bit fields need 16 or 32 bits a pixel");
        const int count = h.compression == kAlphaBitFields ? 4 : 3;
        // A 40-byte header with bit fields is followed by 12 mask bytes, or by 16 when alpha is
        // included. The table offset moves past them.
        if (h.headerSize == 40) { // the masks follow the header
            if (size < afterHeader + 4 * std::size_t(count)) Invalid("the bit masks are cut short");
            for (int i = 0; i < count; ++i) h.masks[i] = U32(data + afterHeader + 4 * i);
            afterHeader += 4 * std::size_t(count);
        } else if (h.headerSize < 52) {
            Invalid("bit fields without masks");
        }
        break;
    }
    default:
        Invalid("unsupported compression (embedded JPEG or PNG data, or unknown)");
    }
    h.tableOffset = afterHeader;
    return h;
}

// The number of colour table entries the file gives (at most 2^bits are used).
std::size_t GivenColors(const Header& h) {
    // Only depths of 8 bits or less use a table. For a 4-bit picture with colorsUsed 0 this gives
    // 16 entries, and for an 8-bit picture declaring 300 it gives 256.
    if (h.bits > 8) return 0;
    const std::size_t entries = std::size_t(1) << h.bits;
    return h.colorsUsed == 0 ? entries : std::min<std::size_t>(h.colorsUsed, entries);
}

// The colour table as picture pixels, always 2^bits entries: those the file
// does not give are black.
std::vector<std::uint32_t> ReadColorTable(const Header& h, const std::uint8_t* data,
                                          std::size_t size) {
    // The table always has 2^bits entries, so any index a packed pixel or RLE byte can hold stays
    // in range.
    const std::size_t entries = std::size_t(1) << h.bits;
    const std::size_t given = GivenColors(h);
    // The guard keeps the subtraction from wrapping when the table offset lies past the end of the
    // file.
    const std::size_t available =
        h.tableOffset <= size ? (size - h.tableOffset) / h.tableEntrySize : 0;
    if (given > available) Invalid("the colour table is cut short");
    std::vector<std::uint32_t> table(entries, kOpaque);
    for (std::size_t i = 0; i < given; ++i) {
        const std::uint8_t* q = data + h.tableOffset + i * h.tableEntrySize;
        // Entries are stored blue, green, red, so the bytes are reversed here.
        table[i] = Picture::rgb(q[2], q[1], q[0]);
    }
    return table;
}

// Blends a colour over white with rounding: c * a + 255 * (255 - a), divided by 255. For c = 0 and
// a = 128, t is 32513, and (32513 + 127) >> 8 gives 127.
inline std::uint32_t OverWhite(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto blend = [a](unsigned c) {
        unsigned t = c * a + 255u * (255u - a) + 128;
        return std::uint8_t((t + (t >> 8)) >> 8);
    };
    return Picture::rgb(blend(r), blend(g), blend(b));
}

// Some writers declare an alpha mask and leave every alpha value zero; such a
// picture is meant opaque, not invisible.
bool AnyAlpha(const Header& h, const std::uint8_t* pixels, std::size_t stride,
              const Channel& alpha) {
    // Every stored row is read, so the caller must first make sure that all rows lie inside the
    // data. The scan stops at the first nonzero alpha.
    for (std::int64_t row = 0; row < h.height; ++row) {
        const std::uint8_t* s = pixels + std::size_t(row) * stride;
        for (std::int64_t x = 0; x < h.width; ++x) {
            const std::uint32_t px = h.bits == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
            if (px & alpha.mask) return true;
        }
    }
    return false;
}

// Inlined into each reader, so that the compiler can take the switch on the
// depth out of the reader's loop over the rows.
[[gnu::always_inline]] inline void DecodeRow(const Header& h, const std::uint8_t* s,
                                             std::uint32_t* d, int width,
                                             const std::vector<std::uint32_t>& table,
                                             const Channel* ch, bool plain32) {
    // Pixels narrower than a byte are unpacked most significant bits first. For 1-bit pixels, x =
    // 10 reads byte 1 shifted right by 5. s must hold the row's bytes, and d must hold width
    // entries.
    switch (h.bits) {
    case 1:
        for (int x = 0; x < width; ++x) d[x] = table[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 2:
        for (int x = 0; x < width; ++x) d[x] = table[(s[x >> 2] >> (6 - 2 * (x & 3))) & 3];
        break;
    case 4:
        for (int x = 0; x < width; ++x) d[x] = table[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
    case 8:
        for (int x = 0; x < width; ++x) d[x] = table[s[x]];
        break;
    case 24:
        for (int x = 0; x < width; ++x, s += 3) d[x] = Picture::rgb(s[2], s[1], s[0]);
        break;
    case 16:
    case 32: {
        // The fast path takes each stored 32-bit word as the pixel itself and forces the top byte
        // to opaque. On a big-endian host, U32 gives the same little-endian value.
        if (plain32) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t v;
                std::memcpy(&v, s + 4 * x, 4);
                d[x] = (std::endian::native == std::endian::little ? v : U32(s + 4 * x)) | kOpaque;
            }
            break;
        }
        // ch[3] has already been cleared by the caller when no alpha in the file is nonzero, so
        // such files go through the opaque branch.
        const bool alpha = ch[3].mask != 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px = h.bits == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
            if (alpha)
                d[x] = OverWhite(ch[0](px), ch[1](px), ch[2](px), ch[3](px));
            else
                d[x] = Picture::rgb(ch[0](px), ch[1](px), ch[2](px));
        }
        break;
    }
    }
}

// A row's straight red, green, blue and alpha, for the samples of a picture
// whose alpha counts (the shown row has it blended over white).
void AlphaSampleRow(const Header& h, const std::uint8_t* s, std::uint8_t* d, int width,
                    const Channel* ch) {
    // Unlike DecodeRow, this keeps each channel's own value without blending, and writes four
    // bytes per pixel.
    for (int x = 0; x < width; ++x, d += 4) {
        const std::uint32_t px = h.bits == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
        d[0] = ch[0](px), d[1] = ch[1](px), d[2] = ch[2](px), d[3] = ch[3](px);
    }
}

// Where DecodeRle puts a whole picture's rows.
struct WholeRows {
    // A whole picture receives every row directly, so DecodeRle writes straight into its rows.
    static constexpr bool kWindow = false;
    Picture& pic;
    // DecodeRle passes only rows below the height here, because checkRun rejects anything further.
    std::uint32_t* row(std::int64_t y) { return pic.row(std::int32_t(y)); }
};

// Where DecodeRle puts a window's rows: picture rows y0..y1 - 1, columns
// x0..x1 - 1 only, at (blockX, blockY) of the block; rows past them end the
// decoding.
struct WindowRows {
    // Marks that DecodeRle must clip every write through paint.
    static constexpr bool kWindow = true;
    Picture& block;
    // blockX is where column x0 falls in the block's row. blockY is the picture row that matches
    // block row 0.
    std::int64_t x0, x1, y0, y1, blockX, blockY;
    // The file-order row after which no window pixel remains. DecodeRle stops there.
    std::int64_t lastFileRow;
    std::uint32_t* row(std::int64_t y) {
        // Rows outside the window return null, and paint then skips them.
        if (y < y0 || y >= y1) return nullptr;
        return block.row(std::int32_t(y - blockY)) + blockX;
    }
    // Paints pixels x..x+n-1 of picture row y with colour(i) for the i-th.
    template <class Colour>
    void paint(std::int64_t y, std::int64_t x, std::int64_t n, Colour colour) {
        std::uint32_t* d = row(y);
        if (!d) return;
        // The span is clipped to the window's columns. A run at x = 5 with n = 10, inside a window
        // of columns 8..11, paints colours 3..6.
        const std::int64_t from = std::max(x, x0), to = std::min(x + n, x1);
        // d already starts at column x0, so i - x0 is the offset within the window.
        for (std::int64_t i = from; i < to; ++i) d[i - x0] = colour(i - x);
    }
};

// RLE4/RLE8: runs, absolute stretches, end of line, end of bitmap and
// delta moves. Pixels no instruction reaches keep the picture's white.
template <class Rows>
void DecodeRle(const Header& h, const std::uint8_t* p, const std::uint8_t* end, Rows& rows,
               const std::vector<std::uint32_t>& table) {
    const std::int64_t width = h.width, height = h.height;
    const bool four = h.compression == kRle4;
    // x may reach width, and y may reach height, which is one past the last row. Only a run or
    // stretch that follows is refused there, by checkRun.
    std::int64_t x = 0, y = 0; // y counts rows in file order
    // File rows run from the bottom of the picture up unless the header said top-down.
    auto pictureRow = [&](std::int64_t fileRow) {
        return h.topDown ? fileRow : height - 1 - fileRow;
    };
    auto rowAt = [&](std::int64_t fileRow) { return rows.row(pictureRow(fileRow)); };
    auto checkRun = [&](std::int64_t n) {
        if (y >= height) Invalid("RLE data past the last row");
        if (x + n > width) Invalid("an RLE run goes past the end of its row");
    };
    for (;;) {
        // Rows later in file order cannot touch the window, so their data is left unread.
        if constexpr (Rows::kWindow)
            if (y > rows.lastFileRow) return;
        if (end - p < 2) {
            // No end-of-bitmap mark: fine once the last row has been reached.
            if (y >= height - 1) return;
            Invalid("the RLE data is cut short");
        }
        const unsigned count = p[0], value = p[1];
        p += 2;
        // An encoded run of count pixels. RLE4 alternates the high and low nibble colours, so
        // count 5 with value 0x12 paints 1, 2, 1, 2, 1.
        if (count > 0) {
            checkRun(count);
            if constexpr (Rows::kWindow) {
                const std::uint32_t c[2] = {table[four ? value >> 4 : value],
                                            table[four ? value & 15 : value]};
                rows.paint(pictureRow(y), x, count, [&](std::int64_t i) { return c[i & 1]; });
            } else {
                std::uint32_t* d = rowAt(y) + x;
                if (four) {
                    const std::uint32_t c[2] = {table[value >> 4], table[value & 15]};
                    for (unsigned i = 0; i < count; ++i) d[i] = c[i & 1];
                } else {
                    std::fill(d, d + count, table[value]);
                }
            }
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            // One end of line past the last row is allowed, so that an end-of-bitmap may follow
            // it.
            if (y > height) Invalid("RLE data past the last row");
            break;
        case 1: // end of bitmap
            return;
        case 2: { // delta
            if (end - p < 2) Invalid("the RLE data is cut short");
            // A delta moves right and down by up to 255 each. Landing exactly on width or height
            // is allowed, but any run after that is refused.
            x += p[0];
            y += p[1];
            p += 2;
            if (x > width || y > height) Invalid("an RLE move leaves the picture");
            break;
        }
        // value is at least 3 here. For RLE4, n = 5 needs 3 bytes, padded to 4.
        default: { // absolute stretch, padded to a 16-bit boundary
            const unsigned n = value;
            const std::size_t bytes = four ? (n + 1) / 2 : n;
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            // Checking that the padded stretch is present covers the pixel bytes read below.
            if (std::size_t(end - p) < padded) Invalid("the RLE data is cut short");
            checkRun(n);
            if constexpr (Rows::kWindow) {
                rows.paint(pictureRow(y), x, n, [&](std::int64_t i) {
                    return four ? table[(p[i >> 1] >> ((i & 1) ? 0 : 4)) & 15] : table[p[i]];
                });
            } else {
                std::uint32_t* d = rowAt(y) + x;
                if (four)
                    for (unsigned i = 0; i < n; ++i)
                        d[i] = table[(p[i >> 1] >> ((i & 1) ? 0 : 4)) & 15];
                else
                    for (unsigned i = 0; i < n; ++i) d[i] = table[p[i]];
            }
            x += n;
            p += padded;
            break;
        }
        }
    }
}

// What both the whole and the region decode read first: the header, the
// colour table and where the pixels start.
struct Opening {
    // The parsed header, shared by both readers.
    Header h;
    // The table is filled only for depths of 8 bits or less, and is empty otherwise.
    std::vector<std::uint32_t> table;
    // The offset of the first pixel byte. After Open it is always below the data size, so size -
    // pixelsAt cannot wrap.
    std::size_t pixelsAt;
};

Opening Open(const std::uint8_t* data, std::size_t size) {
    Opening o{ReadHeader(data, size), {}, 0};
    if (o.h.bits <= 8) o.table = ReadColorTable(o.h, data, size);
    // The pixel offset is the 32-bit value at byte 10 of the file header. ReadHeader has already
    // proved that those bytes are present.
    o.pixelsAt = U32(data + 10);
    if (o.pixelsAt == 0) // some writers leave it out: the pixels follow the table
        o.pixelsAt = o.h.tableOffset + GivenColors(o.h) * o.h.tableEntrySize;
    if (o.pixelsAt >= size) Invalid("no pixel data");
    return o;
}

} // namespace

Picture ReadBmpPicture(const std::uint8_t* data, std::size_t size, PictureSamples* samples) {
    // Samples stay empty unless an alpha channel turns out to count.
    if (samples) *samples = {};
    // A null buffer is treated as empty, so ReadHeader refuses it as too short before any byte is
    // read.
    if (!data) size = 0;
    const Opening opened = Open(data, size);
    const Header& h = opened.h;
    const std::vector<std::uint32_t>& table = opened.table;
    const std::size_t pixelsAt = opened.pixelsAt;

    const bool rle = h.compression == kRle4 || h.compression == kRle8;
    std::size_t stride = 0;
    if (!rle) {
        // Every row must be there before anything is allocated.
        const auto rowBits = MulSize(std::size_t(h.bits), std::size_t(h.width));
        if (!rowBits) Invalid("impossible row size");
        // Rows are padded to 4 bytes, except that the last row need not be. For 3 pixels at 24
        // bits, rowBits is 72, rowBytes 9 and stride 12, so two rows need 21 bytes.
        const std::size_t rowBytes = (*rowBits + 7) / 8;
        stride = (*rowBits + 31) / 32 * 4;
        auto need = MulSize(stride, std::size_t(h.height - 1));
        if (need) need = AddSize(*need, rowBytes);
        if (!need || *need > size - pixelsAt) Invalid("the pixel data is cut short");
    } else {
        // Width and height are each below 2^31 here, so their product fits in 64 bits.
        const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
        if (pixels > kRleFreePixels && pixels / kRlePixelsPerByte > size - pixelsAt)
            Invalid("too little RLE data for the picture size");
    }
    // The size check comes before either picture is constructed.
    RequireAllocatable(MulSize(std::size_t(h.width) * 4, std::size_t(h.height)), "the picture");
    if (rle) {
        // Run-length data may skip pixels: they keep the new picture's white.
        Picture pic(std::int32_t(h.width), std::int32_t(h.height));
        WholeRows rows{pic};
        DecodeRle(h, data + pixelsAt, data + size, rows, table);
        return pic;
    }
    // Every row below writes every pixel of its row.
    Picture pic(std::int32_t(h.width), std::int32_t(h.height), Picture::UnsetPixels{});

    // Channels are built for every depth, but DecodeRow consults them only for 16 and 32 bits.
    Channel ch[4] = {Channel(h.masks[0]), Channel(h.masks[1]), Channel(h.masks[2]),
                     Channel(h.masks[3])};
    // An alpha mask whose values are all zero is dropped, so the picture decodes opaque and no
    // samples are made.
    if (ch[3].mask && !AnyAlpha(h, data + pixelsAt, stride, ch[3])) ch[3] = Channel(0);
    // The fast path applies only to the default 32-bit layout with no alpha mask. A cleared but
    // declared alpha mask takes the channel path instead.
    const bool plain32 = h.bits == 32 && h.masks[0] == 0xff0000 && h.masks[1] == 0xff00 &&
                         h.masks[2] == 0xff && h.masks[3] == 0;
    const int width = int(h.width);
    if (samples && ch[3].mask)
        *samples = NewSamples(SampleLayout::Rgba, 8, std::int32_t(h.width), std::int32_t(h.height));
    for (std::int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
        const std::uint8_t* s = data + pixelsAt + std::size_t(fileRow) * stride;
        // Stored rows are placed at their picture row, bottom-up unless the header says top-down.
        const std::int32_t y = std::int32_t(h.topDown ? fileRow : h.height - 1 - fileRow);
        DecodeRow(h, s, pic.row(y), width, table, ch, plain32);
        if (samples && !samples->empty()) AlphaSampleRow(h, s, SampleRow(*samples, y), width, ch);
        InputReached(s);
    }
    return pic;
}

RegionPicture ReadBmpRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples) {
    if (samples) *samples = {};
    if (!data) size = 0;
    const Opening opened = Open(data, size);
    const Header& h = opened.h;
    const std::vector<std::uint32_t>& table = opened.table;
    const std::size_t pixelsAt = opened.pixelsAt;
    // o is the part of the window that lies inside the picture. Its coordinates are picture
    // coordinates.
    const WindowOverlap o = OverlapOf(window, h.width, h.height);

    if (h.compression == kRle4 || h.compression == kRle8) {
        // Runs cannot be skipped: the rows before the window's last in file
        // order are read, only the window's pixels painted.
        const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
        if (pixels > kRleFreePixels && pixels / kRlePixelsPerByte > size - pixelsAt)
            Invalid("too little RLE data for the picture size");
        // The block covers the whole window. Parts outside the picture are never written by this
        // reader.
        RegionPicture region{NewWindowBlock(window), std::int32_t(h.width), std::int32_t(h.height)};
        if (o.empty()) return region;
        // For a bottom-up picture, the window's top row o.y0 is read last. With height 100 and
        // window rows 10..19, the last file row is 89, while a top-down file gives 19.
        WindowRows rows{region.block, o.x0,
                        o.x1,         o.y0,
                        o.y1,         o.x0 - window.left,
                        window.top,   h.topDown ? o.y1 - 1 : h.height - 1 - o.y0};
        DecodeRle(h, data + pixelsAt, data + size, rows, table);
        return region;
    }

    const auto rowBits = MulSize(std::size_t(h.bits), std::size_t(h.width));
    if (!rowBits) Invalid("impossible row size");
    const std::size_t rowBytes = (*rowBits + 7) / 8;
    const std::size_t stride = (*rowBits + 31) / 32 * 4;
    Channel ch[4] = {Channel(h.masks[0]), Channel(h.masks[1]), Channel(h.masks[2]),
                     Channel(h.masks[3])};
    // Whether alpha counts depends on every row, so then every row must be there.
    const std::int64_t lastFileRow = ch[3].mask ? h.height - 1
                                                : (o.empty()   ? -1
                                                   : h.topDown ? o.y1 - 1
                                                               : h.height - 1 - o.y0);
    if (lastFileRow >= 0) {
        auto need = MulSize(stride, std::size_t(lastFileRow));
        if (need) need = AddSize(*need, rowBytes);
        if (!need || *need > size - pixelsAt) Invalid("the pixel data is cut short");
    }
    if (ch[3].mask && !AnyAlpha(h, data + pixelsAt, stride, ch[3])) ch[3] = Channel(0);
    const bool plain32 = h.bits == 32 && h.masks[0] == 0xff0000 && h.masks[1] == 0xff00 &&
                         h.masks[2] == 0xff && h.masks[3] == 0;

    RegionPicture region{NewWindowBlock(window), std::int32_t(h.width), std::int32_t(h.height)};
    if (samples && ch[3].mask)
        *samples = NewSamples(SampleLayout::Rgba, 8, region.block.width(), region.block.height());
    if (o.empty()) return region;
    // Pixels smaller than a byte are converted from the byte holding the
    // first column's.
    const std::size_t perByte = h.bits < 8 ? std::size_t(8 / h.bits) : 1;
    const std::size_t first = std::size_t(o.x0) / perByte * perByte, lead = o.x0 - first;
    // For 8 bits or more, lead is 0 and this is simply the byte offset of the column. For 24 bits
    // and o.x0 = 5, it is 15.
    const std::size_t firstByte = first * std::size_t(h.bits) / 8;
    const int columns = o.x1 - o.x0;
    std::vector<std::uint32_t> scratch(lead ? std::size_t(columns) + lead : 0);
    for (std::int32_t y = o.y0; y < o.y1; ++y) {
        const std::int64_t fileRow = h.topDown ? y : h.height - 1 - y;
        const std::uint8_t* s = data + pixelsAt + std::size_t(fileRow) * stride + firstByte;
        std::uint32_t* d = region.block.row(std::int32_t(y - window.top)) + (o.x0 - window.left);
        if (lead == 0) {
            DecodeRow(h, s, d, columns, table, ch, plain32);
        } else {
            DecodeRow(h, s, scratch.data(), columns + int(lead), table, ch, plain32);
            std::memcpy(d, scratch.data() + lead, std::size_t(columns) * 4);
        }
        // Sample rows are laid out like the block, four bytes per pixel, starting at the same
        // column offset. Alpha implies 16 or 32 bits, so s needs no lead.
        if (samples && !samples->empty())
            AlphaSampleRow(h, s,
                           SampleRow(*samples, std::int32_t(y - window.top)) +
                               std::size_t(o.x0 - window.left) * 4,
                           columns, ch);
    }
    return region;
}

void WriteBmpPicture(const Picture& picture, ByteSink& out) {
    if (picture.empty()) throw EInvalidGraphic("Cannot write an empty picture as BMP");
    // The header is 14 file bytes and 40 info bytes. Each pixel takes 4 bytes, with no row padding
    // needed.
    const std::uint64_t width = std::uint64_t(std::max(picture.width(), 0));
    const std::uint64_t height = std::uint64_t(std::max(picture.height(), 0));
    const std::uint64_t imageBytes = width * height * 4;
    const std::uint64_t fileBytes = 54 + imageBytes;
    // The file size field is 32 bits wide, so larger pictures are refused before anything is
    // written.
    if (fileBytes > UINT32_MAX) throw EOutOfResources("Picture too large for a BMP file");

    std::uint8_t head[54] = {};
    auto put16 = [&](int at, unsigned v) {
        head[at] = std::uint8_t(v), head[at + 1] = std::uint8_t(v >> 8);
    };
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = std::uint8_t(v >> (8 * i));
    };
    head[0] = 'B', head[1] = 'M';
    put32(2, std::uint32_t(fileBytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    // A positive height tells readers that the first stored row is the bottom one. That is why
    // rows are written from y = height - 1 down to 0.
    put32(22, std::uint32_t(height)); // positive: bottom-up rows
    put16(26, 1);
    put16(28, 32);
    // Uncompressed 32-bit data is read back as 8-8-8 with the fourth byte ignored, as ReadHeader
    // does.
    put32(30, kRgb);
    put32(34, std::uint32_t(imageBytes));
    out.write(head, sizeof head);

    // Rows gathered into large writes; the fourth byte is written as zero.
    constexpr std::size_t kChunk = 256 * 1024;
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The buffer holds at least one row, so a row is never split across writes.
    std::vector<std::uint32_t> buffer(std::max(kChunk, rowBytes) / 4);
    std::size_t used = 0; // in pixels
    for (std::int64_t y = std::int64_t(height) - 1; y >= 0; --y) {
        // The buffer is flushed when the next row would not fit. Any remainder is written after
        // the loop.
        if ((used + width) * 4 > buffer.size() * 4) {
            out.write(buffer.data(), used * 4);
            used = 0;
        }
        const std::uint32_t* s = picture.row(std::int32_t(y));
        std::uint32_t* d = buffer.data() + used;
        if constexpr (std::endian::native == std::endian::little) {
            // Stored little-endian, the masked word gives the bytes low to high with a zero fourth
            // byte. The big-endian branch writes that same byte order explicitly.
            for (std::size_t x = 0; x < width; ++x) d[x] = s[x] & 0x00ffffffu;
        } else {
            auto* b = reinterpret_cast<std::uint8_t*>(d);
            for (std::size_t x = 0; x < width; ++x, b += 4)
                b[0] = std::uint8_t(s[x]), b[1] = std::uint8_t(s[x] >> 8),
                b[2] = std::uint8_t(s[x] >> 16), b[3] = 0;
        }
        used += width;
        RowsDone(1);
    }
    if (used) out.write(buffer.data(), used * 4);
}

} // namespace quorvel
