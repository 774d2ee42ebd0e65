// BMP reader against the BMP suite's reference renderings (read with libpng),
// malformed and hostile files, and the 32-bit writer.

#include "formats/BmpCodec.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace {

// Root of the test data tree, taken from a compile-time definition; every path below is built by
// appending to it.
const std::string kData = QUORVEL_TESTDATA;

// A file that cannot be opened records a non-fatal failure naming the path and the test carries on
// with whatever bytes were read, so the decoder then sees a short or empty buffer.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Passes the whole vector to the reader under test; anything the reader throws reaches the caller
// unchanged.
Picture Decode(const std::vector<std::uint8_t>& bytes) {
    return ReadBmpPicture(bytes.data(), bytes.size());
}

// A reference rendering as 0xffRRGGBB, alpha blended over white.
Picture ReadReferencePng(const std::string& path) {
    // The simplified libpng API needs the version set before begin_read; the output format is
    // chosen only after the header is read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    // Asking for RGBA whatever the source holds makes every pixel four bytes, which the index
    // arithmetic below relies on.
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE uses the format just set, so this line has to come after it.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed stride, width * 4 here; alpha stays in the
    // buffer for the blend below.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    Picture pic(std::int32_t(image.width), std::int32_t(image.height));
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &rgba[(y * image.width + x) * 4];
            // Blends channel c over white with rounding; a = 255 returns c unchanged, a = 0 gives
            // 255, and c = 0 with a = 128 gives (0 + 32385 + 127) / 255 = 127.
            auto over = [a = p[3]](int c) {
                return std::uint8_t((c * a + 255 * (255 - a) + 127) / 255);
            };
            pic.setPixel(int(x), int(y), Picture::rgb(over(p[0]), over(p[1]), over(p[2])));
        }
    return pic;
}

// Largest per-channel difference; -1 when the sizes differ.
int MaxDifference(const Picture& a, const Picture& b) {
    // Returning -1 keeps a size mismatch apart from any real difference, which is never below 0.
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 255) -
                                                 int((b.pixel(x, y) >> shift) & 255)));
    // 0 means the two pictures agree on every colour channel.
    return worst;
}

// One comparison: the BMP to decode, the PNG it must match, and the largest per-channel difference
// allowed.
struct SuiteCase {
    const char* file;      // under bmpsuite/
    const char* reference; // under bmpsuite/html/
    int tolerance;         // per channel
};

