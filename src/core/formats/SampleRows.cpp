/*
 * Gives the exact-sample buffer (PictureSamples) its shared operations: making a white, opaque
 * buffer, reading a channel or a pixel as 8-bit ARGB, finding a transparent pixel, cutting a
 * rectangle and turning by an orientation code. Each routine finds pixel (x, y) at SampleRow(s, y)
 * + x × PixelBytes. CutSamples and OrientSamples build their results with NewSamples and copy
 * whole pixels into them. Nothing here checks coordinates, so callers keep x, y and c inside the
 * buffer.
 */
#include "formats/SampleRows.h"

#include "util/Exception.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quorvel {

namespace {

// Channels times bytes per sample, e.g. four channels at depth 16 take 4 × 2 = 8 bytes.
std::size_t PixelBytes(const PictureSamples& s) noexcept {
    return std::size_t(s.channels()) * (s.depth / 8u);
}

} // namespace

PictureSamples NewSamples(SampleLayout layout, int depth, std::int32_t width, std::int32_t height) {
    PictureSamples s;
    s.layout = layout;
    // Any depth other than 16 is stored as 8, so later tests only tell 16 from the rest.
    s.depth = std::uint8_t(depth == 16 ? 16 : 8);
    // A zero or negative side returns at once, with only layout and depth set and nothing
    // allocated.
    if (width <= 0 || height <= 0) return s;
    s.width = width;
    s.height = height;
    // RequireAllocatable judges the byte count before assign allocates, so an impossible size
    // throws there instead of being attempted.
    const auto bytes = MulSize(s.bytesPerLine(), std::size_t(height));
    RequireAllocatable(bytes, "the picture's samples");
    try {
        // White and opaque is every byte at its largest, at either depth.
        s.bytes.assign(*bytes, 0xff);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory for the picture's samples");
    }
    return s;
}

std::uint32_t SampleAt(const PictureSamples& s, std::int32_t x, std::int32_t y, int c) noexcept {
    const std::uint8_t* p = SampleRow(s, y) + std::size_t(x) * PixelBytes(s);
    if (s.depth == 16) {
        std::uint16_t v;
        // Two bytes per channel in machine order; memcpy reads them at any offset without an
        // alignment need.
        std::memcpy(&v, p + 2 * c, 2);
        return v;
    }
    return p[c];
}

std::uint32_t SampleArgb(const PictureSamples& s, std::int32_t x, std::int32_t y) noexcept {
    auto at = [&](int c) -> std::uint32_t {
        const std::uint32_t v = SampleAt(s, x, y, c);
        // 16-bit channels are narrowed, e.g. a grey sample of 32768 becomes 128 and the pixel
        // 0xFF808080; 8-bit ones pass through.
        return s.depth == 16 ? NarrowSample(v) : v;
    };
    std::uint32_t r, g, b, a = 255;
    switch (s.layout) {
    case SampleLayout::Grey:
        r = g = b = at(0);
        break;
    case SampleLayout::GreyAlpha:
        r = g = b = at(0);
        a = at(1);
        break;
    case SampleLayout::Rgb:
        r = at(0), g = at(1), b = at(2);
        break;
    default:
        r = at(0), g = at(1), b = at(2), a = at(3);
        break;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

bool SamplesHaveTransparency(const PictureSamples& s) noexcept {
    if (!HasAlpha(s.layout) || s.empty()) return false;
    // Alpha is taken as the last channel; the scan stops at the first value below full, so only
    // wholly opaque samples are read to the end.
    const int alpha = s.channels() - 1;
    const std::uint32_t opaque = s.depth == 16 ? 0xffff : 0xff;
    for (std::int32_t y = 0; y < s.height; ++y)
        for (std::int32_t x = 0; x < s.width; ++x)
            if (SampleAt(s, x, y, alpha) != opaque) return true;
    return false;
}

PictureSamples CutSamples(const PictureSamples& s, const TRect& rect) {
    if (s.empty()) return {};
    const std::int64_t left = std::min(rect.Left, rect.Right),
                       top = std::min(rect.Top, rect.Bottom);
    // 64-bit arithmetic keeps corners at the int32 extremes from overflowing; Left = 5, Right = 2
    // gives left = 2 and width 4.
    const std::int64_t width = std::int64_t(std::max(rect.Left, rect.Right)) - left + 1;
    const std::int64_t height = std::int64_t(std::max(rect.Top, rect.Bottom)) - top + 1;
    if (width > INT32_MAX || height > INT32_MAX) throw EOutOfResources("Selection too large");
    PictureSamples block = NewSamples(s.layout, s.depth, std::int32_t(width), std::int32_t(height));
    const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, s.width);
    const std::int64_t y1 = std::min<std::int64_t>(top + height, s.height);
    // Only the overlap is copied: with a 3-pixel-wide source, that block gets source column 2 in
    // its column 0; a rectangle wholly outside stays white.
    if (x0 >= x1 || y0 >= y1) return block;
    const std::size_t pixel = PixelBytes(s), bytes = std::size_t(x1 - x0) * pixel;
    for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(SampleRow(block, std::int32_t(y - top)) + std::size_t(x0 - left) * pixel,
                    SampleRow(s, std::int32_t(y)) + std::size_t(x0) * pixel, bytes);
    return block;
}

PictureSamples OrientSamples(PictureSamples s, int orientation) {
    if (orientation < 2 || orientation > 8 || s.empty()) return s;
    const std::int32_t w = s.width, h = s.height;
    const std::size_t pixel = PixelBytes(s);
    // Codes 5 to 8 swap the sides: with code 6 a 4 × 2 source gives a 2 × 4 result whose pixel (0,
    // 0) comes from the source's (0, 1).
    const bool swapped = orientation >= 5;
    PictureSamples out = NewSamples(s.layout, s.depth, swapped ? h : w, swapped ? w : h);
    // Where the turned picture's pixel (x, y) is stored, as OrientPicture reads it.
    for (std::int32_t y = 0; y < out.height; ++y) {
        std::uint8_t* d = SampleRow(out, y);
        for (std::int32_t x = 0; x < out.width; ++x, d += pixel) {
            std::int32_t sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            case 6:
                sx = y, sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            default:
                sx = w - 1 - y, sy = x;
                break;
            }
            std::memcpy(d, SampleRow(s, sy) + std::size_t(sx) * pixel, pixel);
        }
    }
    return out;
}

} // namespace quorvel
