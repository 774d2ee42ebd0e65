// JPEG reader against libjpeg-turbo decoding the same files directly, damaged
// and hostile files, and the writer against cjpeg with the same settings.

#include "formats/JpegCodec.h"
#include "util/Exception.h"
#include "util/SafeSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include <jpeglib.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// QUORVEL_TESTDATA gives the root folder that every sample path is built under.
const std::string kData = QUORVEL_TESTDATA;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT, so a missing file records a failure and yields an empty vector
    // instead of ending the test.
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

Picture Decode(const std::vector<std::uint8_t>& bytes) {
    return ReadJpegPicture(bytes.data(), bytes.size());
}

// The oracle: libjpeg-turbo with its defaults, straight to RGB rows.
struct OracleError {
    // pub must stay the first member, because error_exit casts c->err (which points at pub) back
    // to OracleError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Returns false on any libjpeg error. error_exit long-jumps back to the setjmp below instead of
// ending the process. output_message is silenced, so warnings such as truncated data are dropped
// and decoding goes on. JCS_RGB gives three bytes per pixel even for gray and CMYK files.
bool OracleDecode(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                  std::vector<std::uint8_t>& rgb) {
    jpeg_decompress_struct cinfo;
    OracleError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<OracleError*>(c->err)->jump, 1);
    };
    err.pub.output_message = [](j_common_ptr) {};
    // setjmp is armed before create, so an error at any later call lands here and frees the
    // decompressor.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    // The size is computed in size_t so width*height*3 cannot overflow int.
    rgb.assign(std::size_t(width) * height * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rgb[std::size_t(cinfo.output_scanline) * width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Rows 0..rows-1 of the picture against the oracle's; the count of differing pixels.
int Mismatches(const Picture& pic, const std::vector<std::uint8_t>& rgb, int rows) {
    int bad = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * pic.width() + x) * 3];
            // Pixels are compared as packed Picture::rgb values, so a pixel differing in any
            // channel counts once.
            bad += pic.pixel(x, y) != Picture::rgb(p[0], p[1], p[2]);
        }
    return bad;
}

class JpegSamples : public ::testing::TestWithParam<const char*> {};

