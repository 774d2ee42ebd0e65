#pragma once
// The working picture every codec meets on: 32 bits a pixel, rows top-down,
// each pixel a native-endian 0xffRRGGBB word (bytes blue, green, red, 0xff in
// memory), so the display can wrap it without a copy. A new Picture is white,
// as a new bitmap of the display is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quorvel {

// An allocator whose value-less construct leaves the element uninitialised, so
// that a vector can be sized without writing every element first.
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct RgbQuad {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

class Picture {
public:
    Picture() = default;
    // Throws EOutOfResources when the size overflows or exceeds what the
    // system can give.
    Picture(std::int32_t width, std::int32_t height, std::uint32_t fill = 0xffffffffu);
    // For a reader that writes every pixel before anyone sees the picture:
    // leaves the pixels unset, which saves writing the whole picture twice.
    struct UnsetPixels {};
    Picture(std::int32_t width, std::int32_t height, UnsetPixels);

    std::int32_t width() const noexcept { return width_; }
    std::int32_t height() const noexcept { return height_; }
    bool empty() const noexcept { return pixels_.empty(); }
    std::size_t bytesPerLine() const noexcept { return std::size_t(width_) * 4; }

    std::uint32_t* row(std::int32_t y) noexcept { return pixels_.data() + std::size_t(y) * width_; }
    const std::uint32_t* row(std::int32_t y) const noexcept {
        return pixels_.data() + std::size_t(y) * width_;
    }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const noexcept { return row(y)[x]; }
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t v) noexcept { row(y)[x] = v; }
    std::uint32_t* data() noexcept { return pixels_.data(); }
    const std::uint32_t* data() const noexcept { return pixels_.data(); }

    static constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
        return 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
    }

private:
    void allocate(std::int32_t width, std::int32_t height, const std::uint32_t* fill);

    std::int32_t width_ = 0, height_ = 0;
    std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> pixels_;
};

} // namespace quorvel
