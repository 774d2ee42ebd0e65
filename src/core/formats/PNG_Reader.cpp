// Image data decoding: inflate, unfilter and convert one row at a time,
// straight into the working picture.

#include "formats/PNG_Image.h"
#include "formats/PNG_Internal.h"
#include "formats/PNG_Lang.h"
#include "formats/SampleRows.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace quorvel {

namespace {

constexpr std::uint32_t kWhite = 0xffffffffu;
// Marks a palette index with no entry in the lookup table; real colours
// always carry 0xff in the top byte.
constexpr std::uint32_t kNoEntry = 0;

// Deflate cannot expand data by more than 1032 to 1; a file whose remaining
// bytes cannot hold its declared rows is refused before the picture exists.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

inline std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) noexcept {
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// d = (s * a + d * (255 - a) + 255) / 256 with d white.
inline unsigned BlendOverWhite(unsigned s, unsigned a) noexcept {
    return (s * a + 255u * (255u - a) + 255u) >> 8;
}

struct RowContext {
    const std::uint8_t* gamma = nullptr;
    std::uint32_t lut[256] = {}; // gray levels or palette colours, final
    std::uint16_t key[3] = {};   // tRNS key samples (gray, or red, green, blue)
};

using RowConverter = void (*)(const RowContext&, const std::uint8_t*, std::uint32_t*,
                              std::uint32_t);

template <unsigned Depth>
void ConvertIndexed(const RowContext& c, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    if constexpr (Depth == 8) {
        for (std::uint32_t x = 0; x < w; ++x) d[x] = c.lut[s[x]];
    } else {
        constexpr unsigned perByte = 8 / Depth, mask = (1u << Depth) - 1;
        std::uint32_t x = 0;
        for (; x + perByte <= w; x += perByte) {
            unsigned b = *s++;
            for (unsigned k = 0; k < perByte; ++k)
                d[x + k] = c.lut[(b >> (8 - Depth * (k + 1))) & mask];
        }
        if (x < w) {
            unsigned b = *s;
            for (unsigned k = 0; x < w; ++k, ++x) d[x] = c.lut[(b >> (8 - Depth * (k + 1))) & mask];
        }
    }
}

// A big-endian 16-bit sample narrowed by the rule every reader shares.
inline unsigned Narrow16(const std::uint8_t* s) noexcept {
    return NarrowSample(unsigned(s[0]) << 8 | s[1]);
}

template <bool Key>
void ConvertGray16(const RowContext& c, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    for (std::uint32_t x = 0; x < w; ++x, s += 2) {
        d[x] = c.lut[Narrow16(s)];
        if constexpr (Key)
            if ((s[0] << 8 | s[1]) == c.key[0]) d[x] = kWhite;
    }
}

template <bool Gamma, bool Key>
void ConvertRgb8(const RowContext& c, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    const std::uint8_t* g = c.gamma;
    for (std::uint32_t x = 0; x < w; ++x, s += 3) {
        if constexpr (Gamma)
            d[x] = Rgb(g[s[0]], g[s[1]], g[s[2]]);
        else
            d[x] = Rgb(s[0], s[1], s[2]);
        if constexpr (Key)
            if (s[0] == c.key[0] && s[1] == c.key[1] && s[2] == c.key[2]) d[x] = kWhite;
    }
}

#if defined(QUORVEL_PNG_X86)
// Four pixels a step with a byte shuffle, where the processor has one.
__attribute__((target("ssse3"))) void ConvertRgb8Shuffle(const RowContext& c, const std::uint8_t* s,
                                                         std::uint32_t* d, std::uint32_t w) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    std::uint32_t x = 0;
    // Each load reads 16 bytes for 12: stop while 4 spare bytes remain.
    for (; x + 6 <= w; x += 4, s += 12) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    ConvertRgb8<false, false>(c, s, d + x, w - x);
}
#endif

template <bool Key>
void ConvertRgb16(const RowContext& c, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    const std::uint8_t* g = c.gamma;
    for (std::uint32_t x = 0; x < w; ++x, s += 6) {
        d[x] = Rgb(g[Narrow16(s)], g[Narrow16(s + 2)], g[Narrow16(s + 4)]);
        if constexpr (Key)
            if ((s[0] << 8 | s[1]) == c.key[0] && (s[2] << 8 | s[3]) == c.key[1] &&
                (s[4] << 8 | s[5]) == c.key[2])
                d[x] = kWhite;
    }
}

