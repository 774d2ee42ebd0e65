#pragma once
// What a picture file says about its colours, its photo and its resolution,
// read from the file's bytes: the ICC profile, the Exif block, the colour
// description by code points, PNG's colour chunks and the resolution.

#include "formats/PictureFacts.h"
#include "formats/PictureFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// Larger blocks are left out: no real profile or Exif block comes near.
inline constexpr std::size_t kMaxIccBytes = 16u << 20;
inline constexpr std::size_t kMaxExifBytes = 4u << 20;

// The metadata of a JPEG (APP0 JFIF density, APP1 Exif, APP2 ICC in one or
// more segments), PNG (iCCP, eXIf, pHYs, sRGB, gAMA, cHRM, cICP), WebP (ICCP,
// EXIF), TIFF (ICC, the photo's Exif tags, resolution) or HEIF/AVIF file
// (ICC or the nclx colour description, Exif). Never throws but for memory: a
// damaged or oversized block is left out and `problems` (when given) gets a
// sentence saying which and why. GIF and BMP give nothing.
PictureMetadata ReadPictureMetadata(PictureFormat format, const std::uint8_t* data,
                                    std::size_t size, std::vector<std::string>* problems = nullptr);

// Why the bytes are no usable ICC profile (its header, tag table or what
// lcms2 makes of it), or "" when they are one.
std::string IccProfileProblem(const std::uint8_t* data, std::size_t size);

// libexiv2 quiet (it prints its warnings to stderr otherwise), once a process.
void PrepareExiv2();

} // namespace quorvel
