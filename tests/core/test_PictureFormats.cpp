// The format table: extensions in any case, and opening files through it.

#include "formats/BmpCodec.h"
#include "formats/FileIO.h"
#include "formats/JpegCodec.h"
#include "formats/PictureFormats.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EmptyPictureFiles.h"
#include "TempDir.h"
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// QUORVEL_TESTDATA is a macro set when compiling, naming the folder of sample files; the tests
// append subpaths to it.
const std::string kData = QUORVEL_TESTDATA;

TEST(PictureFormats, ExtensionsInAnyCase) {
    // One leading dot is accepted, but ".", "..png" and near misses such as jp, jpgx, tiff2 and
    // heics are refused, and so is ico. Letter case never matters.
    const struct {
        const char* extension;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"gif", PictureFormat::Gif},
        {"GIF", PictureFormat::Gif},
        {"jpg", PictureFormat::Jpeg},
        {".Jpg", PictureFormat::Jpeg},
        {"jpeg", PictureFormat::Jpeg},
        {"JPEG", PictureFormat::Jpeg},
        {"bmp", PictureFormat::Bmp},
        {".BMP", PictureFormat::Bmp},
        {"png", PictureFormat::Png},
        {"PnG", PictureFormat::Png},
        {"", std::nullopt},
        {".", std::nullopt},
        {"jp", std::nullopt},
        {"jpgx", std::nullopt},
        {"tif", PictureFormat::Tiff},
        {"ico", std::nullopt},
        {"..png", std::nullopt},
        {"WebP", PictureFormat::Webp},
        {".AVIF", PictureFormat::Avif},
        {"HEIC", PictureFormat::Heif},
        {"heif", PictureFormat::Heif},
        {"TIFF", PictureFormat::Tiff},
        {"tiff2", std::nullopt},
        {"heics", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFromExtension(c.extension), c.format) << c.extension;
}

// Only the text after the last dot of the last path component counts. A dot in a folder name is
// ignored, and archive.png.txt is not PNG.
TEST(PictureFormats, PathsTakeTheLastComponentsExtension) {
    const struct {
        const char* path;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"photo.JPEG", PictureFormat::Jpeg},
        {"/home/u/a.b/cut.png", PictureFormat::Png},
        {"/home/u/pictures.png/cut", std::nullopt},
        {"archive.png.txt", std::nullopt},
        {"name.", std::nullopt},
        {"noext", std::nullopt},
        {"x.gif.BMP", PictureFormat::Bmp},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFromPath(c.path), c.format) << c.path;
}

TEST(PictureFormats, SaveExtensionsAndNames) {
    EXPECT_STREQ(SaveExtension(PictureFormat::Gif), ".gif");
    EXPECT_STREQ(SaveExtension(PictureFormat::Jpeg), ".jpg");
    EXPECT_STREQ(SaveExtension(PictureFormat::Bmp), ".bmp");
    EXPECT_STREQ(SaveExtension(PictureFormat::Png), ".png");
    EXPECT_STREQ(SaveExtension(PictureFormat::Webp), ".webp");
    // AVIF, HEIF and TIFF are read only.
    for (PictureFormat f : {PictureFormat::Avif, PictureFormat::Heif, PictureFormat::Tiff}) {
        // Formats that cannot be saved give an empty string, not null, so EXPECT_STREQ can compare
        // it with "".
        EXPECT_STREQ(SaveExtension(f), "") << FormatName(f);
        EXPECT_FALSE(CanSave(f)) << FormatName(f);
    }
    EXPECT_TRUE(CanSave(PictureFormat::Webp));
    // This pins the table's size, so adding or removing an entry must update this count.
    ASSERT_EQ(RegisteredFormats().size(), 11u);
    EXPECT_STREQ(RegisteredFormats()[2].extension, "jpeg");
    EXPECT_STREQ(RegisteredFormats()[2].description, "JPEG Image File");
}

using quorvel::testing::TempDir;

// Copies bytes unchanged so the same content can be tried under another name and extension.
void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// The copies get upper- and mixed-case names, so the extension lookup alone must pick the reader.
TEST(LoadPictureFile, PicksTheReaderByExtension) {
    TempDir dir;
    Copy(kData + "/jpeg/libjpeg-turbo/testorig.jpg", dir / "photo.JPEG");
    Copy(kData + "/bmpsuite/g/rgb24.bmp", dir / "PICTURE.Bmp");
    const Picture jpeg = LoadPictureFile(dir / "photo.JPEG");
    EXPECT_EQ(jpeg.width(), 227);
    EXPECT_EQ(jpeg.height(), 149);
    const Picture bmp = LoadPictureFile(dir / "PICTURE.Bmp");
    EXPECT_EQ(bmp.width(), 127);
    EXPECT_EQ(bmp.height(), 64);
}