// Red, green, blue through the gamma table, then blended by alpha; Step is
// the distance between samples (1 for 8 bits, 2 for 16, narrowed).
// The blend is exact at both ends (alpha 0 keeps white, 255 the colour), so
// it needs no branches.
template <unsigned Step, bool Gamma>
void ConvertRgba(const RowContext& c, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    const std::uint8_t* g = c.gamma;
    std::uint32_t x = 0;
#if defined(QUORVEL_PNG_X86) && defined(__SSE2__)
    if constexpr (Step == 1 && !Gamma) {
        // Four pixels at a time in 16-bit lanes; s * a + 255 * (256 - a)
        // stays below 65536.
        const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255),
                      c256 = _mm_set1_epi16(256), opaque = _mm_set1_epi32(int(0xff000000u));
        auto blend = [&](__m128i p) {
            __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xff), 0xff);
            __m128i t =
                _mm_add_epi16(_mm_mullo_epi16(p, a), _mm_mullo_epi16(c255, _mm_sub_epi16(c256, a)));
            t = _mm_srli_epi16(t, 8);
            // red, green, blue, alpha to the picture's blue, green, red, alpha
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 0, 1, 2)),
                                       _MM_SHUFFLE(3, 0, 1, 2));
        };
        for (; x + 4 <= w; x += 4, s += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i out = _mm_packus_epi16(blend(_mm_unpacklo_epi8(v, zero)),
                                           blend(_mm_unpackhi_epi8(v, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(out, opaque));
        }
    }
#endif
    for (; x < w; ++x, s += 4 * Step) {
        auto at = [s](unsigned k) { return Step == 2 ? Narrow16(s + 2 * k) : unsigned(s[k]); };
        unsigned a = at(3);
        unsigned r = at(0), gr = at(1), b = at(2);
        if constexpr (Gamma) r = g[r], gr = g[gr], b = g[b];
        d[x] = Rgb(BlendOverWhite(r, a), BlendOverWhite(gr, a), BlendOverWhite(b, a));
    }
}

// Gray with alpha blends the stored gray itself, without the gamma table.
template <unsigned Step>
void ConvertGrayAlpha(const RowContext&, const std::uint8_t* s, std::uint32_t* d, std::uint32_t w) {
    for (std::uint32_t x = 0; x < w; ++x, s += 2 * Step) {
        const unsigned grey = Step == 2 ? Narrow16(s) : s[0];
        const unsigned alpha = Step == 2 ? Narrow16(s + 2) : s[1];
        unsigned v = BlendOverWhite(grey, alpha);
        d[x] = Rgb(v, v, v);
    }
}

// --- the exact samples ------------------------------------------------------

// How the file's rows become the exact samples the shown picture cannot hold.
struct SampleCapture {
    unsigned colorType = 0, depth = 0;
    bool keyed = false;
    std::uint16_t key[3] = {};
    std::uint8_t palette[256][4] = {}; // red, green, blue, alpha as stored
    SampleLayout layout = SampleLayout::Rgb;
    int sampleDepth = 8;
    std::size_t pixelBytes = 0;
};

