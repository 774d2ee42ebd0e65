// WebP, HEIF/AVIF and TIFF: our readers against their library's plain decode
// of the same file, and our WebP writer against the library call.

#include "Harness.h"

#include "formats/HeifCodec.h"
#include "formats/TiffCodec.h"
#include "formats/WebpCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace bench {

namespace {

// Formats a byte count as megabytes with one decimal, dividing by 10^6, for the table's note:
// 2,500,000 bytes gives "2.5 MB file".
std::string Megabytes(std::size_t bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB file", double(bytes) / 1e6);
    return b;
}

// The decoders of this file allocate a whole picture per run: each side frees
// its picture within its own run, and the order alternates, so that neither
// side finds the memory the other has just given back (with huge pages the
// first to allocate pays for compaction).
// libheif's decoders work on threads of their own: with `allThreads` the
// whole process's CPU time is taken (the wall clock with --wall).
double ClockMs(bool allThreads) {
    // Without allThreads the time is the harness's chosen clock from NowMs(). Only the HEIF
    // section asks for the whole process, because libheif decodes on worker threads that this
    // thread's CPU clock would not see.
    if (!allThreads) return NowMs();
    timespec ts{};
    clock_gettime(options().wall ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds become milliseconds, the unit Median and Report work in: 2 s and
    // 500,000,000 ns give 2500.0.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Like the harness's MedianPair, this times `runs` runs of each side and returns the two medians,
// ours first. It differs in two ways: it swaps which side goes first on alternate runs, and it can
// time all threads. Both lambdas are called once a run, so any state they share, such as a reused
// buffer, carries over from run to run.
template <class A, class B>
std::pair<double, double> FairPair(int runs, bool allThreads, A&& ours, B&& peer) {
    std::vector<double> a, b;
    // Reads the clock before and after one call; allThreads is captured so both readings come from
    // the same clock.
    auto time = [allThreads](auto&& f) {
        const double t = ClockMs(allThreads);
        f();
        return ClockMs(allThreads) - t;
    };
    for (int i = 0; i < runs; ++i) {
        // Even runs time ours first and odd runs the peer first. With 7 runs, ours leads in runs
        // 0, 2, 4 and 6 and the peer in 1, 3 and 5.
        if (i % 2) {
            b.push_back(time(peer));
            a.push_back(time(ours));
        } else {
            a.push_back(time(ours));
            b.push_back(time(peer));
        }
    }
    // The median of each side's list, so a single disturbed run moves neither figure.
    return {Median(a), Median(b)};
}

// The photo with MakeAlpha's plane, as libwebp's BGRA bytes.
std::vector<std::uint8_t> PhotoBgra(const quorvel::Picture& pic, bool alpha) {
    // The alpha plane is made only when asked for; it holds one byte a pixel in row order, indexed
    // like the picture's data.
    const std::vector<std::uint8_t> a =
        alpha ? MakeAlpha(pic.width(), pic.height()) : std::vector<std::uint8_t>();
    // Four bytes a pixel with rows packed without padding, which is the stride of w * 4 the
    // libwebp calls are given.
    std::vector<std::uint8_t> out(std::size_t(pic.width()) * std::size_t(pic.height()) * 4);
    // Picture pixels hold red in bits 16-23, green in 8-15 and blue in 0-7, and are written blue
    // first. So 0x00112233 becomes 33 22 11, then alpha (255 when opaque).
    for (std::size_t i = 0; i < out.size() / 4; ++i) {
        const std::uint32_t p = pic.data()[i];
        out[i * 4 + 0] = std::uint8_t(p), out[i * 4 + 1] = std::uint8_t(p >> 8),
                    out[i * 4 + 2] = std::uint8_t(p >> 16);
        out[i * 4 + 3] = alpha ? a[i] : 255;
    }
    return out;
}

// libwebp's one-call encoders; lossless ignores the quality.
std::vector<std::uint8_t> LibwebpEncode(const std::vector<std::uint8_t>& bgra, int w, int h,
                                        float quality, bool lossless) {
    // The one-call encoders allocate the output and return its size, or 0 on failure. The bytes
    // are copied into a vector so the library's buffer can go back through WebPFree at once.
    std::uint8_t* data = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessBGRA(bgra.data(), w, h, w * 4, &data)
                                      : WebPEncodeBGRA(bgra.data(), w, h, w * 4, quality, &data);
    if (!data || !size) throw std::runtime_error("libwebp could not encode the photo");
    std::vector<std::uint8_t> v(data, data + size);
    WebPFree(data);
    return v;
}

} // namespace

void RunWebp() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const int w = pic.width(), h = pic.height();
    Section("WebP, " + std::to_string(w) + " x " + std::to_string(h) +
            " photo (peer: libwebp alone, WebPDecodeBGRAInto / WebPEncodeBGRA)");
    // Both pixel forms are made once, outside any timing: opaque feeds the plain lossy file, the
    // lossless file and the encode peers, and alpha feeds the file with transparency.
    const auto opaque = PhotoBgra(pic, false), alpha = PhotoBgra(pic, true);
    // The three test files are written by libwebp itself before timing, so both readers decode the
    // same bytes; the 0 passed as quality for lossless is not read by that encoder.
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"lossy q85", LibwebpEncode(opaque, w, h, 85, false)},
        {"lossy q85 with alpha", LibwebpEncode(alpha, w, h, 85, false)},
        {"lossless", LibwebpEncode(opaque, w, h, 0, true)},
    };
    // One output vector is shared by the peer's runs. FreshBuffer re-creates it with huge-page
    // advice each run, and the swap at the end gives the memory back, so every run pays for fresh
    // memory as our reader does.
    std::vector<std::uint8_t> peerPixels;
    for (const File& f : files) {
        auto [ours, peer] = FairPair(
            o.runs, false,
            [&] {
                // Our reader builds a whole picture, which is freed when the lambda ends. Consume
                // is handed its first line only, enough to keep the call from being dropped.
                quorvel::Picture p = quorvel::ReadWebpPicture(f.bytes.data(), f.bytes.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                FreshBuffer(peerPixels, std::size_t(w) * std::size_t(h) * 4);
                // WebPDecodeBGRAInto writes into the caller's buffer with a stride of w * 4 and
                // returns null on failure, which ends the bench with an exception.
                if (!WebPDecodeBGRAInto(f.bytes.data(), f.bytes.size(), peerPixels.data(),
                                        peerPixels.size(), w * 4))
                    throw std::runtime_error("libwebp could not decode its own file");
                Consume(peerPixels.data(), peerPixels.size());
                std::vector<std::uint8_t>().swap(peerPixels);
            });
        // The 1.10 is this row's budget; the note gives the size of the file decoded.
        Report({std::string("decode ") + f.name, ours, peer, 1.10, Megabytes(f.bytes.size())});
    }

    // Two lossy qualities. For each, our writer and libwebp's BGRA encoder go through MedianPair,
    // which times ours first in every run.
    for (int quality : {90, 75}) {
        std::vector<std::uint8_t> peerFile;
        std::size_t ourSize = 0;
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                // The sink is reserved at one byte a pixel (w * h), so the vector grows only if a
                // file passes that size.
                ReservedSink sink(std::size_t(w) * std::size_t(h));
                quorvel::WriteWebpPicture(pic, quality, false, sink);
                // Only the size is kept from the timed runs; the bytes are compared after timing.
                ourSize = sink.bytes.size();
            },
            [&] { peerFile = LibwebpEncode(opaque, w, h, float(quality), false); });
        // One more untimed write gives our bytes to compare with peerFile, which holds the last
        // peer run's file at the same quality.
        ReservedSink sink(std::size_t(w) * std::size_t(h));
        quorvel::WriteWebpPicture(pic, quality, false, sink);
        Report({"encode lossy q" + std::to_string(quality), ours, peer, 1.05,
                Megabytes(ourSize) +
                    "; same bytes as libwebp alone: " + (sink.bytes == peerFile ? "yes" : "no")});
    }
    {
        // Lossless coding takes seconds a run at full size: a 1000 x 750 block.
        const int bw = std::min(w, 1000), bh = std::min(h, 750);
        // The block is the photo's top-left corner: the first bw pixels of each of the first bh
        // rows. A 4000 x 3000 photo gives 1000 x 750, and a smaller photo keeps its own size on
        // that side.
        quorvel::Picture block(bw, bh);
        for (int y = 0; y < bh; ++y) std::memcpy(block.row(y), pic.row(y), std::size_t(bw) * 4);
        // libwebp's BGRA form of the block is made once, so the peer's timed encode starts from
        // the same pixels our writer reads.
        const auto blockBgra = PhotoBgra(block, false);
        std::vector<std::uint8_t> peerFile;
        // The library call with the writer's settings (quality 90, exact).
        auto peerEncode = [&] {
            WebPConfig config;
            WebPConfigInit(&config);
            // exact = 1 keeps the RGB values under fully transparent pixels as given, instead of
            // letting the encoder change them.
            config.lossless = 1, config.quality = 90, config.exact = 1;
            WebPPicture wp;
            WebPPictureInit(&wp);
            // use_argb = 1 keeps the picture in ARGB form, the input lossless coding reads. Width
            // and height are set before the import, which sizes the picture from them.
            wp.use_argb = 1, wp.width = bw, wp.height = bh;
            WebPMemoryWriter writer;
            WebPMemoryWriterInit(&writer);
            // The encoder passes its output to WebPMemoryWrite, which appends it to the
            // WebPMemoryWriter given as custom_ptr.
            wp.writer = WebPMemoryWrite, wp.custom_ptr = &writer;
            if (!WebPPictureImportBGRA(&wp, blockBgra.data(), bw * 4) || !WebPEncode(&config, &wp))
                throw std::runtime_error("libwebp could not encode losslessly");
            // Freeing the picture leaves the writer's memory alone. That memory is copied into
            // peerFile and only then released by WebPMemoryWriterClear.
            WebPPictureFree(&wp);
            peerFile.assign(writer.mem, writer.mem + writer.size);
            WebPMemoryWriterClear(&writer);
        };
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                // Reserved at the raw block's size, four bytes a pixel.
                ReservedSink sink(std::size_t(bw) * std::size_t(bh) * 4);
                quorvel::WriteWebpPicture(block, 90, true, sink);
                Consume(sink.bytes.data(), sink.bytes.size());
            },
            peerEncode);
        // As for lossy, one untimed write produces the bytes compared with the last peer run's
        // file.
        ReservedSink sink(std::size_t(bw) * std::size_t(bh) * 4);
        quorvel::WriteWebpPicture(block, 90, true, sink);
        Report(
            {"encode lossless 1000 x 750", ours, peer, 1.05,
             "same bytes as libwebp alone: " + std::string(sink.bytes == peerFile ? "yes" : "no")});
    }
}

