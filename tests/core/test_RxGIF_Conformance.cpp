// The reader against giflib on the public GIF suites, the damaged files, and
// round trips of the writer's files through giflib and the reader.

#include "formats/RxGIF.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Root of the test data. GifFiles searches under it, and Relative strips it, so the keys of both
// expectation maps are paths relative to it, with its subfolders gif and damaged as their first
// part.
const fs::path kData = QUORVEL_TESTDATA;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read cursor over a borrowed byte vector. The vector must outlive any giflib handle using it,
// because ReadMemory reads through the pointer on every call.
struct MemoryInput {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

// Input callback for giflib. It copies at most n bytes from the cursor and returns how many it
// copied, so a short read tells giflib the data has ended. Example: with 10 bytes, pos 8 and n 4,
// take is 2 and pos becomes 10; the next call returns 0.
int ReadMemory(GifFileType* gif, GifByteType* dst, int n) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(std::size_t(n), in->bytes->size() - in->pos);
    if (take) std::memcpy(dst, in->bytes->data() + in->pos, take);
    in->pos += take;
    return int(take);
}

// Opens and fully decodes a file with giflib in the constructor and closes the handle in the
// destructor. The bytes passed in must stay alive as long as the object.
struct GiflibFile {
    GifFileType* gif = nullptr;
    bool ok = false;
    MemoryInput input;
    explicit GiflibFile(const std::vector<std::uint8_t>& bytes) : input{&bytes} {
        int error = 0;
        gif = DGifOpen(&input, ReadMemory, &error);
        // ok also requires at least one image, so code that checks ok may index SavedImages[0].
        ok = gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    }
    // The handle is closed whenever DGifOpen returned one, even if slurping failed.
    ~GiflibFile() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// giflib's first image drawn as the program draws it: the frame alone at its
// own size, indices beyond the table gray, the key colour left white.
Picture GiflibFirstFrame(const GifFileType* gif) {
    const SavedImage& image = gif->SavedImages[0];
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const int bits = map ? map->BitsPerPixel : 0;
    // The table's bit depth is rounded up to 1, 4 or 8 bits, as a bitmap would store it. Example:
    // 1 stays 1, 2 or 3 become 4, and 5 to 8 become 8.
    const int dibBits = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
    std::uint32_t lut[256];
    for (unsigned v = 0; v < 256; ++v) {
        // Raster values are masked to the bitmap depth before lookup. Values inside that depth but
        // past the table are gray. Example: a 3-bit table has 8 colours and depth 4, so value 9 is
        // gray and value 17 masks to 1.
        const unsigned i = v & ((1u << dibBits) - 1);
        lut[v] = int(i) < map->ColorCount
                     ? Picture::rgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue)
                     : Picture::rgb(128, 128, 128);
    }
    // Extension blocks are read in order, so the last graphic control block decides the key, and a
    // plain text block clears it.
    std::uint32_t key = NoColor;
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = image.ExtensionBlocks[e];
        if (block.Function == PLAINTEXT_EXT_FUNC_CODE) key = NoColor;
        // A graphic control block needs its flags, its two delay bytes and the transparent index,
        // which is byte 3.
        if (block.Function != GRAPHICS_EXT_FUNC_CODE || block.ByteCount < 4) continue;
        // Bit 0 of the flags turns transparency on. An index outside the table leaves the earlier
        // key in place.
        if (block.Bytes[0] & 1) {
            // The key is stored as a colour, not an index, so every pixel with the same RGB as the
            // key turns white, whatever its index.
            if (block.Bytes[3] < map->ColorCount) key = lut[block.Bytes[3]];
        } else {
            key = NoColor;
        }
    }
    // Only the frame's own size is used; its position on the logical screen plays no part.
    const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // RasterBits is row-major with w values per row. The products are formed in size_t so
            // large frames cannot overflow int.
            const std::uint32_t c =
                lut[image.RasterBits[std::size_t(y) * std::size_t(w) + std::size_t(x)]];
            p.setPixel(x, y, c == key ? 0xffffffffu : c);
        }
    return p;
}

std::string Relative(const fs::path& p) {
    return fs::relative(p, kData).string();
}