// Opaque references must match exactly; alpha blended over white on both
// sides, and 11-bit channels scaled to 8, may differ by one level of rounding.
const SuiteCase kSuite[] = {
    {"g/pal1.bmp", "pal1.png", 0},
    {"g/pal1wb.bmp", "pal1.png", 0},
    {"g/pal1bg.bmp", "pal1bg.png", 0},
    {"g/pal4.bmp", "pal4.png", 0},
    {"g/pal4rle.bmp", "pal4.png", 0},
    {"g/pal8.bmp", "pal8.png", 0},
    {"g/pal8-0.bmp", "pal8.png", 0},
    {"g/pal8rle.bmp", "pal8.png", 0},
    {"g/pal8w126.bmp", "pal8w126.png", 0},
    {"g/pal8w125.bmp", "pal8w125.png", 0},
    {"g/pal8w124.bmp", "pal8w124.png", 0},
    {"g/pal8topdown.bmp", "pal8.png", 0},
    {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png", 0},
    {"g/pal8os2.bmp", "pal8.png", 0},
    {"g/pal8v4.bmp", "pal8.png", 0},
    {"g/pal8v5.bmp", "pal8.png", 0},
    {"g/rgb16.bmp", "rgb16.png", 0},
    {"g/rgb16-565.bmp", "rgb16-565.png", 0},
    {"g/rgb16-565pal.bmp", "rgb16-565.png", 0},
    {"g/rgb24.bmp", "rgb24.png", 0},
    {"g/rgb24pal.bmp", "rgb24.png", 0},
    {"g/rgb32.bmp", "rgb24.png", 0},
    {"g/rgb32bf.bmp", "rgb24.png", 0},
    {"q/pal1p1.bmp", "pal1p1.png", 0},
    {"q/pal2.bmp", "pal2.png", 0},
    {"q/pal4rletrns.bmp", "pal4rletrns.png", 0},
    {"q/pal8rletrns.bmp", "pal8rletrns.png", 0},
    {"q/pal8offs.bmp", "pal8.png", 0},
    {"q/pal8oversizepal.bmp", "pal8.png", 0},
    {"q/pal8os2sp.bmp", "pal8.png", 0},
    {"q/pal8os2v2.bmp", "pal8.png", 0},
    {"q/pal8os2v2-16.bmp", "pal8.png", 0},
    {"q/rgb16-231.bmp", "rgb16-231.png", 0},
    {"q/rgba16-4444.bmp", "rgba16-4444.png", 1},
    {"q/rgb24largepal.bmp", "rgb24.png", 0},
    {"q/rgb24prof.bmp", "rgb24.png", 0},
    {"q/rgb24lprof.bmp", "rgb24.png", 0},
    {"q/rgb32bf-xbgr.bmp", "rgb24.png", 0},
    {"q/rgb32fakealpha.bmp", "rgb24.png", 0},
    {"q/rgb32h52.bmp", "rgb24.png", 0},
    {"q/rgb32-111110.bmp", "rgb24.png", 1},
    {"q/rgba32.bmp", "rgba32.png", 1},
    {"q/rgba32abf.bmp", "rgba32.png", 1},
    {"q/rgba32h56.bmp", "rgba32.png", 1},
};

// Has no state of its own; each kSuite entry becomes one test.
class BmpSuite : public ::testing::TestWithParam<SuiteCase> {};

// If the decoder throws here, gtest reports that one file as failed and goes on to the next.
TEST_P(BmpSuite, MatchesReferenceRendering) {
    const SuiteCase& c = GetParam();
    const Picture ours = Decode(ReadFile(kData + "/bmpsuite/" + c.file));
    const Picture reference = ReadReferencePng(kData + "/bmpsuite/html/" + c.reference);
    const int diff = MaxDifference(ours, reference);
    // A size mismatch fails this check, and the message prints both sizes.
    EXPECT_GE(diff, 0) << "size " << ours.width() << "x" << ours.height() << " against "
                       << reference.width() << "x" << reference.height();
    EXPECT_LE(diff, c.tolerance);
}

// Test names must be identifiers, so every non-alphanumeric character of the path becomes an
// underscore; "g/pal8-0.bmp" becomes "g_pal8_0_bmp".
INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, ::testing::ValuesIn(kSuite), [](const auto& param) {
    std::string name = param.param.file;
    // The cast matters because isalnum on a negative char is undefined.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// The suite's bad files: each is refused with our exception or decoded at its
// stated size; which one is a decision recorded here.
TEST(BmpReader, BadFilesAreRefusedOrDecoded) {
    // refused means the reader must throw Exception; otherwise the file must decode to 127 x 64.
    const struct {
        const char* file;
        bool refused;
    } cases[] = {
        {"badbitcount", true},   {"badheadersize", true}, {"badplanes", true},
        {"badrle", true},        {"badwidth", true},      {"reallybig", true},
        {"shortfile", true},     {"badbitssize", false},  {"baddens1", false},
        {"baddens2", false},     {"badfilesize", false},  {"badpalettesize", false},
        {"pal8badindex", false}, {"rletopdown", false},
    };
    // Loaded once, outside the loop, for the pixel comparison of the header-damaged files after
    // it.
    const Picture pal1 = ReadReferencePng(kData + "/bmpsuite/html/pal1.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = ReadFile(kData + "/bmpsuite/b/" + c.file + ".bmp");
        if (c.refused) {
            EXPECT_THROW(Decode(bytes), Exception);
            // A refused file yields no picture, so the size checks are skipped.
            continue;
        }
        const Picture pic = Decode(bytes);
        EXPECT_EQ(pic.width(), 127);
        EXPECT_EQ(pic.height(), 64);
    }
    // Wrong sizes and densities in the header do not change the pixels.
    for (const char* f : {"badbitssize", "baddens1", "baddens2", "badfilesize"})
        EXPECT_EQ(MaxDifference(Decode(ReadFile(kData + "/bmpsuite/b/" + f + ".bmp")), pal1), 0)
            << f;
}

// These must fail with the specific type EInvalidGraphic, not just any Exception; the list
// includes a GIF that carries a .bmp name.
TEST(BmpReader, DamagedFilesAreRefused) {
    for (const char* f : {"empty.bmp", "truncated-half-of-pal8.bmp", "truncated-half-of-rgb24.bmp",
                          "truncated-in-header-rgb24.bmp", "misnamed/gif-content-treescap.bmp"}) {
        SCOPED_TRACE(f);
        const auto bytes = ReadFile(kData + "/damaged/" + f);
        EXPECT_THROW(Decode(bytes), EInvalidGraphic);
    }
}

// ImageMagick reads the same pixels from the palette BMPs of bmp-extra.
TEST(BmpReader, MatchesImageMagickOnExtraFiles) {
    // std::system goes through the shell; any nonzero status, including a missing convert, skips
    // the test rather than failing it.
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    for (const char* f : {"shira_bird8.bmp", "vgl_6434_0018a.bmp", "vgl_6548_0026a.bmp"}) {
        SCOPED_TRACE(f);
        const std::string path = kData + "/bmp-extra/libjpeg-turbo/" + f;
        const Picture ours = Decode(ReadFile(path));
        // ImageMagick writes raw 8-bit RGB to stdout, three bytes per pixel, row by row from the
        // top.
        FILE* pipe = popen(("convert '" + path + "' -depth 8 rgb:-").c_str(), "r");
        ASSERT_TRUE(pipe);
        // The buffer is sized from our own decoded dimensions, so a picture of another size shows
        // up as a short read.
        std::vector<std::uint8_t> rgb(std::size_t(ours.width()) * ours.height() * 3);
        const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
        // Closing before the assertion means the pipe is released even when the assertion ends the
        // test.
        pclose(pipe);
        ASSERT_EQ(got, rgb.size());
        int mismatches = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * ours.width() + x) * 3];
                // Mismatches are counted, not asserted one by one, so one expectation reports the
                // total.
                mismatches += ours.pixel(x, y) != Picture::rgb(p[0], p[1], p[2]);
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// ----------------------------------------------------------------- hostile

struct BmpBuilder {
    // Collects a file little-endian; every writer returns *this so headers can be chained.
    std::vector<std::uint8_t> bytes;
    // The comma operator appends the byte and then yields the builder.
    BmpBuilder& u8(unsigned v) { return bytes.push_back(std::uint8_t(v)), *this; }
    // Low byte first: u16(0x1234) appends 34 12, and u32(0x12345678) appends 78 56 34 12.
    BmpBuilder& u16(unsigned v) { return u8(v & 255).u8(v >> 8); }
    BmpBuilder& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    // File header and a 40-byte info header; the table and pixels follow.
    static BmpBuilder Info(std::int32_t w, std::int32_t h, int bits, std::uint32_t compression,
                           std::uint32_t colors = 0, std::uint32_t offBits = 0) {
        BmpBuilder b;
        // Colour table size in bytes, four per entry: the explicit count if given, else 2^bits,
        // and none above 8 bits; bits 8 with colors 0 gives 1024, so the pixel offset becomes
        // 1078.
        const std::uint32_t table = bits <= 8 ? (colors ? colors : 1u << bits) * 4 : 0;
        // 14-byte file header: signature, a file size of 0, two reserved zeros, then the pixel
        // data offset.
        b.u8('B').u8('M').u32(0).u32(0).u32(offBits ? offBits : 54 + table);
        // Info header at byte 14 with size 40; width and height go in as their raw 32-bit
        // patterns, so negative values survive as two's complement.
        b.u32(40).u32(std::uint32_t(w)).u32(std::uint32_t(h)).u16(1).u16(unsigned(bits));
        // Compression, image size 0, two densities 0, colours used, important colours 0; the
        // headers total 14 + 40 = 54 bytes.
        b.u32(compression).u32(0).u32(0).u32(0).u32(colors).u32(0);
        return b;
    }
    // Entries are blue, green, red, reserved; entry i is gray level i.
    BmpBuilder& grayTable(int entries) {
        for (int i = 0; i < entries; ++i) u8(i).u8(i).u8(i).u8(0);
        return *this;
    }
};

// Each case must end in an Exception carrying a message; a decode that succeeds counts as a
// failure.
TEST(BmpReader, HostileHeadersAreRefused) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"height -2^31", BmpBuilder::Info(4, INT32_MIN, 24, 0).u32(0).bytes},
        {"width -2^31", BmpBuilder::Info(INT32_MIN, 4, 24, 0).u32(0).bytes},
        {"huge 32-bit picture, no pixels",
         BmpBuilder::Info(INT32_MAX, INT32_MAX, 32, 0).u32(0).bytes},
        {"huge 1-bit picture",
         BmpBuilder::Info(INT32_MAX, -INT32_MAX, 1, 0).grayTable(2).u32(0).bytes},
        {"huge RLE picture over the memory ceiling",
         BmpBuilder::Info(INT32_MAX, INT32_MAX, 8, 1).grayTable(256).u16(0x100).bytes},
        {"pixel offset past the end", BmpBuilder::Info(2, 2, 24, 0, 0, 0xfffffff0u).u32(0).bytes},
        {"colour table past the end", BmpBuilder::Info(2, 2, 8, 0, 200).grayTable(10).bytes},
        {"header size 2^32-1",
         [] {
             auto b = BmpBuilder::Info(2, 2, 24, 0);
             // Bytes 14 to 17 are the info header size field; all 0xff declares a header of 2^32 -
             // 1 bytes.
             b.bytes[14] = b.bytes[15] = b.bytes[16] = b.bytes[17] = 0xff;
             return b.u32(0).bytes;
         }()},
        {"bit fields masks cut short", BmpBuilder::Info(2, 2, 32, 3).u32(0xff0000).bytes},
        {"RLE4 at 8 bits", BmpBuilder::Info(2, 2, 8, 2).grayTable(256).u16(0x100).bytes},
        {"RLE8 run past the row",
         BmpBuilder::Info(4, 2, 8, 1).grayTable(256).u8(5).u8(1).u16(0x100).bytes},
        {"RLE4 run past the row",
         BmpBuilder::Info(4, 2, 4, 2).grayTable(16).u8(5).u8(0x12).u16(0x100).bytes},
        {"RLE absolute stretch past the row",
         BmpBuilder::Info(4, 2, 8, 1).grayTable(256).u8(0).u8(6).u32(0).u16(0).u16(0x100).bytes},
        {"RLE absolute stretch past the data",
         BmpBuilder::Info(4, 2, 8, 1).grayTable(256).u8(0).u8(4).u8(1).bytes},
        {"RLE delta out of the picture",
         BmpBuilder::Info(4, 2, 8, 1).grayTable(256).u8(0).u8(2).u8(9).u8(0).bytes},
        {"RLE past the last row",
         BmpBuilder::Info(4, 1, 8, 1).grayTable(256).u16(0).u8(1).u8(7).u16(0x100).bytes},
        {"RLE data ends early", BmpBuilder::Info(4, 8, 8, 1).grayTable(256).u8(4).u8(1).bytes},
    };
    // A 1 GiB ceiling keeps the huge-dimension cases from trying to allocate; it is set back to 0
    // afterwards so the setting does not carry into later tests.
    SetAllocationCeiling(std::uint64_t(1) << 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const Exception& e) {
            // An empty message would leave the refusal unexplained, so one is required.
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    SetAllocationCeiling(0);
}

