#include "formats/TiffCodec.h"

#include "formats/OverWhite.h"
#include "formats/SampleRows.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace quorvel {

namespace {

// As for JPEG: beyond kFreePixels a file must bring one byte for every
// kPixelsPerByte pixels, so that a few bytes cannot ask for gigabytes.
constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 26;
constexpr std::uint64_t kPixelsPerByte = 1024;

// About this many pixels are decoded between two reports of progress.
constexpr std::uint32_t kBandPixels = 1u << 20;

// The file in memory, as libtiff's client procedures see it, and the first
// error libtiff reported about it.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t pos = 0;
    std::string error;
};

MemoryFile& FileOf(thandle_t h) {
    return *static_cast<MemoryFile*>(h);
}

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
    MemoryFile& f = FileOf(h);
    if (n <= 0 || f.pos >= f.size) return 0;
    const std::size_t count = std::min<std::uint64_t>(std::uint64_t(n), f.size - f.pos);
    std::memcpy(buffer, f.data + f.pos, count);
    f.pos += count;
    return tmsize_t(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    MemoryFile& f = FileOf(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f.pos;
    else if (whence == SEEK_END)
        base = f.size;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return toff_t(-1);
    f.pos = base + offset;
    return f.pos;
}

int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t h) {
    return FileOf(h).size;
}

// The bytes are already in memory: libtiff reads strips from them in place.
int MapProc(thandle_t h, void** base, toff_t* size) {
    MemoryFile& f = FileOf(h);
    *base = const_cast<std::uint8_t*>(f.data);
    *size = f.size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& f = *static_cast<MemoryFile*>(user);
    if (f.error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        f.error = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: libtiff's global handler stays silent
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

[[noreturn]] void Fail(const MemoryFile& f, const char* fallback) {
    throw ETiff(std::string("TIFF error: ") + (f.error.empty() ? fallback : f.error.c_str()));
}

struct TiffCloser {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const noexcept { TIFFOpenOptionsFree(o); }
};

// libtiff's RGBA words (red in the low byte, then green, blue, alpha) to
// the picture's, over white. Opaque rows, the common case, take a loop the
// compiler vectorises.
void RgbaToPicture(Picture& picture, bool premultiplied) {
    const std::size_t width = std::size_t(picture.width());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        std::uint32_t* p = picture.row(y);
        std::uint32_t alpha = 0xff000000u;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t v = p[x];
            alpha &= v;
            p[x] = (v & 0xff00ff00u) | (v & 0xffu) << 16 | (v >> 16 & 0xffu);
        }
        if (alpha == 0xff000000u) continue;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t v = p[x]; // now 0xAARRGGBB
            const unsigned a = v >> 24;
            if (a == 255) continue;
            const std::uint8_t r = std::uint8_t(v >> 16), g = std::uint8_t(v >> 8),
                               b = std::uint8_t(v);
            if (!premultiplied) {
                p[x] = OverWhite(r, g, b, std::uint8_t(a));
            } else {
                const unsigned white = 255u - a;
                auto c = [white](unsigned s) { return std::uint8_t(std::min(255u, s + white)); };
                p[x] = Picture::rgb(c(r), c(g), c(b));
            }
        }
    }
}

// libtiff's put routine for 8-bit contiguous RGB replaced by one that writes
// the picture's words at once, saving a pass over the whole picture. Alpha:
// 0 none, 1 associated (premultiplied), 2 unassociated (straight).
template <int Samples, int Alpha>
void PutRgb8(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
             std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp) {
    const std::ptrdiff_t samples = Samples ? Samples : img->samplesperpixel;
    for (; h > 0; --h) {
        for (std::uint32_t x = 0; x < w; ++x, pp += samples) {
            if constexpr (Alpha == 0) {
                cp[x] = Picture::rgb(pp[0], pp[1], pp[2]);
            } else if constexpr (Alpha == 2) {
                cp[x] = pp[3] == 255 ? Picture::rgb(pp[0], pp[1], pp[2])
                                     : OverWhite(pp[0], pp[1], pp[2], pp[3]);
            } else {
                const unsigned white = 255u - pp[3];
                auto c = [white](unsigned s) { return std::uint8_t(std::min(255u, s + white)); };
                cp[x] = Picture::rgb(c(pp[0]), c(pp[1]), c(pp[2]));
            }
        }
        cp += std::ptrdiff_t(w) + toskew;
        pp += std::ptrdiff_t(fromskew) * samples;
    }
}