// Collects every regular .gif file below both folders, at any depth. Sorting fixes the order so
// failures show up in the same sequence on every run.
std::vector<fs::path> GifFiles() {
    std::vector<fs::path> files;
    for (const char* dir : {"gif", "damaged"})
        for (const auto& entry : fs::recursive_directory_iterator(kData / dir))
            if (entry.is_regular_file() && entry.path().extension() == ".gif")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Where giflib decodes but the program refuses: extension labels it does not know.
const std::map<std::string, std::string> kDifferFromGiflib = {
    {"gif/image-gif/regression/issue-209-extension-block-type.gif",
     "EInvalidGraphicOperation: Unrecognized extension block: 2a"},
    {"gif/pygif-test-suite/unknown-extension.gif",
     "EInvalidGraphicOperation: Unrecognized extension block: 2a"},
};

// The program's answer for files giflib refuses: a picture of this size, an
// empty picture (no frame; the open command reports it), or the exception.
const std::map<std::string, std::string> kGiflibRefuses = {
    {"damaged/empty.gif", "empty"},
    {"damaged/misnamed/bmp-content-rgb24.gif", "EInvalidGraphicOperation: Unknown GIF version"},
    {"damaged/no-trailer-treescap.gif", "40x40"},
    {"damaged/truncated-after-screen-descriptor-porsche.gif", "empty"},
    {"damaged/truncated-half-of-porsche.gif", "320x200"},
    {"damaged/truncated-half-of-treescap-interlaced.gif", "40x40"},
    // Codes beyond the table and a frame reaching past the screen: shown.
    {"gif/image-gif/crashtest/issue-117-out-of-range.gif", "256x513"},
    // No colour table at all.
    {"gif/image-gif/crashtest/issue-96-small-codesize-2.gif",
     "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2"},
    {"gif/image-gif/crashtest/issue-96-small-codesize.gif",
     "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2"},
    // 9985 x 18168 pixels from 18 bytes of data.
    {"gif/image-gif/stall/issue-101-infinite-empty-loop.gif",
     "EOutOfResources: GIF image data too short for its size"},
    // A zero frame size is the logical screen's.
    {"gif/pygif-test-suite/image-zero-height.gif", "1x1"},
    {"gif/pygif-test-suite/image-zero-size.gif", "1x1"},
    {"gif/pygif-test-suite/image-zero-width.gif", "1x1"},
    {"gif/pygif-test-suite/invalid-code.gif", "2x2"},
    // Minimum code size 11: read as 9, the frame marked damaged.
    {"gif/pygif-test-suite/max-codes.gif", "100x100"},
    {"gif/pygif-test-suite/max-size.gif", "empty"},
    {"gif/pygif-test-suite/no-data.gif", "empty"},
    {"gif/pygif-test-suite/overflow-codes-max.gif", "2x2"},
    {"gif/pygif-test-suite/overflow-codes.gif", "2x2"},
    {"gif/pygif-test-suite/zero-height.gif", "empty"},
    {"gif/pygif-test-suite/zero-size.gif", "empty"},
    {"gif/pygif-test-suite/zero-width.gif", "empty"},
};

// Row order of a frame's data: top down, or the four interlace passes.
std::vector<int> RowOrder(int height, bool interlaced) {
    // Lists each row exactly once, in the order the frame's data stores them.
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Interlace passes: rows 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd rows. Example:
    // height 10 gives 0 8 4 2 6 1 3 5 7 9.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

// Records a non-fatal failure and returns an empty Picture when giflib refuses the file. The
// oracle is destroyed before bytes, as the read cursor requires.
Picture GiflibFirstFrameOf(const fs::path& path) {
    const auto bytes = ReadFile(path);
    GiflibFile oracle(bytes);
    EXPECT_TRUE(oracle.ok) << path;
    return oracle.ok ? GiflibFirstFrame(oracle.gif) : Picture();
}

} // namespace

TEST(RxGifConformance, FirstFramesMatchGiflib) {
    const auto files = GifFiles();
    // Stops the test when the data folder is missing or nearly empty, so the loop cannot pass with
    // nothing in it.
    ASSERT_GT(files.size(), 100u);
    int compared = 0;
    for (const fs::path& path : files) {
        const std::string name = Relative(path);
        SCOPED_TRACE(name);
        const auto bytes = ReadFile(path);
        GiflibFile oracle(bytes);
        std::string ours;
        Picture picture;
        try {
            picture = ReadGifPicture(bytes.data(), bytes.size());
            // The result is put into the same text form as the map values: "WxH", "empty", or the
            // exception's class name and message.
            ours = picture.empty()
                       ? "empty"
                       : std::to_string(picture.width()) + "x" + std::to_string(picture.height());
        } catch (const Exception& e) {
            ours = std::string(e.className()) + ": " + e.what();
        }
        // GiflibFirstFrame needs a colour table, so files where giflib fails or finds no table are
        // judged only by the maps. A file missing from both maps expects "?", which never matches,
        // so it fails until it is listed.
        const bool oracleHasTable =
            oracle.ok && (oracle.gif->SavedImages[0].ImageDesc.ColorMap || oracle.gif->SColorMap);
        if (!oracleHasTable || kDifferFromGiflib.count(name)) {
            auto it = kGiflibRefuses.find(name);
            auto jt = kDifferFromGiflib.find(name);
            const std::string expected = it != kGiflibRefuses.end()      ? it->second
                                         : jt != kDifferFromGiflib.end() ? jt->second
                                                                         : "?";
            EXPECT_EQ(ours, expected) << "giflib: " << (oracle.ok ? "no colour table" : "refuses");
            continue;
        }
        // Sizes are compared first. On a mismatch the pixel loop is skipped, because it reads our
        // picture at giflib's size.
        Picture expected = GiflibFirstFrame(oracle.gif);
        const std::string size =
            std::to_string(expected.width()) + "x" + std::to_string(expected.height());
        if (ours != size) {
            ADD_FAILURE() << "ours " << ours << ", giflib " << size;
            continue;
        }
        // Differing pixels are counted, so a wrong file gives one failure rather than thousands.
        std::size_t differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (picture.pixel(x, y) != expected.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0u);
        ++compared;
    }
    // Most files must reach the pixel comparison, not just the listed exceptions.
    EXPECT_GT(compared, 80);
}

TEST(RxGifConformance, TruncatedFilesShowTheirDecodedPartAndColourZero) {
    struct Case {
        const char* damaged;
        const char* whole;
        bool interlaced;
        double minShown; // share of the pixels the cut data still describes
    };
    const Case cases[] = {
        {"damaged/truncated-half-of-porsche.gif", "gif/giflib/porsche.gif", false, 0.2},
        {"damaged/truncated-half-of-treescap-interlaced.gif", "gif/giflib/treescap-interlaced.gif",
         true, 0.2},
        {"damaged/no-trailer-treescap.gif", "gif/giflib/treescap.gif", false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        const auto bytes = ReadFile(kData / c.damaged);
        TGIFImage image;
        image.LoadFromStream(bytes.data(), bytes.size());
        ASSERT_EQ(image.FrameList.size(), 1u);
        const Picture& ours = *image.FrameList[0]->FrameBitmap;
        const Picture whole = GiflibFirstFrameOf(kData / c.whole);
        ASSERT_EQ(ours.width(), whole.width());
        ASSERT_EQ(ours.height(), whole.height());
        // Colour zero of the frame's own table is what the reader is expected to put where data
        // ran out.
        const GifRgb& zero = image.FrameList[0]->Item->FrameTable.Colors[0];
        const std::uint32_t colourZero = Picture::rgb(zero.red, zero.green, zero.blue);
        // In decoding order: the file's pixels, then colour zero.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sequence;
        for (int y : RowOrder(ours.height(), c.interlaced))
            for (int x = 0; x < ours.width(); ++x)
                sequence.emplace_back(ours.pixel(x, y), whole.pixel(x, y));
        // The trailing run of colour zero is taken as undecoded. Genuine colour-zero pixels at the
        // end of the decoded part are trimmed with it, which is one reason for the one-row slack
        // below.
        std::size_t shown = sequence.size();
        while (shown > 0 && sequence[shown - 1].first == colourZero) --shown;
        for (std::size_t i = 0; i < shown; ++i)
            ASSERT_EQ(sequence[i].first, sequence[i].second) << i;
        // Example: the cut porsche file is 320x200 with share 0.2, so at least 12800 − 320 = 12480
        // pixels must be shown. Treescap is 40x40 with share 1.0, so at least 1560.
        EXPECT_GE(double(shown), c.minShown * double(sequence.size()) - double(ours.width()));
    }
}

namespace {
// Encodes the picture into memory and returns the bytes the sink collected.
std::vector<std::uint8_t> Written(const Picture& p) {
    VectorSink sink;
    WriteGifPicture(p, true, sink);
    return sink.bytes;
}

// The same seed always gives the same picture. The pool's colours are opaque and random, so two
// entries may coincide.
Picture SyntheticPicture(int w, int h, int colours, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> pool;
    for (int i = 0; i < colours; ++i) pool.push_back(0xff000000u | (rng() & 0xffffff));
    Picture p(w, h);
    // Runs and gradients as well as noise, so strings of all lengths occur.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows 0–6, 21–27 and so on are noise. The others use x/5 + y, giving runs of five and
            // a diagonal gradient. Example: x 12, y 8 picks pool[10 % size].
            const std::size_t pick = (y / 7 % 3 == 0) ? rng() : std::size_t(x / 5 + y);
            p.setPixel(x, y, pool[pick % pool.size()]);
        }
    return p;
}
} // namespace

TEST(RxGifConformance, WrittenFilesReadBackByGiflibAndTheReader) {
    struct Case {
        int w, h, colours;
    };
    // The cases span single pixels, up to 256 colours (few enough to be written exactly), and
    // 3000-pixel single rows and columns.
    const Case cases[] = {{1, 1, 1},       {2, 2, 2},      {17, 5, 16},   {256, 256, 256},
                          {640, 480, 200}, {333, 77, 256}, {1, 3000, 50}, {3000, 1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " +
                     std::to_string(c.colours));
        // The seed comes from the size, so each case differs but repeats. Example: 17x5 gives
        // 17·31 + 5 = 532.
        Picture p = SyntheticPicture(c.w, c.h, c.colours, unsigned(c.w * 31 + c.h));
        const auto file = Written(p);
        Picture ours = ReadGifPicture(file.data(), file.size());
        GiflibFile oracle(file);
        ASSERT_TRUE(oracle.ok);
        EXPECT_EQ(oracle.gif->ImageCount, 1);
        // The writer is expected to emit the GIF87a header.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
        Picture theirs = GiflibFirstFrame(oracle.gif);
        ASSERT_EQ(ours.width(), c.w);
        ASSERT_EQ(ours.height(), c.h);
        EXPECT_TRUE(
            std::equal(p.data(), p.data() + std::size_t(c.w) * std::size_t(c.h), ours.data()));
        EXPECT_TRUE(
            std::equal(p.data(), p.data() + std::size_t(c.w) * std::size_t(c.h), theirs.data()));
    }
}

// 5000 colours exceed a 256-entry table, so the writer has to reduce them before the readers are
// compared.
TEST(RxGifConformance, ReducedPicturesReadTheSameInGiflibAndTheReader) {
    // 5000 colours: coarsened masks, nearest colours; both readers agree and
    // every pixel is its masked colour or a palette colour near it.
    Picture p = SyntheticPicture(400, 300, 5000, 9);
    const auto file = Written(p);
    Picture ours = ReadGifPicture(file.data(), file.size());
    GiflibFile oracle(file);
    ASSERT_TRUE(oracle.ok);
    Picture theirs = GiflibFirstFrame(oracle.gif);
    ASSERT_EQ(ours.width(), 400);
    EXPECT_TRUE(std::equal(ours.data(), ours.data() + 400 * 300, theirs.data()));
    GifColorReduction reduction(p);
    // A mask below 0xffffff means some low colour bits were dropped.
    EXPECT_NE(reduction.masks(), 0xffffffu);
    std::set<std::uint32_t> colours(ours.data(), ours.data() + 400 * 300);
    EXPECT_LE(colours.size(), 256u);
    int exact = 0;
    for (int i = 0; i < 400 * 300; ++i)
        exact += (p.data()[i] & (0xff000000u | reduction.masks())) == ours.data()[i];
    EXPECT_GT(exact, 400 * 300 / 4);
}

TEST(RxGifConformance, CutOrAlteredFilesNeverFailOtherThanOrderly) {
    // Every length of a small interlaced file, and every byte of it changed.
    const auto whole = ReadFile(kData / "gif/giflib/treescap-interlaced.gif");
    // An attempt succeeds when the reader returns, or throws the program's Exception, and any
    // picture has sides within GIF's 16-bit limit. Any other exception escapes and fails the test.
    auto attempt = [](const std::vector<std::uint8_t>& bytes) {
        try {
            Picture p = ReadGifPicture(bytes.data(), bytes.size());
            return p.empty() || (p.width() <= 0xffff && p.height() <= 0xffff);
        } catch (const Exception&) {
            return true;
        }
    };
    int opened = 0;
    // Every prefix is tried, from zero bytes to the whole file.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        ASSERT_TRUE(attempt(cut)) << n;
        // Each prefix is decoded a second time, just to count those that give a picture.
        try {
            opened += !ReadGifPicture(cut.data(), cut.size()).empty();
        } catch (const Exception&) {
        }
    }
    // Every cut after the image descriptor and its first code opens.
    EXPECT_GT(opened, int(whole.size()) / 2);
    // Each byte is changed three ways: lowest bit, top bit, and all bits inverted. That makes
    // three decodes per byte of the file.
    for (std::size_t i = 0; i < whole.size(); ++i)
        for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
            auto altered = whole;
            altered[i] ^= flip;
            ASSERT_TRUE(attempt(altered)) << i;
        }
}
