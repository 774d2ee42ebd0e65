/*
 * Tests the PNG reader through ReadPngPicture and TPNGObject using files built with the pngtest
 * helpers. Each file is either decoded and checked pixel by pixel or must be refused with one
 * exception class and its exact text. The cases cover chunk handling, image data split over
 * chunks, gamma, size limits, CRCs, palette and key-colour transparency, missing rows, and
 * truncated or bit-flipped files. The last test pins the message texts shown to users.
 */
#include "formats/PNG_Image.h"
#include "formats/PNG_Lang.h"
#include "test_PNG_Helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace quorvel;
using namespace pngtest;

namespace {

// Decodes a whole buffer; a refusal propagates as an exception.
Picture Read(const Bytes& f) {
    return ReadPngPicture(f.data(), f.size());
}

// A 3 x 2 RGB picture: its rows (filter None) and a file holding them.
const Bytes kRgbRows = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

Bytes RgbFile(const Bytes& before = {}, const Bytes& after = {}) {
    // `before` lands between IHDR and IDAT, `after` between IDAT and IEND; the header says depth
    // 8, colour type 2.
    return Cat(Signature(), Ihdr(3, 2, 8, 2), before, Chunk("IDAT", Deflate(kRgbRows)), after,
               Iend());
}

// Samples from both rows and from the first, middle and last column of kRgbRows.
void ExpectRgbPicture(const Picture& p) {
    ASSERT_EQ(p.width(), 3);
    ASSERT_EQ(p.height(), 2);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(10, 20, 30));
    EXPECT_EQ(p.pixel(2, 0), Picture::rgb(70, 80, 90));
    EXPECT_EQ(p.pixel(1, 1), Picture::rgb(4, 5, 6));
}

// Passes only when Read throws E carrying exactly `text`; another Exception subclass is a failure,
// and so is a return.
template <class E> void ExpectRefused(const Bytes& f, const char* text) {
    try {
        Read(f);
        ADD_FAILURE() << "not refused";
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), text);
    } catch (const Exception& e) {
        ADD_FAILURE() << "refused with " << e.className();
    }
}

} // namespace

TEST(PngReader, SkipsChrmUncheckedAndKeepsUnknownAncillaryChunks) {
    // Accepted despite the spoiled CRC, so the reader must skip cHRM before any CRC check.
    Bytes chrm = Chunk("cHRM", Bytes(32, 7), 0xdead); // wrong CRC, never looked at
    Bytes unknown = Chunk("vpAg", {1, 2, 3});
    Bytes f = RgbFile(Cat(chrm, unknown));
    ExpectRgbPicture(Read(f));
    TPNGObject png;
    png.LoadFromStream(f.data(), f.size());
    // cHRM is dropped and vpAg is kept in file order as the second item.
    ASSERT_EQ(png.ChunkList.Count(), 4u); // IHDR, vpAg, IDAT, IEND
    TChunk* kept = png.ChunkList.Item(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept->ChunkType.data(), 4), "vpAg");
    EXPECT_EQ(kept->PayloadSize, 3u);
    EXPECT_EQ(kept->Payload[2], 3);
}

TEST(PngReader, UnknownCriticalChunkIsRefused) {
    // An upper-case first letter marks the chunk as critical, and an unrecognised critical chunk
    // is refused.
    ExpectRefused<EPNGUnknownCriticalChunk>(RgbFile(Chunk("VPAG", {1})),
                                            EPNGUnknownCriticalChunkText);
}

TEST(PngReader, ImageDataSplitAnywhereDecodesTheSame) {
    const Bytes z = Deflate(kRgbRows);
    // Every pair of cut points, with b stepping by 3 from a, so the first or middle chunk may be
    // empty.
    for (std::size_t a = 0; a <= z.size(); ++a)
        for (std::size_t b = a; b <= z.size(); b += 3) {
            Bytes f = Cat(
                Signature(), Ihdr(3, 2, 8, 2),
                Chunk("IDAT", Bytes(z.begin(), z.begin() + std::ptrdiff_t(a))),
                Chunk("IDAT", Bytes(z.begin() + std::ptrdiff_t(a), z.begin() + std::ptrdiff_t(b))),
                Chunk("IDAT", Bytes(z.begin() + std::ptrdiff_t(b), z.end())),
                // After the data is complete: skipped unread.
                Chunk("IDAT", {1, 2, 3}, 0xbad), Iend());
            SCOPED_TRACE(testing::Message() << a << "," << b);
            ExpectRgbPicture(Read(f));
        }
}