// libtiff's put routine for 16-bit contiguous grey, with or without alpha,
// replaced: libtiff's keeps each sample's high byte instead of narrowing by the
// one rule, drops the alpha, and steps over the part of a tile beyond the
// picture's right edge by a byte a pixel, which shifts the rows of those tiles.
template <bool WhiteIsZero>
void PutGrey16(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t, std::uint32_t w,
               std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp) {
    const std::ptrdiff_t samples = img->samplesperpixel;
    const bool alpha = samples >= 2 && img->alpha != 0;
    const bool premultiplied = img->alpha == EXTRASAMPLE_ASSOCALPHA;
    for (; h > 0; --h) {
        const auto* wp = reinterpret_cast<const std::uint16_t*>(pp);
        for (std::uint32_t x = 0; x < w; ++x, wp += samples) {
            std::uint16_t s;
            std::memcpy(&s, wp, 2);
            const std::uint8_t v = NarrowSample(WhiteIsZero ? 0xffffu - s : s);
            if (!alpha) {
                cp[x] = Picture::rgb(v, v, v);
                continue;
            }
            std::uint16_t as;
            std::memcpy(&as, wp + 1, 2);
            const std::uint8_t a = NarrowSample(as);
            if (!premultiplied) {
                cp[x] = OverWhite(v, v, v, a);
            } else {
                const std::uint8_t c = std::uint8_t(std::min(255u, unsigned(v) + 255u - a));
                cp[x] = Picture::rgb(c, c, c);
            }
        }
        cp += std::ptrdiff_t(w) + toskew;
        pp += (std::ptrdiff_t(w) + fromskew) * samples * 2;
    }
}

// Takes over libtiff's conversion where it is a plain 8-bit RGB(A) or a
// 16-bit grey one; false leaves libtiff's own in place.
bool UseOwnPut(TIFFRGBAImage& image) {
    const bool grey =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    if (image.isContig && grey && image.bitspersample == 16 && image.samplesperpixel <= 2) {
        image.put.contig =
            image.photometric == PHOTOMETRIC_MINISWHITE ? PutGrey16<true> : PutGrey16<false>;
        return true;
    }
    if (!image.isContig || image.photometric != PHOTOMETRIC_RGB || image.bitspersample != 8 ||
        image.samplesperpixel < 3)
        return false;
    const bool alpha = image.samplesperpixel >= 4;
    if (alpha && image.alpha == EXTRASAMPLE_ASSOCALPHA)
        image.put.contig = PutRgb8<0, 1>;
    else if (alpha && image.alpha == EXTRASAMPLE_UNASSALPHA)
        image.put.contig = PutRgb8<0, 2>;
    else if (image.samplesperpixel == 3)
        image.put.contig = PutRgb8<3, 0>;
    else
        image.put.contig = PutRgb8<0, 0>;
    return true;
}

// The exact samples of a page the shown picture cannot hold, where the page
// is simple enough to read them as stored: strips or tiles, one plane,
// unsigned 8- or 16-bit grey (black 0 or white 0) or RGB, an unassociated
// alpha or none. Otherwise nothing: the shown picture alone stands for the
// page. The shown picture's pass has left the decoder at the end, where
// reading by scanline could not start again: whole strips and tiles are read.
PictureSamples ReadTiffSamples(TIFF* tif, MemoryFile& file, std::uint32_t width,
                               std::uint32_t height) {
    std::uint16_t bits = 0, channels = 0, photometric = 0, planar = 0, format = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return {};
    if (planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16))
        return {};
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || whiteIsZero;
    if (!grey && photometric != PHOTOMETRIC_RGB) return {};
    const int colour = grey ? 1 : 3;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (channels != colour + extraCount || extraCount > 1) return {};
    const bool alpha = extraCount == 1;
    if (alpha && extra[0] != EXTRASAMPLE_UNASSALPHA) return {};
    if (!alpha && !grey && bits == 8) return {}; // the shown picture holds it exactly
    const SampleLayout layout = grey ? (alpha ? SampleLayout::GreyAlpha : SampleLayout::Grey)
                                     : (alpha ? SampleLayout::Rgba : SampleLayout::Rgb);
    PictureSamples samples = NewSamples(layout, bits, std::int32_t(width), std::int32_t(height));
    const std::size_t pixel = std::size_t(channels) * (bits / 8);

    // A unit of the file (a strip, or a tile) as rows of `across` pixels,
    // `down` of them, whose top-left pixel is the picture's (x, y).
    std::uint32_t across = width, down = 0;
    const bool tiled = TIFFIsTiled(tif);
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &across);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &down);
        if (across == 0 || down == 0) return {};
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &down);
        down = std::clamp<std::uint32_t>(down, 1, height);
    }
    const auto unitLine = MulSize(std::size_t(across), pixel);
    if (!unitLine) return {};
    const tmsize_t line = tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
    if (line <= 0 || std::size_t(line) < *unitLine) return {};
    const auto unitBytes = MulSize(std::size_t(line), down);
    RequireAllocatable(unitBytes, tiled ? "a TIFF tile" : "a TIFF strip");
    std::vector<std::uint8_t> buffer(*unitBytes);
    for (std::uint32_t y = 0; y < height; y += down)
        for (std::uint32_t x = 0; x < width; x += across) {
            const std::uint32_t rows = std::min(down, height - y),
                                columns = std::min(across, width - x);
            // A tile is stored whole, a strip only as far as the picture goes.
            const tmsize_t want = tmsize_t(std::size_t(line) * (tiled ? down : rows));
            const tmsize_t got =
                tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), buffer.data(),
                                            want)
                      : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), buffer.data(), want);
            if (got < want || !file.error.empty()) Fail(file, "the picture cannot be decoded");
            // libtiff gives 16-bit samples in the machine's order.
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(SampleRow(samples, std::int32_t(y + r)) + std::size_t(x) * pixel,
                            buffer.data() + std::size_t(line) * r, std::size_t(columns) * pixel);
        }
    if (whiteIsZero) {
        // Black is 0 in every other source the samples come from.
        const std::size_t count = std::size_t(width) * height;
        if (bits == 8) {
            for (std::size_t i = 0; i < count; ++i) samples.bytes[i * channels] ^= 0xff;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                std::uint16_t v;
                std::memcpy(&v, &samples.bytes[i * pixel], 2);
                v = std::uint16_t(0xffff - v);
                std::memcpy(&samples.bytes[i * pixel], &v, 2);
            }
        }
    }
    if (alpha && !SamplesHaveTransparency(samples) && !grey && bits == 8) return {};
    return samples;
}

} // namespace

