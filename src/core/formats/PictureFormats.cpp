/*
 * Maps file names to picture formats and sends each decode or encode to its format's codec. A
 * whole-file load maps the file, sets an InputWatch over it, decodes through DecodeMapped and
 * rejects an empty result. A region load does the same, but where a region reader exists it reads
 * only the window the rectangle needs, turning the window and the result when the file records an
 * orientation. Without a region reader it decodes the whole picture and cuts the rectangle out.
 * Saving uses the source's exact samples where the target format and the save settings can keep
 * them, and otherwise the shown 8-bit picture.
 */
#include "formats/PictureFormats.h"
#include "formats/WorkProgress.h"

#include "formats/BmpCodec.h"
#include "formats/FileIO.h"
#include "formats/HeifCodec.h"
#include "formats/JpegCodec.h"
#include "formats/Orientation.h"
#include "formats/PNG_Image.h"
#include "formats/PictureMetadataRead.h"
#include "formats/PictureRegion.h"
#include "formats/RxGIF.h"
#include "formats/SampleRows.h"
#include "formats/TiffCodec.h"
#include "formats/WebpCodec.h"
#include "util/Exception.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

namespace {

// Several extensions share a format (jpg and jpeg, heic and heif, tif and tiff); a lookup returns
// the first match, and RegisteredFormats hands callers this order.
constexpr std::array<RegisteredFormat, 11> kFormats{{
    {"gif", "CompuServe GIF Image", PictureFormat::Gif},
    {"jpg", "JPEG Image File", PictureFormat::Jpeg},
    {"jpeg", "JPEG Image File", PictureFormat::Jpeg},
    {"bmp", "Bitmaps", PictureFormat::Bmp},
    {"png", "Portable Network Graphics", PictureFormat::Png},
    {"webp", "WebP Image", PictureFormat::Webp},
    {"avif", "AV1 Image File Format", PictureFormat::Avif},
    {"heic", "High Efficiency Image File Format", PictureFormat::Heif},
    {"heif", "High Efficiency Image File Format", PictureFormat::Heif},
    {"tif", "Tagged Image File Format", PictureFormat::Tiff},
    {"tiff", "Tagged Image File Format", PictureFormat::Tiff},
}};

// Folds only ASCII A to Z, so other bytes must match exactly; strings of different length never
// match, so an empty extension matches no entry.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Only '/' splits directories, and the extension is what follows the last dot of the final name:
// "a.b/photo.tar.gz" gives "gz", while "a.b/photo" and "photo." give an empty view.
std::string_view ExtensionOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

} // namespace

std::span<const RegisteredFormat> RegisteredFormats() {
    return kFormats;
}

std::optional<PictureFormat> FormatFromExtension(std::string_view extension) {
    // A single leading dot is dropped, so ".PNG" and "png" both give Png.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    for (const RegisteredFormat& f : kFormats)
        if (SameIgnoringCase(extension, f.extension)) return f.format;
    return std::nullopt;
}

std::optional<PictureFormat> FormatFromPath(std::string_view path) {
    const std::string_view ext = ExtensionOf(path);
    if (ext.empty()) return std::nullopt;
    return FormatFromExtension(ext);
}

// The empty string marks a format that is only read; CanSave depends on it.
const char* SaveExtension(PictureFormat format) {
    switch (format) {
    case PictureFormat::Gif:
        return ".gif";
    case PictureFormat::Jpeg:
        return ".jpg";
    case PictureFormat::Bmp:
        return ".bmp";
    case PictureFormat::Png:
        return ".png";
    case PictureFormat::Webp:
        return ".webp";
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::Tiff:
        break;
    }
    return "";
}

bool CanSave(PictureFormat format) {
    return *SaveExtension(format) != '\0';
}

const char* FormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Webp:
        return "WEBP";
    case PictureFormat::Avif:
        return "AVIF";
    case PictureFormat::Heif:
        return "HEIF";
    case PictureFormat::Tiff:
        return "TIFF";
    }
    // Reached only by a value outside the enum.
    return "";
}

