// The LZW variant of GIF: the encoder that clears its table at code 4094 and
// the tolerant decoder that writes pixels straight into the picture's rows.

#include "formats/RxGIF.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvel {

// ---------------------------------------------------------------------------
// Encoder

namespace {
constexpr int kMaxCodeWidth = 12;        // widths 3..12
constexpr std::uint32_t kClearAt = 4094; // the table is emptied once this code is assigned
constexpr std::size_t kHashSlots = 8192; // >= 2 x the 4096 entries, a power of two
constexpr std::size_t kSubBlock = 255;
} // namespace

struct GifLzwEncoder::State {
    explicit State(std::vector<std::uint8_t>& o) : out(o) {}
    std::vector<std::uint8_t>& out;
    int minCodeSize = 8;
    std::uint32_t clearCode = 0, endCode = 0;
    int width = 0;              // current code width, <= 12
    std::uint32_t limit = 0;    // 2^width
    std::uint32_t nextFree = 0; // <= 4094
    bool startString = true;
    std::uint32_t prefix = 0; // code of the string so far, <= 4093
    // Slot: (prefix << 8 | pixel) << 12 | code; 0 is empty (codes are >= 4).
    std::uint32_t slots[kHashSlots];
    std::uint64_t bits = 0;
    int bitCount = 0;
    std::uint8_t block[kSubBlock + 1];
    std::size_t blockLength = 0;

    void resetTable() {
        std::memset(slots, 0, sizeof slots);
        nextFree = clearCode + 2;
        width = minCodeSize + 1;
        limit = 1u << width;
    }
    void flushBlock() {
        out.push_back(std::uint8_t(blockLength));
        out.insert(out.end(), block, block + blockLength);
        blockLength = 0;
    }
    void put(std::uint32_t code) {
        bits |= std::uint64_t(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            block[blockLength++] = std::uint8_t(bits);
            bits >>= 8;
            bitCount -= 8;
            if (blockLength == kSubBlock) flushBlock();
        }
    }
    static std::size_t slotOf(std::uint32_t key) noexcept {
        return (key * 2654435761u) >> (32 - 13);
    }
};

GifLzwEncoder::GifLzwEncoder(int minCodeSize, std::vector<std::uint8_t>& out)
    : s_(std::make_unique<State>(out)) {
    s_->minCodeSize = minCodeSize;
    s_->clearCode = 1u << minCodeSize;
    s_->endCode = s_->clearCode + 1;
    s_->resetTable();
    out.push_back(std::uint8_t(minCodeSize));
    s_->put(s_->clearCode);
}

GifLzwEncoder::~GifLzwEncoder() = default;

void GifLzwEncoder::addPixels(const std::uint8_t* pixels, std::size_t count) {
    State& s = *s_;
    std::size_t i = 0;
    if (count == 0) return;
    if (s.startString) {
        s.prefix = pixels[i++];
        s.startString = false;
    }
    std::uint32_t prefix = s.prefix;
    for (; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t key = (prefix << 8) | pixel;
        std::size_t slot = State::slotOf(key);
        bool found = false;
        for (;;) {
            const std::uint32_t v = s.slots[slot];
            if (v == 0) break;
            if ((v >> 12) == key) {
                prefix = v & 0xfff;
                found = true;
                break;
            }
            slot = (slot + 1) & (kHashSlots - 1);
        }
        if (found) continue;
        s.put(prefix);
        const std::uint32_t added = s.nextFree++;
        s.slots[slot] = (key << 12) | added;
        prefix = pixel;
        if (added >= s.limit) {
            ++s.width;
            s.limit <<= 1;
        } else if (added >= kClearAt) {
            s.put(prefix);
            s.put(s.clearCode);
            s.resetTable();
            if (++i == count) {
                s.startString = true;
                return;
            }
            prefix = pixels[i];
        }
    }
    s.prefix = prefix;
}

void GifLzwEncoder::finish() {
    State& s = *s_;
    // After a clear on the very last pixel nothing is pending.
    if (!s.startString) s.put(s.prefix);
    s.put(s.endCode);
    if (s.bitCount > 0) {
        s.block[s.blockLength++] = std::uint8_t(s.bits);
        s.bits = 0;
        s.bitCount = 0;
    }
    if (s.blockLength > 0) s.flushBlock();
    s.out.push_back(0);
}

// ---------------------------------------------------------------------------
// Decoder

