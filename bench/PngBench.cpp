// PNG: our reader against png_read_image, our writer against zlib's deflate
// of the same Sub-filtered rows and a direct writer that feeds zlib the same
// bytes.

#include "Harness.h"
#include "Peers.h"

#include "formats/PNG_Image.h"
#include "formats/PNG_Internal.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace bench {

namespace {

// libpng calls this with each piece of output in order. The io pointer is the vector given to
// png_set_write_fn, so every piece is appended and the vector ends holding the whole file.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + size);
}
// png_set_write_fn takes a flush callback, but output held in memory has nothing to push out, so
// this one does nothing.
void PngFlushNothing(png_structp) {}

// A read position over a PNG held in memory: data and size stay fixed, pos only moves forward and
// never passes size.
struct MemReader {
    const std::uint8_t* data;
    std::size_t size, pos;
};

// Serves libpng's reads from a MemReader. The test compares size with the bytes left, so pos +
// size is never formed. A short file makes png_error jump back to the setjmp in LibpngDecode,
// which turns it into an exception.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    if (size > r->size - r->pos) png_error(png, "read past the end");
    std::memcpy(out, r->data + r->pos, size);
    r->pos += size;
}

// Reads a big-endian 32-bit word, the byte order PNG uses for chunk lengths and CRCs; bytes 0 0 1
// 0 give 256.
std::uint32_t BE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
// The inverse of BE32: writes v most significant byte first.
void PutBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8),
    p[3] = std::uint8_t(v);
}

// The IDAT payloads of a PNG file, joined.
std::vector<std::uint8_t> JoinedIdat(const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> z;
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, hence the 12 bytes of overhead. The loop ends once fewer than 12 bytes
    // remain.
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t len = BE32(&png[pos]);
        // Only IDAT payloads are kept. Joined in file order they form the one zlib stream that the
        // image data is split across, so uncompress can take it in a single call.
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            z.insert(z.end(), png.begin() + std::ptrdiff_t(pos + 8),
                     png.begin() + std::ptrdiff_t(pos + 8 + len));
        // Steps past every chunk, IDAT or not, by its length plus the 12 bytes around the data.
        pos += 12 + std::size_t(len);
    }
    return z;
}

// Appends one complete chunk: the length, the type, the n data bytes, then the CRC.
void WriteChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                std::size_t n) {
    std::uint8_t head[8];
    PutBE32(head, std::uint32_t(n));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data, data + n);
    // The CRC covers the type and the data but not the length. The data part is skipped when n is
    // 0, as for IEND with its null pointer.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (n) crc = crc32(crc, data, uInt(n));
    std::uint8_t tail[4];
    PutBE32(tail, std::uint32_t(crc));
    out.insert(out.end(), tail, tail + 4);
}

// Sub filter of one row of 8-bit RGB, the filter byte first.
void SubFilterRow(const std::uint32_t* src, int width, std::uint8_t* rgb, std::uint8_t* out) {
    // Unpacks each 32-bit pixel into R, G and B bytes from bits 16, 8 and 0; the top byte is
    // ignored.
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = src[x];
        rgb[3 * x] = std::uint8_t(p >> 16), rgb[3 * x + 1] = std::uint8_t(p >> 8),
                rgb[3 * x + 2] = std::uint8_t(p);
    }
    const std::size_t n = std::size_t(width) * 3;
    // PNG filter type 1 is Sub. out must hold 3 * width + 1 bytes.
    out[0] = 1;
    // Each byte minus the byte three back, which is the same channel of the left pixel; the first
    // pixel's bytes stay as they are. The uint8_t cast wraps, so red 10 then 7 gives 7 - 10 = 253.
    for (std::size_t i = 0; i < n; ++i)
        out[i + 1] = std::uint8_t(rgb[i] - (i >= 3 ? rgb[i - 3] : 0));
}

