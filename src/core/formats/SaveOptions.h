#pragma once
// The per-format saving options. Four bytes in a fixed order: the save
// routine and the settings file both rely on it.

#include <cstdint>

namespace quorvel {

#pragma pack(push, 1)
struct tImageParams {
    std::uint8_t JpgQuality; // 0..100
    std::uint8_t PngLevel;   // 0..9; 0 "None", 9 "Best"
    bool PngColor;           // "Save color transparency": PNG keeps the alpha
    bool GifColor;           // "Save color transparency": GIF codes clear pixels transparent
};
#pragma pack(pop)
static_assert(sizeof(tImageParams) == 4);

inline constexpr tImageParams DefaultImageParams{100, 6, true, true};

// WebP saving, kept apart from the four bytes above, whose layout the
// settings file fixes. A quality outside 0..100 is written as 90.
struct WebpSaveOptions {
    int Quality = 90;
    bool Lossless = false;
    bool Color = true; // "Save color transparency": the alpha kept
};

} // namespace quorvel
