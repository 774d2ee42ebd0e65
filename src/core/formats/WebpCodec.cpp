/*
 * Reads WebP data into a Picture and writes a Picture as WebP through libwebp. Reading first asks
 * libwebp for the size and flags, rejects files too small for their pixel count and checks memory.
 * It then either composes the first animation frame with the animation decoder, or decodes a still
 * file piece by piece straight into the picture's pixels while reporting how far the input has
 * been read. With alpha, RGBA samples are taken before the pixels are blended over white. Writing
 * hands the Picture's ARGB words to libwebp, whose output goes through WriteToSink into a
 * metadata-adding sink; a sink exception is parked there and rethrown once WebPEncode has
 * returned.
 */
#include "formats/WebpCodec.h"

#include "formats/MetadataEmbed.h"
#include "formats/OverWhite.h"
#include "formats/SampleRows.h"
#include "formats/WorkProgress.h"
#include "util/SafeSize.h"

#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

namespace quorvel {

namespace {

// The Picture's bytes in memory: blue, green, red, alpha on little-endian.
constexpr WEBP_CSP_MODE kPictureMode =
    std::endian::native == std::endian::little ? MODE_BGRA : MODE_ARGB;

// As for JPEG: lossless and animated files can code a flat picture in next to
// nothing, but beyond kFreePixels a file must bring one byte for every
// kPixelsPerByte pixels, so that a few bytes cannot ask for gigabytes.
constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 26;
constexpr std::uint64_t kPixelsPerByte = 1024;

// Text that follows "WebP error: " for a decoding status; a value outside the listed codes gives
// "unknown failure".
const char* StatusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK:
        return "no error";
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "damaged data";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
        return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
        return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "the data ends early";
    }
    return "unknown failure";
}

// The two memory codes share one text, as do the two partition overflows; every other code gives
// "encoding failed".
const char* EncodeErrorText(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "bad picture size";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "partition too large";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "file too big";
    default:
        return "encoding failed";
    }
}

// Rows without transparency are left alone.
void BlendRowsOverWhite(Picture& picture) {
    const std::size_t width = std::size_t(picture.width());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        std::uint32_t* p = picture.row(y);
        // Starting from the alpha mask, the AND keeps the alpha bits shared by every pixel, so it
        // stays 0xff000000 only when the whole row is opaque; one pixel with alpha 0x80 leaves
        // 0x80000000 and the row is blended.
        std::uint32_t opaque = 0xff000000u;
        for (std::size_t x = 0; x < width; ++x) opaque &= p[x];
        if (opaque != 0xff000000u) BlendArgbRowOverWhite(p, width);
    }
}

// The picture's 0xAARRGGBB words as RGBA samples, when any is less than opaque.
PictureSamples AlphaSamples(const Picture& picture) {
    const std::size_t n = std::size_t(picture.width()) * std::size_t(picture.height());
    const std::uint32_t* p = picture.data();
    std::uint32_t opaque = 0xff000000u;
    for (std::size_t i = 0; i < n; ++i) opaque &= p[i];
    // The same whole-picture AND as the row check: a fully opaque picture gives empty samples.
    if (opaque == 0xff000000u) return {};
    PictureSamples s = NewSamples(SampleLayout::Rgba, 8, picture.width(), picture.height());
    std::uint8_t* d = s.bytes.data();
    for (std::size_t i = 0; i < n; ++i, d += 4) {
        // 0xAARRGGBB splits into R, G, B, A bytes: 0x80FF0000 gives 255, 0, 0, 128.
        d[0] = std::uint8_t(p[i] >> 16);
        d[1] = std::uint8_t(p[i] >> 8);
        d[2] = std::uint8_t(p[i]);
        d[3] = std::uint8_t(p[i] >> 24);
    }
    return s;
}

Picture FirstFrame(const std::uint8_t* data, std::size_t size, int width, int height,
                   PictureSamples* samples) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw EWebP("WebP error: library version mismatch");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData bytes{data, size};
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
        WebPAnimDecoderNew(&bytes, &options), &WebPAnimDecoderDelete);
    // A null decoder means libwebp could not parse the animation container.
    if (!decoder) throw EWebP("WebP error: damaged animation");
    WebPAnimInfo info;
    // The canvas must match the size already checked against memory, since the copies below are
    // sized from width and height.
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != width ||
        int(info.canvas_height) != height)
        throw EWebP("WebP error: damaged animation");
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // Only the first frame is asked for; the canvas belongs to the decoder and stays valid while
    // the decoder lives.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        throw EWebP("WebP error: the first frame cannot be decoded");
    Picture picture{width, height, Picture::UnsetPixels{}};
    // The raw canvas is put into the picture first so that AlphaSamples sees the unblended alpha;
    // the loop below then overwrites every pixel.
    if (samples) {
        std::memcpy(picture.data(), canvas, std::size_t(width) * std::size_t(height) * 4);
        *samples = AlphaSamples(picture);
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = canvas + std::size_t(y) * std::size_t(width) * 4;
        std::uint32_t* d = picture.row(y);
        // The canvas bytes run blue, green, red, alpha, so OverWhite gets red, green, blue and
        // alpha in that order.
        for (int x = 0; x < width; ++x, s += 4) d[x] = OverWhite(s[2], s[1], s[0], s[3]);
    }
    return picture;
}

