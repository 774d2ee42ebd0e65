#pragma once
// A picture whose every pixel differs from its neighbours, and the same with
// the 1:1 dotted frame drawn into it, for the work area's tests: a frame
// pixel left behind or missing shows.

#include "formats/Picture.h"
#include "util/Geometry.h"

#include <cstdint>

namespace quorvel::testing {

// The dots of the frame: the pixel XOR this.
inline constexpr std::uint32_t FrameDot = 0x00ffff7fu;

inline Picture PatternPicture(int width, int height) {
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y,
                       Picture::rgb(std::uint8_t(x * 7), std::uint8_t(y * 5), std::uint8_t(x ^ y)));
    return p;
}

// The picture with the frame of the inclusive rectangle r (ordered, inside):
// every second outline pixel, counted from the top-left corner, XOR FrameDot.
inline Picture WithFrame(Picture p, const TRect& r) {
    for (int y = r.Top; y <= r.Bottom; ++y)
        for (int x = r.Left; x <= r.Right; ++x) {
            const bool outline = x == r.Left || x == r.Right || y == r.Top || y == r.Bottom;
            if (outline && (x - r.Left + y - r.Top) % 2 == 0)
                p.setPixel(x, y, p.pixel(x, y) ^ FrameDot);
        }
    return p;
}

} // namespace quorvel::testing
