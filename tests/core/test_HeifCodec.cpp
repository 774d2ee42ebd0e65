// The HEIC/AVIF reader against heif-convert decoding the same files (made
// here by heif-enc), damaged and hostile files.

#include "formats/HeifAv1Decoder.h"
#include "formats/HeifCodec.h"
#include "formats/PictureFormats.h"
#include "formats/SampleRows.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"

using namespace quorvel;
using namespace quorvel::testing;

namespace {

Picture Decode(const std::vector<std::uint8_t>& bytes, bool transformations = true) {
    return ReadHeifPicture(bytes.data(), bytes.size(), transformations);
}

class HeifFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("heif-enc") || !HaveTool("heif-convert"))
            GTEST_SKIP() << "libheif-examples not installed";
        WritePngRgba(dir / "opaque.png", 66, 44,
                     [](int x, int y) { return TestPixel(x, y, 66, false); });
        WritePngRgba(dir / "alpha.png", 66, 44,
                     [](int x, int y) { return TestPixel(x, y, 66, true); });
    }
    // heif-enc, or "" when this libheif has no encoder for the format.
    std::string make(const std::string& name, const std::string& options,
                     const std::string& source) {
        const std::string out = dir / name;
        if (Shell("heif-enc " + options + " " + Quote(dir / source) + " -o " + Quote(out)) != 0)
            return "";
        return out;
    }
    TempDir dir{"quorvel-heif"};
};

TEST_F(HeifFiles, PrimaryImageMatchesHeifConvertBlendedOverWhite) {
    struct Case {
        const char* name;
        const char* options;
        const char* source;
    } cases[] = {
        {"photo.heic", "-q 90", "opaque.png"},    {"alpha.heic", "-q 90", "alpha.png"},
        {"photo.avif", "-A -q 90", "opaque.png"}, {"alpha.avif", "-A -q 90", "alpha.png"},
        {"lossless.avif", "-A -L", "alpha.png"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const std::string file = make(c.name, c.options, c.source);
        if (file.empty()) continue; // no encoder for it here
        ++made;
        ASSERT_EQ(Shell("heif-convert " + Quote(file) + " " + Quote(file + ".png")), 0) << c.name;
        RgbaImage oracle;
        ASSERT_TRUE(ReadPngRgba(file + ".png", oracle)) << c.name;
        EXPECT_EQ(MaxDifference(LoadPictureFile(file), oracle), 0) << c.name;
    }
    if (made == 0) GTEST_SKIP() << "heif-enc has no HEVC or AV1 encoder here";
}

// libheif's built-in AV1 decoder on the same file, through the same
// conversion to RGB(A) as the reader: 8 bits, or deeper pictures at their
// depth, stretched to 16 bits and narrowed by the one rule of 16-bit samples.
RgbaImage BuiltInAv1Decode(const std::string& path) {
    RgbaImage out;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->decoder_id = "dav1d";
    heif_image* image = nullptr;
    bool deep = false, alpha = false;
    auto chroma = [&] {
        deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        return deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                             : heif_chroma_interleaved_RRGGBB_LE)
                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    };
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, chroma(), options).code ==
            heif_error_Ok) {
        out.width = heif_image_get_width(image, heif_channel_interleaved);
        out.height = heif_image_get_height(image, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const std::uint32_t top =
            (1u << heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) - 1;
        const int channels = alpha ? 4 : 3;
        for (int y = 0; y < out.height; ++y) {
            const std::uint8_t* row = plane + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < out.width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const int i = x * channels + c;
                    out.pixels.push_back(
                        deep ? NarrowSample(
                                   ((row[2 * i] | row[2 * i + 1] << 8) * 65535u + top / 2) / top)
                             : row[i]);
                }
                if (!alpha) out.pixels.push_back(255);
            }
        }
    }
    heif_image_release(image);
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

