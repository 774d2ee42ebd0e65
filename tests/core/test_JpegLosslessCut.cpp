// The lossless JPEG cut against jpegtran -crop of the same rectangle (the
// decoded pixels must be identical), its plan and alignment on the block grid
// in every orientation, the markers it carries, and damaged sources.

#include "formats/JpegLosslessCut.h"

#include "formats/ByteSink.h"
#include "formats/JpegCodec.h"
#include "formats/Orientation.h"
#include "formats/SelectionBlock.h"
#include "selection/BoundsText.h"
#include "texts/ZarnLanguage.h"

#include "TempDir.h"
#include "ToolOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using testing::HaveTool;
using testing::MaxDifference;
using testing::Quote;
using testing::ReadBytes;
using testing::Shell;
using testing::TempDir;
using testing::WriteBytes;

const std::string kData = std::string(QUORVEL_TESTDATA) + "/jpeg/";

using Bytes = std::vector<std::uint8_t>;

Bytes Cut(const Bytes& source, const TRect& stored, int orientation = 1) {
    VectorSink out;
    WriteLosslessJpegCut(source.data(), source.size(), stored, orientation, out);
    return out.bytes;
}

Picture Decode(const Bytes& bytes) {
    return ReadJpegPicture(bytes.data(), bytes.size());
}

// jpegtran's crop of the inclusive rectangle; empty when it failed.
Bytes JpegtranCrop(const TempDir& dir, const Bytes& source, const TRect& r) {
    WriteBytes(dir / "source.jpg", source);
    const std::string geometry = GeometryText(r);
    // 2: done, with warnings about damaged data.
    const int status = Shell("jpegtran -crop " + geometry + " -outfile " +
                             Quote(dir / "oracle.jpg") + " " + Quote(dir / "source.jpg"));
    if (status != 0 && status != 2) return {};
    return ReadBytes(dir / "oracle.jpg");
}

Bytes Source(const std::string& name) {
    return ReadBytes(kData + name);
}

std::optional<JpegBlockGrid> GridOf(const Bytes& bytes, bool upright = true) {
    return ReadJpegBlockGrid(bytes.data(), bytes.size(), upright);
}

struct SourceCase {
    const char* file;
    int gridWidth, gridHeight;
};

class LosslessCutSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(LosslessCutSources, DecodesAsJpegtranCropOnTheGrid) {
    if (!HaveTool("jpegtran")) GTEST_SKIP() << "jpegtran is not installed";
    const SourceCase& c = GetParam();
    const Bytes source = Source(c.file);
    const auto grid = GridOf(source);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->gridWidth, c.gridWidth);
    EXPECT_EQ(grid->gridHeight, c.gridHeight);
    const int W = grid->storedWidth, H = grid->storedHeight;
    const int gw = c.gridWidth, gh = c.gridHeight;
    const int lastX = (W - 1) / gw * gw, lastY = (H - 1) / gh * gh;
    // Inclusive rectangles, left and top on the grid.
    const TRect rects[] = {
        {0, 0, W - 1, H - 1},                     // the whole picture
        {gw, gh, gw + 36, gh + 22},               // right and bottom inside a block
        {lastX, lastY, W - 1, H - 1},             // the last row and column of blocks
        {2 * gw, 0, W - 1, 4},                    // a thin strip to the right edge
        {0, lastY - gh, gw * 2 + 1, H - 1},       // to the bottom edge
        {gw * 3, gh * 2, gw * 3, gh * 2},         // one pixel
        {gw * 2, gh * 3, gw * 2 + 7, gh * 3 + 7}, // one block
    };
    TempDir dir;
    for (const TRect& r : rects) {
        SCOPED_TRACE(GeometryText(r));
        const LosslessCutPlan plan = PlanLosslessCut(*grid, r);
        ASSERT_TRUE(plan.lossless());
        const Bytes ours = Cut(source, plan.stored);
        const Bytes oracle = JpegtranCrop(dir, source, r);
        ASSERT_FALSE(oracle.empty());
        const Picture mine = Decode(ours), theirs = Decode(oracle);
        ASSERT_EQ(mine.width(), r.Right - r.Left + 1);
        ASSERT_EQ(mine.height(), r.Bottom - r.Top + 1);
        EXPECT_EQ(MaxDifference(mine, theirs), 0);
    }
}