TEST(PngReader, GammaTables) {
    Bytes g45455, g100000;
    // gAMA stores the gamma times 100000 as a big-endian 32-bit value.
    PutBE32(g45455, 45455);
    PutBE32(g100000, 100000);
    // 45455 is 1 / 2.2: both tables stay identity.
    Bytes f = RgbFile(Chunk("gAMA", g45455));
    TPNGObject png;
    png.LoadFromStream(f.data(), f.size());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(png.DecodeGammaTable[i], i);
        ASSERT_EQ(png.EncodeGammaTable[i], i);
    }
    ExpectRgbPicture(Read(f));
    // Linear data is brightened: 255 * (10 / 255) ^ (1 / 2.2) = 58.5.
    Picture p = Read(RgbFile(Chunk("gAMA", g100000)));
    // Bits 16 to 23 hold the red channel.
    EXPECT_EQ(p.pixel(0, 0) >> 16 & 0xff, 59u);
    // A gAMA chunk of the wrong length changes nothing.
    ExpectRgbPicture(Read(RgbFile(Chunk("gAMA", {0, 1, 0x86, 0xa0, 0}))));
}

TEST(PngReader, LargestWidthAcceptedAndOneMoreRefused) {
    // One filter byte followed by 65535 zero grey samples.
    Bytes row(1 + 65535, 0);
    Picture p = Read(Cat(Signature(), Ihdr(65535, 1, 8, 0), Chunk("IDAT", Deflate(row)), Iend()));
    EXPECT_EQ(p.width(), 65535);
    EXPECT_EQ(p.pixel(65534, 0), Picture::rgb(0, 0, 0));
    // One column more is refused by the size check, even though the data is the same.
    ExpectRefused<EPNGSizeExceeds>(
        Cat(Signature(), Ihdr(65536, 1, 8, 0), Chunk("IDAT", Deflate(row)), Iend()),
        EPNGSizeExceedsText);
}