// The plainest complete writer: signature, IHDR, Sub-filtered rows through
// deflate into IDAT chunks of 65535 bytes, IEND.
void DirectPngWrite(const quorvel::Picture& pic, int level, std::vector<std::uint8_t>& out) {
    // The fixed PNG signature that opens every file.
    static const std::uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.insert(out.end(), sig, sig + 8);
    std::uint8_t ihdr[13];
    PutBE32(ihdr, std::uint32_t(pic.width()));
    PutBE32(ihdr + 4, std::uint32_t(pic.height()));
    // Bit depth 8 and colour type 2 (truecolour), then compression, filter and interlace methods
    // 0. That is plain 8-bit RGB without interlace, matching the 3 bytes a pixel SubFilterRow
    // makes.
    ihdr[8] = 8, ihdr[9] = 2, ihdr[10] = 0, ihdr[11] = 0, ihdr[12] = 0;
    WriteChunk(out, "IHDR", ihdr, 13);

    z_stream zs{};
    // Window 15, memory level 8 and the default strategy are zlib's defaults. deflateAlone and
    // deflateRows use the same settings, and RunPngEncode checks that this writer's bytes equal
    // the save path's.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // buf is one chunk's worth, so at most 65535 bytes go into each IDAT. rgb and row are reused
    // for every row, and row has one extra byte for the filter type.
    std::vector<std::uint8_t> buf(65535), rgb(std::size_t(pic.width()) * 3), row(rgb.size() + 1);
    zs.next_out = buf.data();
    zs.avail_out = uInt(buf.size());
    // Writes whatever deflate has put in buf as one IDAT, then hands deflate the whole empty
    // buffer again.
    auto flush = [&] {
        WriteChunk(out, "IDAT", buf.data(), buf.size() - zs.avail_out);
        zs.next_out = buf.data();
        zs.avail_out = uInt(buf.size());
    };
    for (int y = 0; y < pic.height(); ++y) {
        SubFilterRow(pic.row(y), pic.width(), rgb.data(), row.data());
        zs.next_in = row.data();
        zs.avail_in = uInt(row.size());
        // Feeds the row until deflate has taken all of it. Whenever buf fills it is written out
        // first, so deflate always has room however much it produces.
        while (zs.avail_in) {
            deflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0) flush();
        }
    }
    // Z_FINISH drains what deflate still holds. This may take several calls when the rest does not
    // fit in buf, and each full buffer becomes its own chunk.
    for (;;) {
        const int r = deflate(&zs, Z_FINISH);
        if (zs.avail_out == 0) flush();
        if (r == Z_STREAM_END) break;
    }
    // Writes the last, partly filled chunk. If the stream ended just as buf filled, that chunk was
    // already written and avail_out is back to the full size, so no empty IDAT is made.
    if (zs.avail_out < buf.size()) flush();
    deflateEnd(&zs);
    WriteChunk(out, "IEND", nullptr, 0);
}

// The save command's PNG, deflated as `work` says.
void WritePngWith(const quorvel::Picture& pic, int level, const quorvel::DeflateWork& work,
                  quorvel::ByteSink& out) {
    quorvel::TPNGObject png;
    // The aliasing constructor with an empty owner gives a shared_ptr that points at pic but owns
    // nothing. Nothing is freed through it, so pic must outlive png.
    png.AssignFromBitmap(std::shared_ptr<const quorvel::Picture>(std::shared_ptr<void>(), &pic),
                         false, 0);
    // DeflateLevel is a byte; the callers pass zlib levels 1, 6 or 9.
    png.DeflateLevel = std::uint8_t(level);
    quorvel::SavePngWith(png, out, work);
}

quorvel::DeflateWork SingleStream() {
    // Default work settings except threads = 1, so the writer deflates the rows as one stream on
    // this thread.
    quorvel::DeflateWork work;
    work.threads = 1;
    return work;
}

} // namespace

// ---------------------------------------------------------------------------

