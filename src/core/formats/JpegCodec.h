#pragma once
// JPEG through libjpeg: baseline files written the way the program always
// wrote them, and every 8-bit file libjpeg decodes read into the working
// picture.

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureRegion.h"
#include "util/Exception.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// libjpeg refused the data or the settings: "JPEG error #%d" with libjpeg's
// message code.
QUORVEL_DECLARE_EXCEPTION(EJPEG, Exception)

// Decodes baseline, progressive and arithmetic-coded files with one
// (grayscale), three (YCbCr or RGB) or four (CMYK, YCCK) components, at full
// size, without colour management or orientation tags. libjpeg's warnings
// (corrupt but decodable data, data that ends early) do not stop the
// picture: what libjpeg makes of it is kept, as libjpeg's own tools do.
// Beyond 64 megapixels a file must bring a byte for every 1024 pixels.
// Throws EJPEG for what libjpeg refuses, EOutOfResources when the picture
// does not fit in memory (checked before anything that size is allocated).
Picture ReadJpegPicture(const std::uint8_t* data, std::size_t size);

// The window of the picture ReadJpegPicture gives. A single-scan file skips
// the rows above the window (their data is still entropy-decoded), converts
// only the window's columns (with an iMCU more on each side, so the edge
// pixels are those of a whole decode) and stops after the window's last row;
// a progressive file is decoded whole and cut.
RegionPicture ReadJpegRegion(const std::uint8_t* data, std::size_t size,
                             const PictureWindow& window);

// The picture's size from the file's header alone; false when libjpeg
// refuses the header.
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::int64_t& width,
                  std::int64_t& height);

// Writes a baseline JFIF file: libjpeg's defaults (YCbCr 4:2:0, standard
// Huffman tables, no restart markers), the floating-point DCT and the
// quality's tables (clamped to 1..100). The same picture and quality give the
// same bytes. With `metadata` (made ready by PrepareMetadataForSave), its
// density goes into the JFIF header and its Exif and profile follow it.
// Throws EJPEG, EInvalidGraphic for an empty picture, and whatever the sink
// throws.
void WriteJpegPicture(const Picture& picture, int quality, ByteSink& out,
                      const PictureMetadata* metadata = nullptr);

} // namespace quorvel
