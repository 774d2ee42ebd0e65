#pragma once
// What a picture file says about its pixels beyond the 8-bit opaque picture
// the display shows: the exact samples (transparency, 16-bit depth, grey),
// the colour profile, the photo information and the resolution. They travel
// with the picture from the reader to the writers and the clipboard, so a
// saved block is the source's own data.

#include "formats/Picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// How the source stores its samples. The shown Picture is derived from them.
enum class SampleLayout : std::uint8_t { Grey, GreyAlpha, Rgb, Rgba };

// The source's exact samples, kept only when the shown picture cannot hold
// them (alpha, 16 bits, grey: an opaque 8-bit RGB source keeps none). Rows
// top-down, channels interleaved in `layout` order, each sample 8 or 16 bits
// (16-bit samples as native-endian uint16, not premultiplied).
struct PictureSamples {
    SampleLayout layout = SampleLayout::Rgb;
    std::uint8_t depth = 8; // 8 or 16
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    bool empty() const noexcept { return bytes.empty(); }
    int channels() const noexcept {
        return layout == SampleLayout::Grey        ? 1
               : layout == SampleLayout::GreyAlpha ? 2
               : layout == SampleLayout::Rgb       ? 3
                                                   : 4;
    }
    std::size_t bytesPerLine() const noexcept {
        return std::size_t(width) * channels() * (depth / 8);
    }
};

// Dots per unit; a unit of None gives only the aspect ratio.
struct PictureResolution {
    enum class Unit : std::uint8_t { None, Inch, Centimetre };
    double x = 0, y = 0;
    Unit unit = Unit::None;
};

// A colour description by code points (ITU-T H.273), as HEIF/AVIF and PNG's
// cICP give it.
struct ColourCodePoints {
    std::uint8_t primaries = 2, transfer = 2, matrix = 2; // 2: unspecified
    bool fullRange = true;
};

// PNG's colour chunks, carried as they were.
struct PngColourChunks {
    std::optional<std::uint8_t> srgbIntent;                     // sRGB
    std::optional<std::uint32_t> gamma;                         // gAMA, times 100000
    std::optional<std::array<std::uint32_t, 8>> chromaticities; // cHRM, times 100000
};

struct PictureMetadata {
    std::vector<std::uint8_t> icc;  // the embedded ICC profile, unchanged
    std::vector<std::uint8_t> exif; // Exif from its TIFF header on ("II*\0" / "MM\0*")
    std::optional<PictureResolution> resolution;
    std::optional<ColourCodePoints> codePoints;
    PngColourChunks pngColour;
    // What the file held but could not be kept (a damaged profile or Exif),
    // a sentence each saying why.
    std::vector<std::string> leftOut;

    bool empty() const noexcept {
        return icc.empty() && exif.empty() && !resolution && !codePoints && !pngColour.srgbIntent &&
               !pngColour.gamma && !pngColour.chromaticities;
    }
};

// The picture and what its file says about it, as one value.
struct SourcePicture {
    Picture shown;          // 8 bits, opaque, transparency over white
    PictureSamples samples; // empty when `shown` holds the source exactly
    PictureMetadata metadata;
    // The Exif orientation the picture was turned upright from (1: none, or
    // not turned because upright was off).
    std::uint8_t turnedFrom = 1;
    // Opened with the file's orientation applied: a save says Orientation 1
    // then, whatever the upright setting has become since.
    bool openedUpright = false;
};

} // namespace quorvel