// Size and every pixel must equal the oracle's exactly, so the reader must decode with the same
// defaults.
TEST_P(JpegSamples, MatchLibjpegTurboDecodingDirectly) {
    const auto bytes = ReadFile(kData + "/jpeg/" + GetParam());
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(OracleDecode(bytes, w, h, rgb));
    const Picture pic = Decode(bytes);
    ASSERT_EQ(pic.width(), w);
    ASSERT_EQ(pic.height(), h);
    EXPECT_EQ(Mismatches(pic, rgb, h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegSamples,
    ::testing::Values(
        "libjpeg-turbo/testorig.jpg", "libjpeg-turbo/testimgint.jpg",
        "libjpeg-turbo/testimgari.jpg", "generated/arithmetic-progressive-420-q85.jpg",
        "generated/baseline-411-q85.jpg", "generated/baseline-420-q85.jpg",
        "generated/baseline-422-q85.jpg", "generated/baseline-440-q85.jpg",
        "generated/baseline-444-q100.jpg", "generated/baseline-444-q85.jpg",
        "generated/gray-progressive-q85.jpg", "generated/gray-q85.jpg",
        "generated/optimized-huffman-420-q85.jpg", "generated/progressive-420-q85.jpg",
        "generated/progressive-444-q85.jpg", "generated/restart-every-mcu-420-q85.jpg",
        "generated/restart-every-row-420-q85.jpg", "generated/orientation/orientation-6.jpg"),
    [](const auto& param) {
        // Only the part after the last slash is kept (rfind's npos + 1 gives 0 when there is
        // none), and non-alphanumerics become '_': "generated/baseline-420-q85.jpg" becomes
        // "baseline_420_q85_jpg".
        std::string name = param.param;
        name = name.substr(name.rfind('/') + 1);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// libjpeg gives CMYK as ink; the file came from the same picture as the
// 4:4:4 baseline one, so the two must look alike.
TEST(JpegReader, CmykLooksLikeTheSamePictureInRgb) {
    const Picture cmyk = Decode(ReadFile(kData + "/jpeg/generated/cmyk-adobe-q85.jpg"));
    const Picture rgb = Decode(ReadFile(kData + "/jpeg/generated/baseline-444-q85.jpg"));
    ASSERT_EQ(cmyk.width(), rgb.width());
    ASSERT_EQ(cmyk.height(), rgb.height());
    double total = 0;
    // Shifts 0, 8 and 16 take the three colour channels of each packed pixel; the top byte is not
    // compared.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            for (int s = 0; s < 24; s += 8)
                total += std::abs(int((cmyk.pixel(x, y) >> s) & 255) -
                                  int((rgb.pixel(x, y) >> s) & 255));
    // Mean absolute difference per channel sample over w*h*3 samples, which must stay under 4
    // levels.
    EXPECT_LT(total / (rgb.width() * rgb.height() * 3.0), 4.0);
}

TEST(JpegReader, DamagedFiles) {
    const auto whole = ReadFile(kData + "/jpeg/libjpeg-turbo/testorig.jpg");
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(OracleDecode(whole, w, h, rgb));

    // A missing end marker costs nothing.
    EXPECT_EQ(Mismatches(Decode(ReadFile(kData + "/damaged/no-eoi-testorig.jpg")), rgb, h), 0);

    // Cut in the entropy data: full size; libjpeg's warning does not stop it,
    // and what it makes of the rest is kept, as with libjpeg alone.
    const auto half = ReadFile(kData + "/damaged/truncated-half-of-testorig.jpg");
    // The cut file is compared with the oracle's decode of the same cut file, not of the whole
    // one.
    int hw = 0, hh = 0;
    std::vector<std::uint8_t> halfRgb;
    ASSERT_TRUE(OracleDecode(half, hw, hh, halfRgb));
    const Picture cut = Decode(half);
    ASSERT_EQ(cut.width(), w);
    ASSERT_EQ(cut.height(), h);
    EXPECT_EQ(Mismatches(cut, halfRgb, h), 0);

    // rfind(prefix, 0) == 0 is a prefix test: each message must begin "JPEG error #".
    for (const char* f :
         {"empty.jpg", "truncated-in-header-testorig.jpg", "misnamed/png-content-basn2c08.jpg"}) {
        SCOPED_TRACE(f);
        try {
            Decode(ReadFile(kData + "/damaged/" + f));
            // ADD_FAILURE does not return, so the loop still tries the remaining files.
            ADD_FAILURE() << "decoded";
        } catch (const EJPEG& e) {
            EXPECT_EQ(std::string(e.what()).rfind("JPEG error #", 0), 0u) << e.what();
        }
    }
    // 12-bit samples are beyond this libjpeg.
    EXPECT_THROW(Decode(ReadFile(kData + "/jpeg/libjpeg-turbo/monkey12.jpg")), EJPEG);
}

// testorig.jpg with its frame header declaring another size, cut after `keep` bytes.
std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> bytes, unsigned w, unsigned h,
                                   std::size_t keep) {
    // The first 0xff followed by 0xc0 or 0xc2 is the frame header. Bytes i+5 and i+6 get h
    // big-endian and i+7 and i+8 get w (h=149 writes 0x00, 0x95). i + 8 < size keeps the writes in
    // range, and a keep past the end leaves the file whole.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xff && (bytes[i + 1] == 0xc0 || bytes[i + 1] == 0xc2)) {
            bytes[i + 5] = std::uint8_t(h >> 8), bytes[i + 6] = std::uint8_t(h);
            bytes[i + 7] = std::uint8_t(w >> 8), bytes[i + 8] = std::uint8_t(w);
            break;
        }
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

TEST(JpegReader, HostileSizesAreRefusedBeforeAllocating) {
    const auto orig = ReadFile(kData + "/jpeg/libjpeg-turbo/testorig.jpg");
    const auto prog = ReadFile(kData + "/jpeg/generated/progressive-420-q85.jpg");
    // Allocation ceiling of 256 << 20 = 268435456 bytes. The EXPECTs below do not return, so the
    // reset at the end always runs.
    SetAllocationCeiling(std::uint64_t(256) << 20);
    // Gigapixels from a few kilobytes.
    EXPECT_THROW(Decode(WithSize(orig, 65535, 65535, 2000)), EJPEG);
    // Plausible for its data, but over the memory there is.
    std::vector<std::uint8_t> padded = WithSize(orig, 65000, 65000, orig.size());
    // 65000*65000 is about 4.2 billion pixels, with 5 << 20 zero bytes of padding. The expected
    // error is EOutOfResources rather than EJPEG.
    padded.resize(5 << 20, 0);
    EXPECT_THROW(Decode(padded), EOutOfResources);
    // The picture fits; a progressive file's coefficients would not.
    EXPECT_THROW(Decode(WithSize(prog, 7000, 7000, prog.size())), EJPEG);
    // Zero width is libjpeg's to refuse.
    EXPECT_THROW(Decode(WithSize(orig, 0, 149, orig.size())), EJPEG);
    SetAllocationCeiling(0);
}

// A progressive file whose last scan is repeated past any encoder's count:
// refused instead of decoding scan after scan.
TEST(JpegReader, EndlessScansAreRefused) {
    const auto bytes = ReadFile(kData + "/jpeg/generated/gray-progressive-q85.jpg");
    // The offset of the last 0xff 0xda pair (the last scan) is kept. That scan, without the final
    // two end-marker bytes, is repeated 1100 times and the end bytes are appended. The untouched
    // file must still decode.
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xda) lastScan = i;
    ASSERT_GT(lastScan, 0u);
    const std::vector<std::uint8_t> scan(bytes.begin() + std::ptrdiff_t(lastScan), bytes.end() - 2);
    std::vector<std::uint8_t> hostile(bytes.begin(), bytes.begin() + std::ptrdiff_t(lastScan));
    for (int i = 0; i < 1100; ++i) hostile.insert(hostile.end(), scan.begin(), scan.end());
    hostile.push_back(0xff);
    hostile.push_back(0xd9);
    EXPECT_NO_THROW(Decode(bytes));
    try {
        Decode(hostile);
        ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
        EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
    }
}

// Every prefix and every flipped byte of a small file: an orderly exception
// or a picture, never a fault (the sanitizer build watches).
TEST(JpegReader, SurvivesTruncationAndFlippedBytes) {
    auto bytes = ReadFile(kData + "/jpeg/generated/gray-progressive-q85.jpg");
    // Prefix lengths step by 7 below 700 and by 301 beyond. Only Exception is caught, so any other
    // throw fails the test.
    for (std::size_t n = 0; n < bytes.size(); n += (n < 700 ? 7 : 301)) {
        try {
            ReadJpegPicture(bytes.data(), n);
        } catch (const Exception&) {
        }
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 700); i += 3) {
        const std::uint8_t saved = bytes[i];
        // Every third byte of the first 700 is flipped, then restored after the try, so each
        // decode sees exactly one changed byte.
        bytes[i] ^= 0x5a;
        try {
            ReadJpegPicture(bytes.data(), bytes.size());
        } catch (const Exception&) {
        }
        bytes[i] = saved;
    }
}

// ----------------------------------------------------------------- writer

Picture Sample(int w, int h) {
    // A deterministic gradient whose uint8_t casts wrap: x=100, y=0 gives red 300 → 44.
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pic.setPixel(x, y,
                         Picture::rgb(std::uint8_t(x * 3 + y), std::uint8_t(255 - y * 2),
                                      std::uint8_t((x * y) >> 3)));
    return pic;
}

std::vector<std::uint8_t> Encode(const Picture& pic, int quality) {
    VectorSink out;
    WriteJpegPicture(pic, quality, out);
    return out.bytes;
}

// Skipped without cjpeg. The picture is written as a binary PPM, with each pixel's top-to-bottom
// bytes giving red, green, blue. For every quality, including 1 and 0, the output must equal
// cjpeg's float-DCT baseline file byte for byte.
TEST(JpegWriter, EqualsCjpegWithTheSameSettings) {
    if (std::system("cjpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg is not installed";
    const Picture pic = Sample(61, 37); // not a whole number of MCUs
    const quorvel::testing::TempDir dir("quorvel-jpeg");
    const std::string ppm = dir / "in.ppm", jpg = dir / "out.jpg";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << pic.width() << " " << pic.height() << "\n255\n";
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) {
                const std::uint32_t p = pic.pixel(x, y);
                out.put(char(p >> 16)).put(char(p >> 8)).put(char(p));
            }
    }
    for (int quality : {100, 90, 75, 30, 1, 0}) {
        SCOPED_TRACE(quality);
        const std::string cmd = "cjpeg -quality " + std::to_string(quality) +
                                " -dct float -baseline -outfile " + jpg + " " + ppm;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_TRUE(Encode(pic, quality) == ReadFile(jpg));
    }
}

// The same input and quality give identical bytes and another quality gives different ones. In the
// red check, red above 240 and blue below 16 show the channel order is not swapped.
TEST(JpegWriter, SameInputGivesSameBytesAndTrueColours) {
    const Picture pic = Sample(40, 24);
    const auto first = Encode(pic, 100);
    EXPECT_TRUE(first == Encode(pic, 100));
    EXPECT_FALSE(first == Encode(pic, 30));

    // Pure red must not come back blue.
    Picture red(16, 16, Picture::rgb(255, 0, 0));
    const Picture back = Decode(Encode(red, 100));
    const std::uint32_t p = back.pixel(8, 8);
    EXPECT_GT((p >> 16) & 255, 240u);
    EXPECT_LT(p & 255, 16u);
}

TEST(JpegWriter, OnePixelIsAValidBaselineFile) {
    const auto bytes = Encode(Picture(1, 1, Picture::rgb(10, 200, 30)), 100);
    bool sof0 = false;
    // Any 0xff 0xc0 pair anywhere in the output counts as the baseline frame header.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sof0 |= bytes[i] == 0xff && bytes[i + 1] == 0xc0;
    EXPECT_TRUE(sof0);
    const Picture back = Decode(bytes);
    EXPECT_EQ(back.width(), 1);
    EXPECT_EQ(back.height(), 1);
}

// Accepts n bytes in total, then throws EWriteError on the write that would pass the limit.
struct FailingSink final : ByteSink {
    std::size_t left;
    explicit FailingSink(std::size_t n) : left(n) {}
    void write(const void*, std::size_t size) override {
        if (size > left) throw EWriteError("Stream write error");
        left -= size;
    }
};

TEST(JpegWriter, SinkFailuresAndEmptyPicturesPassOn) {
    const Picture big = Sample(600, 400);
    // With 0 the first write fails. With 70000 the expected throw requires the quality-100 600x400
    // output to exceed that many bytes.
    for (std::size_t allowed : {std::size_t(0), std::size_t(70000)}) {
        FailingSink sink(allowed);
        EXPECT_THROW(WriteJpegPicture(big, 100, sink), EWriteError) << allowed;
    }
    VectorSink out;
    // A default-constructed Picture must give EInvalidGraphic, not an empty file.
    EXPECT_THROW(WriteJpegPicture(Picture(), 100, out), EInvalidGraphic);
}

} // namespace
