// Colour profiles, Exif and resolution from every container into JPEG, PNG
// and WebP blocks, checked with exiftool and libpng on files made at test
// time; damaged and hostile blocks left out without stopping the save.

#include "formats/ExifClean.h"
#include "formats/IccFromCodePoints.h"
#include "formats/JpegCodec.h"
#include "formats/MetadataEmbed.h"
#include "formats/PNG_Image.h"
#include "formats/PictureFormats.h"
#include "formats/PictureMetadataRead.h"
#include "formats/SelectionBlock.h"
#include "util/Exception.h"

#include "MetadataFixtures.h"
#include "TempDir.h"
#include "ToolOracle.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace quorvel {
namespace {

using testing::DamagedFile;
using testing::DamagedFiles;
using testing::HaveTool;
using testing::Quote;
using testing::ReadBytes;
using testing::Shell;
using testing::TempDir;
using testing::WideProfile;
using testing::WriteBytes;

// What a command prints.
std::string Output(const std::string& command) {
    std::string out;
    // Standard error is sent to /dev/null so that tool warnings never mix into the parsed values.
    // If popen fails, the result is empty, and the callers then see every value as missing.
    if (FILE* f = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        // Keeps reading until fread returns 0, at end of file or on error, and appends only the
        // bytes each call delivered.
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// exiftool's values of the tags, one a line, "-" for a missing one.
std::vector<std::string> ExifTool(const std::string& file, const std::vector<std::string>& tags) {
    // -s3 prints bare values, -n gives numbers instead of printed names, and -f prints "-" for an
    // absent tag. Together they give one line per requested tag, in request order.
    std::string command = "exiftool -s3 -n -f";
    for (const auto& t : tags) command += " -" + t;
    std::istringstream lines(Output(command + " " + Quote(file)));
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);) values.push_back(line);
    // Pads a short answer with "?", including an empty one when exiftool failed, so indexing by
    // tag position stays in range and the comparison fails visibly. Any extra lines are cut off.
    values.resize(tags.size(), "?");
    return values;
}

std::vector<std::uint8_t> ExifToolBlock(const std::string& file, const std::string& tag) {
    // -b writes the tag's raw bytes, so the string can hold zeros, and they are copied byte for
    // byte.
    const std::string s = Output("exiftool -b -" + tag + " " + Quote(file));
    return {s.begin(), s.end()};
}

// SetUp needs all five tools. If any one is missing, the fixture's tests are skipped instead of
// failing.
bool HaveMakers() {
    return HaveTool("exiftool") && HaveTool("convert") && HaveTool("cwebp") &&
           HaveTool("webpmux") && HaveTool("avifenc");
}

// The sources, all from one 64 x 48 picture: the profile, an Exif block
// saying turned (6), with GPS and a thumbnail, and 300 dpi where the
// container has a resolution.
class MetadataSources : public ::testing::Test {
protected:
    // Rebuilds every source in the fixture's temporary folder before each test. First the base
    // PNG, then JPEG, PNG and TIFF copies given a density and the tags through exiftool, then WebP
    // and AVIF files built from the same profile and the Exif block taken from the JPEG.
    void SetUp() override {
        if (!HaveMakers())
            GTEST_SKIP() << "exiftool, ImageMagick, cwebp, webpmux or avifenc missing";
        icc_ = WideProfile();
        WriteBytes(dir_ / "wide.icc", icc_);
        testing::WritePngRgba(dir_ / "base.png", 64, 48,
                              [](int x, int y) { return testing::TestPixel(x, y, 64, false); });
        // The tags read the thumbnail from thumb.jpg, so that file must exist before the loop
        // below runs; it is made just ahead of the loop. Orientation#=6 writes the number itself,
        // not a name.
        const std::string tags =
            "-Make=QuorvelTest -Model=T1 '-DateTimeOriginal=2024:05:06 07:08:09' "
            "-Orientation#=6 -GPSLatitude=55.75 -GPSLatitudeRef=N -GPSLongitude=37.6 "
            "-GPSLongitudeRef=E '-ThumbnailImage<=" +
            dir_ / "thumb.jpg" + "' '-ICC_Profile<=" + dir_ / "wide.icc" + "'";
        const std::string base = Quote(dir_ / "base.png");
        ASSERT_EQ(Shell("convert -size 16x12 xc:red " + Quote(dir_ / "thumb.jpg")), 0);
        for (const char* ext : {"jpg", "png", "tif"}) {
            const std::string file = Quote(dir_ / (std::string("src.") + ext));
            ASSERT_EQ(Shell("convert " + base + " -density 300 -units PixelsPerInch " + file), 0);
            ASSERT_EQ(Shell("exiftool -overwrite_original " + tags + " " + file), 0) << ext;
        }
        // Exif as a block for the containers whose makers take one.
        WriteBytes(dir_ / "exif.bin", ExifToolBlock(dir_ / "src.jpg", "Exif"));
        // The steps are chained with &&, so a failure at any step gives a non-zero status. a.webp
        // and b.webp are intermediate files that differ only by the added chunks.
        ASSERT_EQ(Shell("cwebp -quiet " + base + " -o " + Quote(dir_ / "a.webp") +
                        " && webpmux -set icc " + Quote(dir_ / "wide.icc") + " " +
                        Quote(dir_ / "a.webp") + " -o " + Quote(dir_ / "b.webp") +
                        " && webpmux -set exif " + Quote(dir_ / "exif.bin") + " " +
                        Quote(dir_ / "b.webp") + " -o " + Quote(dir_ / "src.webp")),
                  0);
        ASSERT_EQ(Shell("avifenc -s 10 --icc " + Quote(dir_ / "wide.icc") + " --exif " +
                        Quote(dir_ / "exif.bin") + " " + base + " " + Quote(dir_ / "src.avif")),
                  0);
        // Display P3 by code points alone, and plain sRGB the same way.
        ASSERT_EQ(Shell("avifenc -s 10 --cicp 12/13/1 " + base + " " + Quote(dir_ / "p3.avif")), 0);
        ASSERT_EQ(Shell("avifenc -s 10 --cicp 1/13/1 " + base + " " + Quote(dir_ / "srgb.avif")),
                  0);
    }

