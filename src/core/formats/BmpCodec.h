#pragma once
// Windows bitmaps: our own reader for the files people meet, and the writer
// that saves a picture at today's display depth (32 bits a pixel).

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureRegion.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Reads a BMP file: core (12-byte), OS/2 2.x, info (40-byte) and V4/V5
// headers; 1, 2, 4 and 8 bits with a colour table (an index past the table
// reads as black), RLE4 and RLE8 (pixels a run does not reach stay white),
// 16 and 32 bits as 5-5-5 / blue-green-red-unused or through BITFIELDS masks
// (an alpha mask is blended over white, unless every alpha value is zero), 24 bits; bottom-up and
// top-down rows. Header sizes, counts and offsets are checked against the data before the picture
// is allocated: a malformed or truncated file, an RLE run past its row or past the picture, or
// embedded JPEG/PNG data throws EInvalidGraphic; a picture that does not fit in memory throws
// EOutOfResources. Beyond 64 megapixels an RLE file must bring a byte for every 1024 pixels.
// With `samples`, a picture whose alpha counts also gives its straight 8-bit
// red, green, blue and alpha, so a save can keep the transparency; the
// samples are left empty otherwise.
Picture ReadBmpPicture(const std::uint8_t* data, std::size_t size,
                       PictureSamples* samples = nullptr);

// The window of the picture ReadBmpPicture gives: only the window's rows are
// read (the file is entered at the first of them) and only its columns
// converted, and only those rows must be in the file (all of them when an
// alpha mask makes every row count). RLE data is read up to the window's last
// row in file order, painting only the window's pixels.
// With `samples`, the window's samples as ReadBmpPicture gives them (white and
// opaque outside the picture).
RegionPicture ReadBmpRegion(const std::uint8_t* data, std::size_t size, const PictureWindow& window,
                            PictureSamples* samples = nullptr);

// Writes a bottom-up, uncompressed 32-bit BMP (14-byte file header, 40-byte
// info header, pixels blue, green, red and a zero byte). Throws
// EInvalidGraphic for an empty picture, EOutOfResources when the file would
// exceed the format's 4 GiB, and whatever the sink throws.
void WriteBmpPicture(const Picture& picture, ByteSink& out);

} // namespace quorvel
