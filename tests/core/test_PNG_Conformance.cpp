// Every conformance picture against libpng: libpng gives the raw samples, and
// the expected working picture follows from them by our colour rules (gamma
// table from gAMA, palette through the table current when it was read,
// transparency blended over white, gray with alpha without gamma).

#include "formats/PNG_Image.h"
#include "test_PNG_Helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

using namespace quorvel;
using namespace pngtest;
namespace fs = std::filesystem;

namespace {

using Table = std::array<std::uint8_t, 256>;

// The table in force until a gAMA chunk is seen; it leaves every sample unchanged.
Table Identity() {
    Table t;
    for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(i);
    return t;
}

Table GammaTable(std::uint32_t g) {
    Table t;
    // gAMA stores gamma times 100000, and the exponent maps file samples to a 2.2 display. For g =
    // 45455, e is 1 / 1.00001, so the table is almost the identity.
    const long double e = 1.0L / (static_cast<long double>(g) / 100000.0L * 2.2L);
    for (int i = 0; i < 256; ++i)
        t[i] = std::uint8_t(
            std::nearbyint(std::pow(static_cast<long double>(i) / 255.0L, e) * 255.0L));
    return t;
}

// The chunks before the image data that decide the colours.
struct ColourChunks {
    Table gammaAtPalette = Identity(), gammaAtData = Identity();
    std::vector<std::array<std::uint8_t, 3>> palette;
    bool hasTrns = false;
    Bytes trns;
};

// Stops at the first IDAT. A gAMA that is not 4 bytes long or holds 0 is ignored. Each PLTE
// records the gamma in force when it is read, so a gAMA that follows PLTE affects only the data
// samples.
ColourChunks ParseColourChunks(const Bytes& file) {
    ColourChunks c;
    Table gamma = Identity();
    for (const auto& ch : SplitChunks(file)) {
        if (ch.type == "IDAT") break;
        if (ch.type == "gAMA" && ch.payload.size() == 4 && GetBE32(ch.payload.data()) != 0)
            gamma = GammaTable(GetBE32(ch.payload.data()));
        if (ch.type == "PLTE") {
            c.palette.clear();
            // One or two trailing bytes that do not make a full entry are dropped.
            for (std::size_t i = 0; i + 2 < ch.payload.size(); i += 3)
                c.palette.push_back({ch.payload[i], ch.payload[i + 1], ch.payload[i + 2]});
            c.gammaAtPalette = gamma;
        }
        // Only the first tRNS counts, and a later one is ignored.
        if (ch.type == "tRNS" && !c.hasTrns) {
            c.hasTrns = true;
            c.trns = ch.payload;
        }
    }
    c.gammaAtData = gamma;
    return c;
}

unsigned Blend(unsigned s, unsigned a) {
    // Blends s over white with alpha a, rounding by adding 255 before dividing by 256. For s = 0
    // and a = 128, (0 + 32385 + 255) / 256 = 127. For s = 255 and a = 255, the result is 255.
    return (s * a + 255 * (255 - a) + 255) / 256;
}

std::uint32_t Grey(unsigned v) {
    return Picture::rgb(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
}

// The expected picture; false when the reader must refuse it (a palette index
// with no entry in a partly transparent picture).
bool Expected(const LibpngImage& img, const ColourChunks& c, Picture& out) {
    out = Picture(std::int32_t(img.width), std::int32_t(img.height));
    const Table& g = c.gammaAtData;
    // Alphas missing from tRNS stay at 255, and at most 256 entries are copied. The same bytes
    // supply the big-endian grey or RGB key when the picture has no palette.
    Bytes at(256, 255);
    std::copy(c.trns.begin(),
              c.trns.begin() + std::ptrdiff_t(std::min<std::size_t>(c.trns.size(), 256)),
              at.begin());
    const unsigned key0 = unsigned(at[0] << 8 | at[1]), key1 = unsigned(at[2] << 8 | at[3]),
                   key2 = unsigned(at[4] << 8 | at[5]);
    const bool wide = img.depth == 16;
    int notOpaque = 0;
    for (auto a : c.trns) notOpaque += a != 255;
    const bool partialPalette = c.hasTrns && notOpaque != 1;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        const Bytes& row = img.rows[y];
        for (std::uint32_t x = 0; x < img.width; ++x) {
            // Each pixel takes channels times 1 or 2 bytes, depending on whether the depth is 16.
            const std::uint8_t* s = &row[std::size_t(x) * img.channels * (wide ? 2 : 1)];
            auto sample = [&](int k) {
                return wide ? unsigned(s[2 * k] << 8 | s[2 * k + 1]) : unsigned(s[k]);
            };
            // 16-bit samples narrowed by the one rule of every reader, rounded.
            auto high = [&](int k) {
                // 65535 becomes 255, and 32768 gives 127.502, which rounds to 128.
                return wide ? unsigned(std::lround(sample(k) * 255.0 / 65535.0)) : unsigned(s[k]);
            };
            std::uint32_t px = 0;
            switch (img.colorType) {
            case 0: {
                // Low depths are scaled to 0..255. For example, a 2-bit sample of 2 becomes 2 *
                // 255 / 3 = 170.
                const unsigned maxv = img.depth >= 8 ? 255 : (1u << img.depth) - 1;
                px = Grey(g[wide ? high(0) : sample(0) * 255 / maxv]);
                // A sample that matches the tRNS key becomes opaque white, the same result
                // blending a fully transparent pixel over white would give.
                if (c.hasTrns && sample(0) == key0) px = 0xffffffffu;
                break;
            }
            case 2:
                px = Picture::rgb(g[high(0)], g[high(1)], g[high(2)]);
                if (c.hasTrns && sample(0) == key0 && sample(1) == key1 && sample(2) == key2)
                    px = 0xffffffffu;
                break;
            case 3: {
                const unsigned i = s[0];
                // An index past the palette's end makes the whole picture refused when
                // partialPalette is set, and is black otherwise.
                if (i >= c.palette.size()) {
                    if (partialPalette) return false;
                    px = Picture::rgb(0, 0, 0);
                    break;
                }
                // Palette colours use the table in force when PLTE was read, while alpha comes
                // from the tRNS entry at the same index.
                const Table& gp = c.gammaAtPalette;
                const unsigned a = at[i];
                px = Picture::rgb(std::uint8_t(Blend(gp[c.palette[i][0]], a)),
                                  std::uint8_t(Blend(gp[c.palette[i][1]], a)),
                                  std::uint8_t(Blend(gp[c.palette[i][2]], a)));
                break;
            }
            case 4:
                // Grey with alpha is blended without any gamma table.
                px = Grey(Blend(high(0), high(1)));
                break;
            case 6: {
                const unsigned a = high(3);
                px = Picture::rgb(std::uint8_t(Blend(g[high(0)], a)),
                                  std::uint8_t(Blend(g[high(1)], a)),
                                  std::uint8_t(Blend(g[high(2)], a)));
                break;
            }
            }
            out.setPixel(std::int32_t(x), std::int32_t(y), px);
        }
    }
    return true;
}

std::vector<std::string> PngFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> files;
    for (const auto& f : folders) {
        const fs::path dir = fs::path(QUORVEL_TESTDATA) / f;
        // Folders missing from the data tree are skipped. Sorting keeps the test order and names
        // the same from run to run.
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".png") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    const fs::path p(info.param);
    // Joins the folder and the stem, then replaces every non-alphanumeric character with '_' for
    // gtest. A folder png-3 with a file a.b.png becomes png_3_a_b.
    std::string n = p.parent_path().filename().string() + "_" + p.stem().string();
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

bool IsCorruptSuiteFile(const std::string& path) {
    const fs::path p(path);
    // In the pngsuite folder, a file name starting with 'x' marks a corrupt file.
    return p.parent_path().filename() == "pngsuite" && p.filename().string()[0] == 'x';
}

class PngConformance : public testing::TestWithParam<std::string> {};
class PngCrashers : public testing::TestWithParam<std::string> {};

} // namespace