// The reader's own AV1 decoder hands libheif the same planes and colour
// description as the built-in one, in every layout and depth AVIF has. Each
// file is also read with its container's colour property taken out: then the
// colours come from the AV1 sequence header alone (which avifenc fills in and
// heif-enc leaves at its defaults).
TEST_F(HeifFiles, Av1PicturesMatchTheBuiltInDecoder) {
    if (!HaveTool("convert") || !HaveTool("avifenc"))
        GTEST_SKIP() << "ImageMagick or avifenc not installed";
    const std::string odd = dir / "odd.png";
    WritePngRgba(odd, 67, 45, [](int x, int y) { return TestPixel(x, y, 67, true); });
    // PNG48 keeps ImageMagick from writing fewer bits than asked.
    ASSERT_EQ(Shell("convert " + Quote(dir / "opaque.png") +
                    " -depth 16 PNG48:" + Quote(dir / "deep.png") + " && convert " +
                    Quote(dir / "opaque.png") + " -colorspace Gray " + Quote(dir / "grey.png")),
              0);
    if (make("probe.avif", "-A -q 50", "opaque.png").empty())
        GTEST_SKIP() << "heif-enc has no AV1 encoder here";
    struct Case {
        const char* name;
        bool avifenc; // else heif-enc
        const char* options;
        const char* source;
    } cases[] = {
        {"odd-alpha-420.avif", false, "-q 60", "odd.png"},
        {"444.avif", false, "-q 60 -p chroma=444", "opaque.png"},
        {"422.avif", false, "-q 60 -p chroma=422", "opaque.png"},
        // heif-enc's 10-bit AV1 trips an assertion in this libaom.
        {"10-bit.avif", true, "-d 10 -y 420", "deep.png"},
        {"12-bit.avif", false, "-q 60 -b 12 -p chroma=444", "deep.png"},
        {"grey.avif", false, "-q 60", "grey.png"},
        {"rgb-lossless.avif", false, "-L -p chroma=444 --matrix_coefficients=0", "alpha.png"},
        {"bt709-limited.avif", true, "--cicp 1/1/1 -r limited", "opaque.png"},
        {"bt2020-10-bit-422.avif", true, "--cicp 9/16/9 -d 10 -y 422", "alpha.png"},
        {"identity-444.avif", true, "--cicp 1/13/0 -y 444", "odd.png"},
    };
    for (const Case& c : cases) {
        const std::string file = dir / c.name;
        const std::string made = c.avifenc
                                     ? "avifenc " + std::string(c.options) + " " +
                                           Quote(dir / c.source) + " " + Quote(file) + " >/dev/null"
                                     : "heif-enc -A " + std::string(c.options) + " " +
                                           Quote(dir / c.source) + " -o " + Quote(file);
        ASSERT_EQ(Shell(made), 0) << c.name;
        // Its name overwritten, libheif passes the colour property by.
        auto bytes = ReadBytes(file);
        const char colr[] = "colr";
        const auto at = std::search(bytes.begin(), bytes.end(), colr, colr + 4);
        ASSERT_NE(at, bytes.end()) << c.name;
        std::copy_n("skip", 4, at);
        WriteBytes(file + ".bare.avif", bytes);
        for (const std::string& f : {file, file + ".bare.avif"}) {
            const RgbaImage builtIn = BuiltInAv1Decode(f);
            ASSERT_GT(builtIn.width, 0) << f;
            EXPECT_EQ(MaxDifference(LoadPictureFile(f), builtIn), 0) << f;
        }
    }
    // And it is the one libheif picks.
    const heif_decoder_descriptor* decoders[8] = {};
    const int count = heif_get_decoder_descriptors(heif_compression_AV1, decoders, 8);
    ASSERT_GT(count, 0);
    EXPECT_STREQ(heif_decoder_descriptor_get_id_name(decoders[0]), kQuietAv1DecoderId);
}