std::vector<std::uint8_t> LibpngWrite(const quorvel::Picture& pic, const PngFileKind& kind) {
    const int w = pic.width(), h = pic.height();
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> alpha;
    // libpng reports errors by longjmp to this point. The write struct is destroyed there and the
    // failure is thrown as an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write failed");
    }
    // Output goes to the `out` vector through PngWriteToVector rather than to a FILE.
    png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
    // Plain 8-bit RGB unless the kind says otherwise. channels counts the samples in a pixel and
    // feeds rowBytes below.
    int colorType = PNG_COLOR_TYPE_RGB, depth = 8, channels = 3;
    if (kind.alpha) colorType = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4, alpha = MakeAlpha(w, h);
    if (kind.palette) colorType = PNG_COLOR_TYPE_PALETTE, channels = 1;
    // 16 bits doubles each sample's bytes; among PngFiles' kinds it only comes with RGB.
    if (kind.sixteen) depth = 16;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
                 kind.adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind.palette) {
        // 3-3-2 levels: every colour of the table in use.
        png_color pal[256];
        // Entry i spreads the 3-3-2 byte built below over 0..255: 3 bits each for red and green, 2
        // for blue.
        for (int i = 0; i < 256; ++i)
            pal[i] = {png_byte(((i >> 5) & 7) * 255 / 7), png_byte(((i >> 2) & 7) * 255 / 7),
                      png_byte((i & 3) * 255 / 3)};
        png_set_PLTE(png, info, pal, 256);
    }
    // Restricts libpng to Paeth; without this call it picks filters its default way. The call
    // comes before png_write_info.
    if (kind.paeth) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_write_info(png, info);
    // Called after png_write_info, so that png_write_image writes the seven Adam7 passes itself
    // from the full rows it is given.
    if (kind.adam7) png_set_interlace_handling(png);

    // Bytes a row. For example, 16-bit RGB is 3 channels x 2 bytes = 6 bytes a pixel, and a
    // palette file is 1.
    const std::size_t rowBytes = std::size_t(w) * std::size_t(channels) * std::size_t(depth / 8);
    std::vector<std::uint8_t> image(rowBytes * std::size_t(h));
    // A fixed seed for the low bytes of 16-bit samples.
    Rng rng(7);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* o = &image[rowBytes * std::size_t(y)];
        const std::uint32_t* s = pic.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t r = std::uint8_t(s[x] >> 16), g = std::uint8_t(s[x] >> 8),
                               b = std::uint8_t(s[x]);
            // The palette index keeps the top 3 bits of red, the top 3 of green and the top 2 of
            // blue. For example, r 255, g 0, b 255 gives 7<<5 | 0<<2 | 3 = 227, and table entry
            // 227 is 255, 0, 255.
            if (kind.palette) {
                *o++ = std::uint8_t((r >> 5) << 5 | (g >> 5) << 2 | (b >> 6));
            } else if (kind.sixteen) {
                // The low bytes carry sensor-like noise, as real 16-bit files do.
                const std::uint32_t n = rng.next();
                *o++ = r, *o++ = std::uint8_t(n), *o++ = g, *o++ = std::uint8_t(n >> 8), *o++ = b,
                *o++ = std::uint8_t(n >> 16);
            } else {
                *o++ = r, *o++ = g, *o++ = b;
                // alpha holds one byte a pixel, row after row, as the index y * w + x reads it.
                if (kind.alpha) *o++ = alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            }
        }
    }
    // One pointer a row into `image` for png_write_image; image must stay alive until
    // png_write_end.
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = &image[rowBytes * std::size_t(y)];
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void LibpngDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    MemReader reader{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error, a truncated file among them, lands here. The read struct is destroyed and
    // the failure is thrown, which the PngSuite loop counts.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng read failed");
    }
    png_set_read_fn(png, &reader, PngReadFromMemory);
    png_read_info(png, info);
    // To 8-bit RGB or RGBA rows.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Makes png_read_image run every Adam7 pass itself, so interlaced files come out as whole
    // rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // The row pointers point straight into out, one rowBytes apart; an RGBA file gives 4 * width
    // bytes a row.
    FreshBuffer(out, rowBytes * h);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out[rowBytes * y];
    png_read_image(png, rows.data());
    // With a null info pointer, whatever follows the image data is read but not kept.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

