// Image data encoding: rows from the picture, filtered, through deflate into
// IDAT chunks of DataChunkLimit bytes; large pictures in pieces on a thread
// for each CPU the process may use (a few at most), small ones deflated whole
// on the calling thread.

#include "formats/PNG_Image.h"
#include "formats/PNG_Internal.h"
#include "formats/PNG_Lang.h"
#include "formats/WorkProgress.h"
#include "util/ProcessValues.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

enum FilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

[[noreturn]] void FailZlib(int code) {
    throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZlibErrorText(code));
}

void WriteIdatChunk(ByteSink& out, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    WriteBE32(head, std::uint32_t(size));
    std::memcpy(head + 4, "IDAT", 4);
    out.write(head, 8);
    out.write(data, size);
    std::uint8_t tail[4];
    WriteBE32(tail, ChunkCrc({'I', 'D', 'A', 'T'}, data, size));
    out.write(tail, 4);
}

// Writes filtered rows through deflate; a full output buffer becomes one IDAT
// chunk, so the compressed image is never held whole.
class IdatWriter {
public:
    IdatWriter(ByteSink& out, int level, std::size_t limit, const DeflateWork& work)
        : out_(out), buffer_(limit) {
        zs_.zalloc = work.zalloc;
        zs_.zfree = work.zfree;
        zs_.opaque = work.opaque;
        int r = deflateInit2(&zs_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (r != Z_OK) FailZlib(r);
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
            if (r != Z_OK && r != Z_BUF_ERROR) FailZlib(r);
            if (zs_.avail_out == 0) Flush();
        }
    }