TEST(BmpReader, RleFillsRunsAndLeavesSkippedPixelsWhite) {
    // 4 x 2, bottom-up: the bottom row gets a run of 3; on the top row a delta
    // skips one pixel before an absolute stretch of 3.
    const auto file = BmpBuilder::Info(4, 2, 8, 1)
                          .grayTable(256)
                          .u8(3)
                          .u8(10) // bottom row: 10 10 10 _
                          .u8(0)
                          .u8(0) // end of line
                          .u8(0)
                          .u8(2)
                          .u8(1)
                          .u8(0) // move one right
                          .u8(0)
                          .u8(3)
                          .u8(20)
                          .u8(30)
                          .u8(40)
                          .u8(0) // absolute, padded
                          .u8(0)
                          .u8(1) // end of bitmap
                          .bytes;
    // Rows come out top first, so expected[0] is the top row, the one written second in the
    // bottom-up data.
    const Picture pic = Decode(file);
    // Opaque white in the 0xffRRGGBB form, what pixels that no RLE code writes must hold.
    const std::uint32_t w = 0xffffffffu;
    const std::uint32_t expected[2][4] = {
        {w, Picture::rgb(20, 20, 20), Picture::rgb(30, 30, 30), Picture::rgb(40, 40, 40)},
        {Picture::rgb(10, 10, 10), Picture::rgb(10, 10, 10), Picture::rgb(10, 10, 10), w},
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pic.pixel(x, y), expected[y][x]) << x << "," << y;
}