// Whether the file needs samples beside the shown picture: transparency,
// 16 bits or grey. An opaque 8-bit colour or palette file needs none.
bool PlanSamples(const TPNGObject& png, const TChunkIHDR& h, SampleCapture& c) {
    const TChunktRNS* trns = png.ChunkList.ItemFromClass<TChunktRNS>();
    c.colorType = h.ColorType;
    c.depth = h.BitDepth;
    c.sampleDepth = h.BitDepth == 16 ? 16 : 8;
    switch (h.ColorType) {
    case 0:
        c.layout = trns ? SampleLayout::GreyAlpha : SampleLayout::Grey;
        break;
    case 2:
        if (h.BitDepth != 16 && !trns) return false;
        c.layout = trns ? SampleLayout::Rgba : SampleLayout::Rgb;
        break;
    case 3:
        if (!trns) return false;
        c.layout = SampleLayout::Rgba;
        break;
    case 4:
        c.layout = SampleLayout::GreyAlpha;
        break;
    default:
        c.layout = SampleLayout::Rgba;
        break;
    }
    if (trns) {
        const std::uint8_t* at = trns->AlphaTable.data();
        c.keyed = h.ColorType == 0 || h.ColorType == 2;
        for (int k = 0; k < 3; ++k) c.key[k] = std::uint16_t(at[2 * k] << 8 | at[2 * k + 1]);
        if (h.ColorType == 3)
            for (int i = 0; i < 256; ++i) c.palette[i][3] = at[i];
    }
    if (h.ColorType == 3) {
        // The palette as stored: the shown picture's colour table may hold
        // it through the gamma table.
        const TChunkPLTE* plte = png.ChunkList.ItemFromClass<TChunkPLTE>();
        const std::uint32_t entries = plte ? std::min(plte->EntryCount, h.ColorsUsed) : 0;
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k)
                c.palette[i][k] = i < entries ? plte->Payload[3 * i + std::uint32_t(k)] : 0;
            if (!trns || i >= entries) c.palette[i][3] = 255;
        }
    }
    PictureSamples shape;
    shape.layout = c.layout;
    shape.depth = std::uint8_t(c.sampleDepth);
    c.pixelBytes = std::size_t(shape.channels()) * std::size_t(c.sampleDepth / 8);
    return true;
}