// Carries the sink into the C callback, and any exception the sink threw, since nothing may be
// thrown back through libwebp.
struct SinkWriter {
    ByteSink* sink;
    std::exception_ptr pending;
};

int WriteToSink(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto* writer = static_cast<SinkWriter*>(picture->custom_ptr);
    try {
        writer->sink->write(data, size);
        return 1;
    } catch (...) {
        writer->pending = std::current_exception();
        // Returning 0 makes libwebp give up writing, so WebPEncode fails and WriteWebpPicture
        // rethrows the parked exception.
        return 0;
    }
}

} // namespace

Picture ReadWebpPicture(const std::uint8_t* data, std::size_t size, PictureSamples* samples) {
    // Cleared first so that every failure, and every opaque file, leaves the samples empty.
    if (samples) *samples = {};
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status != VP8_STATUS_OK) throw EWebP(std::string("WebP error: ") + StatusText(status));
    const int width = features.width, height = features.height;
    if (width <= 0 || height <= 0) throw EWebP("WebP error: empty or impossible picture size");
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // kFreePixels is 2^26 pixels; a 10000 x 10000 picture has 100,000,000 pixels and needs at
    // least 97,656 bytes, so a 97,655-byte file is refused.
    if (pixels > kFreePixels && pixels / kPixelsPerByte > size)
        throw EWebP("WebP error: too little data for a " + std::to_string(width) + " x " +
                    std::to_string(height) + " picture");
    // The animation decoder keeps its own canvas beside the picture.
    const auto pictureBytes = MulSize(std::size_t(width) * 4, std::size_t(height));
    // An animation needs twice the picture's bytes, doubled only when the first product was
    // computed.
    RequireAllocatable(features.has_animation && pictureBytes ? MulSize(*pictureBytes, 2)
                                                              : pictureBytes,
                       "the picture");
    // Animations are decoded in one go by FirstFrame, without piecewise input reports.
    if (features.has_animation) return FirstFrame(data, size, width, height, samples);

    // libwebp writes every pixel straight into the picture.
    Picture picture{width, height, Picture::UnsetPixels{}};
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw EWebP("WebP error: library version mismatch");
    config.output.colorspace = kPictureMode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(picture.data());
    config.output.u.RGBA.stride = int(picture.bytesPerLine());
    config.output.u.RGBA.size = *pictureBytes;
    // Fed a piece at a time from the bytes in place, so that the reader can
    // report how far it has come and be stopped between pieces.
    struct Incremental {
        WebPIDecoder* decoder;
        WebPDecoderConfig* config;
        ~Incremental() {
            WebPIDelete(decoder);
            WebPFreeDecBuffer(&config->output);
        }
    } incremental{WebPINewDecoder(&config.output), &config};
    if (!incremental.decoder) throw EOutOfResources("Out of memory for the WebP decoder");
    // Pieces of at least 256 KiB, or a 64th of the file: a 1 MiB file goes in four 256 KiB steps,
    // a 64 MiB file in 64 steps of 1 MiB.
    const std::size_t piece = std::max<std::size_t>(std::size_t(256) << 10, size / 64);
    VP8StatusCode decoded = VP8_STATUS_SUSPENDED;
    for (std::size_t fed = 0; decoded == VP8_STATUS_SUSPENDED && fed < size;) {
        fed = std::min(size, fed + piece);
        // Each update is given the whole prefix read so far, not just the new piece; the loop ends
        // once libwebp says anything but SUSPENDED or all bytes are fed.
        decoded = WebPIUpdate(incremental.decoder, data, fed);
        InputReached(data + fed);
    }
    // Still suspended after every byte was fed means the file is truncated.
    if (decoded == VP8_STATUS_SUSPENDED) decoded = VP8_STATUS_NOT_ENOUGH_DATA;
    if (decoded != VP8_STATUS_OK) throw EWebP(std::string("WebP error: ") + StatusText(decoded));
    // Samples are taken before the blend changes the pixels.
    if (features.has_alpha && samples) *samples = AlphaSamples(picture);
    if (features.has_alpha) BlendRowsOverWhite(picture);
    return picture;
}