const std::vector<PngFile>& PngFiles() {
    // A function-local static is built once, on the first call, and kept for the life of the
    // program. RunMemory calls this before forking, so no child builds it.
    static const std::vector<PngFile> files = [] {
        // Order matters: PhotoPngRgb and the RGB check in RunPngDecode both take entry 0 as the
        // plain RGB file.
        const std::vector<std::pair<std::string, PngFileKind>> kinds = {
            {"RGB", {}},
            {"RGBA", {.alpha = true}},
            {"palette", {.palette = true}},
            {"Adam7 RGB", {.adam7 = true}},
            {"16-bit RGB", {.sixteen = true}},
            {"Paeth-only RGB", {.paeth = true}},
        };
        std::vector<PngFile> v;
        for (const auto& [name, kind] : kinds)
            v.push_back({name, kind, LibpngWrite(Photo(), kind)});
        return v;
    }();
    return files;
}

const std::vector<std::uint8_t>& PhotoPngRgb() {
    // The plain RGB file libpng wrote, which the cut and memory sections write to disk as their
    // input.
    return PngFiles()[0].bytes;
}

void RunPngDecode();
void RunPngEncode();
void RunPngThreads();

void RunPng() {
    const Options& o = options();
    // An empty `only` list selects every section; otherwise the name must be listed. Note that
    // pngthreads also runs under pngenc.
    auto listed = [&](const char* name) {
        return o.only.empty() || std::find(o.only.begin(), o.only.end(), name) != o.only.end();
    };
    if (listed("png") || listed("pngdec")) RunPngDecode();
    if (listed("png") || listed("pngenc")) RunPngEncode();
    if (listed("png") || listed("pngenc") || listed("pngthreads")) RunPngThreads();
}