namespace {

constexpr std::uint32_t kTableSize = 4096; // codes 0..4095
constexpr std::uint32_t kMaxChain = 4096;  // longer chains are damaged data

struct DecodeTables {
    std::uint16_t prefix[kTableSize];
    std::uint8_t suffix[kTableSize];
    std::uint8_t first[kTableSize];
    // String length of an entry whose chain is known to end in a literal
    // within this table; 0 for entries built on an out-of-table code, whose
    // chains are walked with a step limit.
    std::uint16_t length[kTableSize];
    std::uint32_t color[kTableSize]; // lut of suffix
    std::uint8_t walk[kMaxChain + 2];
};

// Places pixels left to right, row after row (or in the four interlace
// passes), straight into the picture.
class RowCursor {
public:
    RowCursor(Picture& out, bool interlaced) : out_(out), interlaced_(interlaced) {
        width_ = out.width();
        height_ = out.height();
        done_ = width_ <= 0 || height_ <= 0;
        if (!done_) row_ = out_.row(0);
    }
    bool done() const noexcept { return done_; }
    std::int32_t room() const noexcept { return width_ - x_; }
    std::uint32_t* at() noexcept { return row_ + x_; }
    // After `n` (<= room()) pixels were written at at().
    void advance(std::int32_t n) {
        x_ += n;
        if (x_ == width_) nextRow();
    }

private:
    void nextRow() {
        x_ = 0;
        if (!interlaced_) {
            ++y_;
        } else {
            static constexpr std::int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            y_ += step[pass_];
            while (y_ >= height_) {
                if (++pass_ == 4) break;
                y_ = start[pass_];
            }
        }
        if (y_ >= height_ || pass_ == 4) {
            done_ = true;
            return;
        }
        row_ = out_.row(y_);
    }

