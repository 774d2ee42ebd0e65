// The WebP reader against dwebp and Pillow decoding the same files (made here
// by cwebp and img2webp), damaged and hostile files, and the writer read back
// by our reader, dwebp and Pillow.

#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
#include "formats/WebpCodec.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Passes the vector's own pointer and size straight to the reader.
Picture Decode(const std::vector<std::uint8_t>& bytes) {
    return ReadWebpPicture(bytes.data(), bytes.size());
}

// TestPixel packs alpha in its low byte; shifting it off and setting the top byte makes an opaque
// pixel with red in bits 16–23, the layout the lossy test reads back.
Picture TestPicture(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setPixel(x, y, 0xff000000u | TestPixel(x, y, w, false) >> 8);
    return p;
}

// Skips every test here when cwebp or dwebp is missing; SetUp writes 67 × 45 opaque and alpha
// sources.
class WebpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("cwebp") || !HaveTool("dwebp")) GTEST_SKIP() << "cwebp/dwebp not installed";
        WritePngRgba(dir / "opaque.png", 67, 45,
                     [](int x, int y) { return TestPixel(x, y, 67, false); });
        WritePngRgba(dir / "alpha.png", 67, 45,
                     [](int x, int y) { return TestPixel(x, y, 67, true); });
    }
    std::string make(const std::string& name, const std::string& options,
                     const std::string& source) {
        const std::string out = dir / name;
        EXPECT_EQ(
            Shell("cwebp -quiet " + options + " " + Quote(dir / source) + " -o " + Quote(out)), 0)
            << name;
        return out;
    }
    TempDir dir{"quorvel-webp"};
};

TEST_F(WebpFiles, StillFilesMatchDwebpBlendedOverWhite) {
    struct Case {
        const char* name;
        const char* options;
        const char* source;
    } cases[] = {
        {"lossless.webp", "-lossless", "opaque.png"},
        {"lossy.webp", "-q 80", "opaque.png"},
        {"lossless-alpha.webp", "-lossless -exact", "alpha.png"},
        {"lossy-alpha.webp", "-q 80 -alpha_q 100", "alpha.png"},
    };
    for (const Case& c : cases) {
        const std::string file = make(c.name, c.options, c.source);
        // dwebp's PNG of the same file is the oracle, and no difference is allowed.
        ASSERT_EQ(Shell("dwebp " + Quote(file) + " -o " + Quote(file + ".png")), 0) << c.name;
        RgbaImage oracle;
        ASSERT_TRUE(ReadPngRgba(file + ".png", oracle)) << c.name;
        EXPECT_EQ(MaxDifference(Decode(ReadBytes(file)), oracle), 0) << c.name;
    }
}

// Files of many pieces (the reader feeds libwebp a quarter megabyte at a
// time): the pieces join, progress is reported on the way, and a stop asked
// for ends the reading after the first piece.
TEST_F(WebpFiles, LargeFilesAreReadInPiecesAndCanBeStopped) {
    // Noise, which no coder shrinks much: about a megabyte either way.
    WritePngRgba(dir / "noise.png", 700, 500, [](int x, int y) {
        // Mixes x and y into one value whose upper bytes give the colour.
        std::uint32_t v = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        // The low byte is alpha: for x = 47, 47 % 50 = 47 ≥ 45, so the byte is the mixed low byte
        // OR 0x80, somewhere between 128 and 255; elsewhere it is 255.
        return (v ^ v >> 15) | (x % 50 < 45 ? 0xffu : 0x80u); // some rows of columns see-through
    });
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"noise-lossless.webp", "-lossless -exact"},
        {"noise-lossy.webp", "-q 100 -alpha_q 100"},
    };
    for (const Case& c : cases) {
        const std::string file = make(c.name, c.options, "noise.png");
        const auto size = std::int64_t(ReadBytes(file).size());
        // 1 << 18 = 262144 bytes is the piece size; a smaller file would leave the stop after the
        // first piece untested.
        ASSERT_GT(size, 1 << 18) << c.name << ": one piece only";
        ASSERT_EQ(Shell("dwebp " + Quote(file) + " -o " + Quote(file + ".png")), 0) << c.name;
        RgbaImage oracle;
        ASSERT_TRUE(ReadPngRgba(file + ".png", oracle)) << c.name;

        WorkProgress progress;
        {
            const WorkProgressScope scope(&progress);
            EXPECT_EQ(MaxDifference(LoadPictureFile(file), oracle), 0) << c.name;
        }
        EXPECT_EQ(progress.done(), size) << c.name;

        WorkProgress stopped;
        stopped.answer(true);
        const WorkProgressScope scope(&stopped);
        EXPECT_THROW(LoadPictureFile(file), EAbort) << c.name;
        // A stop ends the read after exactly one piece of 262144 bytes.
        EXPECT_EQ(stopped.done(), 1 << 18) << c.name;
    }
}