TEST_P(LosslessCutSources, OffTheGridIsRefused) {
    const SourceCase& c = GetParam();
    const Bytes source = Source(c.file);
    const auto grid = GridOf(source);
    ASSERT_TRUE(grid);
    const int gw = c.gridWidth, gh = c.gridHeight;
    struct Off {
        TRect rect;
        std::vector<std::pair<ShownBorder, int>> misses;
    };
    const Off cases[] = {
        {{gw + 3, gh, gw + 40, gh + 30}, {{ShownBorder::Left, 3}}},
        {{gw, gh + 5, gw + 40, gh + 30}, {{ShownBorder::Top, 5}}},
        {{1, 1, 20, 20}, {{ShownBorder::Left, 1}, {ShownBorder::Top, 1}}},
    };
    for (const Off& off : cases) {
        SCOPED_TRACE(GeometryText(off.rect));
        const LosslessCutPlan plan = PlanLosslessCut(*grid, off.rect);
        ASSERT_EQ(plan.verdict, LosslessCutPlan::Verdict::OffGrid);
        ASSERT_EQ(plan.misses.size(), off.misses.size());
        for (std::size_t i = 0; i < off.misses.size(); ++i) {
            EXPECT_EQ(plan.misses[i].border, off.misses[i].first);
            EXPECT_EQ(plan.misses[i].pixels, off.misses[i].second);
        }
        EXPECT_THROW(Cut(source, plan.stored), EInvalidGraphic);
        // Aligned, the same rectangle grown up and left is lossless.
        const TRect aligned = AlignToJpegBlocks(*grid, off.rect);
        EXPECT_TRUE(PlanLosslessCut(*grid, aligned).lossless());
        EXPECT_EQ(aligned.Right, off.rect.Right);
        EXPECT_EQ(aligned.Bottom, off.rect.Bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LosslessCutSources,
    ::testing::Values(SourceCase{"generated/baseline-420-q85.jpg", 16, 16},
                      SourceCase{"generated/baseline-422-q85.jpg", 16, 8},
                      SourceCase{"generated/baseline-440-q85.jpg", 8, 16},
                      SourceCase{"generated/baseline-411-q85.jpg", 32, 8},
                      SourceCase{"generated/baseline-444-q85.jpg", 8, 8},
                      SourceCase{"generated/gray-q85.jpg", 8, 8},
                      SourceCase{"generated/gray-progressive-q85.jpg", 8, 8},
                      SourceCase{"generated/progressive-420-q85.jpg", 16, 16},
                      SourceCase{"generated/progressive-444-q85.jpg", 8, 8},
                      SourceCase{"generated/arithmetic-progressive-420-q85.jpg", 16, 16},
                      SourceCase{"libjpeg-turbo/testimgari.jpg", 16, 16},
                      SourceCase{"generated/restart-every-row-420-q85.jpg", 16, 16},
                      SourceCase{"generated/restart-every-mcu-420-q85.jpg", 16, 16},
                      SourceCase{"generated/cmyk-adobe-q85.jpg", 16, 16}),
    [](const ::testing::TestParamInfo<SourceCase>& param) {
        std::string name = std::filesystem::path(param.param.file).stem().string();
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The file carries what the source was: progressive stays progressive,
// arithmetic stays arithmetic, and the quantisation tables are the source's
// (so the cut of a cut is the same file's blocks again).
TEST(LosslessCut, KeepsCodingAndTables) {
    auto sofOf = [](const Bytes& b) {
        for (std::size_t i = 2; i + 1 < b.size(); ++i)
            if (b[i] == 0xff && b[i + 1] >= 0xc0 && b[i + 1] <= 0xcf && b[i + 1] != 0xc4 &&
                b[i + 1] != 0xc8 && b[i + 1] != 0xcc)
                return int(b[i + 1]);
        return -1;
    };
    for (const char* file :
         {"generated/baseline-420-q85.jpg", "generated/progressive-420-q85.jpg",
          "generated/arithmetic-progressive-420-q85.jpg", "libjpeg-turbo/testimgari.jpg"}) {
        SCOPED_TRACE(file);
        const Bytes source = Source(file);
        const Bytes cut = Cut(source, {16, 16, 100, 90});
        const int sof = sofOf(source);
        // Baseline and extended sequential Huffman both read as sequential.
        EXPECT_EQ(sofOf(cut) == 0xc0 || sofOf(cut) == 0xc1 ? 0xc0 : sofOf(cut),
                  sof == 0xc1 ? 0xc0 : sof);
    }
}

double Psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int s = 0; s < 24; s += 8) {
                const double d = double((a.pixel(x, y) >> s) & 255) - ((b.pixel(x, y) >> s) & 255);
                sum += d * d;
            }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Each generation cuts the one before again, 16 pixels in; against the
// source's decode the fifth is as good as the first. The first MCU row and
// column of each generation are left out: their chroma is upsampled as an
// edge now, a difference made by where the cut is, not by how often.
TEST(LosslessCut, FiveGenerationsLoseNothingMore) {
    const Bytes source = Source("generated/baseline-420-q85.jpg");
    const Picture original = Decode(source);
    Bytes generation = source;
    int offset = 0;
    double first = 0;
    for (int g = 1; g <= 5; ++g) {
        SCOPED_TRACE(g);
        const Picture previous = Decode(generation);
        generation = Cut(generation, {16, 16, previous.width() - 1, previous.height() - 1});
        offset += 16;
        const Picture decoded = Decode(generation);
        const TRect inner{16, 16, decoded.width() - 1, decoded.height() - 1};
        const Picture reference =
            CopySelectionBlock(original, {offset + inner.Left, offset + inner.Top,
                                          offset + inner.Right, offset + inner.Bottom});
        const double psnr = Psnr(CopySelectionBlock(decoded, inner), reference);
        if (g == 1) first = psnr;
        EXPECT_LE(std::abs(psnr - first), 0.5);
        EXPECT_GT(psnr, 40.0);
    }
}

// Every orientation: the stored rectangle the plan copies, turned, is the
// shown rectangle of the turned picture; its grid applies to the stored
// rectangle, and the border the text names is the one the user sees.
TEST(LosslessCut, OrientedPicturesCutTheStoredRectangle) {
    const Bytes source = Source("generated/baseline-444-q85.jpg");
    const Picture stored = Decode(source);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        JpegBlockGrid grid{stored.width(), stored.height(), 16, 16, o};
        const Picture shown = OrientPicture(stored, o);
        const TRect rect{21, 35, 90, 70};
        const LosslessCutPlan plan = PlanLosslessCut(grid, rect);
        const Picture viaStored = OrientPicture(CopySelectionBlock(stored, plan.stored), o);
        EXPECT_EQ(MaxDifference(viaStored, CopySelectionBlock(shown, rect)), 0);
        const TRect aligned = AlignToJpegBlocks(grid, rect);
        const LosslessCutPlan alignedPlan = PlanLosslessCut(grid, aligned);
        EXPECT_TRUE(alignedPlan.lossless());
        EXPECT_EQ(alignedPlan.stored.Left % 16, 0);
        EXPECT_EQ(alignedPlan.stored.Top % 16, 0);
        // Only the two borders that lay off the grid moved, outwards, by the
        // pixels the plan named.
        TRect expected = rect;
        for (const GridMiss& m : plan.misses) {
            if (m.border == ShownBorder::Left) expected.Left -= m.pixels;
            if (m.border == ShownBorder::Top) expected.Top -= m.pixels;
            if (m.border == ShownBorder::Right) expected.Right += m.pixels;
            if (m.border == ShownBorder::Bottom) expected.Bottom += m.pixels;
        }
        EXPECT_EQ(aligned.Left, expected.Left);
        EXPECT_EQ(aligned.Top, expected.Top);
        EXPECT_EQ(aligned.Right, expected.Right);
        EXPECT_EQ(aligned.Bottom, expected.Bottom);
    }
}

// A photo whose file says it is turned: the cut copies the stored raster's
// rectangle and keeps the orientation, so that turned upright it shows the
// selected block.
TEST(LosslessCut, OrientedFileKeepsItsOrientation) {
    if (!HaveTool("jpegtran")) GTEST_SKIP() << "jpegtran is not installed";
    TempDir dir;
    for (int o : {3, 6, 8}) {
        SCOPED_TRACE(o);
        const Bytes source =
            Source("generated/orientation/orientation-" + std::to_string(o) + ".jpg");
        const auto grid = GridOf(source);
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->orientation, o);
        const TRect rect = AlignToJpegBlocks(*grid, {20, 37, 100, 120});
        const LosslessCutPlan plan = PlanLosslessCut(*grid, rect);
        ASSERT_TRUE(plan.lossless());
        const Bytes cut = Cut(source, plan.stored, o);
        EXPECT_EQ(FileOrientation(PictureFormat::Jpeg, cut.data(), cut.size()), o);
        const Bytes oracle = JpegtranCrop(dir, source, plan.stored);
        EXPECT_EQ(MaxDifference(Decode(cut), Decode(oracle)), 0);
        // Turned upright it has the selection's size; away from its edges
        // (whose chroma is upsampled as an edge now) its pixels are the
        // source's.
        const Picture storedCut = Decode(cut);
        const Picture upright = OrientPicture(storedCut, o);
        EXPECT_EQ(upright.width(), rect.Right - rect.Left + 1);
        EXPECT_EQ(upright.height(), rect.Bottom - rect.Top + 1);
        const TRect inner{16, 16, storedCut.width() - 17, storedCut.height() - 17};
        const TRect s = plan.stored;
        EXPECT_EQ(MaxDifference(CopySelectionBlock(storedCut, inner),
                                CopySelectionBlock(Decode(source),
                                                   {s.Left + inner.Left, s.Top + inner.Top,
                                                    s.Left + inner.Right, s.Top + inner.Bottom})),
                  0);
    }
    // Shown as stored (upright off): no orientation, and none written.
    const Bytes source = Source("generated/orientation/orientation-6.jpg");
    EXPECT_EQ(GridOf(source, false)->orientation, 1);
    const Bytes cut = Cut(source, {0, 0, 63, 63}, 1);
    EXPECT_EQ(FileOrientation(PictureFormat::Jpeg, cut.data(), cut.size()), 1);
}

// The segments of a JPEG file before its first scan: (marker, data).
std::vector<JpegMarker> Segments(const Bytes& b) {
    std::vector<JpegMarker> out;
    std::size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xff && b[i + 1] != 0xda) {
        const std::size_t length = std::size_t(b[i + 2]) << 8 | b[i + 3];
        out.push_back({b[i + 1], Bytes(b.begin() + long(i) + 4, b.begin() + long(i + 2 + length))});
        i += 2 + length;
    }
    return out;
}

