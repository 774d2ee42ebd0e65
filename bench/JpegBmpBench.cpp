// JPEG through our path against libjpeg-turbo alone, both ways; BMP against a
// plain copy of the same bytes.

#include "Harness.h"
#include "Peers.h"

#include "formats/BmpCodec.h"
#include "formats/JpegCodec.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>

namespace bench {

namespace {
// JCS_EXT_BGRX is a libjpeg-turbo colour space of four bytes a pixel: blue, green, red and one
// unused byte.
constexpr J_COLOR_SPACE kBgrx = JCS_EXT_BGRX; // the picture's bytes on little-endian machines
}

// Encodes straight from the picture's rows into memory with libjpeg-turbo and its standard error
// manager.
std::vector<std::uint8_t> LibjpegEncode(const quorvel::Picture& pic, int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // jpeg_mem_dest allocates and grows the output buffer itself. mem and memSize are complete
    // after jpeg_finish_compress, and the buffer is released with free once copied.
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = JDIMENSION(pic.width());
    c.image_height = JDIMENSION(pic.height());
    c.input_components = 4;
    // The input colour space is set before jpeg_set_defaults, which takes its defaults from it.
    // The DCT method and quality come after, because jpeg_set_defaults would reset them.
    c.in_color_space = kBgrx;
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_FLOAT;
    // TRUE forces baseline-compatible quantization tables.
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Up to 16 rows go in a call, pointing into the picture. The loop follows next_scanline, so
    // any rows not accepted are offered again; 3000 rows go as 187 calls of 16 and one of 8.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[16];
        const int n = std::min<int>(16, int(c.image_height - c.next_scanline));
        for (int i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(
                const_cast<std::uint32_t*>(pic.row(int(c.next_scanline) + i)));
        jpeg_write_scanlines(&c, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// Decodes into a fresh w * h pixel buffer from FreshBuffer, in BGRX, so each pixel lands as one
// uint32 in the picture's layout.
void LibjpegDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& out) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    // The output colour space is set between reading the header and starting decompression, which
    // is where libjpeg reads it.
    d.out_color_space = kBgrx;
    jpeg_start_decompress(&d);
    const std::size_t w = d.output_width;
    FreshBuffer(out, w * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[16];
        const unsigned n = std::min<unsigned>(16, d.output_height - d.output_scanline);
        for (unsigned i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(&out[(d.output_scanline + i) * w]);
        jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

void RunJpeg() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    Section("JPEG, " + std::to_string(pic.width()) + " x " + std::to_string(pic.height()) +
            " photo, baseline, JDCT_FLOAT (peer: libjpeg-turbo alone, BGRX rows)");
    for (int q : {100, 85}) {
        std::vector<std::uint8_t> peerFile;
        std::size_t ourSize = 0;
        bool same = false;
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                ReservedSink sink(std::size_t(pic.width()) * std::size_t(pic.height()) * 2);
                quorvel::WriteJpegPicture(pic, q, sink);
                ourSize = sink.bytes.size();
            },
            [&] { peerFile = LibjpegEncode(pic, q); });
        {
            // An untimed encode of our own, for the byte comparison with the last peer file at the
            // same quality.
            ReservedSink sink(std::size_t(pic.width()) * std::size_t(pic.height()) * 2);
            quorvel::WriteJpegPicture(pic, q, sink);
            same = sink.bytes == peerFile;
        }
        char note[96];
        std::snprintf(note, sizeof note, "%.1f MB; same bytes as libjpeg alone: %s",
                      double(ourSize) / 1e6, same ? "yes" : "no");
        Report({"encode quality " + std::to_string(q), ours, peer, 1.1, note});

        std::vector<std::uint32_t> peerPixels;
        auto [ourDec, peerDec] = MedianPair(
            o.runs,
            [&] {
                // Both decoders read the file libjpeg wrote in the encode step.
                quorvel::Picture p = quorvel::ReadJpegPicture(peerFile.data(), peerFile.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                std::vector<std::uint32_t>().swap(peerPixels);
                LibjpegDecode(peerFile.data(), peerFile.size(), peerPixels);
                Consume(peerPixels.data(), peerPixels.size() * 4);
            });
        quorvel::Picture p = quorvel::ReadJpegPicture(peerFile.data(), peerFile.size());
        std::size_t diff = 0;
        // Only the low 24 bits are compared, so the fourth byte of each pixel does not count.
        for (std::size_t i = 0; i < peerPixels.size(); ++i)
            diff += (p.data()[i] & 0xffffff) != (peerPixels[i] & 0xffffff);
        Report({"decode quality " + std::to_string(q), ourDec, peerDec, 1.1,
                "same pixels as libjpeg: " +
                    std::string(diff ? "NO (" + std::to_string(diff) + ")" : "yes")});
    }
}

void RunBmp() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const int w = pic.width(), h = pic.height();
    const std::size_t pixelBytes = std::size_t(w) * std::size_t(h) * 4;
    Section("BMP, " + std::to_string(w) + " x " + std::to_string(h) +
            " 32-bit (peer: a plain copy loop of the same bytes)");
    // The test file is our own writer's output, made once.
    ReservedSink file(pixelBytes + 64);
    quorvel::WriteBmpPicture(pic, file);
    const std::vector<std::uint8_t>& bmp = file.bytes;
    // The header size is the file size minus the pixel bytes, since 32-bit rows carry no padding
    // and the pixels are the file's last bytes.
    const std::size_t offset = bmp.size() - pixelBytes;
    {
        // Reading: the file's rows, bottom-up, copied into a fresh picture-sized buffer.
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                quorvel::Picture p = quorvel::ReadBmpPicture(bmp.data(), bmp.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                std::unique_ptr<std::uint32_t[]> px(
                    new std::uint32_t[std::size_t(w) * std::size_t(h)]);
                AdviseHugePages(px.get(), pixelBytes);
                // File rows are bottom-up, so picture row 0 comes from file row h - 1; with h =
                // 3000 that row starts at offset + 2999 * w * 4.
                for (int y = 0; y < h; ++y)
                    std::memcpy(px.get() + std::size_t(y) * std::size_t(w),
                                bmp.data() + offset + std::size_t(h - 1 - y) * std::size_t(w) * 4,
                                std::size_t(w) * 4);
                Consume(px.get(), pixelBytes);
            });
        Report({"read 32-bit", ours, peer, 2.0, "peer: memcpy per row into fresh memory"});
    }
    {
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                ReservedSink sink(pixelBytes + 64);
                quorvel::WriteBmpPicture(pic, sink);
                Consume(sink.bytes.data(), sink.bytes.size());
            },
            [&] {
                ReservedSink sink(pixelBytes + 64);
                // The peer reuses our header bytes and appends rows from the bottom up, the layout
                // our reader expects.
                sink.write(bmp.data(), offset);
                for (int y = h - 1; y >= 0; --y) sink.write(pic.row(y), std::size_t(w) * 4);
                Consume(sink.bytes.data(), sink.bytes.size());
            });
        Report({"write 32-bit", ours, peer, 2.0, "peer: header + rows appended to the same sink"});
    }
}

} // namespace bench