void RunPngDecode() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    const std::size_t pixels = std::size_t(pic.width()) * std::size_t(pic.height());
    Section("PNG decode, " + std::to_string(pic.width()) + " x " + std::to_string(pic.height()) +
            " files written by libpng (peer: png_read_image to RGB/RGBA rows)");
    for (const PngFile& f : PngFiles()) {
        std::vector<std::uint8_t> rows;
        // Our reader and libpng decode the same file bytes on each run, and MedianPair returns the
        // median time of each.
        auto [ours, peer] = MedianPair(
            o.runs,
            [&] {
                quorvel::Picture p = quorvel::ReadPngPicture(f.bytes.data(), f.bytes.size());
                Consume(p.data(), p.bytesPerLine());
            },
            [&] {
                std::vector<std::uint8_t>().swap(rows); // a fresh buffer, as the reader gets
                LibpngDecode(f.bytes.data(), f.bytes.size(), rows);
                Consume(rows.data(), rows.size());
            });
        // The floor: inflating the joined image data, nothing else.
        const std::vector<std::uint8_t> z = JoinedIdat(f.bytes);
        // Room for the widest raw data among these kinds. 8 bytes a pixel is more than 16-bit
        // RGB's 6, and 16 bytes a row leaves room for the filter bytes, including those of Adam7's
        // passes.
        std::vector<std::uint8_t> raw(pixels * 8 + std::size_t(pic.height()) * 16);
        const double floor = MedianOf(o.runs, [&] {
            uLongf n = uLongf(raw.size());
            // uncompress treats the joined IDAT as one zlib stream. A buffer that is too small or
            // a broken stream stops the measurement with an exception.
            if (uncompress(raw.data(), &n, z.data(), uLong(z.size())) != Z_OK)
                throw std::runtime_error("inflate failed");
        });
        char size[64];
        std::snprintf(size, sizeof size, "%.1f MB file", double(f.bytes.size()) / 1e6);
        Report({"decode " + f.name, ours, peer, f.kind.paeth ? 1.0 : 1.15, size});
        Report(
            {"  zlib inflate alone (floor)", floor, peer, std::nullopt, "ratio: floor / libpng"});
    }
    {
        // Same pixels as libpng gives for the plain RGB file.
        const auto& f = PngFiles()[0];
        quorvel::Picture p = quorvel::ReadPngPicture(f.bytes.data(), f.bytes.size());
        std::vector<std::uint8_t> rows;
        LibpngDecode(f.bytes.data(), f.bytes.size(), rows);
        std::size_t diff = 0;
        // Our pixels are 32-bit words with red in bits 16-23, green in 8-15 and blue in 0-7, while
        // libpng's rows are 3 bytes a pixel. The bool adds 0 or 1, so a pixel with any channel
        // different counts once.
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint32_t q = p.data()[i];
            diff += rows[3 * i] != std::uint8_t(q >> 16) ||
                    rows[3 * i + 1] != std::uint8_t(q >> 8) || rows[3 * i + 2] != std::uint8_t(q);
        }
        Note("check: RGB decode equals libpng's: " +
             std::string(diff ? "NO, " + std::to_string(diff) + " pixels differ" : "yes"));
    }

    {
        // PngSuite: many small files of every kind; the broken ones (x*) are left out.
        std::vector<std::vector<std::uint8_t>> suite;
        const std::filesystem::path dir = std::filesystem::path(QUORVEL_TESTDATA) / "pngsuite";
        std::error_code ec;
        // The error_code overload means a missing folder ends the loop without throwing and leaves
        // the suite empty, which is reported below.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            // Only .png files are taken, and names starting with x are skipped.
            if (e.path().extension() == ".png" && name[0] != 'x')
                suite.push_back(ReadWholeFile(e.path().string()));
        }
        if (suite.empty()) {
            Note("PngSuite not found in " + dir.string());
        } else {
            // Each timed run decodes the whole suite this many times.
            const int rounds = o.quick ? 20 : 50;
            std::vector<std::uint8_t> rows;
            std::size_t failures = 0;
            auto [ours, peer] = MedianPair(
                o.runs,
                [&] {
                    for (int r = 0; r < rounds; ++r)
                        for (const auto& f : suite) {
                            // A file that either reader rejects is counted, not fatal. The one
                            // count covers both readers and every run, so the report shows only
                            // the total.
                            try {
                                quorvel::Picture p = quorvel::ReadPngPicture(f.data(), f.size());
                                Consume(p.data(), p.bytesPerLine());
                            } catch (const std::exception&) {
                                ++failures;
                            }
                        }
                },
                [&] {
                    for (int r = 0; r < rounds; ++r)
                        for (const auto& f : suite) {
                            try {
                                // The same rows vector serves every file in this loop.
                                LibpngDecode(f.data(), f.size(), rows);
                            } catch (const std::exception&) {
                                ++failures;
                            }
                        }
                });
            Report({"decode PngSuite (" + std::to_string(suite.size()) + " files) x " +
                        std::to_string(rounds),
                    ours, peer, 1.15,
                    failures ? std::to_string(failures) + " decode failures" : ""});
        }
    }
}