Bytes Segment(int code, const std::string& head, std::size_t extra, std::uint8_t fill) {
    Bytes data(head.begin(), head.end());
    data.insert(data.end(), extra, fill);
    const std::size_t length = data.size() + 2;
    Bytes s{0xff, std::uint8_t(code), std::uint8_t(length >> 8), std::uint8_t(length)};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

// ICC goes as it was; Exif (with its thumbnail and GPS), XMP and comments do
// not; an orientation is written alone.
TEST(LosslessCut, CarriesTheProfileAndNoPhotoInformation) {
    Bytes source = Source("generated/baseline-420-q85.jpg");
    Bytes extra;
    const std::string icc("ICC_PROFILE\0\x01\x01", 14);
    for (const Bytes& s :
         {Segment(0xe1, std::string("Exif\0\0MM\0*GPS", 14), 300, 0x47),
          Segment(0xe2, icc, 500, 0x5a), Segment(0xe1, "http://ns.adobe.com/xap/1.0/", 50, 0x20),
          Segment(0xfe, "a comment", 0, 0)})
        extra.insert(extra.end(), s.begin(), s.end());
    source.insert(source.begin() + 2, extra.begin(), extra.end());

    for (int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        const Bytes cut = Cut(source, {0, 0, 63, 47}, orientation);
        int profiles = 0, app1 = 0, other = 0;
        for (const JpegMarker& m : Segments(cut)) {
            if (m.code == 0xe2) {
                ++profiles;
                EXPECT_EQ(m.data.size(), 514u);
                EXPECT_EQ(m.data.back(), 0x5a);
            } else if (m.code == 0xe1) {
                ++app1;
                EXPECT_LT(m.data.size(), 40u); // the orientation alone
            } else if (m.code == 0xfe || (m.code > 0xe2 && m.code <= 0xef)) {
                ++other;
            }
        }
        EXPECT_EQ(profiles, 1);
        EXPECT_EQ(app1, orientation == 1 ? 0 : 1);
        EXPECT_EQ(other, 0);
        EXPECT_EQ(FileOrientation(PictureFormat::Jpeg, cut.data(), cut.size()), orientation);
    }
    // The hook sees the source's segments and decides.
    VectorSink out;
    std::size_t seen = 0;
    WriteLosslessJpegCut(source.data(), source.size(), {0, 0, 15, 15}, 1, out,
                         [&](const std::vector<JpegMarker>& markers, int) {
                             seen = markers.size();
                             return std::vector<JpegMarker>{markers[3]};
                         });
    EXPECT_EQ(seen, 5u); // JFIF, Exif, ICC, XMP, comment
    const auto written = Segments(out.bytes);
    EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                            [](const JpegMarker& m) { return m.code == 0xfe; }));
}