Picture ReadTiffPicture(const std::uint8_t* data, std::size_t size, PictureSamples* samples) {
    if (samples) *samples = {};
    MemoryFile file{data, size, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw EOutOfResources("Out of memory for the TIFF decoder");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
    // libtiff's own buffers stay within what the system can give; the
    // directory's small ones always fit, so that a low ceiling is met by the
    // picture's own check below.
    const std::uint64_t limit =
        std::max<std::uint64_t>(AvailableMemoryBytes(), std::uint64_t(64) << 20);
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(), tmsize_t(std::min<std::uint64_t>(
                           limit, std::uint64_t(std::numeric_limits<tmsize_t>::max()))));
    std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpenExt("picture", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                          MapProc, UnmapProc, options.get()));
    if (!tif) Fail(file, "not a TIFF file");

    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        Fail(file, "the picture size is missing");
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        throw ETiff("TIFF error: empty or impossible picture size");
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (pixels > kFreePixels && pixels / kPixelsPerByte > size)
        throw ETiff("TIFF error: too little data for a " + std::to_string(width) + " x " +
                    std::to_string(height) + " picture");
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), message)) throw ETiff(std::string("TIFF error: ") + message);
    RequireAllocatable(MulSize(std::size_t(width) * 4, std::size_t(height)), "the picture");

    // libtiff writes every pixel of the raster, which is the picture's memory.
    Picture picture{std::int32_t(width), std::int32_t(height), Picture::UnsetPixels{}};
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message)) {
        if (file.error.empty()) file.error = message;
        Fail(file, "the picture cannot be decoded");
    }
    // The stored row order: orientation is applied by the caller, for every
    // format alike.
    image.req_orientation = image.orientation;
    // libtiff premultiplies unassociated alpha for colour pictures, but hands
    // grey with unassociated alpha on as it is.
    const bool grey =
        image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    const bool premultiplied =
        image.alpha == EXTRASAMPLE_ASSOCALPHA || (image.alpha == EXTRASAMPLE_UNASSALPHA && !grey);
    const bool converted = UseOwnPut(image);
    struct ImageEnd {
        TIFFRGBAImage* image;
        ~ImageEnd() { TIFFRGBAImageEnd(image); }
    } end{&image};
    // Bands of whole strips or tiles, so that the reader can report how far
    // it has come and be stopped between them, and no strip is decoded twice.
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tif.get()))
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, height);
    const std::uint32_t wanted = std::max<std::uint32_t>(1, kBandPixels / width);
    const std::uint32_t band = std::min<std::uint64_t>(height, (std::uint64_t(wanted) + unit - 1) /
                                                                   unit * std::uint64_t(unit));
    for (std::uint32_t y = 0; y < height; y += band) {
        image.row_offset = int(y);
        image.col_offset = 0;
        const std::uint32_t rows = std::min(band, height - y);
        if (!TIFFRGBAImageGet(&image, picture.row(std::int32_t(y)), width, rows) ||
            !file.error.empty())
            Fail(file, "the picture cannot be decoded");
        // The strips lie in the file in row order, as good as always.
        InputReached(data + std::size_t(double(size) * (double(y + rows) / double(height))));
    }
    if (!converted) RgbaToPicture(picture, premultiplied);
    if (samples) *samples = ReadTiffSamples(tif.get(), file, width, height);
    return picture;
}

} // namespace quorvel