namespace {

// libheif's encoder on the picture, at quality 50.
std::vector<std::uint8_t> HeifEncode(const quorvel::Picture& pic, heif_compression_format format,
                                     bool alpha) {
    // Returns an empty vector when libheif has no encoder for the format or when encoding fails;
    // RunHeif treats empty as "no encoder here" and skips that kind.
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    // Quality 50 on the encoder's lossy scale, the same for HEVC and AV1.
    heif_encoder_set_lossy_quality(encoder, 50);
    heif_image* image = nullptr;
    // One interleaved 8-bit plane, three bytes a pixel or four with alpha. libheif returns the
    // plane's stride, which may exceed the packed row length, so rows are addressed through it.
    heif_image_create(pic.width(), pic.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, pic.width(), pic.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> a =
        alpha ? MakeAlpha(pic.width(), pic.height()) : std::vector<std::uint8_t>();
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            // Bytes go R, G, B, so 0x00112233 gives 11 22 33. The alpha byte comes from the same
            // row-major index as the picture.
            const std::uint32_t p = pic.pixel(x, y);
            std::uint8_t* d =
                plane + std::size_t(y) * std::size_t(stride) + std::size_t(x) * (alpha ? 4 : 3);
            d[0] = std::uint8_t(p >> 16), d[1] = std::uint8_t(p >> 8), d[2] = std::uint8_t(p);
            if (alpha) d[3] = a[std::size_t(y) * std::size_t(pic.width()) + std::size_t(x)];
        }
    std::vector<std::uint8_t> bytes;
    // The context is written only after a successful encode. heif_writer version 1 calls the
    // lambda with each chunk, which appends it to the vector passed as userdata and reports
    // success.
    if (heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
        heif_writer writer{1,
                           [](heif_context*, const void* data, std::size_t size, void* userdata) {
                               auto* v = static_cast<std::vector<std::uint8_t>*>(userdata);
                               v->insert(v->end(), static_cast<const std::uint8_t*>(data),
                                         static_cast<const std::uint8_t*>(data) + size);
                               return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                           }};
        heif_context_write(ctx, &writer, &bytes);
    }
    // Image, encoder and context are released on both paths, the context last.
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return bytes;
}

// libheif alone: the primary image to interleaved 8-bit rows, by its built-in
// decoders (ours, registered by the reader, would otherwise take AV1).
void LibheifDecode(const std::vector<std::uint8_t>& file, bool alpha,
                   heif_compression_format format) {
    heif_context* ctx = heif_context_alloc();
    // The context reads without copying, so the file vector must outlive it; it does, since the
    // context is freed before return.
    heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(ctx, &handle);
    heif_image* image = nullptr;
    heif_decoding_options* options = heif_decoding_options_alloc();
    // For AV1 the decoder is picked by the id dav1d, so libheif's own plugin decodes even when our
    // reader's decoder is registered. HEVC keeps libheif's default choice.
    if (format == heif_compression_AV1) options->decoder_id = "dav1d";
    const heif_error error = heif_decode_image(
        handle, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    // The options are freed before the error check, as the decode no longer needs them.
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok)
        throw std::runtime_error("libheif could not decode its own file");
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // Only the first row, stride bytes, is handed to Consume, as our side hands over its first
    // line.
    Consume(plane, std::size_t(stride));
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(ctx);
}

} // namespace

