// The selection's block of pixels and writing it without leaving partial files.

#include "formats/BmpCodec.h"
#include "formats/FileIO.h"
#include "formats/JpegCodec.h"
#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

using quorvel::testing::Entries;
using quorvel::testing::FileText;

// The value every pixel outside the picture must equal, with all 32 bits set; Numbered never
// produces it because its blue is always 7.
constexpr std::uint32_t kWhite = 0xffffffffu;

// Every pixel different, none white.
Picture Numbered(int w, int h) {
    // Red is x and green is y, so in pictures up to 256 wide and high no two pixels match: pixel
    // (10, 20) is red 10, green 20, blue 7.
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pic.setPixel(x, y, Picture::rgb(std::uint8_t(x), std::uint8_t(y), 7));
    return pic;
}

// Both corners are inclusive, so {10, 20, 109, 69} gives 109 - 10 + 1 = 100 by 69 - 20 + 1 = 50;
// swapped corners give the same block, whose origin is the smaller of each pair.
TEST(CopySelectionBlock, CopiesTheInclusiveBlockAndWhitensWhatIsOutside) {
    const Picture pic = Numbered(120, 80);
    const struct {
        const char* name;
        TRect rect;
        int width, height, left, top; // the block's size and its origin in the picture
    } cases[] = {
        {"inside", {10, 20, 109, 69}, 100, 50, 10, 20},
        {"corners swapped", {109, 69, 10, 20}, 100, 50, 10, 20},
        {"one pixel", {5, 6, 5, 6}, 1, 1, 5, 6},
        {"whole picture", {0, 0, 119, 79}, 120, 80, 0, 0},
        {"over the top left", {-5, -3, 4, 6}, 10, 10, -5, -3},
        {"over the bottom right", {115, 75, 124, 84}, 10, 10, 115, 75},
        {"around the picture", {-2, -2, 121, 81}, 124, 84, -2, -2},
        {"wholly outside", {200, 200, 203, 201}, 4, 2, 200, 200},
        {"wholly outside, negative", {-50, -40, -45, -39}, 6, 2, -50, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture block = CopySelectionBlock(pic, c.rect);
        ASSERT_EQ(block.width(), c.width);
        ASSERT_EQ(block.height(), c.height);
        // Mismatches are counted rather than asserted per pixel, so a bad case reports one failure
        // instead of thousands.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Block (x, y) maps to picture (left + x, top + y): in "over the top left", block
                // (0, 0) is picture (-5, -3) and must be white, while block (5, 3) is picture (0,
                // 0).
                const int px = c.left + x, py = c.top + y;
                const bool inside = px >= 0 && py >= 0 && px < pic.width() && py < pic.height();
                wrong += block.pixel(x, y) != (inside ? pic.pixel(px, py) : kWhite);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// From INT32_MIN to INT32_MAX inclusive is 2^32 pixels wide, one past what 32 bits hold, so the
// call must throw rather than wrap to a zero width.
TEST(CopySelectionBlock, RefusesBlocksBeyondThe32BitRange) {
    const Picture pic = Numbered(4, 4);
    EXPECT_THROW(CopySelectionBlock(pic, TRect{INT32_MIN, 0, INT32_MAX, 0}), EOutOfResources);
}

using quorvel::testing::TempDir;

// Each file is compared with the same block encoded into memory; the JPEG matches only if
// params.JpgQuality reaches the encoder as the 30 given to WriteJpegPicture.
TEST(EncodeAndWrite, WritesEachFormatsBytes) {
    TempDir dir;
    const Picture block = Numbered(30, 20);
    tImageParams params = DefaultImageParams;
    params.JpgQuality = 30;

    EncodeAndWrite(block, PictureFormat::Bmp, params, dir / "a.bmp");
    VectorSink bmp;
    WriteBmpPicture(block, bmp);
    EXPECT_EQ(FileText(dir / "a.bmp"), std::string(bmp.bytes.begin(), bmp.bytes.end()));

    EncodeAndWrite(block, PictureFormat::Jpeg, params, dir / "a.jpg");
    VectorSink jpg;
    WriteJpegPicture(block, 30, jpg);
    EXPECT_EQ(FileText(dir / "a.jpg"), std::string(jpg.bytes.begin(), jpg.bytes.end()));
    // Exactly two entries means no temporary file was left beside the outputs.
    EXPECT_EQ(Entries(dir.str()).size(), 2u);
}

// PNG and GIF go to their writers with their options: the pictures come back
// (a picture of few colours, so GIF keeps it exactly) and the PNG level counts.
TEST(EncodeAndWrite, PngAndGifThroughTheTable) {
    TempDir dir;
    Picture block(40, 30);
    // x / 10 * 60 gives 0, 60, 120 or 180 and y / 10 * 90 gives 0, 90 or 180, so there are only 12
    // colours and the GIF palette holds them exactly.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            block.setPixel(x, y,
                           Picture::rgb(std::uint8_t(x / 10 * 60), std::uint8_t(y / 10 * 90), 33));
    tImageParams params = DefaultImageParams;
    params.PngLevel = 0;
    EncodeAndWrite(block, PictureFormat::Png, params, dir / "stored.png");
    params.PngLevel = 9;
    EncodeAndWrite(block, PictureFormat::Png, params, dir / "best.png");
    EncodeAndWrite(block, PictureFormat::Gif, params, dir / "cut.gif");
    for (const char* name : {"stored.png", "best.png", "cut.gif"}) {
        SCOPED_TRACE(name);
        const Picture back = LoadPictureFile(dir / name);
        ASSERT_EQ(back.width(), 40);
        ASSERT_EQ(back.height(), 30);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) wrong += back.pixel(x, y) != block.pixel(x, y);
        EXPECT_EQ(wrong, 0);
    }
    // Both PNG files decode to the same pixels, so only the size shows that level 0 and level 9
    // reached the writer differently.
    EXPECT_GT(FileText(dir / "stored.png").size(), FileText(dir / "best.png").size());
}

TEST(EncodeAndWrite, ReplacesAFileKeepingItsPermissions) {
    TempDir dir;
    const std::string path = dir / "cut.bmp";
    { std::ofstream(path) << "old"; }
    // The new file must end up with this mode, not the default mode of a newly created file.
    chmod(path.c_str(), 0640);
    EncodeAndWrite(Numbered(3, 3), PictureFormat::Bmp, DefaultImageParams, path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // 54 header bytes plus 3 * 3 pixels of 4 bytes, 90 bytes in all, so none of the old "old"
    // bytes remain.
    EXPECT_EQ(st.st_size, 54 + 3 * 3 * 4);
    EXPECT_EQ(Entries(dir.str()).size(), 1u);
}

TEST(EncodeAndWrite, ReplacesTheFileALinkNamesNotTheLink) {
    TempDir dir;
    { std::ofstream(dir / "real.bmp") << "old"; }
    ASSERT_EQ(symlink((dir / "real.bmp").c_str(), (dir / "link.bmp").c_str()), 0);
    EncodeAndWrite(Numbered(2, 2), PictureFormat::Bmp, DefaultImageParams, dir / "link.bmp");
    struct stat st {};
    // lstat looks at the link itself: it must still be a link, and its target must now hold 54 + 2
    // * 2 * 4 bytes.
    ASSERT_EQ(lstat((dir / "link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(FileText(dir / "real.bmp").size(), 54u + 16u);
}

// A failure at any point leaves the old file as it was and nothing else.
TEST(EncodeAndWrite, FailuresLeaveNothingPartialAndDestroyNothing) {
    TempDir dir;
    const std::string path = dir / "keep.jpg";
    { std::ofstream(path) << "precious"; }

    // The encoder refuses (an empty picture cannot be a JPEG).
    EXPECT_THROW(EncodeAndWrite(Picture(), PictureFormat::Jpeg, DefaultImageParams, path),
                 EInvalidGraphic);
    // The producer fails after writing part of the file.
    EXPECT_THROW(WriteFileAtomically(path,
                                     [](ByteSink& out) {
                                         // 200000 bytes are written before the throw, so a partial
                                         // file would be visible if the failure left it behind.
                                         std::vector<std::uint8_t> half(200000, 1);
                                         out.write(half.data(), half.size());
                                         throw EWriteError("Stream write error");
                                     }),
                 EWriteError);
    // A format only read writes nothing.
    EXPECT_THROW(EncodeAndWrite(Numbered(2, 2), PictureFormat::Avif, DefaultImageParams, path),
                 EInvalidGraphic);
    // After all three failures the old content is intact and it is the only entry: no temporary
    // file survives.
    EXPECT_EQ(FileText(path), "precious");
    EXPECT_EQ(Entries(dir.str()), std::vector<std::string>{"keep.jpg"});

    // No folder to write in, or a folder where the file should be.
    EXPECT_THROW(
        EncodeAndWrite(Numbered(2, 2), PictureFormat::Bmp, DefaultImageParams, dir / "no/such.bmp"),
        EFCreateError);
    // A directory now occupies the target name, so replacing it with a file must fail.
    mkdir((dir / "taken.bmp").c_str(), 0755);
    EXPECT_THROW(
        EncodeAndWrite(Numbered(2, 2), PictureFormat::Bmp, DefaultImageParams, dir / "taken.bmp"),
        EFCreateError);
    // keep.jpg and the taken.bmp directory; the failed write into "no/such.bmp" created neither
    // the folder nor the file.
    EXPECT_EQ(Entries(dir.str()).size(), 2u);
}

// Permissions do not bind root, but /proc takes no new files from anyone.
TEST(EncodeAndWrite, UnwritableFolderLeavesNoFile) {
    TempDir dir;
    std::string folder = "/proc";
    // Root ignores mode 0555, so root is tested against /proc instead, which refuses new files
    // from anyone.
    if (geteuid() != 0) {
        folder = dir / "ro";
        mkdir(folder.c_str(), 0555);
    }
    EXPECT_THROW(EncodeAndWrite(Numbered(2, 2), PictureFormat::Jpeg, DefaultImageParams,
                                folder + "/cut.jpg"),
                 EFCreateError);
    struct stat st {};
    EXPECT_NE(stat((folder + "/cut.jpg").c_str(), &st), 0);
    // Only the folder made here is listed and made writable again; /proc is left untouched.
    if (folder != "/proc") {
        EXPECT_TRUE(Entries(folder).empty());
        chmod(folder.c_str(), 0755);
    }
}

} // namespace