namespace {

// Picks the stored-raster reader for the format. The JPEG reader gets no samples pointer, so JPEG
// leaves *samples untouched, and only the HEIF/AVIF reader sees the upright setting, turning its
// picture itself.
Picture DecodeStored(PictureFormat format, const std::uint8_t* data, std::size_t size,
                     const LoadOptions& options, PictureSamples* samples = nullptr) {
    switch (format) {
    case PictureFormat::Gif:
        return ReadGifPicture(data, size, samples);
    case PictureFormat::Jpeg:
        return ReadJpegPicture(data, size);
    case PictureFormat::Bmp:
        return ReadBmpPicture(data, size, samples);
    case PictureFormat::Png:
        return ReadPngPicture(data, size, nullptr, samples);
    case PictureFormat::Webp:
        return ReadWebpPicture(data, size, samples);
    case PictureFormat::Avif:
    case PictureFormat::Heif:
        return ReadHeifPicture(data, size, options.upright, samples);
    case PictureFormat::Tiff:
        return ReadTiffPicture(data, size, samples);
    }
    throw EInvalidGraphic("Unknown picture format");
}

} // namespace

Picture DecodePicture(PictureFormat format, const std::uint8_t* data, std::size_t size,
                      const LoadOptions& options) {
    // Only PNG reports the orientation from its own decode; every other format reads it with
    // FileOrientation in a second look at the data.
    if (format == PictureFormat::Png && options.upright) {
        // The orientation from the reader's own pass: walking a large file's
        // chunks again would bring all its pages back.
        int orientation = 1;
        Picture picture = ReadPngPicture(data, size, &orientation);
        return OrientPicture(std::move(picture), orientation);
    }
    Picture picture = DecodeStored(format, data, size, options);
    // HEIF and AVIF have turned their picture already (FileOrientation gives 1).
    if (options.upright)
        return OrientPicture(std::move(picture), FileOrientation(format, data, size));
    return picture;
}

SourcePicture DecodeSource(PictureFormat format, const std::uint8_t* data, std::size_t size,
                           const LoadOptions& options) {
    SourcePicture source;
    int orientation = 1;
    if (format == PictureFormat::Png) {
        // The orientation pointer is passed only when upright is set, so otherwise orientation
        // stays 1.
        source.shown =
            ReadPngPicture(data, size, options.upright ? &orientation : nullptr, &source.samples);
    } else {
        source.shown = DecodeStored(format, data, size, options, &source.samples);
        if (options.upright) orientation = FileOrientation(format, data, size);
    }
    // Picture and samples are turned alike so their sizes keep matching, which EncodeSource needs
    // before it uses the samples.
    source.shown = OrientPicture(std::move(source.shown), orientation);
    source.samples = OrientSamples(std::move(source.samples), orientation);
    // Only values 2 to 8 are kept; 1, 0 or an out-of-range value such as 9 records 1.
    source.turnedFrom = std::uint8_t(orientation >= 2 && orientation <= 8 ? orientation : 1);
    source.openedUpright = options.upright;
    // A damaged profile or Exif is left out; the picture opens all the same.
    std::vector<std::string> leftOut;
    source.metadata = ReadPictureMetadata(format, data, size, &leftOut);
    // Set after the assignment above, because that assignment replaces the whole metadata struct,
    // leftOut included.
    source.metadata.leftOut = std::move(leftOut);
    return source;
}