void RequireWebpSize(const Picture& picture) {
    if (picture.width() > kWebpMaxSide || picture.height() > kWebpMaxSide)
        throw EOutOfResources("A WebP picture is at most " + std::to_string(kWebpMaxSide) +
                              " pixels wide and high; this one is " +
                              std::to_string(picture.width()) + " x " +
                              std::to_string(picture.height()));
}

void WriteWebpPicture(const Picture& picture, const PictureSamples& samples, int quality,
                      bool lossless, ByteSink& out, const PictureMetadata* metadata) {
    // Without alpha in the samples, or with samples of another size, they are ignored and the
    // picture is written as it is.
    if (!HasAlpha(samples.layout) || samples.width != picture.width() ||
        samples.height != picture.height()) {
        WriteWebpPicture(picture, quality, lossless, out, metadata);
        return;
    }
    // The samples as the ARGB words libwebp reads.
    Picture argb{picture.width(), picture.height(), Picture::UnsetPixels{}};
    for (std::int32_t y = 0; y < argb.height(); ++y) {
        std::uint32_t* d = argb.row(y);
        // Rebuilds each pixel from the samples, so the alpha and the colours under it reach the
        // file.
        for (std::int32_t x = 0; x < argb.width(); ++x) d[x] = SampleArgb(samples, x, y);
    }
    WriteWebpPicture(argb, quality, lossless, out, metadata);
}

void WriteWebpPicture(const Picture& picture, int quality, bool lossless, ByteSink& out,
                      const PictureMetadata* metadata) {
    if (picture.empty()) throw EInvalidGraphic("Cannot write an empty picture as WebP");
    RequireWebpSize(picture);
    // An out-of-range quality, such as -1 or 101, becomes 90.
    if (quality < 0 || quality > 100) quality = 90;

    WebPConfig config;
    if (!WebPConfigInit(&config)) throw EWebP("WebP error: library version mismatch");
    config.quality = float(quality);
    config.lossless = lossless ? 1 : 0;
    // Keep every pixel as given, also the colours under alpha 0; it also
    // guarantees libwebp never writes into our pixels.
    config.exact = 1;
    if (!WebPValidateConfig(&config)) throw EWebP("WebP error: invalid settings");

    WebPPicture pic;
    if (!WebPPictureInit(&pic)) throw EWebP("WebP error: library version mismatch");
    // The Picture's words are libwebp's ARGB words: it reads them in place.
    pic.use_argb = 1;
    pic.width = picture.width();
    pic.height = picture.height();
    pic.argb = const_cast<std::uint32_t*>(picture.data());
    // libwebp counts this stride in pixels, not bytes.
    pic.argb_stride = picture.width();
    // The metadata sink wraps the output; finish is called only after a successful encode.
    WebpMetadataSink withMetadata(out, metadata);
    SinkWriter writer{&withMetadata, nullptr};
    pic.writer = WriteToSink;
    pic.custom_ptr = &writer;
    WorkProgress* progress = CurrentWorkProgress();
    if (progress) {
        pic.user_data = progress;
        // A captureless lambda, so it converts to libwebp's function pointer; the progress travels
        // in user_data. With a partTotal of 2000, 45 percent reaches 900 rows.
        pic.progress_hook = [](int percent, const WebPPicture* p) -> int {
            auto* reported = static_cast<WorkProgress*>(p->user_data);
            try { // nothing may be thrown through libwebp
                reported->reachRows(reported->partTotal() * percent / 100);
                return 1;
            } catch (...) {
                // A throw, such as EAbort from the stop check, becomes 0, which makes libwebp
                // abort the encode.
                return 0;
            }
        };
    }
    const int ok = WebPEncode(&config, &pic);
    // The error code is read before WebPPictureFree releases the picture.
    const WebPEncodingError error = pic.error_code;
    WebPPictureFree(&pic);
    // A sink failure is reported ahead of a stop or a libwebp error, as it is the cause of the
    // failed write.
    if (writer.pending) std::rethrow_exception(writer.pending);
    if (progress) {
        progress->check(); // a stop makes libwebp fail: say why
        if (ok) progress->reachRows(progress->partTotal());
    }
    if (!ok) throw EWebP(std::string("WebP error: ") + EncodeErrorText(error));
    withMetadata.finish();
}

} // namespace quorvel