    // The source cut at a rectangle and saved as `out` the way quorvel-cut does.
    PictureMetadata Save(const std::string& src, const std::string& out,
                         const MetadataSaveOptions& options = {}, bool upright = true,
                         std::vector<std::string>* problems = nullptr) {
        // Both paths must end in an extension that FormatFromPath knows, because its results are
        // dereferenced directly.
        const PictureFormat inFormat = *FormatFromPath(src), outFormat = *FormatFromPath(out);
        const auto bytes = ReadBytes(src);
        // Metadata comes from the whole source file and is returned exactly as read, so the tests
        // can check what the reader found separately from what reached the output.
        const PictureMetadata source =
            ReadPictureMetadata(inFormat, bytes.data(), bytes.size(), problems);
        LoadOptions load;
        load.upright = upright;
        const Picture block = LoadPictureRegion(src, TRect{4, 4, 23, 33}, load);
        // Receives the cut block's width and height, not the source's, so any size tags written to
        // the output describe the cut.
        const PictureMetadata ready = PrepareMetadataForSave(source, outFormat, block.width(),
                                                             block.height(), options, problems);
        // The prepared metadata travels by pointer alongside the pixels. The caller gets back the
        // source metadata, not this prepared copy.
        EncodeAndWrite(block, outFormat, DefaultImageParams, out, {}, nullptr, &ready);
        return source;
    }

    // One folder per fixture instance. It holds every source and output file for that test.
    TempDir dir_{"quorvel-metadata"};
    // The profile bytes are kept so they can be compared with what each reader and each output
    // returns.
    std::vector<std::uint8_t> icc_;
};

// PNG chunks read back through libpng: the profile, eXIf and pHYs.
struct PngFacts {
    std::vector<std::uint8_t> icc, exif;
    png_uint_32 resX = 0, resY = 0;
    // Starts at -1 because png_get_pHYs writes nothing when the chunk is absent. So -1 after
    // reading means the file has no pHYs.
    int unit = -1;
};

PngFacts ReadPngFacts(const std::string& path) {
    PngFacts f;
    FILE* fp = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives empty facts, and the caller's expectations then fail on
    // them.
    if (!fp) return f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point. A non-zero return skips the reads and
    // keeps whatever was filled in before the error.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, fp);
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
            f.icc.assign(profile, profile + length);
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        if (png_get_eXIf_1(png, info, &exifLength, &exif)) f.exif.assign(exif, exif + exifLength);
        png_get_pHYs(png, info, &f.resX, &f.resY, &f.unit);
    }
    // Frees the read structures on both the normal path and the error path before the file is
    // closed.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return f;
}

