// Image data encoding: one row at a time from the picture, filtered, through
// deflate into IDAT chunks of DataChunkLimit bytes.

#include "formats/PNG_Image.h"
#include "formats/PNG_Internal.h"
#include "formats/PNG_Lang.h"
#include "formats/WorkProgress.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {

namespace {

enum FilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes filtered rows through deflate; a full output buffer becomes one IDAT
// chunk, so the compressed image is never held whole.
class IdatWriter {
public:
    IdatWriter(ByteSink& out, int level, std::size_t limit) : out_(out), buffer_(limit) {
        int r = deflateInit2(&zs_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (r != Z_OK) Fail(r);
        Reset();
    }
    ~IdatWriter() { deflateEnd(&zs_); }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    void Feed(const std::uint8_t* data, std::size_t size) {
        zs_.next_in = const_cast<Bytef*>(data);
        zs_.avail_in = uInt(size);
        while (zs_.avail_in > 0) {
            int r = deflate(&zs_, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_BUF_ERROR) Fail(r);
            if (zs_.avail_out == 0) Flush();
        }
    }

    void Finish() {
        for (;;) {
            int r = deflate(&zs_, Z_FINISH);
            if (zs_.avail_out == 0) Flush();
            if (r == Z_STREAM_END) break;
            if (r != Z_OK && r != Z_BUF_ERROR) Fail(r);
        }
        if (zs_.avail_out < buffer_.size()) Flush();
    }

private:
    [[noreturn]] static void Fail(int code) {
        throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZlibErrorText(code));
    }
    void Reset() {
        zs_.next_out = buffer_.data();
        zs_.avail_out = uInt(buffer_.size());
    }
    void Flush() {
        const std::size_t used = buffer_.size() - zs_.avail_out;
        std::uint8_t head[8];
        WriteBE32(head, std::uint32_t(used));
        std::memcpy(head + 4, "IDAT", 4);
        out_.write(head, 8);
        out_.write(buffer_.data(), used);
        std::uint8_t tail[4];
        WriteBE32(tail, ChunkCrc({'I', 'D', 'A', 'T'}, buffer_.data(), used));
        out_.write(tail, 4);
        Reset();
    }

    ByteSink& out_;
    std::vector<std::uint8_t> buffer_;
    z_stream zs_{};
};

// Chooses and applies the row filter. Every buffer holds the filter type in
// byte 0 and the row after it; the unfiltered row doubles as the None
// candidate and then as the previous row.
class RowFilter {
public:
    RowFilter(std::uint8_t set, std::size_t rowBytes, std::size_t bpp)
        : set_(set & 0x1f), bpp_(bpp), a_(rowBytes + 1, 0), b_(rowBytes + 1, 0) {
        cur_ = a_.data();
        prev_ = b_.data();
        for (unsigned t = Sub; t <= Paeth; ++t)
            if (set_ & (1u << t)) {
                out_[t].assign(rowBytes + 1, 0);
                out_[t][0] = std::uint8_t(t);
            }
    }

    void StartPass(std::size_t rowBytes) { std::memset(prev_, 0, rowBytes + 1); }

    // Where the encoder puts the next unfiltered row.
    std::uint8_t* Row() noexcept { return cur_ + 1; }

    // Filters the n bytes at Row(); returns n + 1 bytes to compress, valid
    // until the next call.
    const std::uint8_t* Filter(std::size_t n) {
        const std::uint8_t* row = cur_ + 1;
        const std::uint8_t* up = prev_ + 1;
        const std::size_t bpp = bpp_;
        if (!out_[Sub].empty()) {
            std::uint8_t* o = out_[Sub].data() + 1;
            for (std::size_t i = 0; i < bpp && i < n; ++i) o[i] = row[i];
            for (std::size_t i = bpp; i < n; ++i) o[i] = std::uint8_t(row[i] - row[i - bpp]);
        }
        if (!out_[Up].empty()) {
            std::uint8_t* o = out_[Up].data() + 1;
            for (std::size_t i = 0; i < n; ++i) o[i] = std::uint8_t(row[i] - up[i]);
        }
        if (!out_[Average].empty()) {
            std::uint8_t* o = out_[Average].data() + 1;
            for (std::size_t i = 0; i < n; ++i)
                o[i] = std::uint8_t(row[i] - (((i >= bpp ? row[i - bpp] : 0) + up[i]) >> 1));
        }
        if (!out_[Paeth].empty()) {
            std::uint8_t* o = out_[Paeth].data() + 1;
            for (std::size_t i = 0; i < n; ++i) {
                int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? up[i - bpp] : 0;
                o[i] = std::uint8_t(row[i] - PaethPredictor(a, up[i], c));
            }
        }
        cur_[0] = None;
        std::swap(cur_, prev_); // this row is the previous one from now on

        if (set_ == 0 || set_ == 1u << None) return prev_;
        const std::uint8_t* choice = prev_;
        std::size_t best = 0;
        for (unsigned t = None; t <= Paeth; ++t) {
            if (!(set_ & (1u << t))) continue;
            const std::uint8_t* candidate = t == None ? prev_ : out_[t].data();
            if (set_ == 1u << t) return candidate;
            std::size_t score = 0;
            const std::uint8_t* b = candidate + 1;
            for (std::size_t i = 2; i < n; ++i) score += b[i] == b[i - 1] || b[i] == b[i - 2];
            if (score > best) {
                best = score;
                choice = candidate;
            }
        }
        return choice;
    }

private:
    unsigned set_;
    std::size_t bpp_;
    std::vector<std::uint8_t> a_, b_;
    std::uint8_t* cur_;
    std::uint8_t* prev_;
    std::vector<std::uint8_t> out_[5];
};

// Red, green, blue of `count` picture pixels from `first`, `step` apart.
void EncodeRgbRow(const std::uint32_t* src, std::uint32_t first, std::uint32_t step,
                  std::uint32_t count, const std::uint8_t* gamma, bool identity,
                  std::uint8_t* out) {
    src += first;
    if (identity) {
        for (std::uint32_t i = 0; i < count; ++i, out += 3) {
            std::uint32_t p = src[std::size_t(i) * step];
            out[0] = std::uint8_t(p >> 16);
            out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p);
        }
    } else {
        for (std::uint32_t i = 0; i < count; ++i, out += 3) {
            std::uint32_t p = src[std::size_t(i) * step];
            out[0] = gamma[std::uint8_t(p >> 16)];
            out[1] = gamma[std::uint8_t(p >> 8)];
            out[2] = gamma[std::uint8_t(p)];
        }
    }
}