// `count` pixels of an unfiltered row to samples, `stride` bytes apart.
void CaptureRow(const SampleCapture& c, const std::uint8_t* s, std::uint32_t count,
                std::uint8_t* out, std::size_t stride) {
    const unsigned depth = c.depth;
    const bool asStored = c.colorType == 4 || c.colorType == 6 ||
                          ((c.colorType == 0 || c.colorType == 2) && !c.keyed && depth >= 8);
    if (asStored && stride == c.pixelBytes) {
        if (depth == 8) {
            std::memcpy(out, s, count * c.pixelBytes);
        } else {
            // Big-endian to the machine's order, a sample at a time.
            const std::size_t n = count * c.pixelBytes / 2;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint16_t v = std::uint16_t(s[2 * i] << 8 | s[2 * i + 1]);
                std::memcpy(out + 2 * i, &v, 2);
            }
        }
        return;
    }
    auto put = [&](std::uint8_t* o, int k, unsigned v) {
        if (c.sampleDepth == 16) {
            const std::uint16_t w = std::uint16_t(v);
            std::memcpy(o + 2 * k, &w, 2);
        } else {
            o[k] = std::uint8_t(v);
        }
    };
    auto wide = [s](std::size_t i) { return unsigned(s[2 * i]) << 8 | s[2 * i + 1]; };
    auto small = [s, depth](std::uint32_t x) {
        const unsigned bit = x * depth;
        return unsigned(s[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    const unsigned opaque = c.sampleDepth == 16 ? 65535 : 255;
    for (std::uint32_t x = 0; x < count; ++x, out += stride) {
        switch (c.colorType) {
        case 0: {
            const unsigned v = depth == 16 ? wide(x) : depth == 8 ? s[x] : small(x);
            put(out, 0, depth < 8 ? v * 255 / ((1u << depth) - 1) : v);
            if (c.keyed) put(out, 1, v == c.key[0] ? 0 : opaque);
            break;
        }
        case 2: {
            unsigned v[3];
            for (std::size_t k = 0; k < 3; ++k) v[k] = depth == 16 ? wide(3 * x + k) : s[3 * x + k];
            for (int k = 0; k < 3; ++k) put(out, k, v[k]);
            if (c.keyed)
                put(out, 3, v[0] == c.key[0] && v[1] == c.key[1] && v[2] == c.key[2] ? 0 : opaque);
            break;
        }
        case 3: {
            const std::uint8_t* e = c.palette[depth == 8 ? s[x] : small(x)];
            for (int k = 0; k < 4; ++k) put(out, k, e[k]);
            break;
        }
        case 4:
            for (std::size_t k = 0; k < 2; ++k)
                put(out, int(k), depth == 16 ? wide(2 * x + k) : s[2 * x + k]);
            break;
        default:
            for (std::size_t k = 0; k < 4; ++k)
                put(out, int(k), depth == 16 ? wide(4 * x + k) : s[4 * x + k]);
            break;
        }
    }
}

// Samples of the picture's size, every pixel of the file as samples the
// data never reaches (zero) give, as the shown picture starts from their colour.
PictureSamples NewCapturedSamples(const SampleCapture& c, std::uint32_t width,
                                  std::uint32_t height) {
    PictureSamples out;
    try {
        out = NewSamples(c.layout, c.sampleDepth, std::int32_t(width), std::int32_t(height));
    } catch (const EOutOfResources&) {
        throw EPNGOutMemory(EPNGOutMemoryText);
    }
    std::vector<std::uint8_t> zeros(std::size_t(width) * 8 + 8, 0);
    if (height > 0) CaptureRow(c, zeros.data(), width, SampleRow(out, 0), c.pixelBytes);
    for (std::uint32_t y = 1; y < height; ++y)
        std::memcpy(SampleRow(out, std::int32_t(y)), SampleRow(out, 0), out.bytesPerLine());
    return out;
}

// --- unfiltering ------------------------------------------------------------

// n is a whole number of Bpp-byte pixels. Sub, Average and Paeth keep the
// left pixel in registers: reading it back from the row just written would
// chain every byte to a store.
template <std::size_t Bpp>
void UnfilterRow(unsigned type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    unsigned left[Bpp] = {}, upLeft[Bpp] = {};
    switch (type) {
    case 1:
        for (std::size_t i = 0; i < n; i += Bpp)
#pragma GCC unroll 8
            for (std::size_t k = 0; k < Bpp; ++k) row[i + k] = std::uint8_t(left[k] += row[i + k]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < n; i += Bpp)
#pragma GCC unroll 8
            for (std::size_t k = 0; k < Bpp; ++k) {
                left[k] = (row[i + k] + ((left[k] + prev[i + k]) >> 1)) & 0xff;
                row[i + k] = std::uint8_t(left[k]);
            }
        break;
    case 4:
        for (std::size_t i = 0; i < n; i += Bpp)
#pragma GCC unroll 8
            for (std::size_t k = 0; k < Bpp; ++k) {
                const unsigned up = prev[i + k];
                left[k] =
                    (row[i + k] + PaethPredictor(int(left[k]), int(up), int(upLeft[k]))) & 0xff;
                upLeft[k] = up;
                row[i + k] = std::uint8_t(left[k]);
            }
        break;
    default: // None, and unknown types leave the row as it is
        break;
    }
}

using Unfilter = void (*)(unsigned, std::uint8_t*, const std::uint8_t*, std::size_t);

Unfilter UnfilterFor(std::size_t bpp) {
    switch (bpp) {
    case 1:
        return &UnfilterRow<1>;
    case 2:
        return &UnfilterRow<2>;
    case 3:
        return &UnfilterRow<3>;
    case 4:
        return &UnfilterRow<4>;
    case 6:
        return &UnfilterRow<6>;
    default:
        return &UnfilterRow<8>;
    }
}

// --- the IDAT byte stream -----------------------------------------------------

// Inflates the image data, crossing into following IDAT chunks as needed and
// checking the CRC of every chunk it leaves.
class ImageDataReader {
public:
    // `expected`: the bytes the data inflates to, when the progress is to
    // follow them (the input alone tells little where rows compress well).
    ImageDataReader(PngReadStream& stream, std::uint32_t length, std::uint64_t expected = 0)
        : s_(stream), expected_(expected) {
        crc_ = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4));
        chunkEnd_ = s_.position() + length;
        int r = inflateInit(&zs_);
        if (r != Z_OK) Fail(r);
    }
    ~ImageDataReader() { inflateEnd(&zs_); }
    ImageDataReader(const ImageDataReader&) = delete;
    ImageDataReader& operator=(const ImageDataReader&) = delete;

    // Fills up to n bytes; fewer when the data ends.
    std::size_t Fetch(std::uint8_t* dst, std::size_t n) {
        if (ended_) return 0;
        zs_.next_out = dst;
        zs_.avail_out = uInt(n);
        while (zs_.avail_out > 0) {
            if (zs_.avail_in == 0) {
                if (s_.position() == chunkEnd_) {
                    NextChunk();
                    continue;
                }
                // What inflate had before is done with.
                InputReached(s_.current());
                std::size_t take = std::min<std::size_t>(65535, chunkEnd_ - s_.position());
                zs_.next_in = const_cast<Bytef*>(s_.current());
                zs_.avail_in = uInt(take);
                crc_ = std::uint32_t(crc32(crc_, s_.current(), uInt(take)));
                s_.skip(take);
            }
            int r = inflate(&zs_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (r != Z_OK) Fail(r);
        }
        if (expected_) OutputReached(zs_.total_out, expected_);
        return n - zs_.avail_out;
    }

    // For a read that stops before the data's end, whose Adler-32 is then
    // never compared: zlib need not compute it (a few per cent of the time).
    void SkipCheckValue() {
        int r = inflateValidate(&zs_, 0);
        if (r != Z_OK) Fail(r);
    }

    // Checks the CRC of the chunk the data stopped in, over all of it.
    void Finish() {
        std::size_t rest = chunkEnd_ - s_.position();
        crc_ = std::uint32_t(crc32(crc_, s_.current(), uInt(rest)));
        s_.skip(rest);
        if (s_.readBigEndian32() != crc_) throw EPngInvalidCRC(EPngInvalidCRCText);
    }

private:
    [[noreturn]] static void Fail(int code) {
        throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZlibErrorText(code));
    }

    void NextChunk() {
        if (s_.readBigEndian32() != crc_) throw EPngInvalidCRC(EPngInvalidCRCText);
        std::uint32_t length = s_.readBigEndian32();
        char type[4];
        s_.read(type, 4);
        if (std::memcmp(type, "IDAT", 4) != 0)
            throw EPNGMissingMultipleIDAT(EPNGMissingMultipleIDATText);
        if (std::uint64_t(length) + 4 > s_.remaining())
            throw EPngUnexpectedEnd(EPngUnexpectedEndText);
        crc_ = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(type), 4));
        chunkEnd_ = s_.position() + length;
    }

    PngReadStream& s_;
    std::uint64_t expected_ = 0;
    z_stream zs_{};
    std::uint32_t crc_ = 0;
    std::size_t chunkEnd_ = 0;
    bool ended_ = false;
};

