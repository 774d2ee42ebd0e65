#pragma once
// The picture file formats the program knows. The save dialog numbers its
// types in its own order and maps them (formats/FileFilters.h).

#include <cstdint>

namespace quorvel {

// AVIF, HEIF and TIFF are only read, never saved.
enum class PictureFormat : std::uint8_t { Gif, Jpeg, Bmp, Png, Webp, Avif, Heif, Tiff };

} // namespace quorvel
