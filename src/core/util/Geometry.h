#pragma once
// Plain rectangles and areas shared by the selection, placement and codecs.

#include <cstdint>

namespace quorvel {

// Inclusive or edge rectangle, four signed 32-bit integers as the selection keeps them.
struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
    std::int32_t X = 0, Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    std::int32_t Width = 0, Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// The screen's work area: the desktop without panels.
struct WorkArea {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// The area a window hands to the windows it opens over itself (left, top,
// height, width, in that order).
struct OwnerPlacement {
    std::int32_t Left = 0, Top = 0, Height = 0, Width = 0;
};

} // namespace quorvel
