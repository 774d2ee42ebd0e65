/*
 * Builds PNG files byte by byte for tests and takes them apart again, then gives an independent
 * decoding through libpng. Chunk frames a payload as length, type, payload and a CRC over type and
 * payload; Ihdr and Iend wrap it, and Cat joins the pieces into one file. Deflate, DeflateWhole
 * and Inflate make and undo the zlib streams that IDAT payloads carry. SplitChunks reverses the
 * framing and reports each CRC's verdict. ReadWithLibpng reads from memory and turns every libpng
 * error into a false result through setjmp and longjmp.
 */
#pragma once
// Building and taking apart PNG files by hand, and reading them with libpng.

#include "formats/Picture.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

inline void PutBE32(Bytes& b, std::uint32_t v) {
    // Most significant byte first: 0x01020304 appends 1, 2, 3, 4.
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

inline std::uint32_t GetBE32(const std::uint8_t* p) {
    // Big-endian read of four bytes at p; the caller must make sure all four are there.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline Bytes Signature() {
    // The eight bytes every file begins with; SplitChunks skips exactly this many without checking
    // them.
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

// One framed chunk; `crcDelta` spoils the CRC when not 0.
inline Bytes Chunk(const char* type, const Bytes& payload, std::uint32_t crcDelta = 0) {
    Bytes b;
    PutBE32(b, std::uint32_t(payload.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    // The CRC covers the four type bytes and then the payload, never the length field.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // Skipped when empty: an empty vector's data() may be null, and crc32 given a null buffer
    // returns the initial value instead of carrying the type's CRC forward.
    if (!payload.empty()) crc = crc32(crc, payload.data(), uInt(payload.size()));
    // Any nonzero delta flips bits of the correct CRC, so the chunk fails its check; delta 0
    // leaves it valid.
    PutBE32(b, std::uint32_t(crc) ^ crcDelta);
    return b;
}

inline Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colorType,
                  std::uint8_t interlace = 0, std::uint8_t compression = 0) {
    Bytes p;
    PutBE32(p, w);
    PutBE32(p, h);
    // Depth, colour type, compression, filter method (always 0) and interlace follow width and
    // height, for a 13-byte payload.
    p.insert(p.end(), {depth, colorType, compression, 0, interlace});
    return Chunk("IHDR", p);
}

inline Bytes Iend() {
    return Chunk("IEND", {});
}

inline Bytes Deflate(const Bytes& raw, int level = 6) {
    // compressBound gives the worst-case size, and compress2 writes the real length back into n,
    // which then trims the buffer.
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    if (compress2(out.data(), &n, raw.data(), uLong(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(n);
    return out;
}

// The zlib stream libdeflate makes of `raw` in one call, as the writer does
// for small pictures.
inline Bytes DeflateWhole(const Bytes& raw, int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) throw std::runtime_error("libdeflate_alloc_compressor");
    Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
    // The output buffer has the size of the library's bound, and the vector is cut to the length
    // the call returns.
    out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

inline Bytes Inflate(const Bytes& z) {
    z_stream zs{};
    inflateInit(&zs);
    Bytes out;
    // Each round inflates into this 64 KB buffer and appends as many bytes as were filled.
    std::uint8_t buf[65536];
    zs.next_in = const_cast<Bytef*>(z.data());
    zs.avail_in = uInt(z.size());
    int r;
    do {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        r = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    } while (r == Z_OK);
    inflateEnd(&zs);
    if (r != Z_STREAM_END) throw std::runtime_error("inflate");
    return out;
}

template <class... Parts> Bytes Cat(const Parts&... parts) {
    Bytes b;
    (b.insert(b.end(), parts.begin(), parts.end()), ...);
    return b;
}

struct ChunkView {
    std::string type;
    Bytes payload;
    // Whether the stored CRC matches the one computed over type and payload.
    bool crcOk;
};

inline std::vector<ChunkView> SplitChunks(const Bytes& file) {
    std::vector<ChunkView> out;
    std::size_t pos = 8;
    // 12 bytes frame every chunk (length, type, CRC); a trailing fragment shorter than that is
    // ignored.
    while (pos + 12 <= file.size()) {
        std::uint32_t len = GetBE32(&file[pos]);
        // A chunk whose declared length runs past the end stops the split, and the chunks before
        // it are still returned.
        if (pos + 12 + len > file.size()) break;
        ChunkView c;
        c.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        c.payload.assign(file.begin() + std::ptrdiff_t(pos + 8),
                         file.begin() + std::ptrdiff_t(pos + 8 + len));
        // The same span Chunk hashed: type plus payload.
        uLong crc = crc32(0, &file[pos + 4], 4 + len);
        c.crcOk = std::uint32_t(crc) == GetBE32(&file[pos + 8 + len]);
        out.push_back(std::move(c));
        pos += 12 + len;
    }
    return out;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline quorvel::Picture RandomPicture(int w, int h, unsigned seed) {
    quorvel::Picture p(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setPixel(x, y, 0xff000000u | (rng() & 0xffffff));
    return p;
}

// What libpng reads: samples unpacked to one byte each below 8 bits, 16-bit
// samples big-endian, palette indices as they are; plus the chunks that
// decide the colours.
struct LibpngImage {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = 0, channels = 0;
    // One entry per image row after libpng's transformations, each png_get_rowbytes long.
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> trnsAlpha; // palette pictures
    bool hasTrns = false;
    // Filled only for non-palette files that carry tRNS.
    png_color_16 trnsColor{};
};

struct MemoryReader {
    // Not owned; the buffer must outlive the read.
    const Bytes* data;
    std::size_t pos;
};

inline void ReadCallback(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error reaches ErrorCallback, whose longjmp makes ReadWithLibpng return false.
    if (r->pos + n > r->data->size()) png_error(png, "read past end");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
}

inline void ErrorCallback(png_structp png, png_const_charp) {
    // Never returns: jumps back to the setjmp in ReadWithLibpng; the message is dropped.
    png_longjmp(png, 1);
}
// Warnings are discarded so they do not stop the read.
inline void WarningCallback(png_structp, png_const_charp) {}

// False when libpng refuses the file.
inline bool ReadWithLibpng(const Bytes& file, LibpngImage& img) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    // Lives in this frame, so a longjmp back to the setjmp below leaves it intact, and it is freed
    // when the function returns.
    std::vector<png_bytep> rowPointers;
    // Nonzero only when a libpng error jumps back here; the structs are then destroyed and the
    // read reports refusal.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadCallback);
    // Makes a bad CRC fatal in every chunk, ancillary ones included.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    img.width = png_get_image_width(png, info);
    img.height = png_get_image_height(png, info);
    img.depth = png_get_bit_depth(png, info);
    img.colorType = png_get_color_type(png, info);
    png_colorp pal = nullptr;
    int npal = 0;
    // Copied out because the palette memory belongs to libpng and is freed with its structs.
    if (png_get_PLTE(png, info, &pal, &npal)) img.palette.assign(pal, pal + npal);
    png_bytep trans = nullptr;
    int ntrans = 0;
    png_color_16p tc = nullptr;
    if (png_get_tRNS(png, info, &trans, &ntrans, &tc)) {
        img.hasTrns = true;
        // For palette pictures tRNS holds one alpha per entry; otherwise it holds a single key
        // colour.
        if (img.colorType == PNG_COLOR_TYPE_PALETTE)
            img.trnsAlpha.assign(trans, trans + ntrans);
        else if (tc)
            img.trnsColor = *tc;
    }
    // Packing spreads sub-8-bit samples to one byte each; palette indices are not expanded to RGB,
    // and 16-bit samples stay big-endian.
    if (img.depth < 8) png_set_packing(png);
    // Makes png_read_image return the full, deinterlaced rows of Adam7 files.
    png_set_interlace_handling(png);
    // Needed so that the channel count and row size reflect the transformations set above.
    png_read_update_info(png, info);
    img.channels = png_get_channels(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // For example, a 3 x 2 RGB picture of depth 8 gives two rows of 9 bytes.
    img.rows.assign(img.height, Bytes(rowBytes));
    for (auto& r : img.rows) rowPointers.push_back(r.data());
    png_read_image(png, rowPointers.data());
    // Reads the remaining chunks up to IEND, so a bad CRC after the image data also fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace pngtest
