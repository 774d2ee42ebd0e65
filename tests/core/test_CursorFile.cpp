/*
 * Tests the writing and reading of cursor files. A 32 x 32, 16-colour indexed picture is written
 * as a static or animated cursor and read back into ARGB CursorFrames, and animated files keep
 * their frame order, rates and hot spots. Damaged files come from a good file with one 32-bit
 * little-endian field overwritten, located by its chunk tag or fixed offset, and must raise
 * EInvalidCursor. Truncated or byte-flipped input must either read or throw that exception and
 * nothing else.
 */
#include "formats/CursorFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorvel;

namespace {

// A 32 x 32 picture: index = (x + y) % 16, the left column transparent.
IndexedCursorImage Pattern(int hotX, int hotY, std::uint8_t shift = 0) {
    IndexedCursorImage img;
    img.HotX = hotX;
    img.HotY = hotY;
    // Gives entries 1 to 15 distinct non-zero colours, so an index mix-up shows up as a wrong
    // pixel.
    for (int i = 0; i < 16; ++i) img.Palette[i] = std::uint32_t(i * 0x101010 + 0x010203);
    img.Palette[0] = 0; // black: the screen where the mask is set
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The shift makes each animation frame differ, so frames read back in the wrong order
            // fail the comparison.
            img.Indices.push_back(std::uint8_t((x + y + shift) % 16));
            // Only column 0 is masked, and it is truly transparent only in rows where (0 + y +
            // shift) % 16 is 0, the black entry.
            img.Transparent.push_back(x == 0);
        }
    return img;
}

// A masked black pixel must come back with alpha 0, and an unmasked pixel must come back exactly
// as its palette colour with alpha 0xff. Masked pixels of any other colour are not checked here.
void ExpectPicture(const CursorFrame& f, const IndexedCursorImage& img) {
    ASSERT_EQ(f.Width, img.Width);
    ASSERT_EQ(f.Height, img.Height);
    EXPECT_EQ(f.HotX, img.HotX);
    EXPECT_EQ(f.HotY, img.HotY);
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            // Row-major index shared by Indices, Transparent and Pixels.
            const std::size_t i = std::size_t(y * img.Width + x);
            const std::uint32_t px = f.Pixels[i];
            if (img.Transparent[i] && img.Palette[img.Indices[i]] == 0) {
                EXPECT_EQ(px >> 24, 0u) << x << "," << y;
            } else if (!img.Transparent[i]) {
                ASSERT_EQ(px, 0xff000000u | img.Palette[img.Indices[i]]) << x << "," << y;
            }
        }
}

// Writes v little-endian, low byte first, over four existing bytes; at + 3 must lie inside d.
void PutU32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Returns the offset of the first match of the four-byte tag, or SIZE_MAX. Callers add to the
// result directly, so the tag must be present.
std::size_t Find(const std::vector<std::uint8_t>& d, const char* tag) {
    for (std::size_t i = 0; i + 4 <= d.size(); ++i)
        if (std::memcmp(d.data() + i, tag, 4) == 0) return i;
    return SIZE_MAX;
}

} // namespace

TEST(CursorFile, StaticCursorRoundTrip) {
    const IndexedCursorImage img = Pattern(12, 1);
    const auto bytes = WriteCursorFile(img);
    // The size follows the standard layout: 6-byte header, 16-byte directory entry, 40-byte bitmap
    // header, 16 x 4 palette bytes, 32 x 32 pixels at 4 bits (512), and a 1-bit mask of 32 rows of
    // 4 bytes (128).
    EXPECT_EQ(bytes.size(), 6u + 16 + 40 + 64 + 512 + 128);
    EXPECT_FALSE(IsAnimatedCursorData(bytes));
    ExpectPicture(ReadCursorFile(bytes), img);
}

TEST(CursorFile, MaskedColouredPixelsShowBlack) {
    IndexedCursorImage img = Pattern(0, 0);
    // Masks every pixel, so a coloured index under the mask is decoded as well as black.
    img.Transparent.assign(img.Transparent.size(), 1);
    const CursorFrame f = ReadCursorFile(WriteCursorFile(img));
    // Pixel 0 has index 0 (black), so it reads as transparent; pixel 1 has index 1, a non-zero
    // colour under the mask.
    EXPECT_EQ(f.Pixels[0] >> 24, 0u);    // index 0, black: transparent
    EXPECT_EQ(f.Pixels[1], 0xff000000u); // would invert the screen
}

