// The GIF writer's bytes, its colour reduction and LZW coding, and the
// reader's tolerance and refusals, on small files made here.

#include "formats/RxGIF.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

using namespace quorvel;

namespace {

// Writes with the transparent flag set and returns the raw file bytes. The test at 488 shows the
// flag leaves the bytes unchanged, so the choice here does not matter.
std::vector<std::uint8_t> WriteGif(const Picture& picture) {
    VectorSink sink;
    WriteGifPicture(picture, true, sink);
    return sink.bytes;
}

// What a GIF's first image is made of, parsed independently of the reader.
struct CodedImage {
    std::size_t codeStart = 0;           // offset of the minimum code size byte
    std::vector<std::size_t> blockSizes; // data sub-blocks, terminator excluded
    std::vector<std::uint8_t> payload;   // sub-block bytes joined
};

CodedImage FindImage(const std::vector<std::uint8_t>& file) {
    CodedImage image;
    // The image search starts past the 6-byte signature and the 7-byte logical screen descriptor.
    std::size_t pos = 13;
    // Bit 0x80 of the packed byte marks a global colour table of 3 * 2^(n+1) bytes, where n is its
    // low three bits. For example, the writer's 0xF7 gives n = 7, so 3 << 8 = 768 bytes skip 256
    // entries.
    if (file[10] & 0x80) pos += 3u << ((file[10] & 7) + 1);
    // Expects the image descriptor right after the table, so a file with an extension before its
    // first image fails here.
    EXPECT_EQ(file.at(pos), 0x2C);
    // Steps over the 10-byte descriptor. A local colour table is not skipped, so only files
    // without one are parsed correctly.
    pos += 10;
    image.codeStart = pos++;
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the
    // image. at() throws if the data runs out before the terminator.
    while (file.at(pos) != 0) {
        const std::size_t n = file[pos];
        image.blockSizes.push_back(n);
        image.payload.insert(image.payload.end(), file.begin() + std::ptrdiff_t(pos + 1),
                             file.begin() + std::ptrdiff_t(pos + 1 + n));
        pos += n + 1;
    }
    return image;
}

// A plain LZW reader that records every code with the width it was read at.
struct CodeTrace {
    std::vector<std::uint32_t> codes;
    std::vector<int> widths;
    std::vector<std::uint32_t> nextFreeAtCode; // the reader's next free code before each code
    std::vector<std::uint8_t> pixels;
};

// Decodes the way a GIF reader does, and records each code, its width and the table size
// beforehand. With minCodeSize 8, clear is 256, end is 257 and the first free code is 258, because
// reset leaves clear + 2 entries.
CodeTrace TraceCodes(const std::vector<std::uint8_t>& payload, int minCodeSize) {
    CodeTrace trace;
    const std::uint32_t clear = 1u << minCodeSize, end = clear + 1;
    std::vector<std::vector<std::uint8_t>> table;
    auto reset = [&] {
        table.assign(clear + 2, {});
        for (std::uint32_t i = 0; i < clear; ++i) table[i] = {std::uint8_t(i)};
    };
    reset();
    int width = minCodeSize + 1;
    std::size_t bit = 0;
    std::vector<std::uint8_t> prev;
    // Stops when too few bits remain for another code, so padding bits in the last byte are never
    // read as a code.
    while (bit + std::size_t(width) <= payload.size() * 8) {
        std::uint32_t code = 0;
        // Bits are taken least significant first across bytes. Bit 9 of the stream is therefore
        // bit 1 of payload[1].
        for (int i = 0; i < width; ++i, ++bit)
            code |= std::uint32_t((payload[bit / 8] >> (bit % 8)) & 1) << i;
        trace.codes.push_back(code);
        trace.widths.push_back(width);
        // The table size before this code is the reader's next free code. The clear-code checks in
        // the test at 510 compare against this.
        trace.nextFreeAtCode.push_back(std::uint32_t(table.size()));
        if (code == clear) {
            reset();
            width = minCodeSize + 1;
            // With prev empty, the first code after a clear adds no table entry.
            prev.clear();
            continue;
        }
        if (code == end) break;
        std::vector<std::uint8_t> entry;
        if (code < table.size()) {
            entry = table[code];
        } else {
            entry = prev;
            entry.push_back(prev.at(0));
        }
        trace.pixels.insert(trace.pixels.end(), entry.begin(), entry.end());
        // An entry is added only when a previous string exists and the table holds fewer than 4096
        // codes.
        if (!prev.empty() && table.size() < 4096) {
            auto added = prev;
            added.push_back(entry[0]);
            table.push_back(added);
            // The width grows once the next free code reaches 2^width. For example, at width 9 the
            // 512th entry switches reading to 10 bits, and widths are capped at 12.
            if (table.size() == (1u << width) && width < 12) ++width;
        }
        prev = entry;
    }
    return trace;
}

// A minimal GIF around given coded data.
struct GifBuilder {
    std::vector<std::uint8_t> bytes;
    // Builds a header with the given signature and screen size, then an optional global table. An
    // empty table leaves the packed byte at 0, meaning no table.
    explicit GifBuilder(std::uint16_t w, std::uint16_t h, std::vector<GifRgb> global,
                        const char* signature = "GIF89a") {
        bytes.assign(signature, signature + 6);
        put16(w);
        put16(h);
        std::uint8_t packed = 0;
        int bits = 0;
        if (!global.empty()) {
            while ((1u << (bits + 1)) < global.size()) ++bits;
            packed = std::uint8_t(0x80 | bits);
        }
        // The packed byte is followed by a background colour index of 0 and an aspect ratio byte
        // of 0.
        bytes.insert(bytes.end(), {packed, 0, 0});
        for (const GifRgb& c : global) bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    }
    // Writes a 16-bit value, low byte first.
    void put16(unsigned v) { bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
    GifBuilder& control(std::uint8_t flags, std::uint8_t index) {
        // A graphic control extension: a block size of 4, the flags byte (the tests use bit 0 for
        // transparency), a zero delay, the transparent index and a terminator.
        bytes.insert(bytes.end(), {0x21, 0xF9, 4, flags, 0, 0, index, 0});
        return *this;
    }
    // Appends an image at position 0,0 with the given size, descriptor flags, local entries,
    // minimum code size and payload. With terminate false, the zero block terminator is omitted so
    // the data simply ends.
    GifBuilder& image(std::uint16_t w, std::uint16_t h, std::uint8_t flags,
                      const std::vector<GifRgb>& local, std::uint8_t codeSize,
                      const std::vector<std::uint8_t>& payload, bool terminate = true) {
        bytes.push_back(0x2C);
        put16(0);
        put16(0);
        put16(w);
        put16(h);
        bytes.push_back(flags);
        for (const GifRgb& c : local) bytes.insert(bytes.end(), {c.red, c.green, c.blue});
        bytes.push_back(codeSize);
        // Splits the payload into sub-blocks of at most 255 bytes. For example, 600 bytes become
        // blocks of 255, 255 and 90.
        for (std::size_t i = 0; i < payload.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, payload.size() - i);
            bytes.push_back(std::uint8_t(n));
            bytes.insert(bytes.end(), payload.begin() + std::ptrdiff_t(i),
                         payload.begin() + std::ptrdiff_t(i + n));
        }
        if (terminate) bytes.push_back(0);
        return *this;
    }
    // Appends any bytes at all, for extensions and for garbage the reader must refuse.
    GifBuilder& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    GifBuilder& trailer() { return raw({0x3B}); }
};

// Codes packed LSB first at the given widths.
std::vector<std::uint8_t> PackCodes(std::initializer_list<std::pair<std::uint32_t, int>> codes) {
    std::vector<std::uint8_t> out;
    // Codes are packed least significant bit first, and a byte is emitted whenever 8 bits are
    // held. For example, codes 4, 1, 2, 5 at 3 bits give 0x8C, then a final partial byte 0x0A
    // holding the last code in bits 1 to 3.
    std::uint64_t acc = 0;
    int n = 0;
    for (auto [code, width] : codes) {
        acc |= std::uint64_t(code) << n;
        n += width;
        while (n >= 8) {
            out.push_back(std::uint8_t(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n) out.push_back(std::uint8_t(acc));
    return out;
}

// Index 0 is red, 1 green, 2 blue and 3 dark, matching the colour constants below. With minimum
// code size 2, clear is 4, end is 5 and the first free code is 6.
const std::vector<GifRgb> kFour = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu,
                        kDark = 0xff0a141eu, kWhite = 0xffffffffu;

// Deterministic for a seed, and every pixel is opaque. With colors 0, each pixel is an independent
// masked random colour. Otherwise pixels are drawn from a pool of that many random colours, which
// may repeat, so the distinct count can be lower.
Picture RandomPicture(int w, int h, unsigned seed, std::uint32_t colorMask, int colors = 0) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> pool;
    for (int i = 0; i < colors; ++i) pool.push_back(0xff000000u | (rng() & colorMask));
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y,
                       colors ? pool[rng() % pool.size()] : 0xff000000u | (rng() & colorMask));
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// Writer

TEST(RxGifWriter, OnePixelFileByteForByte) {
    Picture p(1, 1, Picture::rgb(10, 20, 30));
    // The writer emits version 87a and a packed byte of 0xF7: a global table of 256 entries with
    // 8-bit colour resolution.
    std::vector<std::uint8_t> expected = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xF7, 0, 0};
    expected.insert(expected.end(), {10, 20, 30});
    // Table entries the picture does not use are filled with gray 128, the same filler
    // ReferenceReduction uses.
    for (int i = 1; i < 256; ++i) expected.insert(expected.end(), {128, 128, 128});
    // The image descriptor covers 1 x 1 at the origin with no local table, followed by minimum
    // code size 8.
    expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8});
    // Codes 256, 0, 257 in 9 bits each: 27 bits in one 4-byte sub-block.
    expected.insert(expected.end(), {4, 0x00, 0x01, 0x04, 0x04, 0, 0x3B});
    EXPECT_EQ(WriteGif(p), expected);
}