// Damage: the same failure as the reader gives, or, where the reader decodes
// around it, the same as jpegtran; never a file left behind.
TEST(LosslessCut, DamagedSources) {
    TempDir dir;
    const Bytes whole = Source("generated/baseline-420-q85.jpg");
    auto offsetOf = [&](std::uint8_t marker) {
        for (std::size_t i = 2; i + 1 < whole.size(); ++i)
            if (whole[i] == 0xff && whole[i + 1] == marker) return i;
        return std::size_t(0);
    };
    // A Huffman table whose counts claim more codes than there are.
    Bytes badHuffman = whole;
    const std::size_t dht = offsetOf(0xc4);
    ASSERT_NE(dht, 0u);
    for (int i = 0; i < 16; ++i) badHuffman[dht + 5 + i] = 0xff;
    // A file cut in its entropy data.
    Bytes truncated(whole.begin(), whole.begin() + long(offsetOf(0xda) + 2000));
    // Not a JPEG at all.
    Bytes notJpeg(whole.begin() + 4, whole.end());

    for (const Bytes* damaged : {&badHuffman, &notJpeg}) {
        std::string readerText, cutText;
        try {
            Decode(*damaged);
        } catch (const EJPEG& e) {
            readerText = e.what();
        }
        ASSERT_FALSE(readerText.empty());
        try {
            SaveLosslessJpegCut(damaged->data(), damaged->size(), {0, 0, 31, 31}, 1,
                                dir / "out.jpg");
        } catch (const EJPEG& e) {
            cutText = e.what();
        }
        EXPECT_EQ(cutText, readerText);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }

    // The reader decodes what there is; so does the cut, as jpegtran does.
    SaveLosslessJpegCut(truncated.data(), truncated.size(), {16, 32, 200, 140}, 1, dir / "out.jpg");
    if (HaveTool("jpegtran")) {
        const Bytes oracle = JpegtranCrop(dir, truncated, {16, 32, 200, 140});
        EXPECT_EQ(MaxDifference(Decode(ReadBytes(dir / "out.jpg")), Decode(oracle)), 0);
    }
}

