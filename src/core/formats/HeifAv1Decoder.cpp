/*
 * Plugs libdav1d into libheif as an AV1 decoder with its logger switched off. libheif creates a
 * Decoder through NewDecoder and appends the coded bytes with PushData. It then calls DecodeImage,
 * which hands the whole buffer to DecodeToPicture as one temporal unit and copies the resulting
 * planes and the sequence header's colour description into a new heif_image. Context, OwnedPicture
 * and OwnedImage release the libdav1d and libheif objects on every early return.
 */
#include "formats/HeifAv1Decoder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>

namespace quorvel {

namespace {

// The built-in AV1 decoders ask for 100 and 150: the larger value wins.
constexpr int kPriority = 200;
// As libheif's own limit on a side (HeifCodec): 16384 x 16384.
constexpr unsigned kFrameSizeLimit = 16384u * 16384u;

// Holds every byte pushed for one image, in arrival order; DecodeToPicture reads it as a single
// buffer.
struct Decoder {
    std::vector<std::uint8_t> data;
};

heif_error Ok() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// libheif keeps the message pointer: only texts with static storage.
heif_error Failure(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

heif_error OutOfMemory() {
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified,
            "Out of memory for the AV1 decoder"};
}

const char* PluginName() {
    return "libdav1d, quiet";
}

// Only AV1 gets a nonzero priority; 0 tells libheif this plugin does not take the format.
int SupportsFormat(heif_compression_format format) {
    return format == heif_compression_AV1 ? kPriority : 0;
}

// With nothrow new a failed allocation leaves *decoder null and becomes an OutOfMemory error value
// instead of an exception.
heif_error NewDecoder(void** decoder) {
    *decoder = new (std::nothrow) Decoder;
    return *decoder ? Ok() : OutOfMemory();
}

void FreeDecoder(void* decoder) {
    delete static_cast<Decoder*>(decoder);
}

// Chunks are concatenated, so several pushes for one image form one contiguous buffer; bad_alloc
// is turned into an error value for libheif's C interface.
heif_error PushData(void* decoder, const void* data, std::size_t size) {
    auto& bytes = static_cast<Decoder*>(decoder)->data;
    const auto* p = static_cast<const std::uint8_t*>(data);
    try {
        bytes.insert(bytes.end(), p, p + size);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    return Ok();
}

// Strict decoding is accepted and ignored: DecodeImage behaves the same either way.
void SetStrictDecoding(void*, int) {}

struct Context {
    Dav1dContext* c = nullptr;
    ~Context() { dav1d_close(&c); }
};

struct OwnedPicture {
    Dav1dPicture p{};
    ~OwnedPicture() { dav1d_picture_unref(&p); }
};

struct OwnedImage {
    heif_image* image = nullptr;
    ~OwnedImage() { heif_image_release(image); }
    // Hands the image to the caller and leaves null behind, so the destructor no longer releases
    // it.
    heif_image* release() { return std::exchange(image, nullptr); }
};

// One temporal unit in, its shown picture out.
heif_error DecodeToPicture(const std::vector<std::uint8_t>& bytes, Dav1dPicture& picture) {
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.logger.callback = nullptr;
    settings.all_layers = 0; // the highest spatial layer only: one picture
    settings.max_frame_delay = 1;
    settings.frame_size_limit = kFrameSizeLimit;
    Context context;
    if (dav1d_open(&context.c, &settings) < 0) return Failure("The AV1 decoder did not start");

    Dav1dData data{};
    // The bytes outlive the context: nothing to free when libdav1d is done.
    if (dav1d_data_wrap(
            &data, bytes.data(), bytes.size(), [](const std::uint8_t*, void*) {}, nullptr) < 0)
        return Failure("No AV1 data");
    int result = 0;
    // Bounded: a decoder that neither takes data nor gives a picture is stuck.
    for (int round = 0; data.sz > 0 && round < 1000; ++round) {
        result = dav1d_send_data(context.c, &data);
        // A return of 0 means part of data was consumed and data.sz shrank; the loop goes on until
        // it reaches 0.
        if (result == 0) continue;
        if (result != DAV1D_ERR(EAGAIN)) break;
        // Its queue is full: a picture must come out first.
        result = dav1d_get_picture(context.c, &picture);
        // A picture (0) or a real error ends the loop; on EAGAIN no picture is ready yet and
        // sending is tried again.
        if (result != DAV1D_ERR(EAGAIN)) break;
    }
    dav1d_data_unref(&data);
    // An EAGAIN left over after the loop is not a failure: the picture may still come from the
    // drain below.
    if (result < 0 && result != DAV1D_ERR(EAGAIN)) return Failure("Damaged AV1 data");
    // Still empty when all data went in without a picture coming out, since OwnedPicture starts
    // zeroed.
    if (!picture.data[0]) {
        // Asked twice: the first call only tells it that no more data follows.
        for (int attempt = 0; attempt < 2; ++attempt) {
            result = dav1d_get_picture(context.c, &picture);
            if (result != DAV1D_ERR(EAGAIN)) break;
        }
        // Two EAGAINs in a row count as no picture, as does any error.
        if (result < 0) return Failure("The AV1 data holds no picture");
    }
    return Ok();
}

heif_error DecodeImage(void* decoder, heif_image** out) {
    *out = nullptr;
    OwnedPicture picture;
    const heif_error decoded = DecodeToPicture(static_cast<Decoder*>(decoder)->data, picture.p);
    if (decoded.code != heif_error_Ok) return decoded;
    const Dav1dPicture& p = picture.p;
    if (!p.seq_hdr || !p.data[0] || p.p.w <= 0 || p.p.h <= 0)
        return Failure("The AV1 decoder gave no picture");

    heif_colorspace colorspace = heif_colorspace_YCbCr;
    heif_chroma chroma = heif_chroma_420;
    // Chroma sides round up: a 5 x 3 picture in 4:2:0 has 3 x 2 chroma planes; the cases below
    // keep or widen these.
    int chromaWidth = (p.p.w + 1) / 2, chromaHeight = (p.p.h + 1) / 2;
    switch (p.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        colorspace = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
        chromaWidth = chromaHeight = 0;
        break;
    case DAV1D_PIXEL_LAYOUT_I420:
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        chromaHeight = p.p.h;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        chromaWidth = p.p.w;
        chromaHeight = p.p.h;
        break;
    default:
        return Failure("Unknown AV1 pixel layout");
    }

    OwnedImage image;
    heif_error error = heif_image_create(p.p.w, p.p.h, colorspace, chroma, &image.image);
    if (error.code != heif_error_Ok) return error;
    // Samples deeper than 8 bits take 2 bytes, so a 10-bit row 5 samples wide copies 10 bytes.
    const int bytesPerSample = p.p.bpc > 8 ? 2 : 1;
    struct Plane {
        heif_channel channel;
        // source indexes p.data; both chroma planes share p.stride[1].
        int width, height, source;
    } planes[] = {{heif_channel_Y, p.p.w, p.p.h, 0},
                  {heif_channel_Cb, chromaWidth, chromaHeight, 1},
                  {heif_channel_Cr, chromaWidth, chromaHeight, 2}};
    for (const Plane& plane : planes) {
        // Monochrome has chroma width 0, so only the Y plane is added.
        if (plane.width == 0) continue;
        error =
            heif_image_add_plane(image.image, plane.channel, plane.width, plane.height, p.p.bpc);
        if (error.code != heif_error_Ok) return error;
        int stride = 0;
        std::uint8_t* to = heif_image_get_plane(image.image, plane.channel, &stride);
        if (!to) return OutOfMemory();
        const auto* from = static_cast<const std::uint8_t*>(p.data[plane.source]);
        const std::ptrdiff_t fromStride = p.stride[plane.source == 0 ? 0 : 1];
        const std::size_t rowBytes = std::size_t(plane.width) * std::size_t(bytesPerSample);
        // Copied row by row because the two strides may differ; only width times sample bytes of
        // each row are copied.
        for (int y = 0; y < plane.height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * stride, from + std::ptrdiff_t(y) * fromStride,
                        rowBytes);
    }

    // The colour description travels in the sequence header too.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx) return OutOfMemory();
    // The sequence header's numbers are cast value for value, so both sides are read as the same
    // code points.
    nclx->color_primaries = heif_color_primaries(p.seq_hdr->pri);
    nclx->transfer_characteristics = heif_transfer_characteristics(p.seq_hdr->trc);
    nclx->matrix_coefficients = heif_matrix_coefficients(p.seq_hdr->mtrx);
    nclx->full_range_flag = std::uint8_t(p.seq_hdr->color_range ? 1 : 0);
    error = heif_image_set_nclx_color_profile(image.image, nclx);
    // Freed right after the call and before its result is checked, so it is freed on both
    // outcomes.
    heif_nclx_color_profile_free(nclx);
    if (error.code != heif_error_Ok) return error;

    *out = image.release();
    return Ok();
}

// Fields in the order of plugin API version 3; null init and deinit hooks mean libheif runs no
// set-up or tear-down for it.
const heif_decoder_plugin kPlugin = {
    3,                 // plugin_api_version
    PluginName,        // get_plugin_name
    nullptr,           // init_plugin
    nullptr,           // deinit_plugin
    SupportsFormat,    // does_support_format
    NewDecoder,        // new_decoder
    FreeDecoder,       // free_decoder
    PushData,          // push_data
    DecodeImage,       // decode_image
    SetStrictDecoding, // set_strict_decoding
    kQuietAv1DecoderId // id_name
};

} // namespace

void RegisterQuietAv1Decoder() {
    // The static's initializer runs once even with concurrent callers; a failed registration is
    // neither retried nor reported.
    static const bool registered = [] {
        return heif_register_decoder_plugin(&kPlugin).code == heif_error_Ok;
    }();
    (void)registered;
}

} // namespace quorvel
