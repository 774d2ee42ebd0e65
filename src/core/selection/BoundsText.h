#pragma once
// A selection's bounds as text: the geometry "WxH+X+Y" that Copy bounds puts on
// the clipboard and quorvel-cut --crop reads (the form image tools take), and
// the "L,T,R,B" list the settings keep.

#include <optional>
#include <string>
#include <string_view>

#include "util/Geometry.h"

namespace quorvel {

// "100x50+10+20" for the inclusive rectangle 10,20..109,69; a negative offset
// reads "-10". The rectangle is normalized first.
std::string GeometryText(const TRect& r);
// Width and height of at least 1; each offset "+N", "-N" or "+-N". Nothing for
// anything else, or for a rectangle whose far edge is beyond 32-bit coordinates.
std::optional<TRect> ParseGeometry(std::string_view text);

// "L,T,R,B", the rectangle as it is.
std::string BoundsListText(const TRect& r);
std::optional<TRect> ParseBoundsList(std::string_view text);

// The selection as a screen reader tells it, in the language in force:
// "Selection: left 10, top 20, width 100, height 50" for 10,20..109,69
// (normalized first), or "No selection".
std::string SelectionSpokenText(const std::optional<TRect>& selection);

} // namespace quorvel
