// Cutting a rectangle while decoding only what it needs gives the pixels, and
// the failures, of decoding whole and cutting.

#include "formats/BmpCodec.h"
#include "formats/PNG_Image.h"
#include "formats/PictureFormats.h"
#include "formats/RxGIF.h"
#include "formats/SelectionBlock.h"
#include "util/Exception.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

using namespace quorvel;

namespace {

const std::string kData = QUORVEL_TESTDATA;

using Bytes = std::vector<std::uint8_t>;

// A decode's result: the picture, or the failure's class and text.
struct Outcome {
    bool ok = false;
    Picture picture;
    std::string failure;
};

Outcome Try(const std::function<Picture()>& decode) {
    Outcome o;
    try {
        o.picture = decode();
        o.ok = true;
    } catch (const Exception& e) {
        o.failure = std::string(e.className()) + ": " + e.what();
    }
    return o;
}

bool SamePixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    return std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data());
}

std::string Text(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// Rectangles that meet the picture's edges, alignments and outside in every
// way that has its own arithmetic: whole and padded, single pixels, columns
// that start inside a byte, iMCU borders, strips, corners in reverse order,
// wholly outside, and a few spread by a fixed sequence.
std::vector<TRect> RectanglesFor(std::int32_t w, std::int32_t h) {
    std::vector<TRect> r = {
        {0, 0, w - 1, h - 1},
        {-3, -2, w + 4, h + 1},
        {0, 0, w - 1, h / 3},
        {w / 4, h / 3, 3 * w / 4, 2 * h / 3},
        {0, 0, 0, 0},
        {w - 1, h - 1, w - 1, h - 1},
        {w / 2, h / 2, w / 2, h / 2},
        {1, 1, std::min(w - 1, 6), h - 2},
        {3, 0, 5, h - 1},
        {0, h / 2, w - 1, h / 2},
        {w / 2 + 1, h / 2 + 1, w + 5, h + 5},
        {w - 2, h - 2, 1, 1},
        {w + 1, 0, w + 10, 5},
        {-10, -10, -1, -1},
        {0, h, w - 1, h + 3},
        {7, 7, 8, 8},
        {15, 15, 16, 16},
        {17, 33, 40, 47},
        {16, 16, 31, 31},
        {-5, 9, 23, 24},
    };
    std::uint32_t seed = std::uint32_t(w) * 2654435761u ^ std::uint32_t(h);
    auto next = [&](std::int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return std::int32_t((seed >> 8) % std::uint32_t(std::max(range, 1)));
    };
    for (int i = 0; i < 6; ++i) {
        const std::int32_t x = next(w + 4) - 2, y = next(h + 4) - 2;
        r.push_back({x, y, x + next(w / 2 + 2), y + next(h / 2 + 2)});
    }
    return r;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every rectangle of the file through both paths; with `intact`, the pixels a
// region may show when the file's damage lies after what it needs.
void CompareAt(const std::string& path, const Outcome& whole, const Outcome* intact,
               const LoadOptions& options, int* regionsOk = nullptr) {
    const std::int32_t w = whole.ok ? whole.picture.width() : 40;
    const std::int32_t h = whole.ok ? whole.picture.height() : 40;
    for (const TRect& rect : RectanglesFor(w, h)) {
        SCOPED_TRACE(path + " at " + Text(rect) + (options.upright ? "" : " as stored"));
        const Outcome region = Try([&] { return LoadPictureRegion(path, rect, options); });
        if (whole.ok) {
            ASSERT_TRUE(region.ok) << region.failure;
            EXPECT_TRUE(SamePixels(region.picture, CopySelectionBlock(whole.picture, rect)));
        } else if (!region.ok) {
            EXPECT_EQ(region.failure, whole.failure);
        } else {
            // Damage after the rectangle's last byte: the intact file's pixels.
            ASSERT_NE(intact, nullptr) << "a broken file cut without failing: " << whole.failure;
            ASSERT_TRUE(intact->ok);
            EXPECT_TRUE(SamePixels(region.picture, CopySelectionBlock(intact->picture, rect)));
        }
        if (region.ok && regionsOk) ++*regionsOk;
    }
}

std::vector<std::string> PictureFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kData)) {
        if (!e.is_regular_file()) continue;
        const auto format = FormatFromPath(e.path().string());
        if (format && (*format == PictureFormat::Png || *format == PictureFormat::Gif ||
                       *format == PictureFormat::Bmp || *format == PictureFormat::Jpeg))
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PictureRegion, ConformanceFilesCutAsWholeDecodes) {
    const auto files = PictureFiles();
    ASSERT_GT(files.size(), 500u);
    for (const std::string& path : files) {
        for (const bool upright : {true, false}) {
            const LoadOptions options{upright};
            const Outcome whole = Try([&] { return LoadPictureFile(path, options); });
            // Files that fail whole may fail later in the file than a small
            // rectangle reaches; the damaged table below checks those pixels.
            if (!whole.ok) continue;
            CompareAt(path, whole, nullptr, options);
        }
    }
}