void EncodeSource(const SourcePicture& block, PictureFormat format, const tImageParams& params,
                  ByteSink& out, const WebpSaveOptions& webp, const PictureMetadata* metadata) {
    const PictureSamples& samples = block.samples;
    // Samples count only while their size still matches the shown picture: 640 x 480 samples
    // against a shown 320 x 240 picture fall back to the shown pixels.
    const bool exact = !samples.empty() && samples.width == block.shown.width() &&
                       samples.height == block.shown.height();
    const bool alpha = exact && HasAlpha(samples.layout);
    switch (format) {
    case PictureFormat::Gif:
        // GIF uses the samples only for transparency, and only with params.GifColor set.
        if (alpha && params.GifColor) {
            WriteGifPicture(block.shown, samples, out);
            return;
        }
        break;
    case PictureFormat::Png:
        // Depth and grey are kept whatever the switch says; transparency
        // only with it.
        if (exact && (!alpha || params.PngColor)) {
            WritePngSamples(block.shown, samples, params.PngLevel, out, metadata);
            return;
        }
        break;
    case PictureFormat::Webp:
        // WebP keeps samples only for transparency with webp.Color set; an opaque 16-bit or grey
        // source saves from the shown picture.
        if (alpha && webp.Color) {
            WriteWebpPicture(block.shown, samples, webp.Quality, webp.Lossless, out, metadata);
            return;
        }
        break;
    default:
        break;
    }
    // JPEG and BMP always get here, as does any case above whose condition failed.
    EncodePicture(block.shown, format, params, out, webp, metadata);
}

void EncodePicture(const Picture& picture, PictureFormat format, const tImageParams& params,
                   ByteSink& out, const WebpSaveOptions& webp, const PictureMetadata* metadata) {
    switch (format) {
    case PictureFormat::Gif:
        WriteGifPicture(picture, params.GifColor, out);
        return;
    case PictureFormat::Jpeg:
        WriteJpegPicture(picture, params.JpgQuality, out, metadata);
        return;
    case PictureFormat::Bmp:
        WriteBmpPicture(picture, out);
        return;
    case PictureFormat::Png:
        WritePngPicture(picture, params.PngLevel, params.PngColor, out, metadata);
        return;
    case PictureFormat::Webp:
        WriteWebpPicture(picture, webp.Quality, webp.Lossless, out, metadata);
        return;
    // AVIF, HEIF and TIFF leave the switch for the throw, the same error as an unknown value.
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::Tiff:
        break;
    }
    throw EInvalidGraphic("Unknown picture format");
}

namespace {

// The message names the extension as found: "scan.xyz" gives "(.xyz)", and a name without one
// gives "(.)".
PictureFormat RequireFormat(const std::string& path) {
    const auto format = FormatFromPath(path);
    if (!format)
        throw EInvalidGraphic("Unknown picture file extension (." + std::string(ExtensionOf(path)) +
                              ")");
    return *format;
}

// A reader may hand back a picture without pixels (GIF: an empty screen, no
// frame), which nothing can show or cut.
void RequirePixels(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic("The picture is empty (" + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels)");
}

// The default arm serves PNG; DecodeRegion calls this only for GIF, JPEG, BMP and PNG.
RegionPicture ReadRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                         const PictureWindow& window, PictureSamples* samples) {
    switch (format) {
    case PictureFormat::Gif:
        return ReadGifRegion(data, size, window, samples);
    case PictureFormat::Jpeg:
        return ReadJpegRegion(data, size, window);
    case PictureFormat::Bmp:
        return ReadBmpRegion(data, size, window, samples);
    default:
        return ReadPngRegion(data, size, window, samples);
    }
}

// The window's extent becomes inclusive edges: left 10 and width 5 give right 14.
TRect RectOf(const PictureWindow& window) {
    return {std::int32_t(window.left), std::int32_t(window.top),
            std::int32_t(window.left + window.width - 1),
            std::int32_t(window.top + window.height - 1)};
}

