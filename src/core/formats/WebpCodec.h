#pragma once
// WebP through libwebp: still files (lossy, lossless, with alpha) and the
// first frame of animated ones read into the working picture; pictures
// written lossy or lossless.

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "util/Exception.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// libwebp refused the data or the picture: "WebP error: ..." with its reason.
QUORVEL_DECLARE_EXCEPTION(EWebP, Exception)

// Decodes a still file, or the first frame of an animation composed on its
// canvas; transparency is blended over white. The stored raster, without
// orientation. Beyond 64 megapixels a file must bring a byte for every 1024
// pixels. Throws EWebP for what libwebp refuses (a damaged or truncated
// file), EOutOfResources when the picture does not fit in memory (checked
// before anything that size is allocated).
// With `samples`, a file with alpha also gives its RGBA samples there
// (straight alpha); an opaque one leaves it empty.
Picture ReadWebpPicture(const std::uint8_t* data, std::size_t size,
                        PictureSamples* samples = nullptr);

// The largest width and height a WebP file can hold.
inline constexpr std::int32_t kWebpMaxSide = 16383;

// Throws EOutOfResources ("A WebP picture is at most 16383 pixels ...") for a
// picture wider or higher than kWebpMaxSide.
void RequireWebpSize(const Picture& picture);

// Writes a still WebP file: lossy at `quality` (0..100; anything else is
// taken as 90), or lossless (exactly the picture's pixels; the quality then
// trades time for size, as in libwebp). The same picture and options give
// the same bytes. Throws EOutOfResources for a picture wider or higher than
// kWebpMaxSide before anything is written, EInvalidGraphic for an empty
// picture, EWebP when libwebp fails, and whatever the sink throws. With
// `metadata` (made ready by PrepareMetadataForSave), its profile and Exif go
// in as ICCP and EXIF chunks.
void WriteWebpPicture(const Picture& picture, int quality, bool lossless, ByteSink& out,
                      const PictureMetadata* metadata = nullptr);

// As WriteWebpPicture, with the alpha of `samples` (8 bits, 16-bit samples
// narrowed by NarrowSample) and the colours under it, also where it is 0.
void WriteWebpPicture(const Picture& picture, const PictureSamples& samples, int quality,
                      bool lossless, ByteSink& out, const PictureMetadata* metadata = nullptr);

} // namespace quorvel