    void Finish() {
        for (;;) {
            int r = deflate(&zs_, Z_FINISH);
            if (zs_.avail_out == 0) Flush();
            if (r == Z_STREAM_END) break;
            if (r != Z_OK && r != Z_BUF_ERROR) FailZlib(r);
        }
        if (zs_.avail_out < buffer_.size()) Flush();
    }

private:
    void Reset() {
        zs_.next_out = buffer_.data();
        zs_.avail_out = uInt(buffer_.size());
    }
    void Flush() {
        WriteIdatChunk(out_, buffer_.data(), buffer_.size() - zs_.avail_out);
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

// One row of the image data in file order: which pixels of which picture row,
// its size filtered (filter byte counted), and whether it opens a pass, whose
// previous row is zeros.
struct RowEntry {
    std::uint32_t y, first, step, count;
    std::size_t bytes;
    bool passStart;
};

// Rows of the same pixels of every `rowStep`th picture row: the whole picture,
// or one Adam7 pass.
struct RowRun {
    std::uint32_t firstRow, rowStep, first, step, count;
    std::size_t rows, bytes, start; // start: the index of its first row
};

// What every thread reads: the picture and how its rows become bytes.
struct ImageRows {
    const Picture* picture = nullptr;
    const PictureSamples* samples = nullptr; // written instead of the picture's pixels
    const std::uint8_t* gamma = nullptr;
    bool identity = true;
    std::uint8_t filterSet = 0;
    bool fastSub = false; // SubFilteredRgbRow does the whole row
    std::size_t rowBytes = 0, bpp = 0;
    std::vector<RowRun> runs; // one a pass: a list of rows could outgrow a tall picture
    std::size_t rowCount = 0, total = 0;

    RowEntry Row(std::size_t i) const noexcept {
        const RowRun* r = &runs.front();
        while (i >= r->start + r->rows) ++r;
        const std::size_t k = i - r->start;
        return {r->firstRow + std::uint32_t(k) * r->rowStep,
                r->first,
                r->step,
                r->count,
                r->bytes,
                k == 0};
    }
};

// The samples of one row entry as the file stores them: 16-bit ones big-endian.
void EncodeSampleRow(const PictureSamples& samples, const RowEntry& e, std::uint8_t* out) {
    const std::size_t pixel = std::size_t(samples.channels()) * (samples.depth / 8u);
    const std::uint8_t* src =
        samples.bytes.data() + std::size_t(e.y) * samples.bytesPerLine() + e.first * pixel;
    if (samples.depth == 8 && e.step == 1) {
        std::memcpy(out, src, std::size_t(e.count) * pixel);
        return;
    }
    for (std::uint32_t i = 0; i < e.count; ++i, out += pixel) {
        const std::uint8_t* p = src + std::size_t(i) * e.step * pixel;
        if (samples.depth == 8) {
            std::memcpy(out, p, pixel);
            continue;
        }
        for (std::size_t k = 0; k < pixel; k += 2) {
            std::uint16_t v;
            std::memcpy(&v, p + k, 2);
            out[k] = std::uint8_t(v >> 8);
            out[k + 1] = std::uint8_t(v);
        }
    }
}

// Turns rows into filtered bytes; one a thread.
class RowEncoder {
public:
    explicit RowEncoder(const ImageRows& image)
        : image_(image), filter_(image.filterSet, image.rowBytes, image.bpp) {
        if (image.fastSub) {
            sub_.assign(image.rowBytes + 1 + 16, 0);
            sub_[0] = Sub;
        }
    }

    // Makes the row before `i` the previous row, as if it had just been encoded.
    void StartAt(std::size_t i) {
        if (i > 0 && !image_.Row(i).passStart && !image_.fastSub) Encode(i - 1);
    }

    // Row `i` filtered, Row(i).bytes long, valid until the next call; the row
    // before it must have been encoded (or started at) just before.
    const std::uint8_t* Encode(std::size_t i) {
        const RowEntry e = image_.Row(i);
        const std::uint32_t* src = image_.picture->row(std::int32_t(e.y));
#if defined(QUORVEL_PNG_X86)
        if (image_.fastSub) {
            SubFilteredRgbRow(src, e.count, sub_.data() + 1);
            return sub_.data();
        }
#endif
        if (e.passStart) filter_.StartPass(e.bytes - 1);
        if (image_.samples)
            EncodeSampleRow(*image_.samples, e, filter_.Row());
        else
            EncodeRgbRow(src, e.first, e.step, e.count, image_.gamma, image_.identity,
                         filter_.Row());
        return filter_.Filter(e.bytes - 1);
    }

private:
    const ImageRows& image_;
    RowFilter filter_;
    std::vector<std::uint8_t> sub_;
};

ImageRows DescribeRows(const TPNGObject& png) {
    const TChunkIHDR& h = png.Header();
    // Pixels are kept as the working picture: only 8-bit RGB can be written
    // from them without inventing samples; exact samples in their own type.
    const bool fromSamples = h.Samples && !h.Samples->empty();
    if (!h.Pixels || (!fromSamples && (h.ColorType != 2 || h.BitDepth != 8)))
        throw EPngError(EPngIncompatibleChunksText);
    if (fromSamples &&
        (h.Samples->width != h.Pixels->width() || h.Samples->height != h.Pixels->height()))
        throw EPngError(EPngIncompatibleChunksText);
    ImageRows image;
    image.picture = h.Pixels.get();
    if (fromSamples) image.samples = h.Samples.get();
    const std::uint32_t width =
        std::min<std::uint32_t>(h.Width, std::uint32_t(image.picture->width()));
    const std::uint32_t height =
        std::min<std::uint32_t>(h.Height, std::uint32_t(image.picture->height()));
    image.rowBytes = h.RowBytes(width);
    image.bpp = h.BytesPerPixel();
    image.gamma = png.EncodeGammaTable.data();
    for (int i = 0; i < 256; ++i) image.identity &= image.gamma[i] == i;
    image.filterSet = png.RowFilterSet;
#if defined(QUORVEL_PNG_X86)
    image.fastSub = !fromSamples && png.InterlaceMode == 0 &&
                    (png.RowFilterSet & 0x1f) == 1u << Sub && image.identity &&
                    __builtin_cpu_supports("ssse3");
#endif
    auto add = [&](std::uint32_t firstRow, std::uint32_t rowStep, std::uint32_t first,
                   std::uint32_t step, std::uint32_t count) {
        const std::size_t rows = PassCount(height, firstRow, rowStep);
        if (rows == 0) return;
        const std::size_t bytes = h.RowBytes(count) + 1;
        image.runs.push_back({firstRow, rowStep, first, step, count, rows, bytes, image.rowCount});
        image.rowCount += rows;
        image.total += rows * bytes;
    };
    if (png.InterlaceMode == 0) {
        add(0, 1, 0, 1, width);
    } else {
        for (const Adam7Pass& p : kAdam7) {
            const std::uint32_t pw = PassCount(width, p.col, p.colStep);
            if (h.RowBytes(pw) != 0) add(p.row, p.rowStep, p.col, p.colStep, pw);
        }
    }
    return image;
}

// The share of the picture's rows written so far, for a save's gauge; stops
// the writing (EAbort) once a stop was asked for.
void ReportRows(const ImageRows& image, std::size_t written) {
    if (WorkProgress* p = CurrentWorkProgress())
        p->reachRows(std::int64_t(double(image.picture->height()) * double(written) /
                                  double(std::max<std::size_t>(image.rowCount, 1))));
}

void WriteOneStream(const ImageRows& image, ByteSink& out, int level, std::size_t limit,
                    const DeflateWork& work) {
    IdatWriter idat(out, level, limit, work);
    RowEncoder encoder(image);
    for (std::size_t i = 0; i < image.rowCount; ++i) {
        idat.Feed(encoder.Encode(i), image.Row(i).bytes);
        ReportRows(image, i + 1);
    }
    idat.Finish();
}

// Small image data filtered into one buffer and deflated in one call: libdeflate
// needs the whole input, and its result is the same zlib stream zlib's would be,
// in fewer bytes and a third of the time.
void WriteWhole(const ImageRows& image, ByteSink& out, int level, std::size_t limit) {
    // A compressor is two thirds of a megabyte: each thread keeps the last one
    // it used, so a batch's blocks do not take and give back one each.
    struct CompressorFree {
        void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
    };
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    thread_local int compressorLevel = -1;
    if (!compressor || compressorLevel != level) {
        compressor.reset();
        compressor.reset(libdeflate_alloc_compressor(level));
        if (!compressor) FailZlib(Z_MEM_ERROR);
        compressorLevel = level;
    }
    std::vector<std::uint8_t> filtered(image.total);
    RowEncoder encoder(image);
    std::size_t at = 0;
    for (std::size_t i = 0; i < image.rowCount; ++i) {
        const std::size_t bytes = image.Row(i).bytes;
        std::memcpy(filtered.data() + at, encoder.Encode(i), bytes);
        at += bytes;
        ReportRows(image, i + 1);
    }
    std::vector<std::uint8_t> deflated(
        libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), at,
                                                      deflated.data(), deflated.size());
    if (size == 0) FailZlib(Z_BUF_ERROR); // the bound is always enough
    for (std::size_t from = 0; from < size; from += limit)
        WriteIdatChunk(out, deflated.data() + from, std::min(limit, size - from));
}

// Gathers bytes into IDAT chunks of exactly `limit` bytes, the last one shorter.
class IdatChunker {
public:
    IdatChunker(ByteSink& out, std::size_t limit) : out_(out), limit_(limit) {
        buffer_.reserve(limit);
    }
    void Put(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, limit_ - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + n);
            data += n;
            size -= n;
            if (buffer_.size() == limit_) Flush();
        }
    }
    void Flush() {
        if (!buffer_.empty()) WriteIdatChunk(out_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    ByteSink& out_;
    std::size_t limit_;
    std::vector<std::uint8_t> buffer_;
};

// Deflates runs of rows on worker threads and writes them in order as one zlib
// stream. Each piece is raw deflate primed with the 32 KB of filtered rows
// before it and ended on a byte boundary (a sync flush; the last one
// finishes), so joined they are one deflate stream that loses almost nothing
// to the cuts; the header and the Adler-32 of the whole are written here. No
// more than two pieces a worker are made ahead of the writing, so memory stays
// bounded.
class ThreadedIdat {
public:
    ThreadedIdat(const ImageRows& image, int level, const DeflateWork& work,
                 std::vector<std::size_t> bounds, unsigned threads)
        : image_(image), level_(level), work_(work), bounds_(std::move(bounds)),
          slots_(std::size_t(threads) * 2) {
        const std::size_t count = std::min<std::size_t>(threads, bounds_.size() - 1);
        // Room first: a vector growing under a running thread could throw and
        // leave that thread unjoined.
        workers_.reserve(count);
        for (std::size_t t = 0; t < count; ++t) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break; // fewer workers, or none: the caller writes one stream
            }
        }
    }
    ~ThreadedIdat() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        roomFree_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    ThreadedIdat(const ThreadedIdat&) = delete;
    ThreadedIdat& operator=(const ThreadedIdat&) = delete;

    bool Started() const noexcept { return !workers_.empty(); }

    void Write(ByteSink& out, std::size_t limit) {
        IdatChunker chunks(out, limit);
        // The header zlib would write for this level and a 32 KB window.
        const unsigned flags = level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
        unsigned header = 0x7800 | flags << 6;
        header += 31 - header % 31;
        const std::uint8_t head[2] = {std::uint8_t(header >> 8), std::uint8_t(header)};
        chunks.Put(head, 2);
        uLong adler = adler32(0, nullptr, 0);
        for (std::size_t i = 0; i + 1 < bounds_.size(); ++i) {
            Piece piece;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                Piece& slot = slots_[i % slots_.size()];
                pieceDone_.wait(lock, [&] { return failure_ || slot.ready; });
                if (failure_) {
                    std::exception_ptr failure = failure_;
                    lock.unlock();
                    std::rethrow_exception(failure);
                }
                piece = std::move(slot);
                slot = Piece{};
                ++written_;
            }
            roomFree_.notify_all();
            chunks.Put(piece.bytes.data(), piece.bytes.size());
            adler = adler32_combine(adler, piece.adler, z_off_t(piece.rawSize));
            ReportRows(image_, bounds_[i + 1]);
        }
        std::uint8_t tail[4];
        WriteBE32(tail, std::uint32_t(adler));
        chunks.Put(tail, 4);
        chunks.Flush();
    }