TEST(LoadPictureFile, PngAndGifGoToTheirReaders) {
    const Picture png = LoadPictureFile(kData + "/pngsuite/basn2c08.png");
    EXPECT_EQ(png.width(), 32);
    EXPECT_EQ(png.height(), 32);
    const Picture gif = LoadPictureFile(kData + "/gif/giflib/porsche.gif");
    EXPECT_EQ(gif.width(), 320);
    EXPECT_EQ(gif.height(), 200);
    // Content that does not match the extension throws; the loader does not fall back to a reader
    // chosen by content.
    EXPECT_THROW(LoadPictureFile(kData + "/damaged/misnamed/bmp-content-rgb24.gif"), Exception);
    EXPECT_THROW(LoadPictureFile(kData + "/damaged/misnamed/jpeg-content-testorig.png"), Exception);
}

TEST(LoadPictureFile, FailuresAreOrderlyExceptions) {
    TempDir dir;
    // A .txt name has no reader, so the valid JPEG content inside is never looked at.
    Copy(kData + "/jpeg/libjpeg-turbo/testorig.jpg", dir / "photo.txt");
    try {
        LoadPictureFile(dir / "photo.txt");
        ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
        // The message quotes the extension with its dot.
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.txt)");
    }
    EXPECT_THROW(LoadPictureFile(dir / "missing.png"), EFOpenError);
    // A folder with a picture extension fails at opening, like a missing file, and never reaches a
    // reader.
    mkdir((dir / "folder.jpg").c_str(), 0755);
    EXPECT_THROW(LoadPictureFile(dir / "folder.jpg"), EFOpenError);
    // Content and name disagree: the named reader refuses it.
    EXPECT_THROW(LoadPictureFile(kData + "/damaged/misnamed/png-content-basn2c08.jpg"), EJPEG);
    EXPECT_THROW(LoadPictureFile(kData + "/damaged/misnamed/gif-content-treescap.bmp"),
                 EInvalidGraphic);
    EXPECT_THROW(LoadPictureFile(kData + "/damaged/empty.bmp"), EInvalidGraphic);
}

// Writes raw bytes; the size is cast because ostream::write takes a signed streamsize.
void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture needs a pixel each way, whatever its header claims.
TEST(LoadPictureFile, ZeroWidthOrHeightIsRefused) {
    TempDir dir;
    // Each generated file has a header stating zero width or height. It must throw the named
    // exception class, and its message is checked only when f.text is set.
    for (const auto& f : emptytest::EmptyPictureFiles()) {
        SCOPED_TRACE(f.name);
        // Makes sure the generator gave bytes, so an empty file is not what is being refused.
        ASSERT_FALSE(f.bytes.empty());
        Put(dir / f.name, f.bytes);
        try {
            const Picture p = LoadPictureFile(dir / f.name);
            ADD_FAILURE() << "opened as " << p.width() << " x " << p.height();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.className(), f.className);
            if (f.text) {
                EXPECT_EQ(e.what(), *f.text);
            }
        }
    }
}

// The picture made decides, not the header: an empty GIF screen with a frame opens.
TEST(LoadPictureFile, GifFrameOnAnEmptyScreenOpens) {
    TempDir dir;
    Put(dir / "frame.gif", emptytest::Gif(0, 0, 1, 1));
    // The result takes the frame's 1x1 size, and its one pixel is black.
    const Picture p = LoadPictureFile(dir / "frame.gif");
    ASSERT_EQ(p.width(), 1);
    ASSERT_EQ(p.height(), 1);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(0, 0, 0));
}

TEST(MappedFile, ReadsRegularFilesAndPipes) {
    const std::string path = kData + "/bmpsuite/g/pal8.bmp";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
    const MappedFile mapped(path);
    // The mapped bytes must match a plain stream read of the same file in both size and content.
    ASSERT_EQ(mapped.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mapped.data()));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "hello", 5), 5);
    // The write end is closed first, so reading the pipe reaches end of file after five bytes.
    close(fds[1]);
    // /dev/fd/N names the pipe's read end. A pipe cannot be memory-mapped, so its bytes must come
    // from reading.
    const MappedFile piped("/dev/fd/" + std::to_string(fds[0]));
    // The descriptor is closed before data() is used, so the five bytes must already be held
    // inside MappedFile.
    close(fds[0]);
    ASSERT_EQ(piped.size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(piped.data()), 5), "hello");
}

} // namespace