// The lookup tables and the row converter for the header's pixel format, from
// the palette, tRNS and gamma read so far.
RowConverter Prepare(const TPNGObject& png, const TChunkIHDR& h, RowContext& c,
                     bool& checkIndices) {
    c.gamma = png.DecodeGammaTable.data();
    bool identity = true;
    for (int i = 0; i < 256; ++i) identity &= png.DecodeGammaTable[i] == i;
    const TChunktRNS* trns = png.ChunkList.ItemFromClass<TChunktRNS>();
    const auto* at = trns ? trns->AlphaTable.data() : nullptr;
    if (trns) {
        c.key[0] = std::uint16_t(at[0] << 8 | at[1]);
        c.key[1] = std::uint16_t(at[2] << 8 | at[3]);
        c.key[2] = std::uint16_t(at[4] << 8 | at[5]);
    }
    checkIndices = false;
    const unsigned depth = h.BitDepth;
    switch (h.ColorType) {
    case 0: {
        const unsigned maxv = depth >= 8 ? 255 : (1u << depth) - 1;
        for (unsigned s = 0; s <= maxv; ++s) {
            unsigned v = c.gamma[s * 255 / maxv];
            c.lut[s] = Rgb(v, v, v);
        }
        if (depth <= 8 && trns && c.key[0] <= maxv) c.lut[c.key[0]] = kWhite;
        switch (depth) {
        case 1:
            return &ConvertIndexed<1>;
        case 2:
            return &ConvertIndexed<2>;
        case 4:
            return &ConvertIndexed<4>;
        case 8:
            return &ConvertIndexed<8>;
        default:
            return trns ? &ConvertGray16<true> : &ConvertGray16<false>;
        }
    }
    case 3: {
        // A palette picture without palette entries has no colours at all.
        if (h.ColorsUsed == 0) throw EPNGInvalidPalette(EPNGInvalidPaletteText);
        const bool partial = trns && !trns->SingleKey;
        for (unsigned i = 0; i < 256; ++i) {
            if (i >= h.ColorsUsed) {
                c.lut[i] = partial ? kNoEntry : Rgb(0, 0, 0);
                continue;
            }
            const RgbQuad& q = h.ColorTable[i];
            unsigned a = at ? at[i] : 255;
            c.lut[i] = Rgb(BlendOverWhite(q.red, a), BlendOverWhite(q.green, a),
                           BlendOverWhite(q.blue, a));
        }
        checkIndices = partial && h.ColorsUsed < (1u << depth);
        switch (depth) {
        case 1:
            return &ConvertIndexed<1>;
        case 2:
            return &ConvertIndexed<2>;
        case 4:
            return &ConvertIndexed<4>;
        default:
            return &ConvertIndexed<8>;
        }
    }
    case 2:
        if (depth == 16) return trns ? &ConvertRgb16<true> : &ConvertRgb16<false>;
        if (trns) return identity ? &ConvertRgb8<false, true> : &ConvertRgb8<true, true>;
#if defined(QUORVEL_PNG_X86)
        if (identity && __builtin_cpu_supports("ssse3")) return &ConvertRgb8Shuffle;
#endif
        return identity ? &ConvertRgb8<false, false> : &ConvertRgb8<true, false>;
    case 4:
        return depth == 16 ? &ConvertGrayAlpha<2> : &ConvertGrayAlpha<1>;
    default:
        if (depth == 16) return identity ? &ConvertRgba<2, false> : &ConvertRgba<2, true>;
        return identity ? &ConvertRgba<1, false> : &ConvertRgba<1, true>;
    }
}