// The stored raster's size from the header, for the formats with a region
// reader that record an orientation.
bool StoredSize(PictureFormat format, const std::uint8_t* data, std::size_t size,
                std::int64_t& width, std::int64_t& height) {
    // JPEG's size comes from its own header reader; a PNG needs at least 24 bytes beginning with
    // kPngStart, then width and height big-endian at bytes 16 and 20. Any other format returns
    // false.
    if (format == PictureFormat::Jpeg) return ReadJpegSize(data, size, width, height);
    static constexpr std::uint8_t kPngStart[16] = {137, 80, 78, 71, 13,  10,  26,  10,
                                                   0,   0,  0,  13, 'I', 'H', 'D', 'R'};
    if (format != PictureFormat::Png || size < 24 || std::memcmp(data, kPngStart, 16) != 0)
        return false;
    auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    };
    width = be32(data + 16);
    height = be32(data + 20);
    return true;
}

// With `samples`, the block's exact samples too (empty when the source has
// none).
RegionPicture DecodeRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                           const PictureWindow& window, const LoadOptions& options,
                           PictureSamples* samples = nullptr) {
    // Only these four formats can decode a window without the whole picture.
    const bool hasRegionReader = format == PictureFormat::Gif || format == PictureFormat::Jpeg ||
                                 format == PictureFormat::Bmp || format == PictureFormat::Png;
    const int orientation = options.upright ? FileOrientation(format, data, size) : 1;
    // Cleared first, so a reader that fills no samples, such as JPEG's, leaves them empty rather
    // than stale.
    if (samples) *samples = {};
    if (hasRegionReader && orientation == 1) return ReadRegion(format, data, size, window, samples);
    // A picture turned upright: the window of the stored raster that shows
    // the rectangle, turned as the whole picture would be.
    std::int64_t width = 0, height = 0;
    // The requested rectangle is in upright coordinates; StoredWindow maps it back into the stored
    // raster, whose size the header gives.
    if (hasRegionReader && StoredSize(format, data, size, width, height)) {
        RegionPicture region = ReadRegion(
            format, data, size, StoredWindow(window, orientation, width, height), samples);
        region.block = OrientPicture(std::move(region.block), orientation);
        if (samples) *samples = OrientSamples(std::move(*samples), orientation);
        // From orientation 5 on, the picture is turned a quarter, so the reported whole-picture
        // width and height swap: a stored 4000 x 3000 raster is 3000 x 4000 upright.
        if (orientation >= 5) std::swap(region.width, region.height);
        return region;
    }
    // With no region reader or no readable stored size, everything is decoded, then the rectangle
    // is cut from the picture and, when asked, from the samples.
    if (samples) {
        const SourcePicture whole = DecodeSource(format, data, size, options);
        RequirePixels(whole.shown.width(), whole.shown.height());
        *samples = CutSamples(whole.samples, RectOf(window));
        return CutWholePicture(whole.shown, window);
    }
    const Picture whole = DecodePicture(format, data, size, options);
    RequirePixels(whole.width(), whole.height());
    return CutWholePicture(whole, window);
}

// A decode of a file that changed under it (shrank, or a page could not be
// read and came as zeros) fails with that, whatever the reader made of it.
template <typename Decode>
auto DecodeMapped(const MappedFile& file, Decode decode) -> decltype(decode()) {
    // The result sits in an optional so it can be built inside the try and returned after the
    // final check.
    std::optional<decltype(decode())> result;
    try {
        result.emplace(decode());
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        // On any other failure, a changed file raises its own error in place of the reader's.
        file.requireUnchanged();
        throw;
    }
    // Checked on success as well, since pages read back as zeros can still decode to a picture.
    file.requireUnchanged();
    return std::move(*result);
}

// A region's read keeps a small window of its file resident: the block is what
// counts. A file changed under it stops the reader at once.
InputWatch RegionInputWatch(const MappedFile& file) {
    // The lambda holds the file by reference, so the watch must be destroyed before the file; each
    // caller declares it after the file for that reason.
    constexpr std::size_t kStep = std::size_t(256) << 10;
    return InputWatch(
        file.data(), file.size(),
        [&file](std::size_t offset) {
            file.requireUnchanged();
            file.readingAt(offset);
        },
        kStep);
}

} // namespace

