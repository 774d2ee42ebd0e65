#pragma once
// The Exif block of a saved block: what the source's Exif says, without
// what would be wrong or too telling about the block (libexiv2).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct ExifCleanOptions {
    // The picture was turned upright: its Exif orientation becomes 1. Off, the
    // orientation stays as it was (the block is the stored raster's).
    bool resetOrientation = true;
    // GPS stays; off, the GPS directory and its pointer go.
    bool keepLocation = false;
    // The block's size, written to PixelXDimension / PixelYDimension.
    std::int32_t width = 0, height = 0;
};

// The Exif block (from its TIFF header on) with the orientation and the pixel
// dimensions set, the thumbnail directory (IFD1, which shows the whole
// picture, including what was cut away) removed and GPS removed unless kept.
// Empty, with `problem` saying why, when libexiv2 cannot read the block; never
// throws but for memory.
std::vector<std::uint8_t> CleanExif(const std::uint8_t* data, std::size_t size,
                                    const ExifCleanOptions& options, std::string* problem);

} // namespace quorvel