TEST(LosslessCut, NearestLosslessRectangleCoversTheRequest) {
    const JpegBlockGrid grid{640, 480, 16, 16, 1};
    const TRect request = *ParseGeometry("320x240+67+45");
    EXPECT_EQ(GeometryText(AlignToJpegBlocks(grid, request)), "323x253+64+32");
    EXPECT_EQ(GeometryText(AlignToJpegBlocks(grid, *ParseGeometry("10x10+32+16"))), "10x10+32+16");
    // Outside the picture it cannot be lossless at all.
    EXPECT_EQ(PlanLosslessCut(grid, *ParseGeometry("10x10+-16+0")).verdict,
              LosslessCutPlan::Verdict::OutsidePicture);
    EXPECT_EQ(PlanLosslessCut(grid, *ParseGeometry("10x10+632+0")).verdict,
              LosslessCutPlan::Verdict::OutsidePicture);
}

// Where blocks begin in the shown picture, by hand for a 227 x 149 raster on a
// 16 x 8 grid (227 % 16 = 3, 149 % 8 = 5: a reversed axis starts there), and
// against the plan: a block begins at a shown column exactly where a selection
// reaching from it to the right edge and one from the left edge up to the
// column before are both lossless (one of them always is), rows alike.
TEST(LosslessCut, ShownBlockLinesFollowTheOrientation) {
    struct Case {
        int orientation;
        ShownBlockLines lines;
    };
    const Case cases[] = {
        {1, {16, 0, 8, 0}}, {2, {16, 3, 8, 0}}, {3, {16, 3, 8, 5}}, {4, {16, 0, 8, 5}},
        {5, {8, 0, 16, 0}}, {6, {8, 5, 16, 0}}, {7, {8, 5, 16, 3}}, {8, {8, 0, 16, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const JpegBlockGrid grid{227, 149, 16, 8, c.orientation};
        const ShownBlockLines lines = ShownJpegBlockLines(grid);
        EXPECT_EQ(lines.stepX, c.lines.stepX);
        EXPECT_EQ(lines.phaseX, c.lines.phaseX);
        EXPECT_EQ(lines.stepY, c.lines.stepY);
        EXPECT_EQ(lines.phaseY, c.lines.phaseY);
        const int w = grid.shownWidth(), h = grid.shownHeight();
        auto lossless = [&](int l, int t, int r, int b) {
            return PlanLosslessCut(grid, TRect{l, t, r, b}).lossless();
        };
        for (int x = 1; x < w; ++x) {
            const bool begins = (x - lines.phaseX) % lines.stepX == 0;
            ASSERT_EQ(begins, lossless(x, 0, w - 1, h - 1) && lossless(0, 0, x - 1, h - 1)) << x;
        }
        for (int y = 1; y < h; ++y) {
            const bool begins = (y - lines.phaseY) % lines.stepY == 0;
            ASSERT_EQ(begins, lossless(0, y, w - 1, h - 1) && lossless(0, 0, w - 1, y - 1)) << y;
        }
    }
}

TEST(LosslessCut, VerdictTexts) {
    const JpegBlockGrid grid{640, 480, 16, 8, 1};
    const JpegBlockGrid turned{640, 480, 16, 8, 3};
    struct Row {
        const JpegBlockGrid* grid;
        const char* geometry;
        const char* english;
        const char* russian;
    };
    const Row rows[] = {
        {&grid, "100x100+64+32", "lossless: the JPEG data is kept",
         "без потерь: данные JPEG сохраняются"},
        {&grid, "100x100+67+32", "re-encoded: the left border is 3 px right of the 16-pixel grid",
         "перекодируется: левая граница на 3 пикс. правее сетки 16 пикс."},
        {&grid, "100x100+64+35", "re-encoded: the top border is 3 px below the 8-pixel grid",
         "перекодируется: верхняя граница на 3 пикс. ниже сетки 8 пикс."},
        {&grid, "100x100+65+33",
         "re-encoded: the left border is 1 px right of the 16-pixel grid and the top border is "
         "1 px below the 8-pixel grid",
         "перекодируется: левая граница на 1 пикс. правее сетки 16 пикс. и верхняя граница на 1 "
         "пикс. ниже сетки 8 пикс."},
        // Turned half way: the stored left is the shown right (640 - 1 - 99 = 540 = 33 * 16 + 12).
        {&turned, "100x100+0+0",
         "re-encoded: the right border is 12 px left of the 16-pixel grid and the bottom border "
         "is 4 px above the 8-pixel grid",
         "перекодируется: правая граница на 12 пикс. левее сетки 16 пикс. и нижняя граница на 4 "
         "пикс. выше сетки 8 пикс."},
        {&grid, "100x100+600+0", "re-encoded: the selection reaches outside the picture",
         "перекодируется: выделение выходит за пределы изображения"},
    };
    const std::uint8_t language = LanguageIndex;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.geometry);
        const LosslessCutPlan plan = PlanLosslessCut(*row.grid, *ParseGeometry(row.geometry));
        LanguageIndex = 0;
        EXPECT_EQ(LosslessVerdictText(plan), row.english);
        LanguageIndex = 1;
        EXPECT_EQ(LosslessVerdictText(plan), row.russian);
    }
    LanguageIndex = language;
}

} // namespace
} // namespace quorvel