void RunPngEncode() {
    const Options& o = options();
    const quorvel::Picture& pic = Photo();
    Section("PNG encode of the photo as one stream on this thread, Sub filter (peer: zlib deflate "
            "of the same Sub-filtered rows)");
    // The rows the writer filters, prepared once for the deflate-only peer.
    const std::size_t rowBytes = std::size_t(pic.width()) * 3 + 1;
    // Every row is filtered once, rowBytes apart with its filter byte first, which is exactly the
    // input the writer deflates. A width of 1000 gives 3001 bytes a row.
    std::vector<std::uint8_t> filtered(rowBytes * std::size_t(pic.height()));
    {
        std::vector<std::uint8_t> rgb(rowBytes);
        for (int y = 0; y < pic.height(); ++y)
            SubFilterRow(pic.row(y), pic.width(), rgb.data(), &filtered[rowBytes * std::size_t(y)]);
    }
    // deflateBound is the largest output deflate can make of this input; with the margin added,
    // deflateAlone finishes in one Z_FINISH call and deflateRows never runs out of output space.
    std::vector<std::uint8_t> zbuf(deflateBound(nullptr, uLong(filtered.size())) + 1024);
    for (int level : {1, 6, 9}) {
        // Level 9 gets two runs fewer outside quick mode, but never fewer than 3: 7 runs become 5,
        // and 2 become 3.
        const int runs = level == 9 && !o.quick ? std::max(3, o.runs - 2) : o.runs;
        std::size_t ourSize = 0;
        // One sink for every run, as the direct writer keeps one vector: fresh
        // memory would charge page faults to one side only.
        ReservedSink ourSink(filtered.size() + (1u << 20));
        std::vector<std::uint8_t> direct;
        direct.reserve(filtered.size() + (1u << 20));
        auto writeOurs = [&] {
            ourSink.bytes.clear();
            // ourSize keeps the size from the last run for the note.
            WritePngWith(pic, level, SingleStream(), ourSink);
            ourSize = ourSink.bytes.size();
        };
        auto deflateAlone = [&] {
            z_stream zs{};
            // The same parameters as DirectPngWrite.
            deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
            zs.next_in = filtered.data();
            zs.avail_in = uInt(filtered.size());
            zs.next_out = zbuf.data();
            zs.avail_out = uInt(zbuf.size());
            // Because zbuf comes from deflateBound, all the input and output fit in this one call,
            // so any result other than Z_STREAM_END is a failure.
            if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
            deflateEnd(&zs);
        };
        // The same deflate fed one row a call, as a streaming writer must.
        auto deflateRows = [&] {
            z_stream zs{};
            deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
            zs.next_out = zbuf.data();
            zs.avail_out = uInt(zbuf.size());
            for (int y = 0; y < pic.height(); ++y) {
                zs.next_in = &filtered[rowBytes * std::size_t(y)];
                zs.avail_in = uInt(rowBytes);
                // Z_NO_FLUSH lets deflate keep matching across rows; only the calling pattern
                // differs from deflateAlone.
                deflate(&zs, Z_NO_FLUSH);
            }
            if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
            deflateEnd(&zs);
        };
        auto writeDirect = [&] {
            direct.clear();
            DirectPngWrite(pic, level, direct);
        };
        // All four in turn on every run, so that load changes hit each alike.
        std::vector<double> tOurs, tAlone, tRows, tDirect;
        for (int r = 0; r < runs; ++r) {
            tOurs.push_back(TimeMs(writeOurs));
            tAlone.push_back(TimeMs(deflateAlone));
            tRows.push_back(TimeMs(deflateRows));
            tDirect.push_back(TimeMs(writeDirect));
        }
        const double ours = Median(tOurs), peer = Median(tAlone), rowFed = Median(tRows),
                     directMs = Median(tDirect);
        // A fresh write after the timed runs, compared byte for byte with `direct`, which still
        // holds the last direct write.
        ReservedSink sink(filtered.size() + (1u << 20));
        WritePngWith(pic, level, SingleStream(), sink);
        const bool same = sink.bytes == direct;
        char note[96];
        std::snprintf(note, sizeof note, "%.1f MB; same bytes as direct writer: %s",
                      double(ourSize) / 1e6, same ? "yes" : "NO");
        Report({"encode level " + std::to_string(level), ours, peer, 1.05, note});
        Report({"  direct writer (filter+deflate+chunks)", ours, directMs, std::nullopt,
                "ratio: ours / direct"});
        Report({"  deflate fed one row a call", ours, rowFed, std::nullopt,
                "ratio: ours / row-fed deflate"});
    }
}

} // namespace bench

