#pragma once
// Pictures stored turned or mirrored, with a note of how to show them: the
// Exif orientation (1 upright, 2 mirrored, 3 turned half way, 4 flipped,
// 5 transposed, 6 turned a quarter clockwise to show, 7 transversed, 8 a
// quarter anticlockwise), found in JPEG, PNG, WebP and TIFF files.

#include "formats/Picture.h"
#include "formats/PictureFormat.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The orientation (1..8) in a TIFF structure: an Exif block (with or without
// its "Exif\0\0" prefix) or a whole TIFF file, either byte order; the
// Orientation tag of the first directory. 1 when there is none, or when the
// data is cut short or holds a value outside 1..8. Never reads past `size`.
int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept;

// The orientation a file of the format records: JPEG's APP1 Exif segment,
// PNG's eXIf chunk, WebP's EXIF chunk, TIFF's Orientation tag. 1 for other
// formats, files without one and files too damaged to tell.
int FileOrientation(PictureFormat format, const std::uint8_t* data, std::size_t size) noexcept;

// The picture as it is meant to be seen: the stored raster turned and
// mirrored as `orientation` says (values outside 2..8 leave it as it is).
// Throws EOutOfResources when the turned copy does not fit in memory.
Picture OrientPicture(Picture picture, int orientation);

} // namespace quorvel