// A 2 x 1 32-bit picture with a 56-byte header declaring an alpha mask.
std::vector<std::uint8_t> WithAlphaMask(std::uint8_t alpha0, std::uint8_t alpha1) {
    // Compression 3 with a 56-byte header; the four masks fill header bytes 40 to 55, so pixels
    // start at 14 + 56 = 70.
    auto b = BmpBuilder::Info(2, 1, 32, 3, 0, 70);
    // Byte 14 is the header size; 40 becomes 56 so the masks written next count as header, not
    // data.
    b.bytes[14] = 56;
    b.u32(0x00ff0000).u32(0x0000ff00).u32(0x000000ff).u32(0xff000000);
    // Each pixel is stored little-endian as blue, green, red, alpha, matching the masks above.
    b.u8(0).u8(0).u8(200).u8(alpha0); // red 200
    b.u8(100).u8(0).u8(0).u8(alpha1); // blue 100
    return b.bytes;
}

TEST(BmpReader, AlphaIsBlendedOverWhiteUnlessAllZero) {
    // Pixel 1 has alpha 0 while pixel 0 is opaque, so the alpha is honoured and pixel 1 blends to
    // pure white.
    Picture pic = Decode(WithAlphaMask(255, 0));
    EXPECT_EQ(pic.pixel(0, 0), Picture::rgb(200, 0, 0));
    EXPECT_EQ(pic.pixel(1, 0), 0xffffffffu);
    pic = Decode(WithAlphaMask(0, 0)); // alpha never set: meant opaque
    EXPECT_EQ(pic.pixel(0, 0), Picture::rgb(200, 0, 0));
    EXPECT_EQ(pic.pixel(1, 0), Picture::rgb(0, 0, 100));
}