// --- damaged files ------------------------------------------------------------

// A PNG file whose image data is spread over IDAT chunks of `chunk` bytes, so
// a damaged chunk can lie wholly below the rows a rectangle needs.
Bytes RechunkPng(const Bytes& png, std::size_t chunk) {
    auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    };
    auto put = [](Bytes& out, const char* type, const std::uint8_t* data, std::size_t n) {
        const std::uint8_t len[4] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                     std::uint8_t(n >> 8), std::uint8_t(n)};
        out.insert(out.end(), len, len + 4);
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + n);
        uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data, uInt(n));
        const std::uint8_t c[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                                   std::uint8_t(crc >> 8), std::uint8_t(crc)};
        out.insert(out.end(), c, c + 4);
    };
    Bytes out(png.begin(), png.begin() + 8), data;
    bool dataWritten = false;
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::size_t n = be32(&png[pos]);
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            data.insert(data.end(), &png[pos + 8], &png[pos + 8] + n);
        } else {
            if (!data.empty() && !dataWritten) {
                for (std::size_t at = 0; at < data.size(); at += chunk)
                    put(out, "IDAT", &data[at], std::min(chunk, data.size() - at));
                dataWritten = true;
            }
            out.insert(out.end(), &png[pos], &png[pos] + n + 12);
        }
        pos += n + 12;
    }
    return out;
}

Picture Noise(std::int32_t w, std::int32_t h) {
    Picture p(w, h);
    std::uint32_t s = 1;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            p.setPixel(x, y, 0xff000000u | (s >> 8) | std::uint32_t(x * 4));
        }
    return p;
}

// The PNG file with an eXIf chunk saying it was stored turned by `orientation`.
Bytes WithPngOrientation(const Bytes& png, int orientation) {
    const std::uint8_t exif[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                                 0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, std::uint8_t(orientation),
                                 0,    0,    0, 0,  0, 0};
    Bytes chunk = {0, 0, 0, std::uint8_t(sizeof exif), 'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), exif, exif + sizeof exif);
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int shift : {24, 16, 8, 0}) chunk.push_back(std::uint8_t(crc >> shift));
    Bytes out(png.begin(), png.begin() + 33); // signature and IHDR
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A picture to be turned upright is cut from the stored raster's matching
// window and turned: every orientation, every rectangle.
TEST(PictureRegion, OrientedPngCutsAsTurnedWhole) {
    quorvel::testing::TempDir dir("quorvel-region");
    VectorSink png;
    WritePngPicture(Noise(37, 23), 6, false, png);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string path = dir / ("turned-" + std::to_string(orientation) + ".png");
        WriteAll(path, WithPngOrientation(png.bytes, orientation));
        const Outcome whole = Try([&] { return LoadPictureFile(path); });
        ASSERT_TRUE(whole.ok) << whole.failure;
        EXPECT_EQ(whole.picture.width(), orientation >= 5 ? 23 : 37);
        CompareAt(path, whole, nullptr, LoadOptions{});
    }
}

struct Damage {
    const char* name;
    // Where, as a share of the file: truncated there, or that byte inverted.
    double at;
    bool truncate;
};

constexpr Damage kDamages[] = {
    {"cut at 10%", 0.10, true},           {"cut at 50%", 0.50, true},
    {"cut at 97%", 0.97, true},           {"last byte cut", 1.0, true},
    {"byte at 12% flipped", 0.12, false}, {"byte at 60% flipped", 0.60, false},
    {"byte at 96% flipped", 0.96, false},
};

Bytes Damaged(const Bytes& intact, const Damage& d) {
    Bytes b = intact;
    const std::size_t at = std::min(b.size() - 1, std::size_t(double(b.size()) * d.at));
    if (d.truncate)
        b.resize(d.at >= 1.0 ? b.size() - 1 : at);
    else
        b[at] ^= 0xff;
    return b;
}