#if defined(QUORVEL_PNG_X86)
// The default case in one pass: Sub-filtered red, green, blue straight from
// the picture's pixels, four at a time. `out` needs 4 spare bytes.
__attribute__((target("ssse3"))) void SubFilteredRgbRow(const std::uint32_t* src,
                                                        std::uint32_t width, std::uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i before = _mm_setzero_si128();
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4, out += 12) {
        __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i left = _mm_alignr_epi8(now, before, 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_sub_epi8(now, left), order));
        before = now;
    }
    std::uint32_t l = x ? src[x - 1] : 0;
    for (; x < width; ++x, out += 3) {
        const std::uint32_t p = src[x];
        out[0] = std::uint8_t((p >> 16) - (l >> 16));
        out[1] = std::uint8_t((p >> 8) - (l >> 8));
        out[2] = std::uint8_t(p - l);
        l = p;
    }
}
#endif

} // namespace

bool TChunkIDAT::SaveToStream(ByteSink& out) {
    TPNGObject& png = *OwnerImage;
    TChunkIHDR& h = png.Header();
    // Pixels are kept as the working picture: only 8-bit RGB can be written
    // from them without inventing samples.
    if (h.ColorType != 2 || h.BitDepth != 8 || !h.Pixels)
        throw EPngError(EPngIncompatibleChunksText);
    const Picture& picture = *h.Pixels;
    const std::uint32_t width = std::min<std::uint32_t>(h.Width, std::uint32_t(picture.width()));
    const std::uint32_t height = std::min<std::uint32_t>(h.Height, std::uint32_t(picture.height()));
    const std::size_t rowBytes = h.RowBytes(width), bpp = h.BytesPerPixel();

    const std::uint8_t* gamma = png.EncodeGammaTable.data();
    bool identity = true;
    for (int i = 0; i < 256; ++i) identity &= gamma[i] == i;

    RowFilter filter(png.RowFilterSet, rowBytes, bpp);
    const std::size_t limit = png.DataChunkLimit > 0 ? std::size_t(png.DataChunkLimit) : 65535;
    IdatWriter idat(out, std::min<int>(png.DeflateLevel, 9), limit);

    auto encodeRow = [&](std::uint32_t y, std::uint32_t first, std::uint32_t step,
                         std::uint32_t count) {
        EncodeRgbRow(picture.row(std::int32_t(y)), first, step, count, gamma, identity,
                     filter.Row());
        const std::size_t n = h.RowBytes(count);
        idat.Feed(filter.Filter(n), n + 1);
    };

#if defined(QUORVEL_PNG_X86)
    if (png.InterlaceMode == 0 && (png.RowFilterSet & 0x1f) == 1u << Sub && identity &&
        __builtin_cpu_supports("ssse3")) {
        std::vector<std::uint8_t> sub(rowBytes + 1 + 16);
        sub[0] = Sub;
        for (std::uint32_t y = 0; y < height; ++y) {
            SubFilteredRgbRow(picture.row(std::int32_t(y)), width, sub.data() + 1);
            idat.Feed(sub.data(), rowBytes + 1);
            RowsDone(1);
        }
        idat.Finish();
        return true;
    }
#endif
    if (png.InterlaceMode == 0) {
        filter.StartPass(rowBytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            encodeRow(y, 0, 1, width);
            RowsDone(1);
        }
    } else {
        for (const Adam7Pass& p : kAdam7) {
            const std::uint32_t pw = PassCount(width, p.col, p.colStep);
            const std::size_t passBytes = h.RowBytes(pw);
            if (passBytes == 0) continue;
            filter.StartPass(passBytes);
            for (std::uint32_t y = p.row; y < height; y += p.rowStep)
                encodeRow(y, p.col, p.colStep, pw);
        }
    }
    idat.Finish();
    return true;
}

} // namespace quorvel