TEST(RxGifWriter, TransparentFlagDoesNotChangeTheFile) {
    // Mask 0x0f0f0f keeps at most 4096 possible colours in the picture.
    Picture p = RandomPicture(37, 11, 5, 0x0f0f0f);
    VectorSink a, b;
    WriteGifPicture(p, true, a);
    WriteGifPicture(p, false, b);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(RxGifWriter, EmptyPictureHasNoDataToWrite) {
    VectorSink sink;
    try {
        // An empty picture is refused with this exact message and class name.
        WriteGifPicture(Picture(), true, sink);
        FAIL() << "no exception";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "No GIF Data to write");
        EXPECT_STREQ(e.className(), "EInvalidGraphicOperation");
    }
    TGIFImage empty;
    // An empty TGIFImage also refuses to save, and nothing reaches the sink before either refusal.
    EXPECT_THROW(empty.SaveToStream(sink), EInvalidGraphicOperation);
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(RxGifWriter, FullTableClearsAtCode4094AndBlocksAre255Bytes) {
    // Noise of 256 colours fills the string table many times over.
    Picture p = RandomPicture(300, 200, 1, 0xffffff, 256);
    auto file = WriteGif(p);
    CodedImage image = FindImage(file);
    // A 256-entry palette gives minimum code size 8.
    ASSERT_EQ(file[image.codeStart], 8);
    ASSERT_GT(image.blockSizes.size(), 2u);
    // Every sub-block except the last is full, and the last must still hold data.
    for (std::size_t i = 0; i + 1 < image.blockSizes.size(); ++i)
        ASSERT_EQ(image.blockSizes[i], 255u) << "block " << i;
    EXPECT_GT(image.blockSizes.back(), 0u);

    CodeTrace trace = TraceCodes(image.payload, 8);
    ASSERT_EQ(trace.codes.front(), 256u);
    ASSERT_EQ(trace.codes.back(), 257u);
    int clears = 0;
    for (std::size_t i = 1; i < trace.codes.size(); ++i) {
        if (trace.codes[i] != 256) {
            // Non-clear codes never exceed 4093. The end code is mapped to 0 so it passes the same
            // check.
            EXPECT_LE(trace.codes[i] == 257 ? 0u : trace.codes[i], 4093u);
            continue;
        }
        ++clears;
        // The writer had assigned 4094 (the reader, one behind, 4094 too after
        // the single pixel before the clear); the width drops back to 9.
        EXPECT_EQ(trace.nextFreeAtCode[i], 4095u);
        // The clear is read at width 12 and the next code at 9. at(i + 1) would throw if a clear
        // were the final code.
        EXPECT_EQ(trace.widths[i], 12);
        EXPECT_EQ(trace.widths.at(i + 1), 9);
    }
    // 60000 pixels of 256-colour noise fill the 4096-code table more than three times.
    EXPECT_GT(clears, 3);
    // The pixels decode back to the picture's palette indices.
    ASSERT_EQ(trace.pixels.size(), 300u * 200u);
    // At most 256 colours are kept exactly, so the read-back picture equals the original.
    Picture back = ReadGifPicture(file.data(), file.size());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(back.pixel(x, y), p.pixel(x, y));
}

TEST(RxGifWriter, LongRunsRoundTripAcrossRows) {
    // Strings of hundreds of pixels cross the ends of the narrow rows.
    Picture p(37, 3000, Picture::rgb(1, 2, 3));
    // Only one pixel every 101 rows differs, at column y % 37, so long runs of one colour span
    // many rows.
    for (int y = 0; y < 3000; y += 101) p.setPixel(y % 37, y, Picture::rgb(9, 9, 9));
    auto file = WriteGif(p);
    CodeTrace trace = TraceCodes(FindImage(file).payload, 8);
    EXPECT_EQ(trace.pixels.size(), 37u * 3000u);
    // A maximum width of at least 10 shows the string table grew past 512 codes.
    EXPECT_GE(*std::max_element(trace.widths.begin(), trace.widths.end()), 10);
    Picture back = ReadGifPicture(file.data(), file.size());
    ASSERT_EQ(back.height(), 3000);
    EXPECT_TRUE(std::equal(p.data(), p.data() + 37 * 3000, back.data()));
}

TEST(RxGifWriter, ProgressReportsRowsAndTheEnd) {
    std::vector<std::pair<GifProgressStage, int>> heard;
    TGIFImage image;
    image.OnProgress = [&](GifProgressStage stage, int percent, const std::string& message) {
        heard.emplace_back(stage, percent);
        EXPECT_TRUE(message.empty());
    };
    image.Assign(std::make_shared<Picture>(5, 3, Picture::rgb(1, 2, 3)));
    VectorSink sink;
    image.SaveToStream(sink);
    using S = GifProgressStage;
    // With 3 rows, each row reports row * 100 / 3 rounded down (33, 66, 100), framed by Starting 0
    // and Ending 100.
    EXPECT_EQ(heard, (std::vector<std::pair<S, int>>{{S::Starting, 0},
                                                     {S::Running, 33},
                                                     {S::Running, 66},
                                                     {S::Running, 100},
                                                     {S::Ending, 100}}));

    // Reading: a start, the share of coded data read, and the end.
    heard.clear();
    TGIFImage reader;
    // Reuses the same handler, so every message must be empty while reading too.
    reader.OnProgress = image.OnProgress;
    Picture big = RandomPicture(300, 300, 7, 0xffffff, 256);
    VectorSink file;
    WriteGifPicture(big, true, file);
    reader.LoadFromStream(file.bytes.data(), file.bytes.size());
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), std::make_pair(S::Starting, 0));
    EXPECT_EQ(heard.back(), std::make_pair(S::Ending, 100));
    // Starting from index 2 skips the step from Starting 0 to the first Running report. Each later
    // Running report must rise until Ending.
    for (std::size_t i = 2; i + 1 < heard.size(); ++i)
        EXPECT_GT(heard[i].second, heard[i - 1].second);
}