TEST_F(MetadataSources, EveryContainerIntoEveryOutput) {
    struct Source {
        const char* file;
        bool dpi; // the container says 300 dpi
    };
    for (const Source source :
         {Source{"src.jpg", true}, Source{"src.png", true}, Source{"src.webp", false},
          Source{"src.tif", true}, Source{"src.avif", false}}) {
        for (const char* ext : {"jpg", "png", "webp"}) {
            SCOPED_TRACE(std::string(source.file) + " -> " + ext);
            const std::string out = dir_ / (std::string("out.") + ext);
            std::vector<std::string> problems;
            // Every pair writes to the same output name, so each output is checked right after its
            // own save, before the next pair overwrites it.
            const PictureMetadata read = Save(dir_ / source.file, out, {}, true, &problems);
            EXPECT_TRUE(problems.empty()) << problems.front();
            // The profile must come back from the reader unchanged and must reach the output byte
            // for byte.
            EXPECT_EQ(read.icc, icc_);
            EXPECT_EQ(ExifToolBlock(out, "ICC_Profile"), icc_);

            // Upright: 30 x 20 block of a picture turned from 6, Orientation 1.
            const auto v = ExifTool(out, {"Make", "DateTimeOriginal", "Orientation", "GPSLatitude",
                                          "ThumbnailImage", "ExifImageWidth", "ExifImageHeight"});
            EXPECT_EQ(v[0], "QuorvelTest");
            EXPECT_EQ(v[1], "2024:05:06 07:08:09");
            EXPECT_EQ(v[2], "1");
            // "-" is exiftool's mark for a missing tag, so with default options both GPS and the
            // thumbnail must have been dropped.
            EXPECT_EQ(v[3], "-") << "GPS kept";
            EXPECT_EQ(v[4], "-") << "thumbnail kept";
            // The stored Exif size must describe the cut block as saved, not the source picture.
            EXPECT_EQ(v[5], "20");
            EXPECT_EQ(v[6], "30");

            const std::string ext_ = ext;
            if (ext_ == "jpg") {
                const auto d = ExifTool(out, {"JFIF:XResolution", "JFIF:ResolutionUnit"});
                // Without a source resolution, the JPEG still gets a JFIF density of 1 with unit
                // 0. Unit 0 marks an aspect ratio, not dots per inch.
                EXPECT_EQ(d[0], source.dpi ? "300" : "1");
                EXPECT_EQ(d[1], source.dpi ? "1" : "0");
            } else if (ext_ == "png") {
                const PngFacts f = ReadPngFacts(out);
                EXPECT_EQ(f.icc, icc_);
                EXPECT_FALSE(f.exif.empty());
                if (source.dpi) {
                    EXPECT_EQ(f.unit, PNG_RESOLUTION_METER);
                    // 300 dpi in pixels per metre is 300 / 0.0254 = 11811.02, stored as the whole
                    // number 11811.
                    EXPECT_EQ(f.resX, 11811u);
                    EXPECT_EQ(f.resY, 11811u);
                } else {
                    EXPECT_EQ(f.unit, -1) << "a pHYs chunk from nowhere";
                }
            }
        }
    }
}

// The red colorant exiftool reads from a profile: Display P3's red is
// (0.5151, 0.2412, -0.0011) after adaptation to D50, sRGB's (0.4361, ...).
double RedX(const std::string& file) {
    const auto v = ExifTool(file, {"RedMatrixColumn"});
    // 0 stands for a missing tag, which fails any tolerance check around a real red colorant.
    return v[0] == "-" ? 0 : std::atof(v[0].c_str());
}

std::vector<std::array<std::uint8_t, 4>> CicpChunks(const std::vector<std::uint8_t>& png) {
    std::vector<std::array<std::uint8_t, 4>> found;
    // Starts at byte 8, past the PNG signature. The condition keeps the current chunk's length,
    // type and CRC inside the file before any of them are read.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t n =
            std::size_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        // Only a cICP chunk with exactly four data bytes counts, and those bytes are copied as
        // they stand.
        if (std::memcmp(&png[at + 4], "cICP", 4) == 0 && n == 4)
            found.push_back({png[at + 8], png[at + 9], png[at + 10], png[at + 11]});
        // Each chunk is a 4-byte big-endian length, a 4-byte type, n data bytes and a 4-byte CRC,
        // hence the step of 12 + n.
        at += 12 + n;
    }
    return found;
}

