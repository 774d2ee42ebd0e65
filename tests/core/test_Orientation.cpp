// Orientation: the Exif parser on blocks built here, the eight turns against
// ImageMagick's -auto-orient, and pictures loaded upright from JPEG, TIFF,
// PNG and WebP files against ImageMagick, Pillow and the conformance files.

#include "formats/JpegCodec.h"
#include "formats/Orientation.h"
#include "formats/PictureFormats.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Root of the test data, fixed at build time by the QUORVEL_TESTDATA macro.
const std::string kData = QUORVEL_TESTDATA;

// ImageMagick's names of orientations 1..8.
const char* const kOrientNames[9] = {"",           "TopLeft", "TopRight", "BottomRight",
                                     "BottomLeft", "LeftTop", "RightTop", "RightBottom",
                                     "LeftBottom"};

// Appends the low `bytes` bytes of v in the chosen byte order. For example, Put(b, 0x0112, 2,
// true) appends 0x01 and then 0x12.
void Put(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        b.push_back(std::uint8_t(v >> shift));
    }
}

struct ExifFields {
    // The defaults describe a little-endian classic TIFF with the Exif prefix, holding orientation
    // 6 as a SHORT.
    bool bigEndian = false;
    std::uint64_t orientation = 6;
    int type = 3; // SHORT
    bool prefix = true;
    bool bigTiff = false;
};

// A TIFF structure whose first directory holds a Make tag, then Orientation.
std::vector<std::uint8_t> Exif(const ExifFields& s) {
    std::vector<std::uint8_t> b;
    // Without the six-byte header, the block starts at the byte-order mark. That is the form the
    // PNG and WebP tests below use.
    if (s.prefix) b = {'E', 'x', 'i', 'f', 0, 0};
    const bool be = s.bigEndian;
    b.push_back(be ? 'M' : 'I');
    b.push_back(be ? 'M' : 'I');
    // Value fields are 4 bytes wide in classic TIFF and 8 in BigTIFF. The inline Make string and
    // the orientation value are padded to that width.
    const int field = s.bigTiff ? 8 : 4;
    // Magic 42 marks classic TIFF and 43 marks BigTIFF. BigTIFF then adds an offset size of 8, a
    // zero word, and the first directory offset 16 written in 8 bytes.
    Put(b, s.bigTiff ? 43 : 42, 2, be);
    if (s.bigTiff)
        Put(b, 8, 2, be), Put(b, 0, 2, be), Put(b, 16, 8, be);
    else
        Put(b, 8, 4, be);
    // The directory holds two entries, and the count is 8 bytes wide in BigTIFF.
    Put(b, 2, s.bigTiff ? 8 : 2, be);
    Put(b, 0x010f, 2, be), Put(b, 2, 2, be), Put(b, 3, field, be); // Make, ASCII, "ab\0" inline
    b.insert(b.end(), {'a', 'b', 0}), b.insert(b.end(), std::size_t(field - 3), 0);
    Put(b, 0x0112, 2, be), Put(b, std::uint64_t(s.type), 2, be), Put(b, 1, field, be);
    // A SHORT takes 2 bytes and any other type takes 4; both are then padded to the field width.
    Put(b, s.orientation, s.type == 3 ? 2 : 4, be);
    b.insert(b.end(), std::size_t(field - (s.type == 3 ? 2 : 4)), 0);
    Put(b, 0, field, be); // no next directory
    return b;
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
    // All 8 values are tried in every combination of byte order, prefix and BigTIFF, 256 blocks in
    // all.
    for (int v = 1; v <= 8; ++v)
        for (bool be : {false, true})
            for (bool prefix : {false, true})
                for (bool bigTiff : {false, true}) {
                    ExifFields s;
                    s.bigEndian = be, s.orientation = std::uint64_t(v), s.prefix = prefix,
                    s.bigTiff = bigTiff;
                    const auto b = Exif(s);
                    EXPECT_EQ(ExifOrientation(b.data(), b.size()), v) << be << prefix << bigTiff;
                }
    struct Case {
        ExifFields fields;
        int expected;
    } cases[] = {
        {{false, 0, 3, true, false}, 1}, {{true, 9, 3, true, false}, 1},
        {{false, 3, 4, true, false}, 3}, {{true, 5, 4, false, false}, 5},
        {{false, 6, 7, true, false}, 1}, {{true, 0x10006, 4, true, false}, 1},
    };
    for (const Case& c : cases) {
        const auto b = Exif(c.fields);
        EXPECT_EQ(ExifOrientation(b.data(), b.size()), c.expected)
            << c.fields.orientation << " type " << c.fields.type;
    }
}

