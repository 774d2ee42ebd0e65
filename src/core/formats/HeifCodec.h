#pragma once
// HEIC, HEIF and AVIF files through libheif: the primary image read into the
// working picture.

#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "util/Exception.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// libheif refused the data: "HEIF error: ..." with its reason.
QUORVEL_DECLARE_EXCEPTION(EHeif, Exception)

// Decodes the primary image, transparency blended over white. With
// `transformations` the container's rotation, mirroring and crop are applied
// (the picture as it is meant to be seen); without, the stored raster. Exif
// inside the file is never applied on top. Beyond 64 megapixels a file must
// bring a byte for every 1024 pixels. Throws EHeif for what libheif refuses
// (a damaged or truncated file, a missing decoder), EOutOfResources when the
// picture does not fit in memory (checked before decoding).
// With `samples`, a picture with (not premultiplied) alpha that is less than
// opaque somewhere also gives its 8-bit RGBA samples there, and a picture
// deeper than 8 bits its 16-bit RGB or RGBA samples.
Picture ReadHeifPicture(const std::uint8_t* data, std::size_t size, bool transformations,
                        PictureSamples* samples = nullptr);

} // namespace quorvel
