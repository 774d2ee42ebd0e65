#pragma once
// Blending a partly transparent pixel over the white a new Picture holds;
// shared by the readers of formats that carry alpha.

#include "formats/Picture.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ArgbOverWhite over a row of 0xAARRGGBB words, in place. Every product fits
// 16-bit lanes (c * a + 255 * (255 - a) + 128 <= 65153), so SSE2 blends four
// pixels at a time with exactly the scalar result.
inline void BlendArgbRowOverWhite(std::uint32_t* p, std::size_t count) noexcept {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255),
                  c128 = _mm_set1_epi16(128), opaque = _mm_set1_epi32(int(0xff000000u));
    auto blend = [&](__m128i v) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
        __m128i t =
            _mm_add_epi16(_mm_mullo_epi16(v, a), _mm_mullo_epi16(c255, _mm_sub_epi16(c255, a)));
        t = _mm_add_epi16(t, c128);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        const __m128i out =
            _mm_packus_epi16(blend(_mm_unpacklo_epi8(v, zero)), blend(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_or_si128(out, opaque));
    }
#endif
    for (; x < count; ++x) p[x] = ArgbOverWhite(p[x]);
}

} // namespace quorvel
