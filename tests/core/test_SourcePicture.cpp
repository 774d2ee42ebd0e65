// The source's own samples through opening, cutting and saving: sources with
// transparency, 16 bits or grey, made at test time by libpng, libtiff, Pillow,
// cwebp and by hand (BMP), saved to every output and read back by libpng, giflib and
// libwebp. Opaque 8-bit pictures keep today's files byte for byte.

#include "formats/PictureFormats.h"
#include "formats/SampleRows.h"
#include "formats/SelectionBlock.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolOracle.h"

using namespace quorvel;
using quorvel::testing::TempDir;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kW = 23, kH = 11;

// The reference of a source: every pixel as red, green, blue, alpha at the
// source's depth (grey spread over the three), and whether it is grey.
struct Reference {
    int depth = 8;
    bool grey = false;
    std::vector<std::array<std::uint32_t, 4>> pixels; // kW * kH
    bool transparent() const {
        const std::uint32_t top = depth == 16 ? 65535 : 255;
        for (const auto& p : pixels)
            if (p[3] != top) return true;
        return false;
    }
};

// Alpha 0 on the left, partial in the middle, opaque on the right.
std::uint32_t AlphaAt(int x, int y) {
    return x < 5 ? 0 : x >= 17 ? 255 : std::uint32_t((x * 37 + y * 11) & 255);
}
std::array<std::uint32_t, 3> ColourAt(int x, int y) {
    return {std::uint32_t((x * 11 + y * 3) & 255), std::uint32_t((y * 23) & 255),
            std::uint32_t((x ^ y) * 9 & 255)};
}

// A PNG by libpng from samples at depth (big-endian in `rows` for 16 bits), as
// wide as a row holds samples.
void WritePng(const std::string& path, int colorType, int depth, const std::vector<Bytes>& rows,
              const std::vector<png_color>& palette = {}, const Bytes& trns = {}) {
    static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const int width = int(rows.at(0).size() * 8 / std::size_t(depth * kChannels[colorType]));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), depth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, const_cast<png_bytep>(trns.data()), int(trns.size()), nullptr);
    png_write_info(png, info);
    for (const Bytes& r : rows) png_write_row(png, r.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A PNG of the reference's samples in the colour type that holds them.
void WriteReferencePng(const std::string& path, const Reference& ref, bool alpha) {
    const int channels = (ref.grey ? 1 : 3) + (alpha ? 1 : 0);
    const int colorType = ref.grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2);
    std::vector<Bytes> rows;
    for (int y = 0; y < kH; ++y) {
        Bytes row;
        for (int x = 0; x < kW; ++x) {
            const auto& p = ref.pixels[std::size_t(y * kW + x)];
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = p[std::size_t(ref.grey && c == 1 ? 3 : c == 3 ? 3 : c)];
                if (ref.depth == 16) row.push_back(std::uint8_t(v >> 8));
                row.push_back(std::uint8_t(v));
            }
        }
        rows.push_back(std::move(row));
    }
    WritePng(path, colorType, ref.depth, rows);
}

Reference Pattern(int depth, bool grey, bool alpha) {
    Reference ref;
    ref.depth = depth;
    ref.grey = grey;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            auto c = ColourAt(x, y);
            std::uint32_t a = alpha ? AlphaAt(x, y) : 255;
            if (grey) c[1] = c[2] = c[0];
            if (depth == 16) {
                // Low bytes that differ from the high ones: truncating and
                // rounding narrow them differently.
                for (auto& v : c) v = v << 8 | ((v * 7 + 0x91) & 255);
                a = a == 0 ? 0 : a == 255 ? 65535 : a << 8 | 0x80;
            }
            ref.pixels.push_back({c[0], c[1], c[2], a});
        }
    return ref;
}

struct Source {
    const char* name;
    Reference ref;
    // Makes the file; false when a tool it needs is missing.
    std::function<bool(const std::string& path, const Reference&)> make;
    const char* extension;
};

// A TIFF of the reference's samples (16-bit RGB or 8/16-bit grey, with
// straight alpha when the reference has transparency):
// uncompressed or LZW (the samples are read after the shown picture's pass
// has left the decoder at the end), in strips or 16 x 16 tiles (the last ones
// reaching past the picture), black 0 or white 0.
struct TiffMaking {
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false, whiteIsZero = false;
};