// The first frame is alpha.png and the second is transposed, so taking the wrong frame changes
// pixels; Pillow's decode is the oracle.
TEST_F(WebpFiles, AnimationGivesItsFirstFrameOnTheCanvas) {
    const std::string python = PillowPython();
    if (!HaveTool("img2webp") || python.empty()) GTEST_SKIP() << "img2webp or Pillow not installed";
    WritePngRgba(dir / "second.png", 67, 45,
                 [](int x, int y) { return TestPixel(y, x, 45, false); });
    const std::string anim = dir / "anim.webp";
    ASSERT_EQ(Shell("img2webp -lossless " + Quote(dir / "alpha.png") + " -d 100 " +
                    Quote(dir / "second.png") + " -o " + Quote(anim)),
              0);
    RgbaImage oracle;
    ASSERT_TRUE(PillowRgba(python, anim, oracle));
    EXPECT_EQ(MaxDifference(Decode(ReadBytes(anim)), oracle), 0);
}

// Half a lossy file, the first 20 bytes (12 of RIFF header and 8 of a chunk header with no
// payload), half a lossless file with alpha, and the bare RIFF tag must each throw EWebP without
// writing to stderr.
TEST_F(WebpFiles, DamagedFilesAreRefusedSilently) {
    const auto whole = ReadBytes(make("lossy.webp", "-q 80", "opaque.png"));
    const auto lossless = ReadBytes(make("lossless.webp", "-lossless", "alpha.png"));
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)},
        {whole.begin(), whole.begin() + 20},
        {lossless.begin(), lossless.begin() + std::ptrdiff_t(lossless.size() / 2)},
        {'R', 'I', 'F', 'F'},
    };
    CapturedStderr err;
    for (const auto& bytes : damaged)
        EXPECT_THROW(Decode(bytes), EWebP) << bytes.size() << " bytes";
    EXPECT_EQ(err.text(), "");
}

// An animation header declaring the largest canvas, with nothing behind it.
std::vector<std::uint8_t> HugeCanvasHeader() {
    // The RIFF size 22 counts "WEBP" (4), the VP8X chunk header (8) and its 10 bytes of payload;
    // this leaves the flags byte and three zero bytes before the canvas size.
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W',  'E', 'B', 'P',
                                   'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0,   0,   0};
    // 16382 is written little-endian in 3 bytes: 0xFE, 0x3F, 0, for width and then height.
    const std::uint32_t side = 16383; // stored as side - 1, 24 bits
    for (int i = 0; i < 2; ++i)
        b.insert(b.end(), {std::uint8_t(side - 1), std::uint8_t((side - 1) >> 8), 0});
    return b;
}

TEST(WebpReader, SizesAreCheckedBeforeAllocating) {
    // A canvas of 16383 × 16383 with no data behind it must be refused as EWebP.
    EXPECT_THROW(Decode(HugeCanvasHeader()), EWebP);

    Picture big = TestPicture(600, 500);
    VectorSink file;
    WriteWebpPicture(big, 90, true, file);
    // 600 · 500 · 2 = 600000 is below the 1.2 million bytes of 32-bit pixels, so decoding this
    // lossless file must throw EOutOfResources.
    SetAllocationCeiling(600 * 500 * 2);
    EXPECT_THROW(Decode(file.bytes), EOutOfResources);
    SetAllocationCeiling(0);
    // With the ceiling lifted, the same bytes decode back to every pixel.
    EXPECT_EQ(MaxDifference(Decode(file.bytes), big), 0);
}