// Every prefix and every single flipped byte of two small files: an orderly
// exception or a picture, never a fault (the sanitizer build watches).
TEST(BmpReader, SurvivesTruncationAndFlippedBytes) {
    for (const char* f : {"g/pal4rle.bmp", "g/rgb16-565.bmp"}) {
        SCOPED_TRACE(f);
        auto bytes = ReadFile(kData + "/bmpsuite/" + f);
        // Every prefix length is tried up to 199, then every 97th (200, 297, ...), covering the
        // headers densely and the pixel data sparsely.
        for (std::size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 97)) {
            try {
                ReadBmpPicture(bytes.data(), n);
            } catch (const Exception&) {
            }
        }
        // Each of the first 1200 bytes is XORed with 0xa5 and put back before the next decode, so
        // exactly one byte differs each time.
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 1200); ++i) {
            const std::uint8_t saved = bytes[i];
            bytes[i] ^= 0xa5;
            try {
                ReadBmpPicture(bytes.data(), bytes.size());
            } catch (const Exception&) {
            }
            bytes[i] = saved;
        }
    }
}

// ----------------------------------------------------------------- writer

Picture Gradient(int w, int h) {
    // Red is x*7, green y*13 and blue x^y, each cut to 8 bits; they vary along both axes, so a
    // flipped row order or swapped channels changes the output.
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pic.setPixel(
                x, y, Picture::rgb(std::uint8_t(x * 7), std::uint8_t(y * 13), std::uint8_t(x ^ y)));
    return pic;
}

