#pragma once
// TIFF through libtiff: the first page read into the working picture.

#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "util/Exception.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// libtiff refused the data: "TIFF error: ..." with libtiff's first message.
QUORVEL_DECLARE_EXCEPTION(ETiff, Exception)

// Decodes the first page as libtiff's RGBA interface does: 1 to 16 bits a
// sample, bilevel, grey, palette, RGB, RGBA, CMYK, YCbCr; the compressions
// libtiff was built with (none, PackBits, LZW, Deflate, JPEG, CCITT, ...).
// Transparency is blended over white. The stored raster, without the
// Orientation tag. libtiff's messages are never printed. Beyond 64
// megapixels a file must bring a byte for every 1024 pixels. Throws ETiff for
// what libtiff refuses or reports as an error (a damaged or truncated file),
// EOutOfResources when the picture does not fit in memory (checked before
// anything that size is allocated).
// With `samples`, a stripped page of 8- or 16-bit grey or RGB samples in one
// plane, with or without unassociated alpha, that has transparency, 16 bits or
// grey also gives them there as stored; any other page leaves it empty.
Picture ReadTiffPicture(const std::uint8_t* data, std::size_t size,
                        PictureSamples* samples = nullptr);

} // namespace quorvel
