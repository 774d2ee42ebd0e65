#pragma once
// Reading and writing the program's cursor files from memory: static cursors
// (.cur, the icon directory with type 2) and animated cursors (RIFF "ACON").
// Nothing is ever written to disk to load a cursor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/Exception.h"

namespace quorvel {

// A cursor or animated-cursor file that cannot be read.
QUORVEL_DECLARE_EXCEPTION(EInvalidCursor, Exception)

// One decoded cursor picture, top-down, 0xAARRGGBB (alpha 0 or 255 unless the
// file carries an alpha channel).
struct CursorFrame {
    int Width = 0;  // 1..MaxCursorExtent
    int Height = 0; // 1..MaxCursorExtent
    int HotX = 0, HotY = 0;
    std::vector<std::uint32_t> Pixels;
};

// An animated cursor: one entry of Sequence and Rates per step shown.
struct AnimatedCursor {
    std::vector<CursorFrame> Frames;
    std::vector<std::uint32_t> Sequence; // each < Frames.size()
    std::vector<std::uint32_t> Rates;    // display time of each step in 1/60 s
};

inline constexpr int MaxCursorExtent = 256;
inline constexpr std::uint32_t MaxAnimationFrames = 1024;
inline constexpr std::uint32_t MaxAnimationSteps = 4096;

// True when the data starts like a RIFF "ACON" file.
bool IsAnimatedCursorData(std::span<const std::uint8_t> data);
// The largest picture of a .cur (or .ico) file with its hot spot.
CursorFrame ReadCursorFile(std::span<const std::uint8_t> data);
// Every frame, the step order and the step rates of a RIFF "ACON" file.
AnimatedCursor ReadAnimatedCursor(std::span<const std::uint8_t> data);

// A 16-colour picture as our cursor files store it.
struct IndexedCursorImage {
    int Width = 32, Height = 32;
    int HotX = 0, HotY = 0;
    std::array<std::uint32_t, 16> Palette{}; // 0x00RRGGBB
    std::vector<std::uint8_t> Indices;       // Width * Height, top-down, each 0..15
    std::vector<std::uint8_t> Transparent;   // Width * Height, 1 where the screen shows through
};

// A .cur file of one 4-bit picture.
std::vector<std::uint8_t> WriteCursorFile(const IndexedCursorImage& image);
// A RIFF "ACON" file of the frames; sequence and rates hold one entry per step.
// A "seq " chunk is written only when the order is not 0, 1, 2, ... and a
// "rate" chunk only when the rates differ from step to step.
std::vector<std::uint8_t> WriteAnimatedCursor(const std::vector<IndexedCursorImage>& frames,
                                              const std::vector<std::uint32_t>& sequence,
                                              const std::vector<std::uint32_t>& rates);

} // namespace quorvel
