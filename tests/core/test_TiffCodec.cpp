// The TIFF reader against ImageMagick decoding the same files (made here by
// ImageMagick and libtiff's tools), damaged and hostile files.

#include "formats/PictureFormats.h"
#include "formats/TiffCodec.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Passes the vector's own pointer and size, so the empty case in the damaged list reaches the
// reader with a size of zero.
Picture Decode(const std::vector<std::uint8_t>& bytes) {
    return ReadTiffPicture(bytes.data(), bytes.size());
}

// Skips every test here when ImageMagick's convert is missing; SetUp writes the two 53 × 41
// sources, one opaque and one with alpha, that each case converts from.
class TiffFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
        // 53 × 41 is not a multiple of 16, so the 16 × 16 tiled case ends in partial tiles (53 = 3
        // · 16 + 5).
        WritePngRgba(dir / "opaque.png", 53, 41,
                     [](int x, int y) { return TestPixel(x, y, 53, false); });
        WritePngRgba(dir / "alpha.png", 53, 41,
                     [](int x, int y) { return TestPixel(x, y, 53, true); });
    }
    // Runs convert from the source through the options to the output; a nonzero exit is recorded
    // as a failure, but the path is still returned so the remaining cases run.
    std::string make(const std::string& name, const std::string& options,
                     const std::string& source = "opaque.png") {
        const std::string out = dir / name;
        EXPECT_EQ(Shell("convert " + Quote(dir / source) + " " + options + " " + Quote(out)), 0)
            << name;
        return out;
    }
    // ImageMagick's own decode of the first page, 8 bits a sample.
    RgbaImage oracle(const std::string& file, const std::string& options = "") {
        // On failure the image stays default-constructed and the test is marked failed.
        RgbaImage image;
        EXPECT_TRUE(ImageMagickRgba(file, options + " -depth 8", image)) << file;
        return image;
    }
    TempDir dir{"quorvel-tiff"};
};

TEST_F(TiffFiles, LayoutsAndCompressionsMatchImageMagick) {
    // libtiff takes the high byte of 16-bit samples and colour maps and
    // premultiplies alpha before we blend, where ImageMagick rounds: one
    // level apart at most.
    struct Case {
        const char* name;
        const char* options;
        const char* source;
        // Largest per-channel difference accepted from MaxDifference for this case.
        int tolerance;
    } cases[] = {
        {"rgb.tif", "-compress None", "opaque.png", 0},
        {"lzw.tif", "-compress LZW", "opaque.png", 0},
        {"zip.tif", "-compress Zip", "opaque.png", 0},
        {"packbits.tif", "-compress RLE", "opaque.png", 0},
        {"jpeg.tif", "-compress JPEG -quality 90", "opaque.png", 1},
        {"rgb16.tif", "-depth 16 -compress Zip", "opaque.png", 1},
        {"grey8.tif", "-colorspace Gray -depth 8", "opaque.png", 0},
        {"grey16.tif", "-colorspace Gray -depth 16", "opaque.png", 1},
        {"grey4.tif", "-colorspace Gray -depth 4", "opaque.png", 0},
        {"bilevel.tif", "-monochrome -compress Group4", "opaque.png", 0},
        {"bilevel-none.tif", "-monochrome -compress None", "opaque.png", 0},
        {"palette.tif", "-colors 50 -type Palette", "opaque.png", 1},
        {"rgba.tif", "-compress LZW", "alpha.png", 1},
        {"rgba16.tif", "-depth 16", "alpha.png", 1},
        {"grey-alpha.tif", "-colorspace Gray -type GrayscaleAlpha", "alpha.png", 1},
        {"cmyk.tif", "-colorspace CMYK", "opaque.png", 2},
        {"tiled.tif", "-define tiff:tile-geometry=16x16 -compress Zip", "opaque.png", 0},
        {"big-endian.tif", "-endian MSB -compress LZW", "opaque.png", 0},
    };
    for (const Case& c : cases) {
        const std::string file = make(c.name, c.options, c.source);
        const RgbaImage expected = oracle(file);
        // MaxDifference gives a negative number when the sizes differ, so that is checked apart
        // from the tolerance.
        const int difference = MaxDifference(LoadPictureFile(file), expected);
        EXPECT_GE(difference, 0) << c.name << ": size differs";
        EXPECT_LE(difference, c.tolerance) << c.name;
    }
}