TEST(CursorFile, AnimatedRoundTripKeepsOrderRatesAndHotSpots) {
    // frames is how many distinct pictures are stored. sequence lists the frame shown at each step
    // and may repeat or revisit frames, and rates gives one rate per step.
    struct Case {
        const char* name;
        std::size_t frames;
        std::vector<std::uint32_t> sequence, rates;
    } cases[] = {
        {"in order, varied rates",
         15,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 40, 5, 5, 5}},
        {"sequence, one rate", 5, {0, 1, 2, 1, 0, 3, 4, 3}, {3, 3, 3, 3, 3, 3, 3, 3}},
        {"sequence, varied rates", 3, {0, 1, 2, 1}, {5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        std::vector<IndexedCursorImage> frames;
        for (std::size_t i = 0; i < c.frames; ++i)
            frames.push_back(Pattern(16, 15, std::uint8_t(i)));
        const auto bytes = WriteAnimatedCursor(frames, c.sequence, c.rates);
        ASSERT_TRUE(IsAnimatedCursorData(bytes)) << c.name;
        const AnimatedCursor ani = ReadAnimatedCursor(bytes);
        ASSERT_EQ(ani.Frames.size(), c.frames) << c.name;
        EXPECT_EQ(ani.Sequence, c.sequence) << c.name;
        EXPECT_EQ(ani.Rates, c.rates) << c.name;
        for (std::size_t i = 0; i < c.frames; ++i) ExpectPicture(ani.Frames[i], frames[i]);
    }
}

TEST(CursorFile, WithoutOrderChunkStepsCycleTheFrames) {
    std::vector<IndexedCursorImage> frames{Pattern(1, 1), Pattern(1, 1, 3)};
    auto bytes = WriteAnimatedCursor(frames, {0, 1}, {4, 4});
    // Claim four steps: without a "seq " chunk they run 0, 1, 0, 1.
    PutU32(bytes, Find(bytes, "anih") + 8 + 8, 4);
    const AnimatedCursor ani = ReadAnimatedCursor(bytes);
    EXPECT_EQ(ani.Sequence, (std::vector<std::uint32_t>{0, 1, 0, 1}));
    EXPECT_EQ(ani.Rates, (std::vector<std::uint32_t>{4, 4, 4, 4}));
}

TEST(CursorFile, DamagedAnimatedFilesAreRefused) {
    std::vector<IndexedCursorImage> frames{Pattern(1, 1), Pattern(2, 2, 1), Pattern(3, 3, 2)};
    const auto good = WriteAnimatedCursor(frames, {0, 1, 2, 1}, {5, 6, 7, 8});
    // Both offsets point at chunk data, past the 8-byte tag and size. The cases below patch fields
    // relative to them; anih - 4 is the anih chunk's own size field.
    const std::size_t anih = Find(good, "anih") + 8;
    const std::size_t seq = Find(good, "seq ") + 8;
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"RIFF size past the end", 4, 0x7ffffff0},
        {"no frames", anih + 4, 0},
        {"more frames than stored", anih + 4, 4},
        {"absurd frame count", anih + 4, 0xffffffff},
        {"more steps than the order holds", anih + 8, 5},
        {"absurd step count", anih + 8, 0xffffffff},
        {"order names a missing frame", seq + 4, 3},
        {"raw bitmap frames", anih + 32, 2},
        {"chunk size past the end", anih - 4, 0xfffffff0},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so exactly one field is damaged.
        auto bad = good;
        PutU32(bad, c.at, c.value);
        EXPECT_THROW(ReadAnimatedCursor(bad), EInvalidCursor) << c.name;
    }
}

TEST(CursorFile, DamagedStaticFilesAreRefused) {
    // Offsets follow the standard layout: the directory entry starts at 6, its image size is at 14
    // and its image offset at 18. The bitmap header starts at 22, with width at +4, height at +8,
    // planes and bit count at +12, and compression at +16.
    const auto good = WriteCursorFile(Pattern(0, 0));
    struct Case {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"image offset past the end", 18, 0xfffffff0},
        {"image size past the end", 14, 0x7fffffff},
        {"huge width", 22 + 4, 100000},
        {"negative height", 22 + 8, 0xffffffc0},
        {"odd depth", 22 + 12, 0x00030001},
        {"compressed", 22 + 16, 2},
        {"header size past the picture", 22, 5000},
    };
    for (const auto& c : cases) {
        auto bad = good;
        PutU32(bad, c.at, c.value);
        EXPECT_THROW(ReadCursorFile(bad), EInvalidCursor) << c.name;
    }
    // Empty input is refused as well.
    EXPECT_THROW(ReadCursorFile({}), EInvalidCursor);
}

// Every truncation and every flipped byte either reads or fails in order.
TEST(CursorFile, TruncatedAndFlippedInputNeverCrashes) {
    std::vector<IndexedCursorImage> frames{Pattern(1, 1), Pattern(2, 2, 1)};
    const auto ani = WriteAnimatedCursor(frames, {0, 1, 0}, {2, 3, 4});
    // Tries every prefix shorter than the whole file. Only EInvalidCursor is caught, so any other
    // exception or a crash fails the test.
    for (std::size_t n = 0; n < ani.size(); ++n) {
        std::vector<std::uint8_t> cut(ani.begin(), ani.begin() + std::ptrdiff_t(n));
        try {
            ReadAnimatedCursor(cut);
        } catch (const EInvalidCursor&) {
        }
    }
    // Flips every third byte. When the damaged file still reads, every step must name a frame that
    // exists.
    for (std::size_t i = 0; i < ani.size(); i += 3) {
        auto flipped = ani;
        flipped[i] ^= 0xa5;
        try {
            const AnimatedCursor a = ReadAnimatedCursor(flipped);
            for (std::uint32_t s : a.Sequence) EXPECT_LT(s, a.Frames.size());
        } catch (const EInvalidCursor&) {
        }
    }
}