// The P3 AVIF carries only code points and no profile. Saving it must produce an embedded profile
// with P3's red colorant, and a PNG must also get exactly one cICP chunk.
TEST_F(MetadataSources, ColourDescriptionWithoutProfileBecomesOne) {
    for (const char* ext : {"jpg", "png", "webp"}) {
        SCOPED_TRACE(ext);
        const std::string out = dir_ / (std::string("p3.") + ext);
        const PictureMetadata read = Save(dir_ / "p3.avif", out);
        ASSERT_TRUE(read.codePoints);
        EXPECT_EQ(read.codePoints->primaries, 12);
        EXPECT_NEAR(RedX(out), 0.5151, 0.002);
        const auto cicp = CicpChunks(ReadBytes(out));
        if (std::string(ext) == "png") {
            ASSERT_EQ(cicp.size(), 1u);
            // Primaries and transfer pass through from the source. The matrix byte is 0, not the 1
            // given to avifenc, because PNG's cICP describes RGB data. The last byte marks full
            // range.
            EXPECT_EQ(cicp[0], (std::array<std::uint8_t, 4>{12, 13, 0, 1}));
        }

        // Plain sRGB needs nothing.
        const std::string plain = dir_ / (std::string("srgb.") + ext);
        // The return value is unused here; only the output file is examined.
        Save(dir_ / "srgb.avif", plain);
        // Plain sRGB must leave the output with neither a profile nor a cICP chunk.
        EXPECT_TRUE(ExifToolBlock(plain, "ICC_Profile").empty());
        EXPECT_TRUE(CicpChunks(ReadBytes(plain)).empty());
    }
}

TEST_F(MetadataSources, SwitchesKeepLocationOrientationOrNothing) {
    struct Case {
        const char* name;
        MetadataSaveOptions options;
        bool upright;
        const char *orientation, *gps, *make;
        bool icc;
    };
    MetadataSaveOptions keep;
    keep.keepLocation = true;
    MetadataSaveOptions stored;
    stored.resetOrientation = false;
    MetadataSaveOptions strip;
    strip.strip = true;
    // Keep location keeps GPS and resets orientation to 1. As stored loads without turning, so the
    // Exif keeps 6. Strip drops Exif and the profile entirely.
    for (const Case& c : {Case{"keep location", keep, true, "1", "55.75", "QuorvelTest", true},
                          Case{"as stored", stored, false, "6", "-", "QuorvelTest", true},
                          Case{"strip", strip, true, "-", "-", "-", false}}) {
        for (const char* ext : {"jpg", "png", "webp"}) {
            SCOPED_TRACE(std::string(c.name) + " " + ext);
            const std::string out = dir_ / (std::string("switch.") + ext);
            // All three cases save from the JPEG source.
            Save(dir_ / "src.jpg", out, c.options, c.upright);
            const auto v = ExifTool(out, {"Orientation", "GPSLatitude", "Make"});
            EXPECT_EQ(v[0], c.orientation);
            EXPECT_EQ(v[1], c.gps);
            EXPECT_EQ(v[2], c.make);
            EXPECT_EQ(ExifToolBlock(out, "ICC_Profile").empty(), !c.icc);
            // With strip, a JPEG still reports the JFIF default density of 1, while a PNG has no
            // such tag, so exiftool prints "-". WebP is not checked here.
            if (!c.icc && std::string(ext) != "webp") {
                EXPECT_EQ(ExifTool(out, {"JFIF:XResolution"})[0],
                          std::string(ext) == "jpg" ? "1" : "-");
            }
        }
    }
}

TEST(MetadataEmbedDamage, BrokenBlocksAreLeftOutAndThePictureStillSaves) {
    const TempDir dir("quorvel-metadata-damage");
    // Each damaged case supplies its bytes and format, whether its Exif survives reading, and the
    // reason text that must appear among the problems.
    for (const DamagedFile& c : DamagedFiles()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const PictureMetadata read =
            ReadPictureMetadata(c.format, c.file.data(), c.file.size(), &problems);
        // No damaged file may give a profile.
        EXPECT_TRUE(read.icc.empty());
        EXPECT_EQ(read.exif.empty(), !c.keepsExif);
        // The picture opens as ever.
        const Picture picture = DecodePicture(c.format, c.file.data(), c.file.size());
        for (const PictureFormat out :
             {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Webp}) {
            // Each output format starts from its own copy of the read problems, so problems from
            // one preparation do not carry over into the next.
            std::vector<std::string> saving = problems;
            const PictureMetadata ready =
                PrepareMetadataForSave(read, out, picture.width(), picture.height(), {}, &saving);
            const std::string path = dir / (out == PictureFormat::Jpeg  ? "out.jpg"
                                            : out == PictureFormat::Png ? "out.png"
                                                                        : "out.webp");
            EXPECT_NO_THROW(
                EncodeAndWrite(picture, out, DefaultImageParams, path, {}, nullptr, &ready));
            // Whatever the Exif gave is bounded by what it could hold.
            EXPECT_LT(ready.exif.size(), 4096u);
            std::string all;
            for (const auto& p : saving) all += p + "\n";
            // The expected reason may come from the reader or from save preparation, since both
            // append to this list.
            EXPECT_NE(all.find(c.why), std::string::npos) << all;
        }
    }
}

} // namespace
} // namespace quorvel