void CheckIndices(const std::uint32_t* row, std::uint32_t w) {
    for (std::uint32_t x = 0; x < w; ++x)
        if (row[x] == kNoEntry) throw EPngError(EPngNoPaletteEntryText);
}

// The converter with its tables, and the colour of samples the data never
// reaches (they stay zero), as both the whole and the region decode need.
struct RowSetup {
    RowContext ctx;
    bool checkIndices = false;
    RowConverter convert = nullptr;
    std::uint32_t zeroColour = 0;
};

RowSetup SetUpRows(const TPNGObject& png, const TChunkIHDR& h) {
    RowSetup r;
    r.convert = Prepare(png, h, r.ctx, r.checkIndices);
    const std::uint8_t zeros[8] = {};
    r.convert(r.ctx, zeros, &r.zeroColour, 1);
    if (r.checkIndices) CheckIndices(&r.zeroColour, 1);
    return r;
}

// Without a fill (`fill` empty) the caller writes every pixel.
std::shared_ptr<Picture> AllocatePicture(std::uint32_t w, std::uint32_t h,
                                         std::optional<std::uint32_t> fill) {
    try {
        auto bytes = MulSize(std::size_t(w), std::size_t(h));
        if (bytes) bytes = MulSize(*bytes, 4);
        RequireAllocatable(bytes, "the picture");
        if (!fill)
            return std::make_shared<Picture>(std::int32_t(w), std::int32_t(h),
                                             Picture::UnsetPixels{});
        return std::make_shared<Picture>(std::int32_t(w), std::int32_t(h), *fill);
    } catch (const EOutOfResources&) {
        throw EPNGOutMemory(EPNGOutMemoryText);
    } catch (const std::bad_alloc&) {
        throw EPNGOutMemory(EPNGOutMemoryText);
    }
}

// What reading the image data starts with, whole or for a window: the chunk
// present, the gamma in force, no more than `rows` rows for the data to
// inflate to than its compressed bytes can hold, the rows' converter and two
// row buffers to unfilter in (`cur` over `prev`).
struct ImageDataStart {
    ImageDataStart(TPNGObject& png, const TChunkIHDR& h, const PngReadStream& stream,
                   std::uint32_t length, std::uint32_t rows)
        : width(h.Width), height(h.Height), rowBytes(h.RowBytes(h.Width)) {
        if (std::uint64_t(length) + 4 > stream.remaining())
            throw EPngUnexpectedEnd(EPngUnexpectedEndText);
        png.ApplyPendingGamma();
        if (std::uint64_t(rowBytes) * rows > kMaxDeflateRatio * stream.remaining() + 4096)
            throw EPngUnexpectedEnd(EPngUnexpectedEndText);
        setup = SetUpRows(png, h);
        unfilter = UnfilterFor(h.BytesPerPixel());
        bufA.assign(rowBytes + 1 + 8, 0);
        bufB.assign(rowBytes + 1 + 8, 0);
        prev = bufA.data();
        cur = bufB.data();
    }
    ImageDataStart(const ImageDataStart&) = delete;
    ImageDataStart& operator=(const ImageDataStart&) = delete;

    std::uint32_t width, height;
    std::size_t rowBytes;
    RowSetup setup;
    Unfilter unfilter = nullptr;
    std::vector<std::uint8_t> bufA, bufB;
    std::uint8_t* prev = nullptr;
    std::uint8_t* cur = nullptr;
};

