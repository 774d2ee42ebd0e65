/*
 * Builds a Picture's pixel buffer: both constructors go through allocate, which checks the size,
 * reserves width x height words and advises huge pages for large buffers. It then fills every word
 * with one colour or, through the default-initialising allocator, leaves them unset.
 */
#include "formats/Picture.h"

#include "util/Exception.h"
#include "util/SafeSize.h"

#include <algorithm>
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
    // The byte count is width x height x 4, multiplied with overflow checks before anything is
    // reserved.
    auto bytes = MulSize(std::size_t(width), std::size_t(height));
    if (bytes) bytes = MulSize(*bytes, 4);
    RequireAllocatable(bytes, "the picture");
    const std::size_t count = std::size_t(width) * std::size_t(height);
    pixels_.reserve(count);
    // Large pictures on huge pages: first touching fresh memory page by page
    // costs more than decoding into it.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    // From 8 MiB on, only the 2 MiB-aligned span inside the buffer is advised: a 4000 x 3000
    // picture is 48,000,000 bytes and qualifies.
    if (*bytes >= 4 * kHuge) {
        const auto begin =
            (reinterpret_cast<std::uintptr_t>(pixels_.data()) + kHuge - 1) & ~(kHuge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(pixels_.data()) + *bytes) & ~(kHuge - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    if (fill)
        pixels_.assign(count, *fill);
    else
        pixels_.resize(count);
    width_ = width;
    height_ = height;
}

} // namespace quorvel
