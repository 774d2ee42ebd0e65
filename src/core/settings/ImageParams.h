#pragma once
// The per-format saving options. Four bytes in a fixed order: the save
// routine and the settings file both rely on it.

#include <cstdint>

namespace quorvel {

#pragma pack(push, 1)
struct tImageParams {
    std::uint8_t JpgQuality; // 0..100
    std::uint8_t PngLevel;   // 0..9; 0 "None", 9 "Best"
    bool PngColor;           // handed to the PNG encoder's transparency flag
    bool GifColor;           // handed to the GIF encoder's transparency flag
};
#pragma pack(pop)
static_assert(sizeof(tImageParams) == 4);

inline constexpr tImageParams DefaultImageParams{100, 6, true, true};

// Format index: the order of the save dialog's filter.
enum class PictureFormat : std::uint8_t { Gif = 1, Jpeg = 2, Bmp = 3, Png = 4 };

} // namespace quorvel
