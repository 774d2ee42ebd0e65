#include "formats/HeifCodec.h"

#include "formats/HeifAv1Decoder.h"
#include "formats/OverWhite.h"
#include "formats/SampleRows.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <libheif/heif.h>

namespace quorvel {

namespace {

// As for JPEG: a coded picture can be next to nothing, but beyond kFreePixels
// a file must bring one byte for every kPixelsPerByte pixels.
constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 26;
constexpr std::uint64_t kPixelsPerByte = 1024;

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
template <class T, void (*Free)(const T*)> struct ConstDeleter {
    void operator()(T* p) const noexcept { Free(p); }
};

using Context = std::unique_ptr<heif_context, Deleter<heif_context, heif_context_free>>;
using Handle =
    std::unique_ptr<heif_image_handle, ConstDeleter<heif_image_handle, heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, ConstDeleter<heif_image, heif_image_release>>;
using Options = std::unique_ptr<heif_decoding_options,
                                Deleter<heif_decoding_options, heif_decoding_options_free>>;

void Check(const heif_error& error) {
    if (error.code != heif_error_Ok)
        throw EHeif(std::string("HEIF error: ") +
                    (error.message ? error.message : "unknown failure"));
}

// Once per process: libheif counts its users and keeps its decoders loaded.
void InitLibheif() {
    static const bool done = [] {
        heif_init(nullptr);
        RegisterQuietAv1Decoder();
        return true;
    }();
    (void)done;
}

// A picture decoded at `bits` (9 to 16) a sample, little-endian, as the shown
// picture and 16-bit samples: each value stretched to 16 bits as a PNG of
// that depth holds it, then narrowed by the one rule. Premultiplied colour
// has no straight samples to keep.
Picture DeepPicture(const std::uint8_t* plane, int stride, int width, int height, bool alpha,
                    bool premultiplied, int bits, PictureSamples& samples) {
    if (bits <= 8 || bits > 16) throw EHeif("HEIF error: the decoder gave an unknown depth");
    const std::uint32_t top = (1u << bits) - 1;
    const int channels = alpha ? 4 : 3;
    PictureSamples deep =
        NewSamples(alpha ? SampleLayout::Rgba : SampleLayout::Rgb, 16, width, height);
    Picture picture{width, height, Picture::UnsetPixels{}};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = plane + std::size_t(y) * std::size_t(stride);
        auto* d = reinterpret_cast<std::uint16_t*>(SampleRow(deep, y));
        std::uint32_t* shown = picture.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t narrow[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c, s += 2, ++d) {
                const std::uint32_t v = std::min<std::uint32_t>(s[0] | s[1] << 8, top);
                *d = std::uint16_t((v * 65535u + top / 2) / top);
                narrow[c] = NarrowSample(*d);
            }
            if (premultiplied) {
                const unsigned white = 255u - narrow[3];
                for (int c = 0; c < 3; ++c)
                    narrow[c] = std::uint8_t(std::min(255u, narrow[c] + white));
                shown[x] = Picture::rgb(narrow[0], narrow[1], narrow[2]);
            } else {
                shown[x] = narrow[3] == 255 ? Picture::rgb(narrow[0], narrow[1], narrow[2])
                                            : OverWhite(narrow[0], narrow[1], narrow[2], narrow[3]);
            }
        }
    }
    if (!premultiplied) samples = std::move(deep);
    return picture;
}

// The longest side libheif may take on: a 16384 x 16384 picture is 1 GiB.
constexpr int kMaxHeifSide = 16384;

} // namespace

Picture ReadHeifPicture(const std::uint8_t* data, std::size_t size, bool transformations,
                        PictureSamples* samples) {
    if (samples) *samples = {};
    InitLibheif();
    Context context(heif_context_alloc());
    if (!context) throw EOutOfResources("Out of memory for the HEIF decoder");
    // libheif fills a grid's whole canvas before decoding its tiles, whatever the
    // tiles' sizes say: a side beyond what a picture may have is refused first.
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    Check(heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr));
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    const Handle handle(rawHandle);

    // The stored size: turning keeps the pixel count, cropping lowers it.
    // The larger of the stored and the shown size (a grid's canvas is the shown one).
    const int storedWidth = std::max(heif_image_handle_get_ispe_width(handle.get()),
                                     heif_image_handle_get_width(handle.get()));
    const int storedHeight = std::max(heif_image_handle_get_ispe_height(handle.get()),
                                      heif_image_handle_get_height(handle.get()));
    if (storedWidth <= 0 || storedHeight <= 0)
        throw EHeif("HEIF error: empty or impossible picture size");
    const std::uint64_t pixels = std::uint64_t(storedWidth) * std::uint64_t(storedHeight);
    if (pixels > kFreePixels && pixels / kPixelsPerByte > size)
        throw EHeif("HEIF error: too little data for a " + std::to_string(storedWidth) + " x " +
                    std::to_string(storedHeight) + " picture");
    // The picture, libheif's interleaved copy and its decoder's planes; deeper
    // than 8 bits, the copy and the samples at twice the bytes.
    const auto pictureBytes = MulSize(std::size_t(storedWidth) * 4, std::size_t(storedHeight));
    // Colour deeper than 8 bits is decoded at its depth: the shown picture is
    // then narrowed by the same rule whether or not the samples are wanted.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    RequireAllocatable(pictureBytes ? MulSize(*pictureBytes, deep ? 7 : 3) : pictureBytes,
                       "the picture");

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    Options options(heif_decoding_options_alloc());
    if (!options) throw EOutOfResources("Out of memory for the HEIF decoder");
    options->ignore_transformations = transformations ? 0 : 1;
    heif_image* rawImage = nullptr;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()));
    const Image image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) > pixels)
        throw EHeif("HEIF error: the decoder gave no picture");
    const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get());
    if (deep) {
        PictureSamples kept;
        Picture picture = DeepPicture(
            plane, stride, width, height, alpha, premultiplied,
            heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), kept);
        if (samples) *samples = std::move(kept);
        return picture;
    }

    Picture picture{width, height, Picture::UnsetPixels{}};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = plane + std::size_t(y) * std::size_t(stride);
        std::uint32_t* d = picture.row(y);
        if (!alpha) {
            for (int x = 0; x < width; ++x, s += 3) d[x] = Picture::rgb(s[0], s[1], s[2]);
        } else if (!premultiplied) {
            for (int x = 0; x < width; ++x, s += 4)
                d[x] = s[3] == 255 ? Picture::rgb(s[0], s[1], s[2])
                                   : OverWhite(s[0], s[1], s[2], s[3]);
        } else {
            for (int x = 0; x < width; ++x, s += 4) {
                const unsigned white = 255u - s[3];
                auto c = [white](unsigned v) {
                    return std::uint8_t(v + white > 255 ? 255 : v + white);
                };
                d[x] = Picture::rgb(c(s[0]), c(s[1]), c(s[2]));
            }
        }
    }
    if (samples && alpha && !premultiplied) {
        PictureSamples rgba = NewSamples(SampleLayout::Rgba, 8, width, height);
        for (int y = 0; y < height; ++y)
            std::memcpy(SampleRow(rgba, y), plane + std::size_t(y) * std::size_t(stride),
                        rgba.bytesPerLine());
        if (SamplesHaveTransparency(rgba)) *samples = std::move(rgba);
    }
    return picture;
}

} // namespace quorvel
