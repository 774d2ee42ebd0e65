#pragma once
// The magnifier: the picture around one pixel enlarged into a small view, with
// a grid between the pixels from 8x up and the centre pixel marked; on request
// the lines between a JPEG's blocks too. Outside the picture the view is its
// background alone at every zoom. The cost of a view follows its own
// size, never the picture's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/JpegLosslessCut.h"
#include "formats/Picture.h"
#include "util/Geometry.h"

namespace quorvel {

// The enlargements offered, smallest first; 8 unless the user chose.
std::span<const int> MagnifierZooms();
inline constexpr int DefaultMagnifierZoom = 8;
// `zoom` when it is one of MagnifierZooms, else the default.
int ValidMagnifierZoom(int zoom);
// The zoom `steps` places up (or down, negative) the list, kept within it.
int StepMagnifierZoom(int zoom, int steps);

struct MagnifierColours {
    std::uint32_t background;           // where the view lies outside the picture
    std::uint32_t grid;                 // the lines between the pixels
    std::uint32_t mark;                 // the centre pixel's outline
    std::uint32_t blocks = 0xff00c000u; // the lines between JPEG blocks
};

// The ring drawn around the mark, one pixel further out, so that the mark
// shows on its own colour too: black for a light centre pixel, white for a
// dark one (luminance below half).
std::uint32_t MarkRingColour(std::uint32_t pixel);

// Fills `view` with the picture around (cx, cy), each picture pixel a square of
// `zoom` x `zoom`; the square of (cx, cy) is the one over the view's centre.
// With `blocks`, the first view row and column of every square that begins a
// block are the blocks' colour (at every zoom, over the picture only).
void RenderMagnified(const Picture& picture, int cx, int cy, int zoom, Picture& view,
                     const MagnifierColours& colours,
                     const std::optional<ShownBlockLines>& blocks = std::nullopt);

// The pixel the picture holds at (x, y) with the selection frame (drawn into
// the picture by inverting every second outline pixel of `frame`) taken out:
// the picture's own colour, never the frame's.
std::uint32_t PixelWithoutFrame(const Picture& picture, const std::optional<TRect>& frame, int x,
                                int y);

// The magnifier's bottom line: "x 120, y 45  #3A7FC2"; the position alone
// outside the picture. An `alpha` below 255 (a pixel of a transparent
// source, whose own colour `colour` then is) follows: "#3A7FC2 α128".
std::string MagnifierReadout(int x, int y, std::optional<std::uint32_t> colour,
                             std::optional<int> alpha = std::nullopt);

} // namespace quorvel