// A picture deeper than 8 bits keeps its depth: the source's samples are 16
// bits and hold every value heif-convert decodes (which writes a 10-bit value
// v as v << 6, where the samples stretch it to the full 16 bits).
TEST_F(HeifFiles, DeepPicturesKeepTheirDepth) {
    if (!HaveTool("convert") || !HaveTool("avifenc"))
        GTEST_SKIP() << "ImageMagick or avifenc not installed";
    // PNG48 and PNG64 keep ImageMagick from writing fewer bits than asked.
    ASSERT_EQ(Shell("convert " + Quote(dir / "opaque.png") +
                    " -depth 16 PNG48:" + Quote(dir / "deep.png") + " && convert " +
                    Quote(dir / "alpha.png") + " -depth 16 PNG64:" + Quote(dir / "deep-alpha.png")),
              0);
    struct Case {
        const char* name;
        const char* command; // the source and the file follow
        const char* source;
        int bits;
        bool alpha;
    } cases[] = {
        {"10-bit.heic", "heif-enc -q 80 -b 10 %s -o %s", "deep.png", 10, false},
        // heif-enc's 10-bit 4:2:0 AV1 trips an assertion in this libaom.
        {"10-bit.avif", "avifenc -d 10 -y 420 %s %s >/dev/null", "deep.png", 10, false},
        {"12-bit-alpha.avif", "heif-enc -A -q 80 -b 12 -p chroma=444 %s -o %s", "deep-alpha.png",
         12, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        const std::string file = dir / c.name;
        char command[512];
        std::snprintf(command, sizeof command, c.command, Quote(dir / c.source).c_str(),
                      Quote(file).c_str());
        if (Shell(command) != 0) {
            // heif-enc is built with the encoders at hand; avifenc always is.
            ASSERT_NE(std::string(c.command).rfind("heif-enc", 0), std::string::npos) << c.name;
            continue;
        }
        ++made;
        // heif-convert's 16-bit PNG, its samples as ImageMagick reads them
        // (little-endian in a raw dump).
        ASSERT_EQ(Shell("heif-convert " + Quote(file) + " " + Quote(file + ".png") +
                        " >/dev/null && convert " + Quote(file + ".png") +
                        " -depth 16 rgba:" + Quote(file + ".raw")),
                  0)
            << c.name;
        const auto raw = ReadBytes(file + ".raw");
        const SourcePicture source = LoadSourceFile(file);
        ASSERT_EQ(source.samples.depth, 16) << c.name;
        ASSERT_EQ(source.samples.layout, c.alpha ? SampleLayout::Rgba : SampleLayout::Rgb)
            << c.name;
        ASSERT_EQ(raw.size(), std::size_t(source.samples.width) * source.samples.height * 8)
            << c.name;
        const int shift = 16 - c.bits, channels = c.alpha ? 4 : 3;
        int wrong = 0;
        for (int y = 0; y < source.samples.height; ++y)
            for (int x = 0; x < source.samples.width; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    const std::size_t at = (std::size_t(y) * source.samples.width + x) * 8 + 2 * ch;
                    const std::uint32_t theirs = (raw[at] | raw[at + 1] << 8) >> shift;
                    wrong += (SampleAt(source.samples, x, y, ch) >> shift) != theirs;
                }
        EXPECT_EQ(wrong, 0) << c.name;
        // The shown picture is those samples narrowed, whichever way it is opened.
        if (!c.alpha) {
            for (int y = 0; y < source.shown.height(); ++y)
                for (int x = 0; x < source.shown.width(); ++x)
                    ASSERT_EQ(source.shown.pixel(x, y) & 0xffffff,
                              SampleArgb(source.samples, x, y) & 0xffffff)
                        << c.name << " " << x << "," << y;
        }
        EXPECT_EQ(MaxDifference(LoadPictureFile(file), source.shown), 0) << c.name;
    }
    if (made == 0) GTEST_SKIP() << "no encoder for HEIC or AVIF deeper than 8 bits here";
}

TEST_F(HeifFiles, DamagedFilesAreRefusedSilently) {
    for (const char* options : {"-q 50", "-A -q 50"}) {
        const std::string file = make("d.heif", options, "opaque.png");
        if (file.empty()) continue;
        const auto whole = ReadBytes(file);
        const std::vector<std::vector<std::uint8_t>> damaged = {
            {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)},
            {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() - 40)},
            {whole.begin(), whole.begin() + 30},
            {},
        };
        CapturedStderr err;
        for (const auto& bytes : damaged)
            EXPECT_THROW(Decode(bytes), EHeif) << options << ", " << bytes.size();
        // One byte of the coded data's start flipped at a time: the decoders'
        // own parsers see unknown units, overruns and bad sizes. Some of these
        // still decode; none may print.
        const char mdat[] = "mdat";
        const auto data = std::search(whole.begin(), whole.end(), mdat, mdat + 4) + 4;
        ASSERT_LT(data + 24, whole.end()) << options;
        int refused = 0;
        for (int i = 0; i < 24; ++i) {
            auto bytes = whole;
            bytes[std::size_t(data - whole.begin() + i)] ^= 0xff;
            try {
                Decode(bytes);
            } catch (const EHeif&) {
                ++refused;
            }
        }
        EXPECT_GT(refused, 0) << options;
        EXPECT_EQ(err.text(), "") << options;
    }
}