// The window's rows of a non-interlaced file: every row down to the window's
// last is inflated and unfiltered (each depends on the one above), only the
// window's columns are converted. Returns false: the file is read no further.
[[gnu::noinline]] bool LoadRegion(TPNGObject& png, TChunkIHDR& h, PngReadStream& stream,
                                  std::uint32_t length) {
    const PictureWindow& window = *png.RegionWindow;
    const WindowOverlap o = OverlapOf(window, h.Width, h.Height);
    const std::uint32_t rows = o.empty() ? 0 : std::uint32_t(o.y1);
    ImageDataStart start(png, h, stream, length, rows);
    const std::uint32_t width = start.width, height = start.height;
    const std::size_t rowBytes = start.rowBytes;
    const RowSetup& setup = start.setup;
    const RowContext& ctx = setup.ctx;
    const RowConverter convert = setup.convert;
    const bool checkIndices = setup.checkIndices;
    const Unfilter unfilter = start.unfilter;

    png.RegionBlock = NewWindowBlock(window);
    if (rows == 0) return false;
    Picture& block = png.RegionBlock;
    const std::size_t columns = std::size_t(o.x1 - o.x0);
    const std::int64_t blockX = o.x0 - window.left;
    for (std::int32_t y = o.y0; y < o.y1; ++y)
        std::fill_n(block.row(std::int32_t(y - window.top)) + blockX, columns, setup.zeroColour);
    // The window's samples: the whole row captured, its columns kept.
    SampleCapture capture;
    PictureSamples sampleRow;
    const bool keep = png.KeepSamples && PlanSamples(png, h, capture);
    if (keep) {
        sampleRow = NewCapturedSamples(capture, width, 1);
        png.RegionSamples = NewSamples(capture.layout, capture.sampleDepth,
                                       std::int32_t(window.width), std::int32_t(window.height));
        for (std::int32_t y = o.y0; y < o.y1; ++y)
            std::memcpy(SampleRow(png.RegionSamples, std::int32_t(y - window.top)) +
                            std::size_t(blockX) * capture.pixelBytes,
                        sampleRow.bytes.data() + std::size_t(o.x0) * capture.pixelBytes,
                        columns * capture.pixelBytes);
    }

    // Pixels smaller than a byte are converted from the byte holding the
    // first column's; a whole row is converted when indices must be checked.
    const std::uint32_t perByte = h.BitDepth < 8 ? 8u / h.BitDepth : 1u;
    const std::uint32_t first = std::uint32_t(o.x0) / perByte * perByte;
    const std::uint32_t lead = std::uint32_t(o.x0) - first;
    const std::size_t firstByte = h.RowBytes(first);
    std::vector<std::uint32_t> scratch(checkIndices ? width : (lead ? columns + lead : 0));

    std::uint8_t* prev = start.prev;
    std::uint8_t* cur = start.cur;
    ImageDataReader in(stream, length);
    if (rows < height) in.SkipCheckValue();
    for (std::uint32_t y = 0; y < rows; ++y) {
        if (in.Fetch(cur, rowBytes + 1) == 0) break;
        unfilter(cur[0], cur + 1, prev + 1, rowBytes);
        std::uint32_t* dst =
            y >= std::uint32_t(o.y0) ? block.row(std::int32_t(y - window.top)) + blockX : nullptr;
        if (keep && dst) {
            CaptureRow(capture, cur + 1, width, sampleRow.bytes.data(), capture.pixelBytes);
            std::memcpy(SampleRow(png.RegionSamples, std::int32_t(y - window.top)) +
                            std::size_t(blockX) * capture.pixelBytes,
                        sampleRow.bytes.data() + std::size_t(o.x0) * capture.pixelBytes,
                        columns * capture.pixelBytes);
        }
        if (checkIndices) {
            convert(ctx, cur + 1, scratch.data(), width);
            CheckIndices(scratch.data(), width);
            if (dst) std::memcpy(dst, scratch.data() + o.x0, columns * 4);
        } else if (dst && lead == 0) {
            convert(ctx, cur + 1 + firstByte, dst, std::uint32_t(columns));
        } else if (dst) {
            convert(ctx, cur + 1 + firstByte, scratch.data(), std::uint32_t(columns + lead));
            std::memcpy(dst, scratch.data() + lead, columns * 4);
        }
        std::swap(prev, cur);
    }
    in.Finish();
    return false;
}

} // namespace

