#pragma once
// The source's exact samples (PictureSamples) as the readers, the block cut
// and the writers handle them: one narrowing rule for 16-bit samples, the
// block of a rectangle, turning upright, and a pixel as 8-bit ARGB.

#include "formats/PictureFacts.h"
#include "util/Geometry.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// A 16-bit sample shown in 8 bits, rounded to nearest: the one rule every
// reader narrows by, so that the same picture gives the same shown pixels
// from a PNG and from a TIFF file.
constexpr std::uint8_t NarrowSample(std::uint32_t v) noexcept {
    return std::uint8_t((v * 255u + 32767u) / 65535u);
}

constexpr bool HasAlpha(SampleLayout layout) noexcept {
    return layout == SampleLayout::GreyAlpha || layout == SampleLayout::Rgba;
}

constexpr bool IsGrey(SampleLayout layout) noexcept {
    return layout == SampleLayout::Grey || layout == SampleLayout::GreyAlpha;
}

// Samples of the given shape, white and opaque. Throws EOutOfResources when
// they do not fit in memory (checked before allocating).
PictureSamples NewSamples(SampleLayout layout, int depth, std::int32_t width, std::int32_t height);

inline std::uint8_t* SampleRow(PictureSamples& s, std::int32_t y) noexcept {
    return s.bytes.data() + std::size_t(y) * s.bytesPerLine();
}
inline const std::uint8_t* SampleRow(const PictureSamples& s, std::int32_t y) noexcept {
    return s.bytes.data() + std::size_t(y) * s.bytesPerLine();
}

// Channel `c` of pixel (x, y) at its own depth.
std::uint32_t SampleAt(const PictureSamples& s, std::int32_t x, std::int32_t y, int c) noexcept;

// Pixel (x, y) as a straight-alpha word 0xAARRGGBB, 16-bit samples narrowed
// by NarrowSample, grey spread over red, green and blue.
std::uint32_t SampleArgb(const PictureSamples& s, std::int32_t x, std::int32_t y) noexcept;

// Whether any pixel is less than opaque (false for layouts without alpha).
bool SamplesHaveTransparency(const PictureSamples& s) noexcept;

// The samples of the inclusive rectangle (corners in either order), as
// CopySelectionBlock cuts the shown picture: white and opaque outside.
// Empty samples give empty samples. Throws EOutOfResources.
PictureSamples CutSamples(const PictureSamples& s, const TRect& rect);

// The samples turned and mirrored as OrientPicture turns the shown picture.
PictureSamples OrientSamples(PictureSamples s, int orientation);

} // namespace quorvel