// A damaged file found by the fuzzer: its grid asks for a canvas far larger than
// its tiles, which libheif would fill (gigabytes) before decoding anything.
TEST(HeifDamaged, HugeGridCanvasIsRefusedAtOnce) {
    EXPECT_THROW(LoadPictureFile(std::string(QUORVEL_TESTDATA) + "/heif/huge-grid-canvas.heic"),
                 Exception);
}

TEST_F(HeifFiles, SizesAreCheckedBeforeDecoding) {
    const std::string file = make("s.heic", "-q 50", "opaque.png");
    if (file.empty()) GTEST_SKIP() << "no HEVC encoder";
    auto bytes = ReadBytes(file);
    EXPECT_EQ(Decode(bytes).width(), 66);

    SetAllocationCeiling(66 * 44 * 4);
    EXPECT_THROW(Decode(bytes), EOutOfResources);
    SetAllocationCeiling(0);

    // The same few bytes declaring 30000 x 30000 pixels in every image
    // spatial extent property (box header, version and flags, width, height).
    const char ispe[] = "ispe";
    int patched = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), ispe, ispe + 4)) != bytes.end(); ++at) {
        ASSERT_GE(bytes.end() - at, 16);
        for (int i = 0; i < 8; ++i)
            at[8 + i] = std::uint8_t(i % 4 == 2 ? 0x75 : i % 4 == 3 ? 0x30 : 0);
        ++patched;
    }
    ASSERT_GT(patched, 0);
    CapturedStderr err;
    EXPECT_THROW(Decode(bytes), EHeif);
    EXPECT_EQ(err.text(), "");
}

// heif-enc keeps a JPEG's Exif (orientation 6 here) but turns nothing: the
// picture stays as stored. A rotation property in the container is applied,
// unless the stored raster is asked for.
TEST_F(HeifFiles, ContainerRotationIsAppliedAndExifIsNot) {
    const std::string jpeg =
        std::string(QUORVEL_TESTDATA) + "/jpeg/generated/orientation/orientation-6.jpg";
    if (Shell("heif-enc -q 60 " + Quote(jpeg) + " -o " + Quote(dir / "exif.heic")) != 0)
        GTEST_SKIP() << "no HEVC encoder";
    RgbaImage oracle;
    ASSERT_EQ(Shell("heif-convert " + Quote(dir / "exif.heic") + " " + Quote(dir / "exif.png")), 0);
    ASSERT_TRUE(ReadPngRgba(dir / "exif.png", oracle));
    ASSERT_EQ(oracle.width, 144);
    const Picture stored = LoadPictureFile(dir / "exif.heic");
    EXPECT_EQ(MaxDifference(stored, oracle), 0);

    // The pixel information property rewritten in place as a rotation by 90
    // degrees anticlockwise (irot: one byte, the rest of the box is padding).
    auto bytes = ReadBytes(dir / "exif.heic");
    const char pixi[] = "pixi";
    const auto at = std::search(bytes.begin(), bytes.end(), pixi, pixi + 4);
    if (at == bytes.end() || at - bytes.begin() < 4 || at[-1] < 9)
        GTEST_SKIP() << "no pixi property to rewrite";
    std::copy_n("irot", 4, at);
    std::fill(at + 4, at - 4 + at[-1], std::uint8_t(0));
    at[4] = 1;
    WriteBytes(dir / "turned.heic", bytes);
    ASSERT_EQ(Shell("heif-convert " + Quote(dir / "turned.heic") + " " + Quote(dir / "turned.png")),
              0);
    ASSERT_TRUE(ReadPngRgba(dir / "turned.png", oracle));
    ASSERT_EQ(oracle.width, 224);
    EXPECT_EQ(MaxDifference(LoadPictureFile(dir / "turned.heic"), oracle), 0);
    LoadOptions raster;
    raster.upright = false;
    EXPECT_EQ(MaxDifference(LoadPictureFile(dir / "turned.heic", raster), stored), 0);
}

} // namespace
