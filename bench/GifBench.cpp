// GIF: first-frame decode against DGifSlurp plus the palette lookup, LZW
// coding against EGifPutLine, colour reduction and coding against
// GifQuantizeBuffer and EGifPutLine.

#include "Harness.h"
#include "Peers.h"

#include "formats/RxGIF.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// This is the output callback for EGifOpen. The vector given to EGifOpen comes back as UserData,
// each chunk is appended, and returning n reports every byte written.
int GifWriteToVector(GifFileType* gif, const GifByteType* data, int n) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    v->insert(v->end(), data, data + n);
    return n;
}

// An input position over a byte range for DGifOpen. pos never exceeds size, because each read
// advances it by at most what is left.
struct MemReader {
    const std::uint8_t* data;
    std::size_t size, pos;
};

// Copies the smaller of what is asked and what remains: with 100 bytes left a request of 256
// returns 100, and at the end it returns 0.
int GifReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemReader*>(gif->UserData);
    const std::size_t k = std::min(std::size_t(n), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, k);
    r->pos += k;
    return int(k);
}

// A palette picture in giflib's form: one index a pixel in row order and a 256-entry palette.
// colors is the count passed to GifQuantizeBuffer by pointer.
struct Indexed {
    int width = 0, height = 0, colors = 256;
    std::vector<GifByteType> indices;
    GifColorType palette[256]{};
};

// Three separate 8-bit planes, the input GifQuantizeBuffer takes.
struct Planes {
    std::vector<GifByteType> r, g, b;
};

Planes SplitPlanes(const quorvel::Picture& pic) {
    const std::size_t n = std::size_t(pic.width()) * std::size_t(pic.height());
    Planes p{std::vector<GifByteType>(n), std::vector<GifByteType>(n), std::vector<GifByteType>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = pic.data()[i];
        // Red comes from bits 16-23, green from 8-15 and blue from 0-7.
        p.r[i] = GifByteType(c >> 16), p.g[i] = GifByteType(c >> 8), p.b[i] = GifByteType(c);
    }
    return p;
}

void Quantize(const quorvel::Picture& pic, Planes& planes, Indexed& out) {
    // colors is set to 256 on every call, since GifQuantizeBuffer receives it by pointer and the
    // timed loop reuses one Indexed.
    out.width = pic.width(), out.height = pic.height(), out.colors = 256;
    out.indices.resize(planes.r.size());
    if (GifQuantizeBuffer(unsigned(out.width), unsigned(out.height), &out.colors, planes.r.data(),
                          planes.g.data(), planes.b.data(), out.indices.data(),
                          out.palette) != GIF_OK)
        throw std::runtime_error("GifQuantizeBuffer failed");
}

void GiflibEncode(const Indexed& in, std::vector<std::uint8_t>& out) {
    int err = 0;
    // The output vector becomes UserData for GifWriteToVector. Output is appended, so callers
    // clear the vector before each encode.
    GifFileType* gif = EGifOpen(&out, GifWriteToVector, &err);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    // The colour map is built with 256 entries from the palette, whatever count the quantizer left
    // in colors.
    ColorMapObject* map = GifMakeMapObject(256, in.palette);
    // The screen gets colour resolution 8, background 0 and the map as its global palette. The
    // image covers the whole screen, is not interlaced and has no local map. ok stops the row loop
    // at the first failed call.
    bool ok = EGifPutScreenDesc(gif, in.width, in.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, in.width, in.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < in.height; ++y)
        ok =
            EGifPutLine(
                gif, const_cast<GifPixelType*>(&in.indices[std::size_t(y) * std::size_t(in.width)]),
                in.width) == GIF_OK;
    GifFreeMapObject(map);
    // Closing comes before the throw, so the handle is closed on both paths.
    if (EGifCloseFile(gif, &err) != GIF_OK || !ok) throw std::runtime_error("giflib encode failed");
}

// The photo is quantized once, on first use, and kept for the program's life; the LZW encode and
// the GIF file both reuse it.
const Indexed& PhotoIndexed() {
    static const Indexed idx = [] {
        Indexed i;
        Planes planes = SplitPlanes(Photo());
        Quantize(Photo(), planes, i);
        return i;
    }();
    return idx;
}

} // namespace

// Built once from PhotoIndexed on first use; RunGif's decode timings and check read this file.
const std::vector<std::uint8_t>& PhotoGif() {
    static const std::vector<std::uint8_t> gif = [] {
        std::vector<std::uint8_t> v;
        GiflibEncode(PhotoIndexed(), v);
        return v;
    }();
    return gif;
}

void GiflibDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& out) {
    MemReader reader{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, GifReadFromMemory, &err);
    if (!gif) throw std::runtime_error("DGifOpen failed");
    // DGifSlurp reads every frame into memory. A file with no image counts as a failure, and the
    // handle is closed before the throw.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &err);
        throw std::runtime_error("DGifSlurp failed");
    }
    const SavedImage& im = gif->SavedImages[0];
    // The frame's own map takes priority over the global one; with neither, every index maps to
    // black.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
        // Indices past the map's ColorCount also map to black, so all 256 byte values have an
        // entry.
        const GifColorType c = map && i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
        lut[i] = quorvel::Picture::rgb(c.Red, c.Green, c.Blue);
    }
    // The output has the first frame's size, width * height, not the screen's.
    const std::size_t n = std::size_t(im.ImageDesc.Width) * std::size_t(im.ImageDesc.Height);
    FreshBuffer(out, n);
    for (std::size_t i = 0; i < n; ++i) out[i] = lut[im.RasterBits[i]];
    DGifCloseFile(gif, &err);
}

void RunGif() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const Indexed& idx = PhotoIndexed();
    const std::vector<std::uint8_t>& file = PhotoGif();

    Section("GIF, " + std::to_string(pic.width()) + " x " + std::to_string(pic.height()) +
            " photo reduced by GifQuantizeBuffer, written by giflib");
    {
        std::vector<std::uint32_t> peerOut;
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                quorvel::Picture p = quorvel::ReadGifPicture(file.data(), file.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                // Swapping with an empty vector frees the previous run's pixels, so each run
                // decodes into freshly allocated memory.
                std::vector<std::uint32_t>().swap(peerOut);
                GiflibDecode(file.data(), file.size(), peerOut);
                Consume(peerOut.data(), peerOut.size() * 4);
            });
        char note[64];
        std::snprintf(note, sizeof note, "%.1f MB file", double(file.size()) / 1e6);
        Report({"decode first frame to the picture", ours, peer, 1.3,
                std::string(note) + "; peer: DGifSlurp + lookup"});
        // An untimed check after the timing: both sides decode once more, and pixels are compared
        // over the length of giflib's output.
        quorvel::Picture p = quorvel::ReadGifPicture(file.data(), file.size());
        GiflibDecode(file.data(), file.size(), peerOut);
        std::size_t diff = 0;
        for (std::size_t i = 0; i < peerOut.size(); ++i) diff += p.data()[i] != peerOut[i];
        Note("check: decode equals giflib's: " +
             std::string(diff ? "NO, " + std::to_string(diff) + " pixels differ" : "yes"));
    }
    {
        std::vector<std::uint8_t> ourCodes, peerFile;
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                // Ours produces only the LZW codes with no GIF headers, while the peer writes a
                // whole file from the same indices. clear keeps the capacity from earlier runs.
                ourCodes.clear();
                quorvel::GifLzwEncoder enc(8, ourCodes);
                for (int y = 0; y < idx.height; ++y)
                    enc.addPixels(&idx.indices[std::size_t(y) * std::size_t(idx.width)],
                                  std::size_t(idx.width));
                enc.finish();
            },
            [&] {
                peerFile.clear();
                GiflibEncode(idx, peerFile);
            });
        char note[96];
        std::snprintf(note, sizeof note, "codes %.2f MB, giflib file %.2f MB",
                      double(ourCodes.size()) / 1e6, double(peerFile.size()) / 1e6);
        Report({"LZW encode of the 8-bit picture", ours, peer, 1.3,
                std::string(note) + "; peer: EGifPutLine"});
    }
    {
        Planes planes = SplitPlanes(pic); // giflib's input form, prepared untimed
        Indexed peerIdx;
        std::vector<std::uint8_t> peerFile;
        std::size_t ourSize = 0;
        ReservedSink sink(std::size_t(pic.width()) * std::size_t(pic.height()) *
                          2); // reused, as peerFile is
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                // clear keeps the reserved capacity, so later runs write without reallocating.
                sink.bytes.clear();
                quorvel::WriteGifPicture(pic, false, sink);
                ourSize = sink.bytes.size();
            },
            [&] {
                peerFile.clear();
                // The peer's timed part includes quantization; only the plane split is done
                // beforehand.
                Quantize(pic, planes, peerIdx);
                GiflibEncode(peerIdx, peerFile);
            });
        char note[96];
        std::snprintf(note, sizeof note, "ours %.2f MB, giflib %.2f MB", double(ourSize) / 1e6,
                      double(peerFile.size()) / 1e6);
        Report({"colour reduction + encode (whole writer)", ours, peer, 2.0,
                std::string(note) + "; peer: GifQuantizeBuffer + EGifPutLine"});
        // One row of indices is reused for every row, and only the last row is handed to Consume.
        std::vector<std::uint8_t> rowIdx(std::size_t(pic.width()));
        auto [reduce, quant] = MedianPair(
            o.runs,
            [&] {
                // Our reduction is built from the whole picture and then maps row by row; the
                // peer's figure is GifQuantizeBuffer alone. With no budget, the row is reported
                // without a verdict.
                quorvel::GifColorReduction red(pic);
                for (int y = 0; y < pic.height(); ++y)
                    red.mapRow(pic.row(y), pic.width(), rowIdx.data());
                Consume(rowIdx.data(), rowIdx.size());
            },
            [&] { Quantize(pic, planes, peerIdx); });
        Report(
            {"  colour reduction alone", reduce, quant, std::nullopt, "peer: GifQuantizeBuffer"});
    }
}

} // namespace bench
