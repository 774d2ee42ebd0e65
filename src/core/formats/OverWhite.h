#pragma once
// Blending a partly transparent pixel over the white a new Picture holds;
// shared by the readers of formats that carry alpha.

#include "formats/Picture.h"

#include <cstdint>

namespace quorvel {

// c * a / 255 + 255 - a, rounded to nearest: exact at both ends (alpha 0
// gives white, 255 the colour itself).
inline std::uint8_t BlendChannelOverWhite(unsigned c, unsigned a) noexcept {
    unsigned t = c * a + 255u * (255u - a) + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

inline std::uint32_t OverWhite(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a) noexcept {
    return Picture::rgb(BlendChannelOverWhite(r, a), BlendChannelOverWhite(g, a),
                        BlendChannelOverWhite(b, a));
}

// A pixel word 0xAARRGGBB (straight, not premultiplied alpha) made opaque.
inline std::uint32_t ArgbOverWhite(std::uint32_t p) noexcept {
    const unsigned a = p >> 24;
    if (a == 255) return p;
    return OverWhite(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), std::uint8_t(a));
}

} // namespace quorvel