void RunHeif() {
    const Options& o = options();
    // Encoding the full photo takes the AV1 encoder minutes: a half-size one.
    const quorvel::Picture& full = Photo();
    // The half-size picture is the top-left quarter of the full photo, not a scaled copy: rows 0
    // to h-1, first w pixels each. A 4000 x 3000 photo gives 2000 x 1500.
    const int w = full.width() / 2, h = full.height() / 2;
    quorvel::Picture pic(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(pic.row(y), full.row(y), std::size_t(w) * 4);
    Section(
        "HEIC and AVIF, " + std::to_string(w) + " x " + std::to_string(h) +
        " photo, quality 50, CPU time of all threads (peer: libheif alone, heif_decode_image to "
        "interleaved RGB/RGBA)");
    // heif_init comes before any other libheif call, and heif_deinit follows the last one.
    heif_init(nullptr);
    struct Kind {
        const char* name;
        heif_compression_format format;
        bool alpha;
    } kinds[] = {{"HEIC", heif_compression_HEVC, false},
                 {"HEIC with alpha", heif_compression_HEVC, true},
                 {"AVIF", heif_compression_AV1, false},
                 {"AVIF with alpha", heif_compression_AV1, true}};
    // Each kind is encoded by libheif in turn and then decoded by both sides. allThreads is true
    // because libheif decodes on threads of its own.
    for (const Kind& k : kinds) {
        const std::vector<std::uint8_t> file = HeifEncode(pic, k.format, k.alpha);
        // An empty file means there is no encoder, or the encode failed, for this kind; a note
        // takes the place of its row.
        if (file.empty()) {
            Note(std::string("   ") + k.name + ": libheif has no encoder for it here");
            continue;
        }
        auto [ours, peer] = FairPair(
            o.runs, true,
            [&] {
                quorvel::Picture p = quorvel::ReadHeifPicture(file.data(), file.size(), true);
                Consume(p.data(), p.bytesPerLine());
            },
            [&] { LibheifDecode(file, k.alpha, k.format); });
        Report({std::string("decode ") + k.name, ours, peer, 1.10, Megabytes(file.size())});
    }
    heif_deinit();
}

namespace {

// A read position over a byte vector, shared with libtiff's callbacks through the handle. The
// vector is not owned and must outlive the TIFF handle.
struct MemoryTiff {
    const std::vector<std::uint8_t>* bytes;
    // A seek can put pos past the end; reads then return nothing.
    std::uint64_t pos = 0;
};

// Opens the bytes read-only through callbacks, in the order TIFFClientOpen takes them: read,
// write, seek, close, size, map and unmap.
TIFF* OpenMemoryTiff(MemoryTiff& m) {
    return TIFFClientOpen(
        "bench", "r", &m,
        [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
            auto& f = *static_cast<MemoryTiff*>(h);
            // This is the number of bytes left after pos, or 0 when pos is at or past the end.
            // With 1000 bytes and pos 990, a request of 64 copies 10 and returns 10.
            const std::uint64_t left =
                f.bytes->size() - std::min<std::uint64_t>(f.pos, f.bytes->size());
            const std::size_t c = std::size_t(std::min<std::uint64_t>(std::uint64_t(n), left));
            std::memcpy(buf, f.bytes->data() + f.pos, c);
            f.pos += c;
            return tmsize_t(c);
        },
        [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; },
        [](thandle_t h, toff_t off, int whence) -> toff_t {
            auto& f = *static_cast<MemoryTiff*>(h);
            // SEEK_SET counts from 0, SEEK_CUR from pos and anything else from the end. The offset
            // is added to that base and the new position returned.
            f.pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : f.bytes->size()) + off;
            return f.pos;
        },
        [](thandle_t) { return 0; },
        [](thandle_t h) -> toff_t { return static_cast<MemoryTiff*>(h)->bytes->size(); },
        [](thandle_t h, void** base, toff_t* size) {
            // Mapping hands libtiff the vector itself as the file's memory, so it can read strips
            // in place; the unmap callback has nothing to release.
            auto& f = *static_cast<MemoryTiff*>(h);
            *base = const_cast<std::uint8_t*>(f.bytes->data());
            *size = f.bytes->size();
            return 1;
        },
        [](thandle_t, void*, toff_t) {});
}

// The picture written by libtiff: 8-bit RGB (or RGBA), 16 rows a strip.
std::vector<std::uint8_t> TiffEncode(const quorvel::Picture& pic, int compression, bool alpha,
                                     const std::string& path) {
    // libtiff writes a real file at path, which is then read back whole. Each kind overwrites the
    // same file.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + path);
    // Three samples a pixel, or four with the alpha sample.
    const int spp = alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(pic.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(pic.height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // 16 rows a strip, so a 3000-row picture gets 188 strips, the last of them 8 rows.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    // Predictor 2 (horizontal differencing) is set only when compressing, so the uncompressed file
    // stays plain samples.
    if (compression != COMPRESSION_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
    if (alpha) {
        // The fourth sample is declared unassociated alpha, meaning the colour is not
        // premultiplied by it.
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const std::vector<std::uint8_t> a =
        alpha ? MakeAlpha(pic.width(), pic.height()) : std::vector<std::uint8_t>();
    // One scanline buffer of width * spp bytes is reused for every row.
    std::vector<std::uint8_t> row(std::size_t(pic.width()) * std::size_t(spp));
    for (int y = 0; y < pic.height(); ++y) {
        for (int x = 0; x < pic.width(); ++x) {
            const std::uint32_t p = pic.pixel(x, y);
            std::uint8_t* d = &row[std::size_t(x) * std::size_t(spp)];
            d[0] = std::uint8_t(p >> 16), d[1] = std::uint8_t(p >> 8), d[2] = std::uint8_t(p);
            if (alpha) d[3] = a[std::size_t(y) * std::size_t(pic.width()) + std::size_t(x)];
        }
        // Rows go out in order y = 0, 1, 2 and so on, the sequential order libtiff's scanline
        // interface expects for compressed strips.
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(t);
    return ReadWholeFile(path);
}

} // namespace

void RunTiff() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const int w = pic.width(), h = pic.height();
    Section("TIFF, " + std::to_string(w) + " x " + std::to_string(h) +
            " photo written by libtiff (peer: TIFFReadRGBAImageOriented, top-left)");
    // A null handler silences libtiff's warnings for the rest of the section.
    TIFFSetWarningHandler(nullptr);
    struct Kind {
        const char* name;
        int compression;
        bool alpha;
    } kinds[] = {{"RGB uncompressed", COMPRESSION_NONE, false},
                 {"RGB LZW", COMPRESSION_LZW, false},
                 {"RGB Deflate", COMPRESSION_ADOBE_DEFLATE, false},
                 {"RGBA LZW", COMPRESSION_LZW, true}};
    // The peer raster of 32-bit pixels is re-created by FreshBuffer each run and released at the
    // run's end, as the WebP peer's buffer is.
    std::vector<std::uint32_t> peerPixels;
    for (const Kind& k : kinds) {
        const auto file = TiffEncode(pic, k.compression, k.alpha, o.workDir + "/bench.tif");
        auto [ours, peer] = FairPair(
            o.runs, false,
            [&] {
                quorvel::Picture p = quorvel::ReadTiffPicture(file.data(), file.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                // Each run opens the file from memory anew with its own position, so no read state
                // carries over between runs.
                MemoryTiff m{&file};
                TIFF* t = OpenMemoryTiff(m);
                FreshBuffer(peerPixels, std::size_t(w) * std::size_t(h));
                // TIFFReadRGBAImageOriented converts the strips to 32-bit RGBA with the top-left
                // row first. The final 1 stops it on the first error, and a zero return or a
                // failed open throws.
                if (!t || !TIFFReadRGBAImageOriented(t, std::uint32_t(w), std::uint32_t(h),
                                                     peerPixels.data(), ORIENTATION_TOPLEFT, 1))
                    throw std::runtime_error("libtiff could not read its own file");
                TIFFClose(t);
                // Consume is handed the whole raster, four bytes a pixel.
                Consume(peerPixels.data(), peerPixels.size() * 4);
                std::vector<std::uint32_t>().swap(peerPixels);
            });
        Report({std::string("decode ") + k.name, ours, peer, 1.10, Megabytes(file.size())});
    }
}

} // namespace bench
