// ZarnUnit: placement arithmetic. Sums on rectangles, durations and window
// placement, on a work area given by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "util/Geometry.h"

namespace quorvel {

// Left <= Right and Top <= Bottom.
TRect NormalizeRect(TRect r);
// The rectangle ordered and clipped to a width x height picture, or
// (-1, -1, -1, -1) when minSize is not 0 and not below both extents.
TRect ClampSelection(TRect r, int width, int height, int minSize);
inline constexpr TRect EmptySelection{-1, -1, -1, -1};
// value * newExtent / oldExtent rounded, and whether the extents differ.
std::pair<int, bool> ScaleToExtent(int oldExtent, int value, int newExtent);
// Minus the absolute value.
int NegAbs(int value);
// A duration in words in the current language.
std::string FormatDuration(std::uint32_t ms, bool withAgo, bool zeroAsDigit);
// The text in double quotes unless it is empty or already starts with one.
std::string QuoteIfNeeded(std::string text);

// Left and top that keep a window inside the work area.
TPoint ClampToWorkArea(const WorkArea& workArea, int left, int top, int width, int height);
// Where PlaceInWorkArea puts a window on one axis; any other mode puts it at
// the near (left or top) edge.
enum PlacementMode : int {
    pmCentre = 0,
    pmRightEdge = 3,  // horizontal only
    pmBottomEdge = 4, // vertical only
};
TPoint PlaceInWorkArea(const WorkArea& workArea, int width, int height, int hMode, int vMode);
// Where a window of this size goes beside an open window (its frame, edges
// inclusive), `gap` pixels away: to its right, else to its left, else below,
// else above, top edges (or left edges) lined up; where none fits, on the
// roomier side. The result always lies inside the work area as far as the
// size allows.
TPoint PlaceBeside(const WorkArea& workArea, const TRect& owner, int width, int height, int gap);
// Centred over the owner when it is larger both ways, else on the work area.
TPoint CenterOverOwner(const WorkArea& workArea, const OwnerPlacement& owner, int width,
                       int height);

} // namespace quorvel
