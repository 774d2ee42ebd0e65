#pragma once
// The peer libraries' side of the comparisons, shared between sections.

#include "formats/Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PngFileKind {
    bool alpha = false, palette = false, adam7 = false, sixteen = false, paeth = false;
};

struct PngFile {
    std::string name;
    PngFileKind kind;
    std::vector<std::uint8_t> bytes;
};

// The photo written by libpng in each kind (default filters unless Paeth-only,
// default compression), made on first use.
const std::vector<PngFile>& PngFiles();
std::vector<std::uint8_t> LibpngWrite(const quorvel::Picture& pic, const PngFileKind& kind);
// png_read_image into 8-bit RGB or RGBA rows (palettes expanded, 16 bits stripped).
void LibpngDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

// The photo as a GIF written by giflib (GifQuantizeBuffer + EGifPutLine).
const std::vector<std::uint8_t>& PhotoGif();
// DGifSlurp and the palette lookup into 0xffRRGGBB words.
void GiflibDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& out);

// libjpeg-turbo alone: baseline, JDCT_FLOAT, straight from the picture's BGRX rows.
std::vector<std::uint8_t> LibjpegEncode(const quorvel::Picture& pic, int quality);
// To BGRX words, 16 rows a call, the default DCT.
void LibjpegDecode(const std::uint8_t* data, std::size_t size, std::vector<std::uint32_t>& out);

} // namespace bench
