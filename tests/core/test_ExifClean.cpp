// The Exif block of a saved block, cleaned by libexiv2 and read back by
// exiftool: orientation, pixel dimensions, thumbnail and GPS as the options
// say, everything else as it was.

#include "formats/ExifClean.h"

#include "TempDir.h"
#include "ToolOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace quorvel {
namespace {

using testing::Quote;
using testing::Shell;

// Runs the command through the shell with standard error discarded and returns standard output
// split into lines without their newlines. If popen fails the result is empty, which shows up as a
// mismatch rather than a crash.
std::vector<std::string> ExifToolLines(const std::string& command) {
    std::string out;
    if (FILE* f = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        // The loop ends when fread returns 0, at end of output or on a read error; getline below
        // still keeps a last line that has no newline.
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        pclose(f);
    }
    std::istringstream lines(out);
    std::vector<std::string> values;
    for (std::string line; std::getline(lines, line);) values.push_back(line);
    return values;
}

// For each byte order, exiftool tags a 64x48 grey JPEG with make, date, orientation 6, Exif size,
// a GPS latitude and a 16x12 thumbnail. Its raw Exif block, cut out to source.exif, is the input
// for every case.
TEST(ExifClean, OrientationSizeThumbnailAndLocation) {
    if (!testing::HaveTool("exiftool") || !testing::HaveTool("convert"))
        GTEST_SKIP() << "exiftool or ImageMagick not installed";
    const testing::TempDir dir("quorvel-exif");
    const std::string photo = dir / "photo.jpg", thumb = dir / "thumb.jpg";
    // Big-endian, as exiftool writes, and little-endian, as most cameras do.
    for (const char* order : {"MM", "II"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(Shell("convert -size 16x12 xc:red " + Quote(thumb) +
                        " && convert -size 64x48 xc:gray " + Quote(photo) +
                        " && exiftool -overwrite_original -ExifByteOrder=" + order +
                        " -Make=QuorvelTest '-DateTimeOriginal=2024:05:06 07:08:09' "
                        "-Orientation#=6 -ExifImageWidth=64 -ExifImageHeight=48 "
                        "-GPSLatitude=55.75 -GPSLatitudeRef=N '-ThumbnailImage<=" +
                        thumb + "' " + Quote(photo) + " && exiftool -b -Exif " + Quote(photo) +
                        " > " + Quote(dir / "source.exif")),
                  0);
        const auto source = testing::ReadBytes(dir / "source.exif");
        ASSERT_GT(source.size(), 300u);

        struct Case {
            ExifCleanOptions options;
            // Per the expected strings, the first option turns orientation into 1 (else 6 stays)
            // and the second keeps the GPS latitude. The two numbers become width and height, and
            // the thumbnail is gone in every case.
            const char* expected; // Make, date, orientation, width, height, GPS, thumbnail, order
        };
        const std::string o =
            order == std::string("MM") ? "Big-endian (Motorola, MM)" : "Little-endian (Intel, II)";
        for (const Case& c :
             {Case{{true, false, 20, 30}, "QuorvelTest|2024:05:06 07:08:09|1|20|30|-|-|"},
              Case{{false, false, 20, 30}, "QuorvelTest|2024:05:06 07:08:09|6|20|30|-|-|"},
              Case{{true, true, 7, 9}, "QuorvelTest|2024:05:06 07:08:09|1|7|9|55.75|-|"}}) {
            std::string problem;
            const auto clean = CleanExif(source.data(), source.size(), c.options, &problem);
            EXPECT_EQ(problem, "");
            testing::WriteBytes(dir / "clean.exif", clean);
            std::string got;
            // -s3 prints bare values and -n keeps numbers unconverted. -f prints "-" for an absent
            // tag, so each field keeps its place. ExifByteOrder# gives the raw MM or II, which
            // must match the source's order.
            for (const auto& line : ExifToolLines(
                     "exiftool -s3 -n -f -Make -DateTimeOriginal -Orientation -ExifImageWidth "
                     "-ExifImageHeight -GPSLatitude -ThumbnailImage -ExifByteOrder# " +
                     Quote(dir / "clean.exif")))
                got += line + "|";
            EXPECT_EQ(got, c.expected + std::string(order) + "|");
        }
    }
}

// Each block must give an empty result and a reason starting with the prefix. They cover no bytes,
// a header without an offset, an offset far past the end, a directory with zero entries and an
// unknown byte-order mark.
TEST(ExifClean, WhatLibexiv2CannotReadIsLeftOutSayingWhy) {
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {},
        {'I', 'I', 42, 0},
        {'M', 'M', 0, 42, 0xff, 0xff, 0xff, 0xf0, 1, 2},
        {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // a directory without tags
        {'X', 'X', 42, 0, 8, 0, 0, 0, 1, 0, 0x0f, 1, 2, 0, 4, 0, 0, 0, 'A', 'b', 'c', 0},
    };
    for (const auto& b : blocks) {
        std::string problem;
        EXPECT_TRUE(CleanExif(b.data(), b.size(), {}, &problem).empty());
        EXPECT_EQ(problem.rfind("The Exif block was left out: ", 0), 0u) << problem;
    }
}

} // namespace
} // namespace quorvel