bool MakeTiffWith(const std::string& path, const Reference& ref, TiffMaking how) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    const int colours = ref.grey ? 1 : 3, channels = colours + (ref.transparent() ? 1 : 0);
    const std::uint32_t top = ref.depth == 16 ? 65535 : 255;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, ref.depth);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 !ref.grey         ? PHOTOMETRIC_RGB
                 : how.whiteIsZero ? PHOTOMETRIC_MINISWHITE
                                   : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, how.compression);
    if (channels > colours) {
        const std::uint16_t straight = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &straight);
    }
    auto sample = [&](int x, int y, int c) {
        const int from = c < colours ? c : 3;
        const std::uint32_t v =
            x < kW && y < kH ? ref.pixels[std::size_t(y * kW + x)][std::size_t(from)] : 0;
        return how.whiteIsZero && from < 3 ? top - v : v;
    };
    // The samples of `rows` rows of `across` pixels from (x0, y0), in the machine's order.
    auto block = [&](int x0, int y0, int across, int rows) {
        Bytes out;
        for (int y = y0; y < y0 + rows; ++y)
            for (int x = x0; x < x0 + across; ++x)
                for (int c = 0; c < channels; ++c) {
                    const std::uint32_t v = sample(x, y, c);
                    if (ref.depth == 16) {
                        const std::uint16_t w = std::uint16_t(v);
                        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&w),
                                   reinterpret_cast<const std::uint8_t*>(&w) + 2);
                    } else {
                        out.push_back(std::uint8_t(v));
                    }
                }
        return out;
    };
    bool ok = true;
    if (how.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        for (int y = 0; y < kH; y += 16)
            for (int x = 0; x < kW; x += 16) {
                Bytes tile = block(x, y, 16, 16);
                ok = ok &&
                     TIFFWriteTile(t, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0) > 0;
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < kH; ++y) {
            Bytes row = block(0, y, kW, 1);
            ok = ok && TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) == 1;
        }
    }
    TIFFClose(t);
    return ok;
}

auto TiffOf(TiffMaking how) {
    return [how](const std::string& path, const Reference& ref) {
        return MakeTiffWith(path, ref, how);
    };
}

bool MakeTiff16(const std::string& path, const Reference& ref) {
    return MakeTiffWith(path, ref, {});
}

// A palette of 16 colours, index (x + y) % 16; entries 0..3 transparent, 4..7
// partly, the rest opaque.
Reference PaletteReference() {
    Reference ref;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const unsigned i = unsigned(x + y) % 16;
            ref.pixels.push_back({i * 16, 255 - i * 9, i * 5 + 3,
                                  i < 4   ? 0u
                                  : i < 8 ? i * 30
                                          : 255});
        }
    return ref;
}

bool MakePalettePng(const std::string& path, const Reference&) {
    std::vector<png_color> palette;
    Bytes trns;
    for (unsigned i = 0; i < 16; ++i) {
        palette.push_back(
            {std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * 5 + 3)});
        trns.push_back(std::uint8_t(i < 4 ? 0 : i < 8 ? i * 30 : 255));
    }
    std::vector<Bytes> rows;
    for (int y = 0; y < kH; ++y) {
        Bytes row;
        for (int x = 0; x < kW; ++x) row.push_back(std::uint8_t((x + y) % 16));
        rows.push_back(row);
    }
    WritePng(path, 3, 8, rows, palette, trns);
    return true;
}

// A GIF whose index 2 is transparent, by Pillow: index (x * 3 + y) % 6.
Reference GifReference() {
    static const std::uint32_t colours[6][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200},
                                                {250, 250, 0}, {0, 0, 0},     {90, 90, 90}};
    Reference ref;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = (x * 3 + y) % 6;
            ref.pixels.push_back({colours[i][0], colours[i][1], colours[i][2], i == 2 ? 0u : 255u});
        }
    return ref;
}