private:
    struct Piece {
        std::vector<std::uint8_t> bytes;
        uLong adler = 0;
        std::size_t rawSize = 0;
        bool ready = false;
    };

    // Ends the stream whatever way the piece leaves.
    struct RawDeflate {
        z_stream zs{};
        bool open = false;
        ~RawDeflate() {
            if (open) deflateEnd(&zs);
        }
    };

    void Work() {
        const std::size_t pieces = bounds_.size() - 1;
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                roomFree_.wait(lock, [&] {
                    return stop_ || next_ >= pieces || next_ < written_ + slots_.size();
                });
                if (stop_ || next_ >= pieces) return;
                i = next_++;
            }
            try {
                Piece piece = Compress(i);
                piece.ready = true;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    slots_[i % slots_.size()] = std::move(piece);
                }
                pieceDone_.notify_all();
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (!failure_) failure_ = std::current_exception();
                    stop_ = true;
                }
                pieceDone_.notify_all();
                roomFree_.notify_all();
                return;
            }
        }
    }

    Piece Compress(std::size_t index) const {
        constexpr std::size_t kWindow = 32768;
        const std::size_t begin = bounds_[index], end = bounds_[index + 1];
        const bool last = index + 2 == bounds_.size();
        RowEncoder encoder(image_);
        std::size_t from = begin, dictionaryBytes = 0;
        while (from > 0 && dictionaryBytes < kWindow) dictionaryBytes += image_.Row(--from).bytes;
        encoder.StartAt(from);
        std::vector<std::uint8_t> dictionary;
        dictionary.reserve(dictionaryBytes);
        for (std::size_t i = from; i < begin; ++i) {
            const std::uint8_t* row = encoder.Encode(i);
            dictionary.insert(dictionary.end(), row, row + image_.Row(i).bytes);
        }

        RawDeflate d;
        d.zs.zalloc = work_.zalloc;
        d.zs.zfree = work_.zfree;
        d.zs.opaque = work_.opaque;
        int r = deflateInit2(&d.zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (r != Z_OK) FailZlib(r);
        d.open = true;
        if (!dictionary.empty()) {
            const std::size_t n = std::min(dictionary.size(), kWindow);
            r = deflateSetDictionary(&d.zs, dictionary.data() + dictionary.size() - n, uInt(n));
            if (r != Z_OK) FailZlib(r);
        }

        Piece piece;
        for (std::size_t i = begin; i < end; ++i) piece.rawSize += image_.Row(i).bytes;
        piece.bytes.resize(deflateBound(&d.zs, uLong(piece.rawSize)) + 64);
        d.zs.next_out = piece.bytes.data();
        d.zs.avail_out = uInt(piece.bytes.size());
        auto makeRoom = [&] {
            if (d.zs.avail_out > 0) return;
            const std::size_t used = piece.bytes.size();
            piece.bytes.resize(used * 2);
            d.zs.next_out = piece.bytes.data() + used;
            d.zs.avail_out = uInt(piece.bytes.size() - used);
        };
        piece.adler = adler32(0, nullptr, 0);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint8_t* row = encoder.Encode(i);
            const std::size_t n = image_.Row(i).bytes;
            piece.adler = adler32(piece.adler, row, uInt(n));
            d.zs.next_in = const_cast<Bytef*>(row);
            d.zs.avail_in = uInt(n);
            while (d.zs.avail_in > 0) {
                makeRoom();
                r = deflate(&d.zs, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_BUF_ERROR) FailZlib(r);
            }
        }
        for (;;) {
            makeRoom();
            r = deflate(&d.zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (r == Z_STREAM_END) break;
            if (r != Z_OK && r != Z_BUF_ERROR) FailZlib(r);
            if (!last && d.zs.avail_out > 0) break;
        }
        piece.bytes.resize(piece.bytes.size() - d.zs.avail_out);
        return piece;
    }

    const ImageRows& image_;
    const int level_;
    const DeflateWork work_;
    const std::vector<std::size_t> bounds_; // first row of each piece, then the row count

    std::mutex mutex_;
    std::condition_variable pieceDone_, roomFree_;
    std::size_t next_ = 0, written_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<Piece> slots_;
    std::vector<std::thread> workers_; // last: started once everything above exists
};