TEST(PngReader, RefusalsWithTheirTexts) {
    const Bytes idat = Chunk("IDAT", Deflate(kRgbRows));
    Bytes shortHeader;
    PutBE32(shortHeader, 3);
    PutBE32(shortHeader, 2);
    // Only 12 bytes: the interlace byte is missing.
    shortHeader.insert(shortHeader.end(), {8, 2, 0, 0});
    Bytes badSignature = RgbFile();
    // Spoils the fourth signature byte.
    badSignature[3] = 'g';
    Bytes truncated = RgbFile();
    // 12 bytes are the frame of the empty IEND chunk.
    truncated.resize(truncated.size() - 12); // no IEND
    Bytes cutInData = RgbFile();
    // The signature (8) and the IHDR chunk (13 + 12 = 25) are kept, plus 10 bytes of IDAT: its
    // length, its type and 2 payload bytes.
    cutInData.resize(8 + 25 + 10);
    // A stream that zlib rejects with its data error, as the expected text shows.
    const Bytes garbage = {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0xff};

    ExpectRefused<EPNGInvalidFileHeader>(badSignature, EPNGInvalidFileHeaderText);
    ExpectRefused<EPNGIHDRNotFirst>(
        Cat(Signature(), Chunk("tEXt", {'a', 0}), Ihdr(3, 2, 8, 2), idat, Iend()),
        EPNGIHDRNotFirstText);
    ExpectRefused<EPngUnexpectedEnd>(truncated, EPngUnexpectedEndText);
    ExpectRefused<EPngUnexpectedEnd>(cutInData, EPngUnexpectedEndText);
    ExpectRefused<EPngInvalidIHDR>(Cat(Signature(), Chunk("IHDR", shortHeader), idat, Iend()),
                                   EPngInvalidIHDRText);
    ExpectRefused<EPNGUnknownCompression>(Cat(Signature(), Ihdr(3, 2, 8, 2, 0, 1), idat, Iend()),
                                          EPNGUnknownCompressionText);
    ExpectRefused<EPNGUnknownInterlace>(Cat(Signature(), Ihdr(3, 2, 8, 2, 2), idat, Iend()),
                                        EPNGUnknownInterlaceText);
    // A palette of 4 bytes, not a multiple of three; the next case holds 257 entries.
    ExpectRefused<EPNGInvalidPalette>(RgbFile(Chunk("PLTE", {1, 2, 3, 4})), EPNGInvalidPaletteText);
    ExpectRefused<EPNGInvalidPalette>(RgbFile(Chunk("PLTE", Bytes(257 * 3, 1))),
                                      EPNGInvalidPaletteText);
    ExpectRefused<EPNGInvalidPalette>(RgbFile(Chunk("tRNS", Bytes(257, 1))),
                                      EPNGInvalidPaletteText);
    ExpectRefused<EPNGNoImageData>(Cat(Signature(), Ihdr(3, 2, 8, 2), Iend()), EPNGNoImageDataText);
    ExpectRefused<EPNGZLIBError>(Cat(Signature(), Ihdr(3, 2, 8, 2), Chunk("IDAT", garbage), Iend()),
                                 (std::string(EPNGZLIBErrorText) + "data error (-3)").c_str());
    const Bytes z = Deflate(kRgbRows);
    // The image data stops after 5 bytes, a tEXt chunk comes between, and then the data resumes.
    ExpectRefused<EPNGMissingMultipleIDAT>(
        Cat(Signature(), Ihdr(3, 2, 8, 2), Chunk("IDAT", Bytes(z.begin(), z.begin() + 5)),
            Chunk("tEXt", {'a', 0}), Chunk("IDAT", Bytes(z.begin() + 5, z.end())), Iend()),
        EPNGMissingMultipleIDATText);
}

TEST(PngReader, EveryCrcIsChecked) {
    const Bytes z = Deflate(kRgbRows);
    auto file = [&](std::uint32_t bad) {
        // Only the chunk numbered `bad` gets a CRC off by one; bad 0 leaves every CRC correct.
        auto spoil = [&](std::uint32_t which) { return bad == which ? 1u : 0u; };
        Bytes ihdr;
        PutBE32(ihdr, 3);
        PutBE32(ihdr, 2);
        ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
        return Cat(
            Signature(), Chunk("IHDR", ihdr, spoil(1)), Chunk("tEXt", {'k', 0, 'v'}, spoil(2)),
            Chunk("IDAT", Bytes(z.begin(), z.begin() + 4), spoil(3)),
            Chunk("IDAT", Bytes(z.begin() + 4, z.end()), spoil(4)), Chunk("IEND", {}, spoil(5)));
    };
    ExpectRgbPicture(Read(file(0)));
    // Each of the five chunks in turn, tEXt and IEND included, must be caught.
    for (std::uint32_t bad = 1; bad <= 5; ++bad) {
        SCOPED_TRACE(bad);
        ExpectRefused<EPngInvalidCRC>(file(bad), EPngInvalidCRCText);
    }
}

TEST(PngReader, UndecodableTypesRefusedBeforeAnyPixel) {
    // (colour type, depth) pairs that IHDR does not allow; none of these files has IDAT, so the
    // header alone must refuse them.
    const std::pair<int, int> bad[] = {{2, 4}, {3, 16}, {4, 4}, {6, 1}, {1, 8}, {0, 3}, {7, 8}};
    for (auto [type, depth] : bad) {
        SCOPED_TRACE(testing::Message() << type << "/" << depth);
        ExpectRefused<EPngInvalidIHDR>(
            Cat(Signature(), Ihdr(3, 2, std::uint8_t(depth), std::uint8_t(type)), Iend()),
            EPngInvalidIHDRText);
    }
}