bool MakeGif(const std::string& path, const Reference&) {
    const std::string python = quorvel::testing::PillowPython();
    if (python.empty()) return false;
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new('P', (" +
        std::to_string(kW) + ", " + std::to_string(kH) +
        "))\n"
        "im.putpalette([200,10,10, 10,200,10, 10,10,200, 250,250,0, 0,0,0, 90,90,90])\n"
        "im.putdata([(x * 3 + y) % 6 for y in range(" +
        std::to_string(kH) + ") for x in range(" + std::to_string(kW) +
        ")])\n"
        "im.save('" +
        path + "', transparency=2)\n";
    return quorvel::testing::Shell(python + " -c " + quorvel::testing::Quote(script)) == 0;
}

bool MakeWebp(const std::string& path, const Reference& ref) {
    if (!quorvel::testing::HaveTool("cwebp")) return false;
    const std::string png = path + ".png";
    WriteReferencePng(png, ref, true);
    return quorvel::testing::Shell("cwebp -quiet -lossless -exact " + quorvel::testing::Quote(png) +
                                   " -o " + quorvel::testing::Quote(path)) == 0;
}

// A bottom-up 32-bit BMP with a V4 header whose bit fields include alpha, as
// programs save pictures with transparency as BMP.
bool MakeBmpAlpha(const std::string& path, const Reference& ref) {
    Bytes b;
    auto u16 = [&](std::uint32_t v) {
        b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    const std::uint32_t pixelsAt = 14 + 108, imageBytes = kW * kH * 4;
    b.push_back('B'), b.push_back('M');
    u32(pixelsAt + imageBytes), u32(0), u32(pixelsAt);
    u32(108), u32(kW), u32(kH), u16(1), u16(32), u32(3), u32(imageBytes), u32(2835), u32(2835);
    u32(0), u32(0);
    u32(0x00ff0000), u32(0x0000ff00), u32(0x000000ff), u32(0xff000000);
    u32(0x73524742); // sRGB
    b.resize(b.size() + 36 + 12);
    for (int y = kH - 1; y >= 0; --y)
        for (int x = 0; x < kW; ++x) {
            const auto& p = ref.pixels[std::size_t(y * kW + x)];
            b.push_back(std::uint8_t(p[2])), b.push_back(std::uint8_t(p[1]));
            b.push_back(std::uint8_t(p[0])), b.push_back(std::uint8_t(p[3]));
        }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && written;
}

auto PngOf(bool alpha) {
    return [alpha](const std::string& path, const Reference& ref) {
        WriteReferencePng(path, ref, alpha);
        return true;
    };
}

std::vector<Source> Sources() {
    return {
        {"RgbaPng", Pattern(8, false, true), PngOf(true), ".png"},
        {"Rgba16Png", Pattern(16, false, true), PngOf(true), ".png"},
        {"GreyAlphaPng", Pattern(8, true, true), PngOf(true), ".png"},
        {"PaletteTrnsPng", PaletteReference(), MakePalettePng, ".png"},
        {"GifTransparentIndex", GifReference(), MakeGif, ".gif"},
        {"WebpAlpha", Pattern(8, false, true), MakeWebp, ".webp"},
        {"BmpAlphaBitFields", Pattern(8, false, true), MakeBmpAlpha, ".bmp"},
        {"Rgb16Png", Pattern(16, false, false), PngOf(false), ".png"},
        {"Rgb16Tiff", Pattern(16, false, false), MakeTiff16, ".tif"},
        {"Rgb16TiffLzw", Pattern(16, false, false), TiffOf({COMPRESSION_LZW}), ".tif"},
        {"Rgb16TiffTiled", Pattern(16, false, false), TiffOf({COMPRESSION_LZW, true}), ".tif"},
        {"GreyTiffWhiteIsZero", Pattern(8, true, false), TiffOf({COMPRESSION_NONE, false, true}),
         ".tif"},
        {"GreyAlpha16TiffTiled", Pattern(16, true, true), TiffOf({COMPRESSION_LZW, true}), ".tif"},
        {"Grey16TiffTiledWhiteIsZero", Pattern(16, true, false),
         TiffOf({COMPRESSION_NONE, true, true}), ".tif"},
        {"GreyPng", Pattern(8, true, false), PngOf(false), ".png"},
        {"Grey16Png", Pattern(16, true, false), PngOf(false), ".png"},
    };
}

Bytes Encode(const SourcePicture& block, PictureFormat format, bool keep,
             WebpSaveOptions webp = {}) {
    tImageParams params = DefaultImageParams;
    params.PngColor = params.GifColor = keep;
    webp.Color = keep;
    VectorSink sink;
    EncodeSource(block, format, params, sink, webp);
    return sink.bytes;
}

Bytes EncodeShown(const Picture& shown, PictureFormat format, WebpSaveOptions webp = {}) {
    tImageParams params = DefaultImageParams;
    params.PngColor = params.GifColor = false;
    VectorSink sink;
    EncodePicture(shown, format, params, sink, webp);
    return sink.bytes;
}

std::uint32_t Narrow(std::uint32_t v, int depth) {
    return depth == 16 ? std::uint32_t(std::lround(v * 255.0 / 65535.0)) : v;
}

// libpng's samples of a PNG in memory, spread to red, green, blue, alpha.
struct PngRead {
    int depth = 0, colorType = 0;
    std::vector<std::array<std::uint32_t, 4>> pixels;
};

bool ReadPngBytes(const Bytes& file, PngRead& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const Bytes* data;
        std::size_t pos;
    } reader{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep d, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->data->size()) png_error(p, "short");
        std::memcpy(d, r->data->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    out.depth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    // Palette and tRNS expanded by libpng itself; the depth stays.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) &&
        !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, out.depth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    const int depth = png_get_bit_depth(png, info);
    std::vector<Bytes> rows(std::size_t(h), Bytes(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<std::uint32_t, 4> p{};
            for (int c = 0; c < 4; ++c)
                p[std::size_t(c)] =
                    depth == 16
                        ? std::uint32_t(rows[std::size_t(y)][std::size_t((x * 4 + c) * 2)] << 8 |
                                        rows[std::size_t(y)][std::size_t((x * 4 + c) * 2 + 1)])
                        : rows[std::size_t(y)][std::size_t(x * 4 + c)];
            out.pixels.push_back(p);
        }
    return true;
}

// giflib's indices and the transparent index (-1: none) of a GIF in memory.
struct GifRead {
    bool gif89 = false;
    int transparent = -1;
    std::vector<int> indices;
};

bool ReadGifBytes(const Bytes& file, GifRead& out) {
    struct Reader {
        const Bytes* data;
        std::size_t pos;
    } reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &reader,
        [](GifFileType* g, GifByteType* d, int n) {
            auto* r = static_cast<Reader*>(g->UserData);
            const int k = int(std::min<std::size_t>(std::size_t(n), r->data->size() - r->pos));
            std::memcpy(d, r->data->data() + r->pos, std::size_t(k));
            r->pos += std::size_t(k);
            return k;
        },
        &error);
    if (!gif) return false;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return false;
    }
    out.gif89 = std::memcmp(file.data(), "GIF89a", 6) == 0;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) out.transparent = gcb.TransparentColor;
    const SavedImage& image = gif->SavedImages[0];
    const int n = image.ImageDesc.Width * image.ImageDesc.Height;
    out.indices.assign(image.RasterBits, image.RasterBits + n);
    DGifCloseFile(gif, &error);
    return true;
}

class SourceSaving : public ::testing::TestWithParam<Source> {};

TEST_P(SourceSaving, EveryOutputKeepsWhatItCan) {
    const Source& s = GetParam();
    const Reference& ref = s.ref;
    const TempDir dir;
    const std::string path = dir / (std::string("source") + s.extension);
    if (!s.make(path, ref)) GTEST_SKIP() << "a tool to make the source is missing";
    const SourcePicture source = LoadSourceFile(path);
    ASSERT_EQ(source.shown.width(), kW);
    ASSERT_EQ(source.shown.height(), kH);
    ASSERT_FALSE(source.samples.empty()) << "the shown picture cannot hold this source";

    // The shown picture: the samples narrowed by the one rule, over white.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto& p = ref.pixels[std::size_t(y * kW + x)];
            const std::uint32_t a = Narrow(p[3], ref.depth);
            const std::uint32_t shown = source.shown.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t want = quorvel::testing::OverWhiteByDefinition(
                    Narrow(p[std::size_t(c)], ref.depth), a);
                const std::uint32_t got = shown >> (16 - 8 * c) & 255;
                ASSERT_LE(std::abs(int(got) - int(want)), 1) << "shown " << x << "," << y;
            }
        }

    // PNG: every pixel's colour and alpha as the source's, at its depth; grey
    // stays grey.
    PngRead png;
    ASSERT_TRUE(ReadPngBytes(Encode(source, PictureFormat::Png, true), png));
    EXPECT_EQ(png.depth, ref.depth);
    if (ref.grey) {
        EXPECT_EQ(png.colorType & PNG_COLOR_MASK_COLOR, 0);
    }
    ASSERT_EQ(png.pixels.size(), ref.pixels.size());
    for (std::size_t i = 0; i < ref.pixels.size(); ++i)
        ASSERT_EQ(png.pixels[i], ref.pixels[i]) << "pixel " << i;

    // GIF: the fully transparent pixels, and only they, take the transparent
    // index; GIF89a only then.
    GifRead gif;
    ASSERT_TRUE(ReadGifBytes(Encode(source, PictureFormat::Gif, true), gif));
    bool anyClear = false;
    for (const auto& p : ref.pixels) anyClear |= p[3] == 0;
    EXPECT_EQ(gif.gif89, anyClear);
    EXPECT_EQ(gif.transparent >= 0, anyClear);
    for (std::size_t i = 0; i < ref.pixels.size(); ++i)
        ASSERT_EQ(gif.indices[i] == gif.transparent, ref.pixels[i][3] == 0) << "pixel " << i;

    // WebP without loss: colour and alpha in 8 bits.
    WebpSaveOptions lossless;
    lossless.Lossless = true;
    const Bytes webp = Encode(source, PictureFormat::Webp, true, lossless);
    int w = 0, h = 0;
    std::unique_ptr<std::uint8_t, decltype(&WebPFree)> rgba(
        WebPDecodeRGBA(webp.data(), webp.size(), &w, &h), &WebPFree);
    ASSERT_TRUE(rgba);
    ASSERT_EQ(w * h, kW * kH);
    for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
        const std::uint32_t a = Narrow(ref.pixels[i][3], ref.depth);
        ASSERT_EQ(rgba.get()[i * 4 + 3], a) << "alpha " << i;
        if (a == 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(rgba.get()[i * 4 + c], Narrow(ref.pixels[i][c], ref.depth)) << i;
    }

    // JPEG and BMP stay opaque, the shown picture as today.
    for (PictureFormat f : {PictureFormat::Jpeg, PictureFormat::Bmp})
        EXPECT_EQ(Encode(source, f, true), EncodeShown(source.shown, f));

    // The switch off: today's files, byte for byte, for a source with
    // transparency; the others keep their depth and grey all the same.
    if (ref.transparent()) {
        for (PictureFormat f : {PictureFormat::Png, PictureFormat::Gif, PictureFormat::Webp})
            EXPECT_EQ(Encode(source, f, false), EncodeShown(source.shown, f)) << FormatName(f);
    } else {
        EXPECT_EQ(Encode(source, PictureFormat::Png, false),
                  Encode(source, PictureFormat::Png, true));
    }
}