bool TChunkIDAT::LoadFromStream(PngReadStream& stream, const TChunkName& type,
                                std::uint32_t length) {
    ChunkType = type;
    TPNGObject& png = *OwnerImage;
    TChunkIHDR& h = png.Header();
    if (png.RegionWindow && h.InterlaceMethod == 0) return LoadRegion(png, h, stream, length);
    ImageDataStart start(png, h, stream, length, h.Height);
    const std::uint32_t width = start.width, height = start.height;
    const std::size_t rowBytes = start.rowBytes;
    const RowSetup& setup = start.setup;
    const RowContext& ctx = setup.ctx;
    const RowConverter convert = setup.convert;
    const bool checkIndices = setup.checkIndices;
    const Unfilter unfilter = start.unfilter;
    // Samples the data never reaches stay zero: start from their colour. Rows
    // in order need no fill beforehand (each is written whole, and rows the
    // data never reaches are filled after): a huge picture's fill would be
    // a long pass before the first row, with nothing to show for it.
    auto picture = AllocatePicture(
        width, height,
        h.InterlaceMethod == 0 ? std::nullopt : std::optional<std::uint32_t>(setup.zeroColour));
    SampleCapture capture;
    std::shared_ptr<PictureSamples> samples;
    if (png.KeepSamples && PlanSamples(png, h, capture))
        samples = std::make_shared<PictureSamples>(NewCapturedSamples(capture, width, height));

    std::uint8_t* prev = start.prev;
    std::uint8_t* cur = start.cur;
    std::uint64_t inflated = 0;
    if (h.InterlaceMethod == 0) {
        inflated = std::uint64_t(rowBytes + 1) * height;
    } else {
        for (const Adam7Pass& p : kAdam7) {
            const std::size_t passBytes = h.RowBytes(PassCount(width, p.col, p.colStep));
            if (passBytes) inflated += (passBytes + 1) * PassCount(height, p.row, p.rowStep);
        }
    }
    ImageDataReader in(stream, length, inflated);

    if (h.InterlaceMethod == 0) {
        std::uint32_t y = 0;
        for (; y < height; ++y) {
            if (in.Fetch(cur, rowBytes + 1) == 0) break;
            unfilter(cur[0], cur + 1, prev + 1, rowBytes);
            std::uint32_t* dst = picture->row(std::int32_t(y));
            convert(ctx, cur + 1, dst, width);
            if (checkIndices) CheckIndices(dst, width);
            if (samples)
                CaptureRow(capture, cur + 1, width, SampleRow(*samples, std::int32_t(y)),
                           capture.pixelBytes);
            std::swap(prev, cur);
        }
        for (; y < height; ++y) std::fill_n(picture->row(std::int32_t(y)), width, setup.zeroColour);
    } else {
        std::vector<std::uint32_t> passRow(std::size_t(width) + 1);
        bool stopped = false;
        for (const Adam7Pass& p : kAdam7) {
            if (stopped) break;
            const std::uint32_t pw = PassCount(width, p.col, p.colStep);
            const std::size_t passBytes = h.RowBytes(pw);
            if (passBytes == 0) continue;
            std::memset(prev, 0, passBytes + 1);
            for (std::uint32_t y = p.row; y < height; y += p.rowStep) {
                if (in.Fetch(cur, passBytes + 1) == 0) {
                    stopped = true;
                    break;
                }
                unfilter(cur[0], cur + 1, prev + 1, passBytes);
                convert(ctx, cur + 1, passRow.data(), pw);
                if (checkIndices) CheckIndices(passRow.data(), pw);
                std::uint32_t* dst = picture->row(std::int32_t(y)) + p.col;
                for (std::uint32_t i = 0; i < pw; ++i) dst[std::size_t(i) * p.colStep] = passRow[i];
                if (samples)
                    CaptureRow(capture, cur + 1, pw,
                               SampleRow(*samples, std::int32_t(y)) + p.col * capture.pixelBytes,
                               capture.pixelBytes * p.colStep);
                std::swap(prev, cur);
            }
        }
    }
    in.Finish();
    h.Pixels = std::move(picture);
    h.Samples = std::move(samples);
    return true;
}

} // namespace quorvel