TEST(ExifOrientation, DamagedBlocksGiveOneAndStayInside) {
    ExifFields s;
    const auto whole = Exif(s);
    // Every prefix of the block: bytes past the end are never read (the
    // sanitizers watch this), and a block cut before the value is no tag.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        const int got = ExifOrientation(cut.data(), cut.size());
        // The last four bytes are the next-directory offset. A prefix that loses only part of them
        // still holds the whole Orientation entry and reads 6, while any shorter prefix reads 1.
        EXPECT_EQ(got, n >= whole.size() - 4 ? 6 : 1) << n;
    }
    auto wild = whole;
    // Byte 10 is the low byte of the little-endian first-directory offset that follows the
    // six-byte prefix.
    wild[6 + 4] = 0xff; // directory offset far past the end
    EXPECT_EQ(ExifOrientation(wild.data(), wild.size()), 1);
    auto many = whole;
    // Bytes 14 and 15 hold the entry count. The expected 6 shows that a count larger than the
    // block can hold does not stop the entries that are present from being read.
    many[6 + 8] = 0xff, many[6 + 9] = 0xff; // 65535 entries
    EXPECT_EQ(ExifOrientation(many.data(), many.size()), 6);
    // "XX" is neither byte-order mark, so the block is not TIFF even though the Exif header is
    // correct.
    const std::uint8_t notTiff[] = "Exif\0\0XX*\0\x08\0\0\0";
    EXPECT_EQ(ExifOrientation(notTiff, sizeof notTiff), 1);
}

Picture Numbered(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Picture::rgb(std::uint8_t(x * 20), std::uint8_t(y * 30), 7));
    return p;
}

class OrientFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
    }
    RgbaImage convert(const std::string& input, const std::string& options) {
        RgbaImage image;
        EXPECT_TRUE(ImageMagickRgba(input, options, image)) << input;
        return image;
    }
    TempDir dir{"quorvel-orient"};
};

TEST_F(OrientFiles, TheEightTurnsMatchImageMagick) {
    const int w = 7, h = 4; // neither square nor symmetric
    WritePngRgba(dir / "n.png", w, h, [](int x, int y) {
        return std::uint32_t(x * 20) << 24 | std::uint32_t(y * 30) << 16 | 7 << 8 | 255;
    });
    for (int o = 1; o <= 8; ++o) {
        // -orient sets the stored tag without moving any pixels, and -auto-orient then turns them,
        // giving the upright picture for tag o.
        const RgbaImage expected =
            convert(dir / "n.png", std::string("-orient ") + kOrientNames[o] + " -auto-orient");
        EXPECT_EQ(MaxDifference(OrientPicture(Numbered(w, h), o), expected), 0) << o;
    }
    // Values 0 and 9 are not orientations and leave the picture as it is.
    EXPECT_EQ(MaxDifference(OrientPicture(Numbered(w, h), 0), Numbered(w, h)), 0);
    EXPECT_EQ(MaxDifference(OrientPicture(Numbered(w, h), 9), Numbered(w, h)), 0);
}

// The conformance files: each stores the reference turned the other way.
TEST(OrientationConformance, JpegFilesLoadAsTheReference) {
    const std::string folder = kData + "/jpeg/generated/orientation/";
    const Picture reference = LoadPictureFile(folder + "no-exif-reference.jpg");
    LoadOptions stored;
    stored.upright = false;
    for (int o = 1; o <= 8; ++o) {
        const std::string file = folder + "orientation-" + std::to_string(o) + ".jpg";
        // Chroma upsampling of a transposed file is not the transposed
        // upsampling to the last bits, hence a few levels.
        const int difference = MaxDifference(LoadPictureFile(file), reference);
        EXPECT_GE(difference, 0) << o;
        EXPECT_LE(difference, 3) << o;
        const auto bytes = ReadBytes(file);
        // With upright off, the loader must return exactly what the JPEG decoder reads from the
        // bytes, with no turn applied.
        EXPECT_EQ(MaxDifference(LoadPictureFile(file, stored),
                                ReadJpegPicture(bytes.data(), bytes.size())),
                  0);
    }
}

// Our JPEG with an APP1 Exif segment right after SOI.
std::vector<std::uint8_t> JpegWithExif(const Picture& p, const ExifFields& s) {
    VectorSink jpeg;
    WriteJpegPicture(p, 95, jpeg);
    const auto exif = Exif(s);
    // Keeps the two SOI bytes, then inserts the APP1 marker and its big-endian length, which
    // counts its own two bytes plus the block.
    std::vector<std::uint8_t> b(jpeg.bytes.begin(), jpeg.bytes.begin() + 2);
    b.insert(b.end(),
             {0xff, 0xe1, std::uint8_t((exif.size() + 2) >> 8), std::uint8_t(exif.size() + 2)});
    b.insert(b.end(), exif.begin(), exif.end());
    b.insert(b.end(), jpeg.bytes.begin() + 2, jpeg.bytes.end());
    return b;
}