TEST_P(SourceSaving, TheBlockCutKeepsTheSamplesAndWhitensOutside) {
    const Source& s = GetParam();
    const TempDir dir;
    const std::string path = dir / (std::string("source") + s.extension);
    if (!s.make(path, s.ref)) GTEST_SKIP() << "a tool to make the source is missing";
    const SourcePicture source = LoadSourceFile(path);
    const TRect rect{kW + 2, 3, 4, -1}; // corners reversed, reaching out right and up
    const SourcePicture block = CopySourceBlock(source.shown, source, rect);
    ASSERT_EQ(block.samples.width, kW + 2 - 4 + 1);
    ASSERT_EQ(block.samples.height, 5);
    EXPECT_EQ(block.samples.layout, source.samples.layout);
    EXPECT_EQ(block.samples.depth, source.samples.depth);
    const std::uint32_t white = 0xffffffffu;
    for (int y = 0; y < block.samples.height; ++y)
        for (int x = 0; x < block.samples.width; ++x) {
            const int sx = x + 4, sy = y - 1;
            const bool inside = sx < kW && sy >= 0;
            EXPECT_EQ(SampleArgb(block.samples, x, y),
                      inside ? SampleArgb(source.samples, sx, sy) : white)
                << x << "," << y;
            EXPECT_EQ(block.shown.pixel(x, y), inside ? source.shown.pixel(sx, sy) : white);
        }
    // The region decode cuts the same block.
    const SourcePicture region = LoadSourceRegion(path, rect);
    EXPECT_EQ(region.samples.bytes, block.samples.bytes);
    EXPECT_EQ(quorvel::testing::MaxDifference(region.shown, block.shown), 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceSaving, ::testing::ValuesIn(Sources()),
                         [](const auto& param) { return std::string(param.param.name); });

// 16-bit samples narrow by one rule, whatever the reader: a PNG and a TIFF of
// the same samples show the same picture.
TEST(SourcePicture, SixteenBitPngAndTiffShowTheSamePicture) {
    const TempDir dir;
    const Reference ref = Pattern(16, false, false);
    WriteReferencePng(dir / "a.png", ref, false);
    ASSERT_TRUE(MakeTiff16(dir / "a.tif", ref));
    const Picture png = LoadPictureFile(dir / "a.png"), tiff = LoadPictureFile(dir / "a.tif");
    EXPECT_EQ(quorvel::testing::MaxDifference(png, tiff), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(png.pixel(x, y) >> 16 & 255,
                      Narrow(ref.pixels[std::size_t(y * kW + x)][0], 16));
}

// An opaque 8-bit picture keeps no samples, and its files are today's, byte
// for byte (the sums were taken from the files written before the samples;
// the PNG ones again when small pictures came to be deflated whole).
std::uint64_t Fnv(const Bytes& b) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

Picture GoldenPattern() {
    Picture p(67, 41);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 67; ++x)
            p.setPixel(x, y,
                       Picture::rgb(std::uint8_t(x * 4 + y), std::uint8_t(y * 5 + x * x / 7),
                                    std::uint8_t((x ^ y) * 3)));
    return p;
}

struct Golden {
    PictureFormat format;
    int level;
    bool lossless;
    std::uint64_t sum;
};

// The golden pattern as an 8-bit PNG by libpng: RGB, or RGBA with alpha 0 on
// the left, partial in the middle and opaque on the right.
void WriteGoldenPng(const std::string& path, bool alpha) {
    const Picture pattern = GoldenPattern();
    std::vector<Bytes> rows;
    for (int y = 0; y < pattern.height(); ++y) {
        Bytes row;
        for (int x = 0; x < pattern.width(); ++x) {
            const std::uint32_t p = pattern.pixel(x, y);
            row.insert(row.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
            if (alpha)
                row.push_back(std::uint8_t(x < 8 ? 0 : x >= 56 ? 255 : (x * 7 + y * 3) & 255));
        }
        rows.push_back(std::move(row));
    }
    WritePng(path, alpha ? 6 : 2, 8, rows);
}

// Every golden file's hash, with the three transparency switches as given.
void ExpectGoldenFiles(const SourcePicture& source, const std::vector<Golden>& golden,
                       bool transparency) {
    for (const Golden& g : golden) {
        tImageParams params = DefaultImageParams;
        params.PngLevel = std::uint8_t(g.level);
        params.PngColor = params.GifColor = transparency;
        WebpSaveOptions webp;
        webp.Lossless = g.lossless;
        webp.Color = transparency;
        VectorSink sink;
        EncodeSource(source, g.format, params, sink, webp);
        EXPECT_EQ(Fnv(sink.bytes), g.sum)
            << FormatName(g.format) << " level " << g.level << " transparency " << transparency;
    }
}

TEST(SourcePicture, OpaqueEightBitFilesStayByteForByte) {
    const TempDir dir;
    // The pattern as an 8-bit RGB PNG by libpng, opened on the program's path.
    WriteGoldenPng(dir / "p.png", false);
    const SourcePicture source = LoadSourceFile(dir / "p.png");
    EXPECT_TRUE(source.samples.empty());
    ASSERT_EQ(quorvel::testing::MaxDifference(source.shown, GoldenPattern()), 0);
    const std::vector<Golden> golden = {
        {PictureFormat::Png, 6, false, 0xb31eab9760a9e5dbull},
        {PictureFormat::Png, 9, false, 0xc979a206a542e39full},
        {PictureFormat::Gif, 6, false, 0xd89132f072d249e4ull},
        {PictureFormat::Bmp, 6, false, 0x56ff8faa24e4fd0bull},
        {PictureFormat::Jpeg, 6, false, 0x19e3d29fc27729f0ull},
        {PictureFormat::Webp, 6, false, 0xeee454835e0933b4ull},
        {PictureFormat::Webp, 6, true, 0x63fe670a8240b0c0ull},
    };
    ExpectGoldenFiles(source, golden, true);
    ExpectGoldenFiles(source, golden, false);
}

// An RGBA source with the switch off gives the files it gave before the
// switch did anything.
TEST(SourcePicture, TransparencySwitchedOffGivesTheOldFiles) {
    const TempDir dir;
    WriteGoldenPng(dir / "a.png", true);
    const SourcePicture source = LoadSourceFile(dir / "a.png");
    ExpectGoldenFiles(source,
                      {
                          {PictureFormat::Png, 6, false, 0x9333c77d7886e158ull},
                          {PictureFormat::Gif, 6, false, 0xc5e34f1b603dbfceull},
                          {PictureFormat::Webp, 6, false, 0xc24c728a0d8710f8ull},
                          {PictureFormat::Webp, 6, true, 0x33cfcea2d5cdc394ull},
                      },
                      false);
}

} // namespace