// Runs of whole rows of about `pieceBytes` each: the first row of every piece,
// then the row count.
std::vector<std::size_t> PieceBounds(const ImageRows& image, std::size_t pieceBytes) {
    std::vector<std::size_t> bounds{0};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < image.rowCount; ++i) {
        bytes += image.Row(i).bytes;
        if (bytes >= pieceBytes && i + 1 < image.rowCount) {
            bounds.push_back(i + 1);
            bytes = 0;
        }
    }
    bounds.push_back(image.rowCount);
    return bounds;
}

// `pieces` runs of whole rows as even as the rows allow (the last one is no
// remainder): the first row of every piece, then the row count.
std::vector<std::size_t> EvenBounds(const ImageRows& image, std::size_t pieces) {
    std::vector<std::size_t> bounds{0};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i + 1 < image.rowCount; ++i) {
        bytes += image.Row(i).bytes;
        // Past the next piece's share of the whole: it starts after this row.
        if (bytes * pieces >= image.total * bounds.size()) bounds.push_back(i + 1);
    }
    bounds.push_back(image.rowCount);
    return bounds;
}

// Enough pieces for every worker to have the same share (up to four each,
// when they are 128 KiB or more, so that one slow piece does not hold the
// rest up), none over 1 MiB, which bounds the memory in flight, and none under
// `smallest`: the count of pieces, at least 1.
std::size_t EvenPieceCount(std::size_t total, unsigned threads, std::size_t smallest) {
    constexpr std::size_t kSmall = std::size_t(128) << 10, kLargest = std::size_t(1) << 20;
    std::size_t pieces = std::clamp<std::size_t>(total / kSmall, threads, std::size_t(threads) * 4);
    pieces = std::max(pieces, (total + kLargest - 1) / kLargest);
    return std::max<std::size_t>(std::min(pieces, total / std::max<std::size_t>(smallest, 1)), 1);
}

} // namespace