namespace {
// The histogram reduction as plainly as it can be said: rebuilt from the
// first pixel (bottom row first) whenever a 2050th masked colour turns up.
struct ReferenceReduction {
    // The channel masks start full and lose low bits one at a time until the colours fit.
    std::uint8_t r = 255, g = 255, b = 255;
    std::vector<GifRgb> palette;
    std::map<std::uint32_t, int> indexOf;

    // Counts masked colours from the bottom row up. On the 2050th distinct colour it drops one bit
    // from one channel and starts over. From 255, 255, 255 the branches shift blue to 254, then
    // red, then green, and keep cycling in that order.
    explicit ReferenceReduction(const Picture& p) {
        std::vector<std::uint32_t> colors, counts;
        for (;;) {
            const std::uint32_t mask = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
            colors.clear();
            counts.clear();
            std::map<std::uint32_t, std::size_t> entry;
            bool overflow = false;
            for (int y = p.height() - 1; y >= 0 && !overflow; --y)
                for (int x = 0; x < p.width(); ++x) {
                    const std::uint32_t c = p.pixel(x, y) & mask;
                    auto it = entry.find(c);
                    if (it != entry.end()) {
                        ++counts[it->second];
                    } else if (colors.size() == 2049) {
                        overflow = true;
                        // The break leaves the row loop, and the row loop's condition sees
                        // overflow and stops.
                        break;
                    } else {
                        entry[c] = colors.size();
                        colors.push_back(c);
                        counts.push_back(1);
                    }
                }
            if (!overflow) break;
            if (r < g)
                g = std::uint8_t(g << 1);
            else if (r > b)
                r = std::uint8_t(r << 1);
            else
                b = std::uint8_t(b << 1);
        }
        // Unused palette slots stay gray 128 when fewer than 256 colours exist.
        palette.assign(256, GifRgb{128, 128, 128});
        std::vector<int> index(colors.size(), -1);
        // Repeatedly takes the highest remaining count, with ties going to the colour seen first,
        // into the next palette index. Setting its count to 0 marks it as kept, since every
        // counted colour has a count of at least 1.
        for (std::size_t i = 0; i < 256 && i < colors.size(); ++i) {
            std::size_t best = 0;
            for (std::size_t e = 1; e < colors.size(); ++e)
                if (counts[e] > counts[best]) best = e;
            index[best] = int(i);
            counts[best] = 0;
            palette[i] = {std::uint8_t(colors[best] >> 16), std::uint8_t(colors[best] >> 8),
                          std::uint8_t(colors[best])};
        }
        // A kept colour maps to its own index. Every other colour maps to the palette entry with
        // the least squared RGB distance, and ties go to the lower index.
        for (std::size_t e = 0; e < colors.size(); ++e) {
            if (counts[e] == 0) {
                indexOf[colors[e]] = index[e];
                continue;
            }
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const int dr = int(colors[e] >> 16 & 255) - palette[i].red,
                          dg = int(colors[e] >> 8 & 255) - palette[i].green,
                          db = int(colors[e] & 255) - palette[i].blue;
                if (dr * dr + dg * dg + db * db < bestD) {
                    bestD = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            indexOf[colors[e]] = best;
        }
    }
};
} // namespace

TEST(RxGifColorReduction, MatchesThePlainHistogramMethod) {
    struct Case {
        const char* name;
        Picture picture;
        std::uint32_t masks;
    };
    // 4096 colours of the low nibbles: one bit off blue leaves 2048.
    Picture nibbles(64, 64);
    for (int i = 0; i < 4096; ++i)
        nibbles.setPixel(
            i % 64, i / 64,
            Picture::rgb(std::uint8_t(i & 15), std::uint8_t(i >> 4 & 15), std::uint8_t(i >> 8)));
    // 2050 colours once each: the last one forces one bit off blue.
    Picture exact(41, 50);
    for (int i = 0; i < 2050; ++i)
        exact.setPixel(i % 41, i / 41,
                       0xff000000u | std::uint32_t(i / 2 * 0x7f01 % 0x1000000) << 1 |
                           std::uint32_t(i & 1));
    // A masks value of 0 means the expected masks are only compared with the reference, not with a
    // fixed value.
    Case cases[] = {
        {"2050 colours", std::move(exact), 0xfffffe},
        {"256 colours", RandomPicture(40, 30, 2, 0xffffff, 256), 0xffffff},
        {"1000 colours, uneven", RandomPicture(80, 60, 3, 0xffffff, 1000), 0xffffff},
        {"2049 colours", RandomPicture(100, 100, 4, 0xffffff, 2049), 0xffffff},
        {"nibbles", std::move(nibbles), 0xfffffe},
        {"noise", RandomPicture(120, 90, 5, 0xffffff), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifColorReduction ours(c.picture);
        ReferenceReduction ref(c.picture);
        const std::uint32_t refMasks =
            (std::uint32_t(ref.r) << 16) | (std::uint32_t(ref.g) << 8) | ref.b;
        EXPECT_EQ(ours.masks(), refMasks);
        if (c.masks) {
            EXPECT_EQ(ours.masks(), c.masks);
        }
        // The palette always has 256 entries, however few colours the picture holds.
        ASSERT_EQ(ours.palette().Count, 256);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(ours.palette().Colors[i], ref.palette[i]) << i;
        std::vector<std::uint8_t> row(std::size_t(c.picture.width()));
        for (int y = 0; y < c.picture.height(); ++y) {
            // mapRow turns a row of pixels into palette indices. Each index must equal the
            // reference's index for the pixel under the reference masks.
            ours.mapRow(c.picture.row(y), c.picture.width(), row.data());
            for (int x = 0; x < c.picture.width(); ++x)
                ASSERT_EQ(row[x], ref.indexOf.at(c.picture.pixel(x, y) & refMasks));
        }
    }
    // Noise of 24 bits loses bits blue first, then red, then green.
    GifColorReduction noise(RandomPicture(120, 90, 5, 0xffffff));
    const std::uint32_t m = noise.masks();
    // Blue loses at least one bit, and blue never keeps more bits than red, nor red more than
    // green.
    EXPECT_LT(m & 0xff, 0xffu);
    EXPECT_LE(m & 0xff, m >> 16 & 0xff);
    EXPECT_LE(m >> 16 & 0xff, m >> 8 & 0xff);
}

TEST(RxGifColorReduction, MoreThan256ColoursKeepTheMostFrequent) {
    // 300 colours: colour i appears 300 - i times, so the first 256 are kept
    // and each of the rest is drawn as its nearest kept colour.
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 300; ++i)
        for (int n = 0; n < 300 - i; ++n)
            pixels.push_back(Picture::rgb(std::uint8_t(i % 256), std::uint8_t(i / 256 * 100), 7));
    Picture p(int(pixels.size()), 1);
    std::copy(pixels.begin(), pixels.end(), p.data());
    auto file = WriteGif(p);
    Picture back = ReadGifPicture(file.data(), file.size());
    for (int x = 0; x < p.width(); ++x) {
        const std::uint32_t c = p.pixel(x, 0);
        // Recovers i from red and from whether green is non-zero.
        const int i = int((c >> 16) & 255) + ((c >> 8 & 255) ? 256 : 0);
        if (i < 256) {
            ASSERT_EQ(back.pixel(x, 0), c);
        } else {
            // The nearest kept colour to (i - 256, 100, 7) is (i - 256, 0, 7) at distance 100
            // squared, because every other kept colour also differs in red.
            ASSERT_EQ(back.pixel(x, 0), Picture::rgb(std::uint8_t(i - 256), 0, 7)) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Reader

TEST(RxGifReader, LowerCaseSignatureAndVersionAreAccepted) {
    // The signature and version letters are matched without regard to case.
    for (const char* sig : {"gif89a", "GiF87A", "GIF89a"}) {
        GifBuilder g(2, 1, kFour, sig);
        // The codes clear, 1, 2, end at 3 bits give the two pixels green and blue.
        g.image(2, 1, 0, {}, 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}})).trailer();
        TGIFImage image;
        image.LoadFromStream(g.bytes.data(), g.bytes.size());
        // Only an 8 followed by a 7 reads as version 87a. Every other accepted signature reads as
        // 89a.
        EXPECT_EQ(image.FormatVersion,
                  sig[3] == '8' && sig[4] == '7' ? GifVersion::Gif87a : GifVersion::Gif89a);
        Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
        ASSERT_EQ(p.width(), 2);
        EXPECT_EQ(p.pixel(0, 0), kGreen);
        EXPECT_EQ(p.pixel(1, 0), kBlue);
    }
}

TEST(RxGifReader, RefusalsCarryTheUnitsTexts) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    // Appends a valid 1 x 1 image of pixel 0 and the trailer, so only the header part of each case
    // is at fault.
    auto image = [](GifBuilder g) {
        return g.image(1, 1, 0, {}, 2, PackCodes({{4, 3}, {0, 3}, {5, 3}})).trailer().bytes;
    };
    Case cases[] = {
        {"not a GIF", {'B', 'M', 0, 0, 0, 0, 0, 0}, "Unknown GIF version"},
        {"version 88a", GifBuilder(1, 1, kFour, "GIF88a").bytes, "Unknown GIF version"},
        {"three bytes", {'G', 'I', 'F'}, "Unknown GIF version"},
        {"unknown extension", image(std::move(GifBuilder(1, 1, kFour).raw({0x21, 0x7A, 0}))),
         "Unrecognized extension block: 7a"},
        {"no colour table", image(GifBuilder(1, 1, {})),
         "Wrong number of colors; must be a power of 2"},
        {"garbage after a comment",
         GifBuilder(1, 1, kFour).raw({0x21, 0xFE, 1, 'x', 0, 'Q', 'Q'}).bytes, "Stream read error"},
        {"garbage before any image", GifBuilder(1, 1, kFour).raw({'Q', 0x3B}).bytes,
         "Stream read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadGifPicture(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphicOperation& e) {
            // Each refusal carries exactly the listed text. The unknown extension label appears in
            // hex.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(RxGifReader, EmptyOrFramelessFilesGiveNoPicture) {
    // No bytes and a header-only file both give an empty picture rather than an exception.
    EXPECT_TRUE(ReadGifPicture(nullptr, 0).empty());
    GifBuilder g(5, 5, kFour);
    EXPECT_TRUE(ReadGifPicture(g.bytes.data(), g.bytes.size()).empty());
    // Appends two comment extensions and the trailer, but no image.
    g.raw({0x21, 0xFE, 2, 'h', 'i', 0, 0x21, 0xFE, 1, '!', 0}).trailer();
    TGIFImage image;
    image.LoadFromStream(g.bytes.data(), g.bytes.size());
    // With no frames, CurrentFrame stays at -1.
    EXPECT_EQ(image.CurrentFrame, -1);
    // The two comments appear as their texts with a line-break entry between them.
    EXPECT_EQ(image.Data->CommentLines, (std::vector<std::string>{"hi", "\r\n\r\n", "!"}));
}

TEST(RxGifReader, CodeSizeOneIsReadAsTwoAndMarksTheFrameDamaged) {
    GifBuilder g(3, 1, kFour);
    // Code size 1 is read as 2, so clear is 4 and codes start at 3 bits. After the clear, 3 adds
    // no entry, while 2 adds code 6 and 1 adds code 7. The table then holds 8 codes, so the end
    // code 5 is read at 4 bits.
    g.image(3, 1, 0, {}, 1, PackCodes({{4, 3}, {3, 3}, {2, 3}, {1, 3}, {5, 4}})).trailer();
    TGIFImage image;
    image.LoadFromStream(g.bytes.data(), g.bytes.size());
    ASSERT_EQ(image.FrameList.size(), 1u);
    EXPECT_TRUE(image.FrameList[0]->DataDamaged);
    const Picture& p = *image.FrameList[0]->FrameBitmap;
    EXPECT_EQ(p.pixel(0, 0), kDark);
    EXPECT_EQ(p.pixel(1, 0), kBlue);
    EXPECT_EQ(p.pixel(2, 0), kGreen);
}

TEST(RxGifReader, TruncatedDataShowsWhatDecodedAndColourZeroForTheRest) {
    // 4 x 2 of pixel 2, then the data stops after three pixels.
    auto payload = PackCodes({{4, 3}, {2, 3}, {6, 3}});
    GifBuilder g(4, 2, kFour);
    // The image ends with no terminator and no trailer.
    g.image(4, 2, 0, {}, 2, payload, false);
    Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
    ASSERT_EQ(p.width(), 4);
    EXPECT_EQ(p.pixel(0, 0), kBlue);
    EXPECT_EQ(p.pixel(1, 0), kBlue);
    EXPECT_EQ(p.pixel(2, 0), kBlue);
    // Pixels that were never decoded take index 0, which is red.
    EXPECT_EQ(p.pixel(3, 0), kRed);
    EXPECT_EQ(p.pixel(3, 1), kRed);

    // A sub-block length past the end of the file marks the frame damaged.
    g.bytes[g.bytes.size() - payload.size() - 1] = 200;
    TGIFImage image;
    image.LoadFromStream(g.bytes.data(), g.bytes.size());
    EXPECT_TRUE(image.FrameList[0]->DataDamaged);
    // Pixels decoded before the damage are kept.
    EXPECT_EQ(image.FrameList[0]->FrameBitmap->pixel(2, 0), kBlue);
}

TEST(RxGifReader, TransparentColourStaysWhite) {
    // Pixels 0 1 2 3 with index 1 transparent; index 3's colour equals
    // index 1's, so it is left out as well (the key is a colour).
    std::vector<GifRgb> table = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 0}};
    // After the clear, 0, 1 and 2 are read at 3 bits. Codes 1 and 2 add entries 6 and 7, so 3 and
    // the end code are read at 4 bits.
    auto payload = PackCodes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> controls; // graphic control extensions in order
        bool keyed;
    };
    Case cases[] = {
        {"keyed", {0x21, 0xF9, 4, 1, 0, 0, 1, 0}, true},
        {"flag clear", {0x21, 0xF9, 4, 0, 0, 0, 1, 0}, false},
        {"index beyond table keeps the earlier key",
         {0x21, 0xF9, 4, 1, 0, 0, 1, 0, 0x21, 0xF9, 4, 1, 0, 0, 9, 0},
         true},
        {"a later control without the flag removes it",
         {0x21, 0xF9, 4, 1, 0, 0, 1, 0, 0x21, 0xF9, 4, 0, 0, 0, 1, 0},
         false},
        {"plain text drops the control before it",
         {0x21, 0xF9, 4, 1, 0, 0, 1, 0, 0x21, 0x01, 12, 0,   0,
          0,    0,    0, 0, 0, 0, 0, 0, 0,    0,    1,  'x', 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifBuilder g(4, 1, table);
        // The control extensions go between the header and the image, in the order given.
        g.bytes.insert(g.bytes.end(), c.controls.begin(), c.controls.end());
        g.image(4, 1, 0, {}, 2, payload).trailer();
        Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
        ASSERT_EQ(p.width(), 4);
        EXPECT_EQ(p.pixel(0, 0), kRed);
        // Keyed pixels read as white, and so does index 3, which has the same colour as the
        // transparent index 1.
        EXPECT_EQ(p.pixel(1, 0), c.keyed ? kWhite : kGreen);
        EXPECT_EQ(p.pixel(2, 0), kBlue);
        EXPECT_EQ(p.pixel(3, 0), c.keyed ? kWhite : kGreen);
    }
}

// Draw is kept as the image classes' drawing interface; the program reads
// through ReadGifPicture.
TEST(RxGifReader, LocalTableReplacesGlobalAndShortTablesFillWithGray) {
    // Global table of 4, local table of 2 (1 bit): index 2 and 3 are outside
    // the local table; the 1-bit bitmap keeps their low bit.
    std::vector<GifRgb> local = {{1, 1, 1}, {2, 2, 2}};
    GifBuilder g(4, 1, kFour);
    // Flags 0x80 with size bits 0 declare a 2-entry local table that replaces the global one.
    g.image(4, 1, 0x80, local, 2, PackCodes({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}))
        .trailer();
    Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(1, 1, 1));
    EXPECT_EQ(p.pixel(1, 0), Picture::rgb(2, 2, 2));
    EXPECT_EQ(p.pixel(2, 0), Picture::rgb(1, 1, 1));
    EXPECT_EQ(p.pixel(3, 0), Picture::rgb(2, 2, 2));

    // A 3-bit local table with 8 entries in a 4-bit bitmap: index 9 of a
    // 4-bit code is gray.
    std::vector<GifRgb> eight(8, GifRgb{5, 5, 5});
    GifBuilder h(2, 1, kFour);
    // Flags 0x82 declare an 8-entry local table. Code size 4 puts clear at 16 and end at 17, with
    // codes read at 5 bits. Pixel 0 is index 9 and pixel 1 is index 7.
    h.image(2, 1, 0x82, eight, 4, PackCodes({{16, 5}, {9, 5}, {7, 5}, {17, 5}})).trailer();
    Picture q = ReadGifPicture(h.bytes.data(), h.bytes.size());
    EXPECT_EQ(q.pixel(0, 0), Picture::rgb(128, 128, 128));
    EXPECT_EQ(q.pixel(1, 0), Picture::rgb(5, 5, 5));
}

