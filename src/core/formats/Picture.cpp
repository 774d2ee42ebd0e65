#include "formats/Picture.h"

#include "util/Exception.h"
#include "util/SafeSize.h"

#include <algorithm>
#include <string>
#include <sys/mman.h>

namespace quorvel {

Picture::Picture(std::int32_t width, std::int32_t height, std::uint32_t fill) {
    allocate(width, height, &fill);
}

Picture::Picture(std::int32_t width, std::int32_t height, UnsetPixels) {
    allocate(width, height, nullptr);
}

void Picture::allocate(std::int32_t width, std::int32_t height, const std::uint32_t* fill) {
    if (width < 0 || height < 0) throw EOutOfResources("Invalid picture size");
    auto bytes = MulSize(std::size_t(width), std::size_t(height));
    if (bytes) bytes = MulSize(*bytes, 4);
    RequireAllocatable(bytes, "the picture");
    const std::size_t count = std::size_t(width) * std::size_t(height);
    pixels_.reserve(count);
    // Large pictures on huge pages: first touching fresh memory page by page
    // costs more than decoding into it.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (*bytes >= 4 * kHuge) {
        const auto begin = (reinterpret_cast<std::uintptr_t>(pixels_.data()) + kHuge - 1) & ~(kHuge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(pixels_.data()) + *bytes) & ~(kHuge - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    if (fill) pixels_.assign(count, *fill);
    else pixels_.resize(count);
    width_ = width;
    height_ = height;
}

Dib::Dib(std::int32_t width, std::int32_t height, int bitsPerPixel) {
    if (width < 0 || height < 0) throw EOutOfResources("Invalid picture size");
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw EInvalidGraphic("Unsupported bit count " + std::to_string(bitsPerPixel));
    }
    auto rowBits = MulSize(std::size_t(bitsPerPixel), std::size_t(width));
    std::optional<std::size_t> bytes;
    if (rowBits && *rowBits <= SIZE_MAX - 31) bytes = MulSize((*rowBits + 31) / 32 * 4, std::size_t(height));
    RequireAllocatable(bytes, "the picture");
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    stride_ = strideFor(width, bitsPerPixel);
    bits_.assign(*bytes, 0);
    if (bitsPerPixel <= 8) colorTable_.assign(std::size_t(1) << bitsPerPixel, RgbQuad{});
}

Picture DibToPicture(const Dib& dib) {
    // Every depth a Dib can have is converted pixel for pixel below.
    Picture pic(dib.width(), dib.height(), Picture::UnsetPixels{});
    const auto& table = dib.colorTable();
    auto lookup = [&](unsigned index) -> std::uint32_t {
        if (index >= table.size()) return 0xff000000u;
        const RgbQuad& q = table[index];
        return Picture::rgb(q.red, q.green, q.blue);
    };
    const int w = dib.width();
    for (std::int32_t y = 0; y < dib.height(); ++y) {
        const std::uint8_t* s = dib.scanLine(y);
        std::uint32_t* d = pic.row(y);
        switch (dib.bitsPerPixel()) {
        case 1:
            for (int x = 0; x < w; ++x) d[x] = lookup((s[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < w; ++x) d[x] = lookup((s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
            break;
        case 8: {
            std::uint32_t lut[256];
            for (unsigned i = 0; i < 256; ++i) lut[i] = lookup(i);
            for (int x = 0; x < w; ++x) d[x] = lut[s[x]];
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x) {
                unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                d[x] = Picture::rgb(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 3) | (g >> 2)),
                                    std::uint8_t((b << 3) | (b >> 2)));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) d[x] = Picture::rgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
            break;
        case 32:
            for (int x = 0; x < w; ++x) d[x] = Picture::rgb(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
            break;
        }
    }
    return pic;
}

} // namespace quorvel