unsigned DefaultDeflateThreads() {
    return std::clamp(UsableCpus(), 1u, kMaxDeflateThreads);
}

void WriteImageData(const TPNGObject& png, ByteSink& out, const DeflateWork& work) {
    const ImageRows image = DescribeRows(png);
    const int level = std::min<int>(png.DeflateLevel, 9);
    const std::size_t limit = png.DataChunkLimit > 0 ? std::size_t(png.DataChunkLimit) : 65535;
    const unsigned threads =
        std::min(work.threads ? work.threads : DefaultDeflateThreads(), kMaxDeflateThreads);
    if (threads > 1 && image.total >= work.threadedFrom) {
        std::vector<std::size_t> bounds =
            work.pieceBytes
                ? PieceBounds(image, work.pieceBytes)
                : EvenBounds(image, EvenPieceCount(image.total, threads, work.minPieceBytes));
        if (bounds.size() > 2) {
            ThreadedIdat threaded(image, level, work, std::move(bounds), threads);
            if (threaded.Started()) {
                threaded.Write(out, limit);
                return;
            }
        }
    }
    if (image.total < work.wholeBelow)
        WriteWhole(image, out, level, limit);
    else
        WriteOneStream(image, out, level, limit, work);
}

bool TChunkIDAT::SaveToStream(ByteSink& out) {
    WriteImageData(*OwnerImage, out, DeflateWork{});
    return true;
}

} // namespace quorvel