TEST(RxGifReader, ZeroFrameSizeTakesTheLogicalScreen) {
    GifBuilder g(3, 2, kFour);
    // A descriptor size of 0 x 0 takes the 3 x 2 screen. Only one pixel (dark) is decoded, and the
    // rest take colour 0.
    g.image(0, 0, 0, {}, 2, PackCodes({{4, 3}, {3, 3}, {5, 3}})).trailer();
    Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 2);
    EXPECT_EQ(p.pixel(0, 0), kDark);
    EXPECT_EQ(p.pixel(2, 1), kRed);
}

TEST(RxGifReader, OnlyTheFirstFrameIsDecoded) {
    auto one = PackCodes({{4, 3}, {1, 3}, {5, 3}});
    GifBuilder g(1, 1, kFour);
    // An application extension whose second sub-block holds a loop count, low byte first.
    g.raw({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0x50, 0xC3,
           0});
    g.image(1, 1, 0, {}, 2, one);
    // The second image's data is invalid, so it passes only if frames after the first are never
    // decoded.
    g.image(1, 1, 0, {}, 2, {0xFF, 0xFF, 0xFF}).trailer(); // rubbish, never decoded
    TGIFImage image;
    image.LoadFromStream(g.bytes.data(), g.bytes.size());
    ASSERT_EQ(image.FrameList.size(), 2u);
    EXPECT_TRUE(image.FrameList[0]->FrameBitmap);
    // The second frame is listed but has no bitmap.
    EXPECT_FALSE(image.FrameList[1]->FrameBitmap);
    EXPECT_TRUE(image.LoopEnabled);
    EXPECT_EQ(image.LoopCount, 30000); // 50000 limited
    EXPECT_EQ(ReadGifPicture(g.bytes.data(), g.bytes.size()).pixel(0, 0), kGreen);
}