    Picture& out_;
    bool interlaced_;
    std::int32_t width_ = 0, height_ = 0, x_ = 0, y_ = 0;
    int pass_ = 0;
    bool done_ = false;
    std::uint32_t* row_ = nullptr;
};

// Places pixels in one row buffer and hands each row on when it is full, for
// the first `rows` rows.
class RowBufferCursor {
public:
    using OnRow = std::function<void(std::int32_t, const std::uint32_t*)>;
    RowBufferCursor(std::int32_t width, std::int32_t rows, std::uint32_t fill, const OnRow& onRow)
        : row_(std::size_t(std::max(width, 0)), fill), fill_(fill), onRow_(onRow), width_(width),
          rows_(rows) {
        done_ = width_ <= 0 || rows_ <= 0;
    }
    bool done() const noexcept { return done_; }
    std::int32_t room() const noexcept { return width_ - x_; }
    std::uint32_t* at() noexcept { return row_.data() + x_; }
    void advance(std::int32_t n) {
        x_ += n;
        if (x_ < width_) return;
        onRow_(y_, row_.data());
        x_ = 0;
        done_ = ++y_ == rows_;
    }
    // The row the data stopped in, its unreached pixels as a fresh picture's.
    void finish() {
        if (done_ || x_ == 0) return;
        std::fill(row_.begin() + x_, row_.end(), fill_);
        onRow_(y_, row_.data());
    }

private:
    std::vector<std::uint32_t> row_;
    std::uint32_t fill_;
    const OnRow& onRow_;
    std::int32_t width_, rows_, x_ = 0, y_ = 0;
    bool done_ = false;
};

template <class Cursor>
bool DecodeInto(const std::uint8_t* codeStream, std::size_t size, Cursor& cursor,
                const std::uint32_t lut[256], const std::function<void(int)>& onPercent) {
    bool damaged = false;
    int minCodeSize = codeStream[0];
    if (minCodeSize < 2 || minCodeSize > 9) {
        // Reached only with AcceptDamagedData false: "GIF code size not in range 2 to 9".
        minCodeSize = std::clamp(minCodeSize, 2, 9);
        damaged = true;
    }

    // The data without its sub-block lengths, padded for 4-byte reads. A
    // length reaching past the data means the data ends there.
    std::vector<std::uint8_t> payload;
    payload.reserve(size + 4);
    for (std::size_t pos = 1; pos < size;) {
        const std::size_t length = codeStream[pos++];
        if (length == 0) break;
        const std::size_t take = std::min(length, size - pos);
        payload.insert(payload.end(), codeStream + pos, codeStream + pos + take);
        pos += take;
    }
    const std::uint64_t totalBits = std::uint64_t(payload.size()) * 8;
    payload.resize(payload.size() + 4, 0);
    const std::uint8_t* src = payload.data();

    if (cursor.done()) return damaged;

    auto tables = std::make_unique<DecodeTables>(); // zeroed: unset entries end in pixel 0
    DecodeTables& t = *tables;
    const std::uint32_t clearCode = 1u << minCodeSize, endCode = clearCode + 1;
    for (std::uint32_t c = 0; c < clearCode; ++c) {
        t.suffix[c] = t.first[c] = std::uint8_t(c);
        t.length[c] = 1;
        t.color[c] = lut[std::uint8_t(c)];
    }
    t.color[clearCode] = t.color[endCode] = lut[0];

    // Writes a string whose chain is trusted: straight into the row when it
    // fits, else through the walk buffer.
    auto emitKnown = [&](std::uint32_t code) {
        const std::uint32_t length = t.length[code];
        if (std::int32_t(length) <= cursor.room()) {
            std::uint32_t* p = cursor.at() + length - 1;
            while (code >= clearCode) {
                *p-- = t.color[code];
                code = t.prefix[code];
            }
            *p = t.color[code];
            cursor.advance(std::int32_t(length));
            return;
        }
        std::uint8_t* w = t.walk + length;
        while (code >= clearCode) {
            *--w = t.suffix[code];
            code = t.prefix[code];
        }
        *--w = std::uint8_t(code);
        for (std::uint32_t i = 0; i < length && !cursor.done();) {
            const std::uint32_t n = std::min<std::uint32_t>(length - i, cursor.room());
            std::uint32_t* d = cursor.at();
            for (std::uint32_t k = 0; k < n; ++k) d[k] = lut[w[i + k]];
            i += n;
            cursor.advance(std::int32_t(n));
        }
    };
    // Walks an untrusted chain; false when it is longer than any string can be.
    auto emitWalked = [&](std::uint32_t code, std::uint8_t& firstPixel) {
        std::uint32_t n = 0;
        std::uint8_t* w = t.walk;
        while (code >= clearCode) {
            if (n == kMaxChain) return false;
            w[n++] = t.suffix[code];
            code = t.prefix[code];
        }
        w[n++] = std::uint8_t(code);
        firstPixel = std::uint8_t(code);
        while (n > 0 && !cursor.done()) {
            const std::uint32_t take = std::min<std::uint32_t>(n, cursor.room());
            std::uint32_t* d = cursor.at();
            for (std::uint32_t k = 0; k < take; ++k) d[k] = lut[w[n - 1 - k]];
            n -= take;
            cursor.advance(std::int32_t(take));
        }
        return true;
    };
    auto emitPixel = [&](std::uint8_t pixel) {
        *cursor.at() = lut[pixel];
        cursor.advance(1);
    };

    int width = minCodeSize + 1;
    std::uint32_t codeMask = (1u << width) - 1;
    std::uint32_t nextFree = clearCode + 2, limit = 1u << width;
    std::uint64_t bitPos = 0;
    bool afterClear = true; // a stream may start without a clear code
    std::uint32_t prev = 0;
    bool prevTrusted = true;
    int lastPercent = -1;
    std::uint32_t codesSinceReport = 0;

    while (!cursor.done()) {
        if (onPercent && ++codesSinceReport >= 256) {
            codesSinceReport = 0;
            const int percent = int(bitPos * 100 / totalBits);
            if (percent != lastPercent) onPercent(lastPercent = percent);
        }
        if (bitPos + std::uint64_t(width) > totalBits) break; // data ends before the end code
        std::uint32_t raw;
        std::memcpy(&raw, src + (bitPos >> 3), 4);
        if constexpr (std::endian::native == std::endian::big) raw = __builtin_bswap32(raw);
        const std::uint32_t code = (raw >> (bitPos & 7)) & codeMask;
        bitPos += std::uint64_t(width);

        if (code == clearCode) {
            width = minCodeSize + 1;
            codeMask = (1u << width) - 1;
            limit = 1u << width;
            nextFree = clearCode + 2;
            afterClear = true;
            continue;
        }
        if (code == endCode) break;
        if (afterClear) {
            // The first code is a single pixel, whatever its value.
            emitPixel(std::uint8_t(code));
            prev = code;
            prevTrusted = code < clearCode;
            afterClear = false;
            continue;
        }

        std::uint8_t firstPixel;
        if (code < nextFree) {
            if (t.length[code] != 0) {
                firstPixel = t.first[code];
                emitKnown(code);
            } else if (!emitWalked(code, firstPixel)) {
                damaged = true; // "GIF encoded data is corrupt" without AcceptDamagedData
                break;
            }
        } else {
            // Not yet in the table: the previous string and its first pixel.
            if (prevTrusted) {
                firstPixel = t.first[prev];
                emitKnown(prev);
            } else if (!emitWalked(prev, firstPixel)) {
                damaged = true;
                break;
            }
            if (!cursor.done()) emitPixel(firstPixel);
        }

        if (nextFree < kTableSize) {
            t.prefix[nextFree] = std::uint16_t(prev);
            t.suffix[nextFree] = firstPixel;
            t.color[nextFree] = lut[firstPixel];
            if (prevTrusted) {
                t.length[nextFree] = std::uint16_t(t.length[prev] + 1);
                t.first[nextFree] = t.first[prev];
            } else {
                t.length[nextFree] = 0;
            }
            if (++nextFree == limit && width < kMaxCodeWidth) {
                ++width;
                codeMask = (1u << width) - 1;
                limit <<= 1;
            }
        }
        prev = code;
        prevTrusted = code < clearCode || (code < nextFree && t.length[code] != 0);
    }
    return damaged;
}

} // namespace

bool GifDecodeFrame(const std::uint8_t* codeStream, std::size_t size, bool interlaced,
                    const std::uint32_t lut[256], Picture& out,
                    const std::function<void(int)>& onPercent) {
    if (size == 0) return false;
    RowCursor cursor(out, interlaced);
    return DecodeInto(codeStream, size, cursor, lut, onPercent);
}

bool GifDecodeRows(const std::uint8_t* codeStream, std::size_t size, std::int32_t width,
                   std::int32_t rows, const std::uint32_t lut[256],
                   const std::function<void(std::int32_t y, const std::uint32_t* row)>& onRow) {
    if (size == 0) return false;
    RowBufferCursor cursor(width, rows, lut[0], onRow);
    const bool damaged = DecodeInto(codeStream, size, cursor, lut, {});
    cursor.finish();
    return damaged;
}

} // namespace quorvel