TEST(PngReader, HugeSizeWithTinyDataRefusedQuickly) {
    auto start = std::chrono::steady_clock::now();
    // The header declares 65535 x 65535 at 8 bytes a pixel, but the stream holds 3 bytes.
    ExpectRefused<EPngUnexpectedEnd>(
        Cat(Signature(), Ihdr(65535, 65535, 16, 6), Chunk("IDAT", Deflate({0, 0, 0})), Iend()),
        EPngUnexpectedEndText);
    // Refusal within a second rules out work in proportion to the declared size.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PngReader, PaletteTransparencyBlendsEachPixelByItsIndex) {
    // 4-bit palette, entries 0..2; entry 1 half and entry 2 quarter transparent.
    const Bytes pal = {255, 0, 0, 0, 0, 255, 0, 255, 0};
    // Indices are two per byte, high nibble first: 0x01 holds 0 and 1, 0x20 holds 2 and padding.
    const Bytes rows = {0, 0x01, 0x20}; // pixels 0, 1, 2
    Bytes f = Cat(Signature(), Ihdr(3, 1, 4, 3), Chunk("PLTE", pal), Chunk("tRNS", {255, 128, 64}),
                  Chunk("IDAT", Deflate(rows)), Iend());
    Picture p = Read(f);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(255, 0, 0));
    // (s * a + 255 * (255 - a) + 255) / 256
    EXPECT_EQ(p.pixel(1, 0), Picture::rgb(127, 127, 255));
    // Entry 2 is (0,255,0) with a = 64: red (255 * 191 + 255) / 256 = 191, green (255 * 64 + 255 *
    // 191 + 255) / 256 = 255.
    EXPECT_EQ(p.pixel(2, 0), Picture::rgb(191, 255, 191));

    // One fully transparent entry: that index shows the white beneath.
    Bytes key = Cat(Signature(), Ihdr(3, 1, 4, 3), Chunk("PLTE", pal), Chunk("tRNS", {255, 0}),
                    Chunk("IDAT", Deflate(rows)), Iend());
    p = Read(key);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(255, 0, 0));
    EXPECT_EQ(p.pixel(1, 0), 0xffffffffu);
    // tRNS lists only two entries, so entry 2 stays opaque.
    EXPECT_EQ(p.pixel(2, 0), Picture::rgb(0, 255, 0));

    // An index with no palette entry: black without transparency, refused
    // when the picture is partly transparent.
    const Bytes beyond = {0, 0x30};
    Bytes opaque = Cat(Signature(), Ihdr(1, 1, 4, 3), Chunk("PLTE", pal),
                       Chunk("IDAT", Deflate(beyond)), Iend());
    EXPECT_EQ(Read(opaque).pixel(0, 0), Picture::rgb(0, 0, 0));
    ExpectRefused<EPngError>(Cat(Signature(), Ihdr(1, 1, 4, 3), Chunk("PLTE", pal),
                                 Chunk("tRNS", {128, 64}), Chunk("IDAT", Deflate(beyond)), Iend()),
                             EPngNoPaletteEntryText);
    // A palette picture without a palette has no colours.
    ExpectRefused<EPNGInvalidPalette>(
        Cat(Signature(), Ihdr(1, 1, 4, 3), Chunk("IDAT", Deflate(beyond)), Iend()),
        EPNGInvalidPaletteText);
}

TEST(PngReader, KeyColourBecomesWhite) {
    // A 16-bit sample each for (40,50,60), matching pixel (1,0) of kRgbRows.
    Bytes key = {0, 40, 0, 50, 0, 60};
    Picture p = Read(RgbFile(Chunk("tRNS", key)));
    EXPECT_EQ(p.pixel(1, 0), 0xffffffffu);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(10, 20, 30));
}