TEST(BmpWriter, WritesBottomUp32BitFile) {
    const Picture pic = Gradient(5, 3);
    VectorSink out;
    WriteBmpPicture(pic, out);
    const auto& b = out.bytes;
    // Reads a little-endian 32-bit value at a byte offset of the output.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    // 5 pixels at 4 bytes is 20 per row, already a multiple of 4, so no padding: 54 + 60 = 114.
    ASSERT_EQ(b.size(), 54u + 5 * 3 * 4);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 5u);
    EXPECT_EQ(u32(22), 3u); // positive: bottom-up
    // Offset 26 is planes and 28 is bits per pixel; offset 30 is compression, 0 for none.
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 32);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(46), 0u); // no colour table
    // The first pixel stored is the bottom-left one: blue, green, red, zero.
    const std::uint32_t p = pic.pixel(0, 2);
    // Row 2 is the bottom of three and comes first in a bottom-up file; bytes 54 to 57 hold blue,
    // green, red and a zero byte.
    EXPECT_EQ(b[54], p & 255);
    EXPECT_EQ(b[55], (p >> 8) & 255);
    EXPECT_EQ(b[56], (p >> 16) & 255);
    EXPECT_EQ(b[57], 0);
}

TEST(BmpWriter, RoundTripsAndImageMagickAgrees) {
    const Picture pic = Gradient(37, 11);
    VectorSink out;
    WriteBmpPicture(pic, out);
    // The round trip must be exact; 37 is odd, and since this writer uses 4 bytes per pixel it
    // never pads rows.
    const Picture back = ReadBmpPicture(out.bytes.data(), out.bytes.size());
    EXPECT_EQ(MaxDifference(pic, back), 0);
    // The writer must refuse a default-constructed Picture with EInvalidGraphic.
    EXPECT_THROW(WriteBmpPicture(Picture(), out), EInvalidGraphic);

    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    // mkstemp fills in the XXXXXX in place and opens the file, so name holds the real path
    // afterwards.
    char name[] = "/tmp/quorvel-bmp-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, out.bytes.data(), out.bytes.size()), ssize_t(out.bytes.size()));
    close(fd);
    // The "bmp:" prefix picks the BMP reader explicitly, since the temporary name has no
    // extension.
    FILE* pipe = popen(("convert 'bmp:" + std::string(name) + "' -depth 8 rgb:-").c_str(), "r");
    std::vector<std::uint8_t> rgb(37 * 11 * 3);
    const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    pclose(pipe);
    // The file is removed only after pclose, once convert has finished reading it.
    unlink(name);
    ASSERT_EQ(got, rgb.size());
    // i walks the raw buffer row by row: x = i % 37 and y = i / 37.
    for (int i = 0; i < 37 * 11; ++i)
        EXPECT_EQ(pic.pixel(i % 37, i / 37),
                  Picture::rgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]))
            << i;
}

} // namespace
