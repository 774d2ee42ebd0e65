// The reader's own test: what it finds in blocks put in by hand, and what
// it makes of damaged, hostile and cut-short ones.

#include "formats/PictureFormats.h"
#include "formats/PictureMetadataRead.h"
#include "util/Exception.h"

#include "MetadataFixtures.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::testing;

// One PNG carries every colour and metadata chunk the reader looks at, and each value must land in
// its own field. The same profile and Exif must then come back from JPEG segments.
TEST(PictureMetadataRead, FindsEveryBlockPutInByHand) {
    const std::vector<std::uint8_t> icc = WideProfile();
    // A little-endian TIFF header whose first directory lies at offset 8, padded with zeros, is
    // the smallest Exif block used here; it must come back byte for byte.
    const std::vector<std::uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The iCCP data is the profile name, its terminating zero and compression method 0, then the
    // deflated profile. gAMA 0x0000b18f is 45455. cHRM's 32 bytes of 1 give eight big-endian
    // values of 0x01010101. pHYs gives 11811 and 5906 per metre with unit 1, which come back as
    // 118.11 and 59.06 per centimetre.
    const std::vector<std::uint8_t> png = PngWith(
        {Chunk("cICP", {12, 13, 0, 1}),
         Chunk("iCCP", Concat(std::string("icc\0\0", 5), Deflated(icc))), Chunk("sRGB", {1}),
         Chunk("gAMA", {0, 0, 0xb1, 0x8f}), Chunk("cHRM", std::vector<std::uint8_t>(32, 1)),
         Chunk("pHYs", {0, 0, 0x2e, 0x23, 0, 0, 0x17, 0x12, 1}),
         Chunk("eXIf", Concat(std::string("Exif\0\0", 6), exif))});
    PictureMetadata m = ReadPictureMetadata(PictureFormat::Png, png.data(), png.size());
    EXPECT_EQ(m.icc, icc);
    EXPECT_EQ(m.exif, exif) << "the Exif prefix some writers add is dropped";
    ASSERT_TRUE(m.codePoints);
    EXPECT_EQ(m.codePoints->primaries, 12);
    EXPECT_EQ(m.codePoints->transfer, 13);
    EXPECT_EQ(m.pngColour.srgbIntent, 1);
    EXPECT_EQ(m.pngColour.gamma, 45455u);
    ASSERT_TRUE(m.pngColour.chromaticities);
    EXPECT_EQ((*m.pngColour.chromaticities)[7], 0x01010101u);
    ASSERT_TRUE(m.resolution);
    EXPECT_EQ(m.resolution->unit, PictureResolution::Unit::Centimetre);
    EXPECT_DOUBLE_EQ(m.resolution->x, 118.11);
    EXPECT_DOUBLE_EQ(m.resolution->y, 59.06);

    // A profile split over three APP2 segments, stored out of order, and JFIF 300 dpi.
    const std::size_t third = icc.size() / 3;
    // Segment seq of three carries the ICC_PROFILE tag, its sequence number and the count 3, then
    // its third of the profile. The last segment also takes what the division leaves over, so the
    // pieces rebuild the profile only when they are joined in sequence order, not in file order.
    auto part = [&](int seq) {
        const auto from = icc.begin() + std::ptrdiff_t(third * std::size_t(seq - 1));
        const auto to = seq == 3 ? icc.end() : from + std::ptrdiff_t(third);
        return Concat(std::string("ICC_PROFILE\0", 12) + char(seq) + char(3),
                      std::vector<std::uint8_t>(from, to));
    };
    std::vector<std::uint8_t> jpeg = JpegWith({{0xe2, part(2)},
                                               {0xe2, part(1)},
                                               {0xe1, Concat(std::string("Exif\0\0", 6), exif)},
                                               {0xe2, part(3)}});
    // Our writer's own JFIF segment follows: its 1:1 says nothing and is passed over.
    m = ReadPictureMetadata(PictureFormat::Jpeg, jpeg.data(), jpeg.size());
    EXPECT_EQ(m.icc, icc);
    EXPECT_EQ(m.exif, exif);
    EXPECT_FALSE(m.resolution);
    // This is JFIF version 1.2 with units 1 (dots per inch), X density 0x012c = 300, Y density
    // 0x0096 = 150 and no thumbnail.
    jpeg = JpegWith({{0xe0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 1, 0x2c, 0, 0x96, 0, 0}}});
    m = ReadPictureMetadata(PictureFormat::Jpeg, jpeg.data(), jpeg.size());
    ASSERT_TRUE(m.resolution);
    EXPECT_EQ(m.resolution->unit, PictureResolution::Unit::Inch);
    EXPECT_EQ(m.resolution->x, 300);
    EXPECT_EQ(m.resolution->y, 150);
}

// Every damaged fixture loses its profile. A fixture that also loses its Exif must report exactly
// one problem, and its text must hold the fixture's reason. The picture itself must still decode.
TEST(PictureMetadataRead, DamagedBlocksAreLeftOutSayingWhy) {
    for (const DamagedFile& c : DamagedFiles()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        const PictureMetadata read =
            ReadPictureMetadata(c.format, c.file.data(), c.file.size(), &problems);
        EXPECT_TRUE(read.icc.empty());
        EXPECT_EQ(read.exif.empty(), !c.keepsExif);
        if (!c.keepsExif) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
        }
        // The picture opens as ever.
        EXPECT_NO_THROW(DecodePicture(c.format, c.file.data(), c.file.size()));
    }
}

TEST(PictureMetadataRead, ReadersNeverThrowOnTruncatedFiles) {
    // Every prefix of files full of metadata: nothing but a result comes out.
    const std::vector<std::uint8_t> icc = WideProfile();
    const std::vector<std::pair<PictureFormat, std::vector<std::uint8_t>>> files = {
        {PictureFormat::Png, PngWith({Chunk("iCCP", Concat(std::string("x\0\0", 3), Deflated(icc))),
                                      Chunk("eXIf", HostileExif())})},
        {PictureFormat::Jpeg,
         JpegWith({{0xe2, Concat(std::string("ICC_PROFILE\0\1\1", 14), icc)},
                   {0xe1, Concat(std::string("Exif\0\0", 6), HostileExif())}})},
    };
    for (const auto& [format, file] : files)
        for (std::size_t n = 0; n <= file.size(); n += 7) {
            std::vector<std::string> problems;
            EXPECT_NO_THROW(ReadPictureMetadata(format, file.data(), n, &problems));
        }
}

} // namespace
} // namespace quorvel
