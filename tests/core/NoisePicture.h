#pragma once
// An opaque picture of pseudo-random colours: no two neighbours alike, so an
// average taken over the wrong pixels shows.

#include "formats/Picture.h"

#include <cstdint>

namespace quorvel::testing {

inline Picture NoisePicture(int w, int h, std::uint32_t seed) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            p.setPixel(x, y, 0xff000000u | seed >> 8);
        }
    return p;
}

} // namespace quorvel::testing