TEST(PngReader, MissingRowsKeepTheColourOfZeroSamples) {
    // Only the first of two rows is in the stream: the second is black (RGB)
    // or white (RGBA: alpha 0 over white).
    Bytes rgb = Cat(Signature(), Ihdr(3, 2, 8, 2),
                    Chunk("IDAT", Deflate(Bytes(kRgbRows.begin(), kRgbRows.begin() + 10))), Iend());
    Picture p = Read(rgb);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(10, 20, 30));
    EXPECT_EQ(p.pixel(2, 1), Picture::rgb(0, 0, 0));
    Bytes rgba =
        Cat(Signature(), Ihdr(1, 2, 8, 6), Chunk("IDAT", Deflate({0, 1, 2, 3, 255})), Iend());
    p = Read(rgba);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(1, 2, 3));
    // The missing row has alpha 0 over white, so it comes out opaque white.
    EXPECT_EQ(p.pixel(0, 1), 0xffffffffu);
}

TEST(PngReader, ZeroWidthOrHeightRefusedInTheHeader) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 3}, {3, 0}, {0, 0}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        ExpectRefused<EPngInvalidIHDR>(
            Cat(Signature(), Ihdr(width, height, 8, 2), Chunk("IDAT", Deflate({0, 0, 0})), Iend()),
            EPngInvalidIHDRText);
    }
}

TEST(PngReader, TruncatedOrFlippedFilesFailCleanly) {
    // Every prefix and every single-byte change of a small interlaced file
    // either decodes or raises one of our exceptions.
    Picture src = RandomPicture(5, 5, 9);
    TPNGObject png;
    // A transparent picture with a key colour, written interlaced, so the file has more chunks to
    // spoil.
    png.AssignFromBitmap(std::make_shared<const Picture>(src), true, 0x102030);
    png.InterlaceMode = 1;
    VectorSink sink;
    png.SaveToStream(sink);
    const Bytes f = sink.bytes;
    int refused = 0;
    for (std::size_t n = 0; n < f.size(); ++n) {
        try {
            // Every length from 0 up to one byte short of the file.
            ReadPngPicture(f.data(), n);
        } catch (const Exception&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, int(f.size())); // a prefix always lacks IEND
    // Every byte is covered by the signature, a length or a CRC.
    int flips = 0;
    refused = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
        for (std::uint8_t bit : {0x01, 0x80}) {
            Bytes g = f;
            g[i] ^= bit;
            ++flips;
            try {
                ReadPngPicture(g.data(), g.size());
            } catch (const Exception&) {
                ++refused;
            }
        }
    EXPECT_EQ(refused, flips);
}

TEST(PngReader, LaterGammaChunksReplaceEarlierOnes) {
    Bytes g1, g2;
    PutBE32(g1, 100000);
    PutBE32(g2, 45455);
    // The later chunk (45455) wins, leaving the picture unchanged; swapped, the later 100000
    // brightens red to 59.
    ExpectRgbPicture(Read(RgbFile(Cat(Chunk("gAMA", g1), Chunk("gAMA", g2)))));
    Picture p = Read(RgbFile(Cat(Chunk("gAMA", g2), Chunk("gAMA", g1))));
    EXPECT_EQ(p.pixel(0, 0) >> 16 & 0xff, 59u);
}

TEST(PngLang, TextsAsShownToTheUser) {
    EXPECT_STREQ(
        EPNGInvalidFileHeaderText,
        "The file being readed is not a valid \"Portable Network Graphics\" image because "
        "it contains an invalid header. This file may be corruped, try obtaining it again.");
    EXPECT_STREQ(EPNGIHDRNotFirstText, "This \"Portable Network Graphics\" image is not supported "
                                       "or it might be invalid.\r\n(IHDR chunk is not the first)");
    EXPECT_STREQ(EPNGZLIBErrorText, "Could not decompress the image because it contains invalid "
                                    "compressed data.\r\n Description: ");
    const char* const codes[] = {"incompatible version (-6)",
                                 "buffer error (-5)",
                                 "insufficient memory (-4)",
                                 "data error (-3)",
                                 "stream error (-2)",
                                 "file error (-1)",
                                 "(0)",
                                 "stream end (1)",
                                 "need dictionary (2)"};
    // zlib codes -6 to 2 map to fixed texts; code + 6 indexes the table.
    for (int code = -6; code <= 2; ++code) EXPECT_STREQ(ZlibErrorText(code), codes[code + 6]);
    // A code outside -6 to 2 gives an empty text.
    EXPECT_STREQ(ZlibErrorText(3), "");
}