TEST(RxGifReader, HugeFrameWithTinyDataIsRefusedQuickly) {
    GifBuilder g(65535, 65535, kFour);
    g.image(65535, 65535, 0, {}, 2, PackCodes({{4, 3}, {1, 3}})).trailer();
    const auto start = std::chrono::steady_clock::now();
    // A 65535 x 65535 frame is refused with EOutOfResources. The timing check requires the refusal
    // within two seconds.
    EXPECT_THROW(ReadGifPicture(g.bytes.data(), g.bytes.size()), EOutOfResources);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(RxGifReader, FilesOfCountlessTinyImagesKeepOnlySoMany) {
    GifBuilder g(1, 1, kFour);
    const auto one = PackCodes({{4, 3}, {1, 3}, {5, 3}});
    for (int i = 0; i < 70000; ++i) g.image(1, 1, 0, {}, 2, one);
    g.trailer();
    TGIFImage image;
    image.LoadFromStream(g.bytes.data(), g.bytes.size());
    // The frame list stops at 65536 entries and the file is marked damaged. The first frame is
    // still decoded.
    EXPECT_EQ(image.FrameList.size(), 65536u);
    EXPECT_TRUE(image.DataDamaged);
    EXPECT_EQ(image.FrameList[0]->FrameBitmap->pixel(0, 0), kGreen);
}

TEST(RxGifReader, BrokenCodeChainsEndTheFrameQuietly) {
    // Codes beyond the table, a code right after a clear that is no pixel,
    // and a stream with no clear code at all decode without failing.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint32_t first;
    };
    Case cases[] = {
        {"no clear code", PackCodes({{1, 3}, {6, 3}, {5, 3}}), kGreen},
        {"no clear code before a table code", PackCodes({{2, 3}, {0, 3}, {6, 3}, {5, 3}}), kBlue},
        {"code far beyond the table", PackCodes({{4, 3}, {2, 3}, {7, 3}, {7, 3}, {5, 3}}), kBlue},
        {"table code after clear", PackCodes({{4, 3}, {7, 3}, {1, 3}, {5, 3}}), 0xff808080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifBuilder g(3, 1, kFour);
        g.image(3, 1, 0, {}, 2, c.payload).trailer();
        Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
        ASSERT_EQ(p.width(), 3);
        EXPECT_EQ(p.pixel(0, 0), c.first);
    }
    // Without a leading clear the first code adds no entry: 2, 0, then 6 is "2 0".
    GifBuilder g(4, 1, kFour);
    g.image(4, 1, 0, {}, 2, PackCodes({{2, 3}, {0, 3}, {6, 3}, {5, 3}})).trailer();
    Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
    // The three pixels after the first come from codes 0, 6 and end: red, then the string 2 0 as
    // blue and red.
    EXPECT_EQ(p.pixel(1, 0), kRed);
    EXPECT_EQ(p.pixel(2, 0), kBlue);
    EXPECT_EQ(p.pixel(3, 0), kRed);
}

TEST(RxGifReader, CodeSizeBelowTheTableDepthStillUsesTheStringTable) {
    // A 256-colour table coded with 2-bit pixels: code 6 is the string "1 1",
    // not pixel 6.
    std::vector<GifRgb> table(256, GifRgb{7, 7, 7});
    table[1] = {0, 255, 0};
    GifBuilder g(4, 1, table);
    // Codes 1 and 1 add entry 6, which is 1 1, and the 6 gives two more green pixels. Entries 6
    // and 7 fill 8 codes, so the end code is read at 4 bits.
    g.image(4, 1, 0, {}, 2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 4}})).trailer();
    Picture p = ReadGifPicture(g.bytes.data(), g.bytes.size());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.pixel(x, 0), kGreen) << x;
}