// Decodes `file` and compares it with what libpng's samples and our colour
// rules give.
void ExpectLikeLibpng(const Bytes& file) {
    LibpngImage ref;
    ASSERT_TRUE(ReadWithLibpng(file, ref));
    Picture expected;
    const bool decodable = Expected(ref, ParseColourChunks(file), expected);
    // When the expectation calls for refusal, the reader must throw EPngError in particular, not
    // just any exception.
    if (!decodable) {
        EXPECT_THROW(ReadPngPicture(file.data(), file.size()), EPngError);
        return;
    }
    Picture got;
    // Any exception of the program's own type is reported with its class name as a failure,
    // instead of ending the run.
    try {
        got = ReadPngPicture(file.data(), file.size());
    } catch (const quorvel::Exception& e) {
        FAIL() << e.className() << ": " << e.what();
    }
    ASSERT_EQ(got.width(), expected.width());
    ASSERT_EQ(got.height(), expected.height());
    int wrong = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got.pixel(x, y)
                              << " expected " << expected.pixel(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_P(PngConformance, DecodesLikeLibpngOrRefusesCorruptFiles) {
    const Bytes file = ReadFile(GetParam());
    ASSERT_FALSE(file.empty());
    // Corrupt suite files only need to throw some exception of the program's own type; they are
    // not compared with libpng.
    if (IsCorruptSuiteFile(GetParam())) {
        EXPECT_THROW(ReadPngPicture(file.data(), file.size()), quorvel::Exception);
        return;
    }
    ExpectLikeLibpng(file);
}

INSTANTIATE_TEST_SUITE_P(Suites, PngConformance,
                         testing::ValuesIn(PngFiles({"pngsuite", "libpng-pngsuite",
                                                     "libpng-pngsuite/interlaced", "testpngs",
                                                     "testpngs/badpal", "testpngs/png-3"})),
                         TestName);

// Malformed files: refused with one of our exceptions, or decoded to what
// libpng reads; never a fault or another exception.
TEST_P(PngCrashers, RefusedOrDecodedLikeLibpng) {
    const Bytes file = ReadFile(GetParam());
    ASSERT_FALSE(file.empty());
    // Any exception of the program's own type counts as a refusal. A file that decodes must then
    // match libpng's reading exactly.
    try {
        ReadPngPicture(file.data(), file.size());
    } catch (const quorvel::Exception&) {
        return;
    }
    ExpectLikeLibpng(file);
}

INSTANTIATE_TEST_SUITE_P(Crashers, PngCrashers, testing::ValuesIn(PngFiles({"testpngs/crashers"})),
                         TestName);