TEST_F(OrientFiles, JpegLoadsUprightAsImageMagickShowsIt) {
    Picture source(48, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x)
            source.setPixel(x, y, 0xff000000u | TestPixel(x, y, 48, false) >> 8);
    for (int o = 1; o <= 8; ++o) {
        ExifFields s;
        // Even orientations use big-endian blocks, so both byte orders go through the JPEG path.
        s.orientation = std::uint64_t(o), s.bigEndian = o % 2 == 0;
        const std::string file = dir / ("o" + std::to_string(o) + ".jpg");
        WriteBytes(file, JpegWithExif(source, s));
        EXPECT_EQ(MaxDifference(LoadPictureFile(file), convert(file, "-auto-orient")), 0) << o;
        LoadOptions stored;
        stored.upright = false;
        // With upright off, the stored width stays 48, including for orientations 5 to 8, whose
        // upright pictures are 24 wide.
        EXPECT_EQ(LoadPictureFile(file, stored).width(), 48) << o;
    }
}

TEST_F(OrientFiles, TiffLoadsUprightAsImageMagickShowsIt) {
    if (!HaveTool("tiffset")) GTEST_SKIP() << "libtiff-tools not installed";
    WritePngRgba(dir / "src.png", 30, 17, [](int x, int y) { return TestPixel(x, y, 30, false); });
    for (int o = 1; o <= 8; ++o) {
        const std::string file = dir / ("o" + std::to_string(o) + ".tif");
        // tiffset -s 274 rewrites tag 274, Orientation, and leaves the pixels as ImageMagick wrote
        // them.
        ASSERT_EQ(Shell("convert " + Quote(dir / "src.png") + " -compress LZW " + Quote(file) +
                        " && tiffset -s 274 " + std::to_string(o) + " " + Quote(file)),
                  0);
        EXPECT_EQ(MaxDifference(LoadPictureFile(file), convert(file, "-auto-orient")), 0) << o;
        LoadOptions stored;
        stored.upright = false;
        // Loaded without turning, the TIFF must match the untouched source PNG.
        EXPECT_EQ(MaxDifference(LoadPictureFile(file, stored), convert(dir / "src.png", "")), 0)
            << o;
    }
}

// A PNG with an eXIf chunk after its header.
void AddExifChunk(const std::string& png, const std::vector<std::uint8_t>& exif) {
    auto b = ReadBytes(png);
    std::vector<std::uint8_t> chunk;
    Put(chunk, exif.size(), 4, true);
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), exif.begin(), exif.end());
    // The CRC covers the type and the data but not the length, which is why the first 4 bytes are
    // skipped.
    Put(chunk, crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)), 4, true);
    b.insert(b.begin() + 33, chunk.begin(), chunk.end()); // signature 8 + IHDR 25
    WriteBytes(png, b);
}

TEST_F(OrientFiles, PngAndWebpLoadUprightAsPillowShowsThem) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow not installed";
    const bool webp = HaveTool("cwebp") && HaveTool("webpmux");
    // The values cover a mirror, a half turn and both quarter turns.
    for (int o : {2, 3, 6, 8}) {
        ExifFields s;
        // Both the eXIf chunk and the WebP EXIF chunk take bare TIFF, without the Exif header.
        s.orientation = std::uint64_t(o), s.prefix = false, s.bigEndian = o == 3;
        const std::string base = dir / ("o" + std::to_string(o));
        WritePngRgba(base + ".png", 21, 13,
                     [](int x, int y) { return TestPixel(x, y, 21, false); });
        std::vector<std::string> files;
        if (webp) {
            WriteBytes(base + ".exif", Exif(s));
            ASSERT_EQ(Shell("cwebp -quiet -lossless " + Quote(base + ".png") + " -o " +
                            Quote(base + ".plain.webp") + " && webpmux -set exif " +
                            Quote(base + ".exif") + " " + Quote(base + ".plain.webp") + " -o " +
                            Quote(base + ".webp")),
                      0);
            files.push_back(base + ".webp");
        }
        AddExifChunk(base + ".png", Exif(s));
        files.push_back(base + ".png");
        for (const std::string& file : files) {
            RgbaImage expected;
            ASSERT_TRUE(PillowRgba(python, file, expected, true)) << file;
            EXPECT_EQ(MaxDifference(LoadPictureFile(file), expected), 0) << file;
        }
    }
}

} // namespace