TEST(PictureRegion, DamagedFilesFailAsWholeUnlessTheDamageLiesBeyondTheRectangle) {
    quorvel::testing::TempDir dir("quorvel-region");
    VectorSink png;
    WritePngPicture(Noise(120, 90), 6, false, png);
    VectorSink bmp;
    WriteBmpPicture(Noise(61, 47), bmp);
    VectorSink gif;
    WriteGifPicture(Noise(90, 70), false, gif);
    struct Original {
        std::string name;
        Bytes bytes;
        // A rectangle of rows near the file's start, which the late damages
        // must leave alone.
        TRect early;
    };
    const std::vector<Original> originals = {
        {"noise.png", RechunkPng(png.bytes, 1000), {0, 0, 119, 5}},
        {"noise.bmp", bmp.bytes, {0, 40, 60, 46}}, // bottom-up: the last rows come first
        {"pal4rle.bmp", ReadAll(kData + "/bmpsuite/g/pal4rle.bmp"), {0, 60, 126, 63}},
        {"noise.gif", gif.bytes, {0, 0, 50, 3}},
        {"baseline.jpg", ReadAll(kData + "/jpeg/generated/baseline-420-q85.jpg"), {0, 0, 40, 7}},
        {"restarts.jpg",
         ReadAll(kData + "/jpeg/generated/restart-every-row-420-q85.jpg"),
         {0, 0, 40, 7}},
    };
    for (const Original& o : originals) {
        ASSERT_GT(o.bytes.size(), 100u) << o.name;
        const std::string intactPath = dir / ("intact-" + o.name);
        WriteAll(intactPath, o.bytes);
        const Outcome intact = Try([&] { return LoadPictureFile(intactPath); });
        ASSERT_TRUE(intact.ok) << o.name << ": " << intact.failure;
        for (const Damage& d : kDamages) {
            SCOPED_TRACE(o.name + ", " + d.name);
            const std::string path = dir / (std::string(d.name) + "-" + o.name);
            WriteAll(path, Damaged(o.bytes, d));
            const Outcome whole = Try([&] { return LoadPictureFile(path); });
            CompareAt(path, whole, &intact, LoadOptions{});
            if (d.at > 0.9) {
                // The early rows lie before the damage: they are cut.
                const Outcome early = Try([&] { return LoadPictureRegion(path, o.early); });
                ASSERT_TRUE(early.ok) << early.failure;
                EXPECT_TRUE(SamePixels(early.picture, CopySelectionBlock(intact.picture, o.early)));
            }
        }
    }
}

// A chunk whose data is used is checked whole: damage in the rest of the
// chunk holding the rectangle's last row still fails the cut.
TEST(PictureRegion, PngChunkHoldingTheLastRowIsCrcCheckedWhole) {
    quorvel::testing::TempDir dir("quorvel-region");
    VectorSink sink;
    WritePngPicture(Noise(100, 100), 6, false, sink);
    Bytes bytes = RechunkPng(sink.bytes, 100000); // one IDAT chunk
    bytes[bytes.size() - 12 - 4 - 2] ^= 0x55;     // the data's last byte, before its CRC and IEND
    const std::string path = dir / "one-chunk.png";
    WriteAll(path, bytes);
    const Outcome region = Try([&] { return LoadPictureRegion(path, {0, 0, 9, 0}); });
    EXPECT_EQ(region.failure.substr(0, region.failure.find(':')), "EPngInvalidCRC");
}

// A GIF's blocks after the first frame are never read for a cut; the whole
// decode reads them all and refuses an unknown extension.
TEST(PictureRegion, GifBlocksAfterTheFirstFrameAreNotRead) {
    quorvel::testing::TempDir dir("quorvel-region");
    VectorSink gif;
    WriteGifPicture(Noise(30, 20), false, gif);
    Bytes bytes = gif.bytes;
    ASSERT_EQ(bytes.back(), ';');
    bytes.back() = '!';
    bytes.insert(bytes.end(), {0x77, 0x00, ';'});
    const std::string path = dir / "strange-extension.gif";
    WriteAll(path, bytes);
    EXPECT_FALSE(Try([&] { return LoadPictureFile(path); }).ok);
    const Outcome region = Try([&] { return LoadPictureRegion(path, {0, 0, 9, 9}); });
    ASSERT_TRUE(region.ok) << region.failure;
    const Picture intact = ReadGifPicture(gif.bytes.data(), gif.bytes.size());
    EXPECT_TRUE(SamePixels(region.picture, CopySelectionBlock(intact, {0, 0, 9, 9})));
}

} // namespace