// The {90, true} options ask for lossless, so both our reader and dwebp must return the block
// exactly.
TEST_F(WebpFiles, LosslessWritingKeepsEveryPixel) {
    const Picture block = TestPicture(61, 37);
    EncodeAndWrite(block, PictureFormat::Webp, DefaultImageParams, dir / "cut.webp", {90, true});
    EXPECT_EQ(MaxDifference(LoadPictureFile(dir / "cut.webp"), block), 0);
    ASSERT_EQ(Shell("dwebp " + Quote(dir / "cut.webp") + " -o " + Quote(dir / "cut.png")), 0);
    RgbaImage oracle;
    ASSERT_TRUE(ReadPngRgba(dir / "cut.png", oracle));
    EXPECT_EQ(MaxDifference(block, oracle), 0);
}

TEST_F(WebpFiles, LossyWritingIsReadByDwebpAndPillow) {
    const Picture block = TestPicture(61, 37);
    for (int quality : {0, 50, 90, 100}) {
        const std::string file = dir / ("q" + std::to_string(quality) + ".webp");
        EncodeAndWrite(block, PictureFormat::Webp, DefaultImageParams, file, {quality, false});
        ASSERT_EQ(Shell("dwebp " + Quote(file) + " -o " + Quote(file + ".png")), 0) << quality;
        RgbaImage oracle;
        ASSERT_TRUE(ReadPngRgba(file + ".png", oracle));
        ASSERT_EQ(oracle.width, 61);
        ASSERT_EQ(oracle.height, 37);
        // Our reader sees what dwebp sees; a high quality stays near the block.
        EXPECT_EQ(MaxDifference(LoadPictureFile(file), oracle), 0) << quality;
        // Sums the absolute difference over red, green and blue: c = 0, 1, 2 shift the pixel by
        // 16, 8 and 0, in the same order as the oracle's channels.
        double total = 0;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x)
                for (int c = 0; c < 3; ++c)
                    total += std::abs(int(oracle.at(x, y)[c]) -
                                      int((block.pixel(x, y) >> (16 - 8 * c)) & 255));
        // The hard edges cost lossy coding some levels; swapped colour planes
        // or shifted rows would cost dozens.
        if (quality >= 90) {
            // The mean difference per channel of 61 · 37 · 3 samples must stay under 12 levels.
            EXPECT_LT(total / (61 * 37 * 3), 12.0) << quality;
        }
    }
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow not installed";
    // Pillow must open and load q90.webp and find it 61 × 37; the script's exit code carries the
    // result.
    EXPECT_EQ(
        Shell(python +
              " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
              "sys.exit(0 if im.size == (61, 37) else 1)' " +
              Quote(dir / "q90.webp")),
        0);
}

// Qualities of -1 and 101 must give the same bytes as 90, while the lossless flag must still
// change the output.
TEST(WebpWriter, QualityOutsideTheRangeIsNinety) {
    const Picture block = TestPicture(40, 30);
    VectorSink ninety, below, above, lossless;
    WriteWebpPicture(block, 90, false, ninety);
    WriteWebpPicture(block, -1, false, below);
    WriteWebpPicture(block, 101, false, above);
    WriteWebpPicture(block, 90, true, lossless);
    EXPECT_EQ(below.bytes, ninety.bytes);
    EXPECT_EQ(above.bytes, ninety.bytes);
    EXPECT_NE(lossless.bytes, ninety.bytes);
}

TEST(WebpWriter, TooLargeABlockIsRefusedBeforeAnyFile) {
    TempDir dir{"quorvel-webp"};
    // A side of 16384 is one past the 16383 limit, tried in each direction.
    for (const auto& [w, h] : {std::pair{16384, 1}, std::pair{1, 16384}}) {
        const Picture block(w, h);
        EXPECT_THROW(
            EncodeAndWrite(block, PictureFormat::Webp, DefaultImageParams, dir / "big.webp"),
            EOutOfResources);
        VectorSink sink;
        EXPECT_THROW(WriteWebpPicture(block, 90, false, sink), EOutOfResources);
        // Refused before anything reaches the sink.
        EXPECT_TRUE(sink.bytes.empty());
    }
    // The directory stays empty, so the refused saves left no file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The largest side allowed is written.
    EXPECT_NO_THROW(EncodeAndWrite(Picture(16383, 1), PictureFormat::Webp, DefaultImageParams,
                                   dir / "wide.webp"));
    // 16383, the largest allowed side, writes and reads back.
    EXPECT_EQ(LoadPictureFile(dir / "wide.webp").width(), 16383);
}

} // namespace