// The second page is 20 × 30 with x and y swapped, so a reader taking it would fail the size check
// against the first page.
TEST_F(TiffFiles, TheFirstPageIsRead) {
    WritePngRgba(dir / "second.png", 20, 30,
                 [](int x, int y) { return TestPixel(y, x, 30, false); });
    const std::string file = dir / "pages.tif";
    ASSERT_EQ(Shell("convert " + Quote(dir / "opaque.png") + " " + Quote(dir / "second.png") + " " +
                    Quote(file)),
              0);
    // Compared with ImageMagick's decode of the first source, with no level of difference allowed.
    EXPECT_EQ(MaxDifference(LoadPictureFile(file), oracle(dir / "opaque.png")), 0);
}

// A picture taller than one band of decoding (about a megapixel): the bands
// join without a seam in every layout, progress is reported on the way, and a
// stop asked for ends the reading after the first band.
TEST_F(TiffFiles, TallPicturesAreReadInBandsAndCanBeStopped) {
    // ImageMagick's policy allows 16000 pixels a side: two bands.
    const int width = 100, height = 16000;
    // Every third row gets the alpha variant of TestPixel, so the bands cross rows with and
    // without transparency.
    WritePngRgba(dir / "tall.png", width, height,
                 [](int x, int y) { return TestPixel(x, y / 7 + x % 5, width, y % 3 == 0); });
    struct Case {
        const char* name;
        const char* options;
        int tolerance;
    } cases[] = {
        {"strips.tif", "-define tiff:rows-per-strip=7 -compress LZW", 1},
        {"tiles.tif", "-define tiff:tile-geometry=16x16 -compress Zip", 1},
        {"jpeg.tif", "-alpha off -define tiff:rows-per-strip=16 -compress JPEG", 2},
        // libtiff chops one uncompressed strip into many.
        {"one-strip.tif", "-define tiff:rows-per-strip=16000 -compress None", 1},
    };
    for (const Case& c : cases) {
        const std::string file = make(c.name, c.options, "tall.png");
        const int difference = MaxDifference(LoadPictureFile(file), oracle(file));
        EXPECT_GE(difference, 0) << c.name << ": size differs";
        EXPECT_LE(difference, c.tolerance) << c.name;

        // A full load must report exactly the file's byte count.
        const auto size = std::int64_t(ReadBytes(file).size());
        WorkProgress progress;
        {
            // Makes this gauge the current one until the block ends, so LoadPictureFile reports
            // into it without a parameter.
            const WorkProgressScope scope(&progress);
            LoadPictureFile(file);
        }
        EXPECT_EQ(progress.done(), size) << c.name;

        WorkProgress stopped;
        // The stop is asked before reading starts; the reader must throw EAbort after some bytes
        // but before the last, so done lies strictly between 0 and the file size.
        stopped.answer(true);
        const WorkProgressScope scope(&stopped);
        EXPECT_THROW(LoadPictureFile(file), EAbort) << c.name;
        EXPECT_GT(stopped.done(), 0) << c.name;
        EXPECT_LT(stopped.done(), size) << c.name;
    }
}

// Each cut copy must throw ETiff, and nothing may be written to stderr while they are read.
TEST_F(TiffFiles, DamagedFilesAreRefusedSilently) {
    const auto whole = ReadBytes(make("d.tif", "-compress Zip"));
    const auto plain = ReadBytes(make("p.tif", "-compress None"));
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)},
        {plain.begin(), plain.begin() + std::ptrdiff_t(plain.size() / 2)},
        {whole.begin(), whole.begin() + 8},
        {'I', 'I', 42, 0},
        {},
    };
    CapturedStderr err;
    for (const auto& bytes : damaged)
        EXPECT_THROW(Decode(bytes), ETiff) << bytes.size() << " bytes";
    EXPECT_EQ(err.text(), "");
}

TEST_F(TiffFiles, SizesAreCheckedBeforeAllocating) {
    const std::string file = make("s.tif", "-compress Zip");
    // 53 · 41 · 2 = 4346, below the 8692 bytes a 53 × 41 picture of 32-bit pixels takes, so the
    // load must stop with EOutOfResources; 0 then lifts the ceiling for what follows.
    SetAllocationCeiling(53 * 41 * 2);
    EXPECT_THROW(LoadPictureFile(file), EOutOfResources);
    SetAllocationCeiling(0);

    // TIFF tags 256 and 257 are the image width and length; rewriting them claims 10¹⁰ pixels over
    // a file of a few kilobytes, which must be refused as ETiff, quietly.
    if (!HaveTool("tiffset")) GTEST_SKIP() << "libtiff-tools not installed";
    // The same few bytes declaring 100000 x 100000 pixels.
    ASSERT_EQ(
        Shell("tiffset -s 256 100000 " + Quote(file) + " && tiffset -s 257 100000 " + Quote(file)),
        0);
    CapturedStderr err;
    EXPECT_THROW(LoadPictureFile(file), ETiff);
    EXPECT_EQ(err.text(), "");
}

} // namespace