namespace bench {

// The writer as saving uses it (pieces on the threads it takes above the
// threshold) against the single stream it keeps below, by the wall clock.
void RunPngThreads() {
    const Options& o = options();
    const quorvel::Picture& photo = Photo();
    const unsigned threads = quorvel::DefaultDeflateThreads();
    Section("PNG encode on a thread for each CPU the process may use (" + std::to_string(threads) +
            ") vs one stream, Sub filter, wall clock (peer: the single-stream writer)");
    auto compare = [&](const quorvel::Picture& pic, int level, int runs,
                       const quorvel::DeflateWork& work, std::optional<double> budget,
                       const std::string& what) {
        // 4 bytes a pixel of room, more than the 3 a pixel of the raw RGB rows.
        const std::size_t capacity = std::size_t(pic.width()) * std::size_t(pic.height()) * 4;
        ReservedSink ours(capacity), single(capacity);
        // Both sides are timed by the wall clock, because the threaded side's work on other
        // threads does not appear in this thread's CPU time.
        auto [a, b] = MedianPair(
            runs,
            [&] {
                ours.bytes.clear();
                WritePngWith(pic, level, work, ours);
            },
            [&] {
                single.bytes.clear();
                WritePngWith(pic, level, SingleStream(), single);
            },
            Clock::Wall);
        std::vector<std::uint8_t> pixels;
        // libpng decodes the threaded output to 3 bytes a pixel, which are compared with the
        // picture pixel by pixel. The loops stop at the first mismatch.
        LibpngDecode(ours.bytes.data(), ours.bytes.size(), pixels);
        bool same = pixels.size() == std::size_t(pic.width()) * std::size_t(pic.height()) * 3;
        for (int y = 0; same && y < pic.height(); ++y)
            for (int x = 0; same && x < pic.width(); ++x) {
                const std::uint8_t* q =
                    &pixels[(std::size_t(y) * std::size_t(pic.width()) + std::size_t(x)) * 3];
                same = quorvel::Picture::rgb(q[0], q[1], q[2]) == pic.pixel(x, y);
            }
        char note[128];
        // The size difference is relative: a threaded file of 10.1 MB against a single stream of
        // 10.0 MB prints +1.00%.
        std::snprintf(note, sizeof note, "%.2f MB, size %+.2f%% of one stream; libpng reads it: %s",
                      double(ours.bytes.size()) / 1e6,
                      100.0 * (double(ours.bytes.size()) / double(single.bytes.size()) - 1),
                      same ? "yes" : "NO");
        Report({what, a, b, budget, note});
    };
    // DeflateWork{} holds the defaults that saving uses. Only level 6 runs in quick mode.
    compare(photo, 6, o.runs, quorvel::DeflateWork{}, 0.6,
            "encode " + std::to_string(photo.width()) + " x " + std::to_string(photo.height()) +
                " level 6");
    if (o.quick) return;
    for (int level : {1, 9})
        compare(photo, level, std::max(3, o.runs - 2), quorvel::DeflateWork{}, std::nullopt,
                "  the same at level " + std::to_string(level));

    // Where threads start to pay: the writer forced onto pieces at every size,
    // below its smallest piece too.
    Note("below " + std::to_string(quorvel::kThreadedDeflateFrom >> 10) +
         " KiB of filtered rows the writer keeps one stream; here it is made to cut pieces:");
    // threadedFrom 0 and minPieceBytes 1 make the writer cut pieces at every size, even below its
    // normal threshold.
    quorvel::DeflateWork forced;
    forced.threadedFrom = 0;
    forced.minPieceBytes = 1;
    for (const auto& [w, h] : {std::pair{128, 128},
                               {192, 192},
                               {256, 256},
                               {360, 240},
                               {512, 341},
                               {640, 480},
                               {1024, 768}}) {
        const quorvel::Picture pic = MakePhoto(w, h);
        // Filtered bytes are 3 a pixel plus one filter byte a row. For example, 128 x 128 gives
        // 128 * 385 = 49280 bytes, printed as 48 KiB.
        const std::size_t bytes = std::size_t(h) * (std::size_t(w) * 3 + 1);
        compare(pic, 6, 31, forced, std::nullopt,
                "  forced pieces, " + std::to_string(w) + " x " + std::to_string(h) + " (" +
                    std::to_string(bytes >> 10) + " KiB)");
    }
}

} // namespace bench