Picture LoadPictureFile(const std::string& path, const LoadOptions& options) {
    const PictureFormat format = RequireFormat(path);
    const MappedFile file(path);
    // Where the readers report their way, a file changed stops them at once.
    const InputWatch input(file.data(), file.size(), [&file](std::size_t offset) {
        file.requireUnchanged();
        file.consumed(offset);
    });
    // The watch, declared after the file, is destroyed before it, as its by-reference lambda
    // needs; DecodeMapped then checks the file around the whole decode.
    Picture picture = DecodeMapped(
        file, [&] { return DecodePicture(format, file.data(), file.size(), options); });
    // An empty result is rejected here rather than in DecodePicture, so a direct decode of data
    // may still return an empty picture.
    RequirePixels(picture.width(), picture.height());
    return picture;
}

Picture DecodePictureRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                            const TRect& rect, const LoadOptions& options) {
    const PictureWindow window = WindowOf(rect);
    RegionPicture region = DecodeRegion(format, data, size, window, options);
    RequirePixels(region.width, region.height);
    return std::move(region.block);
}

SourcePicture LoadSourceFile(const std::string& path, const LoadOptions& options) {
    // The format comes from the name before mapping, so an unknown extension fails without the
    // file being opened.
    const PictureFormat format = RequireFormat(path);
    const MappedFile file(path);
    // Where the readers report their way, a file changed stops them at once.
    const InputWatch input(file.data(), file.size(), [&file](std::size_t offset) {
        file.requireUnchanged();
        file.consumed(offset);
    });
    SourcePicture source =
        DecodeMapped(file, [&] { return DecodeSource(format, file.data(), file.size(), options); });
    RequirePixels(source.shown.width(), source.shown.height());
    return source;
}

// For callers that do not need the picture's full size.
SourcePicture DecodeSourceRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                 const TRect& rect, const LoadOptions& options) {
    TSize pictureSize;
    return DecodeSourceRegion(format, data, size, rect, options, pictureSize);
}

SourcePicture DecodeSourceRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                 const TRect& rect, const LoadOptions& options,
                                 TSize& pictureSize) {
    const PictureWindow window = WindowOf(rect);
    SourcePicture block;
    // The metadata first: its walk over the whole file is then done before
    // the block exists, and a mapped file's pages can go as the decode passes.
    std::vector<std::string> leftOut;
    block.metadata = ReadPictureMetadata(format, data, size, &leftOut);
    block.metadata.leftOut = std::move(leftOut);
    RegionPicture region = DecodeRegion(format, data, size, window, options, &block.samples);
    RequirePixels(region.width, region.height);
    // pictureSize is the whole upright picture's size, not the block's.
    pictureSize = {region.width, region.height};
    block.shown = std::move(region.block);
    block.openedUpright = options.upright;
    return block;
}

SourcePicture LoadSourceRegion(const std::string& path, const TRect& rect,
                               const LoadOptions& options) {
    TSize pictureSize;
    return LoadSourceRegion(path, rect, options, pictureSize);
}

SourcePicture LoadSourceRegion(const std::string& path, const TRect& rect,
                               const LoadOptions& options, TSize& pictureSize) {
    const PictureFormat format = RequireFormat(path);
    const MappedFile file(path);
    const InputWatch input = RegionInputWatch(file);
    // The unchanged check covers the metadata walk as well as the region decode.
    return DecodeMapped(file, [&] {
        return DecodeSourceRegion(format, file.data(), file.size(), rect, options, pictureSize);
    });
}

// Checks the format, maps the file and watches it as LoadSourceRegion does, but returns only the
// shown block.
Picture LoadPictureRegion(const std::string& path, const TRect& rect, const LoadOptions& options) {
    const PictureFormat format = RequireFormat(path);
    const MappedFile file(path);
    const InputWatch input = RegionInputWatch(file);
    return DecodeMapped(
        file, [&] { return DecodePictureRegion(format, file.data(), file.size(), rect, options); });
}

} // namespace quorvel
