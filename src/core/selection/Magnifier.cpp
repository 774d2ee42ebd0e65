/*
 * Builds the magnifier view one view pixel at a time, mapping each to a picture cell by floor
 * division so that cells left of and above the centre land correctly. Grid and block lines are
 * laid over picture cells only, and the centre square is outlined twice. The zoom helpers keep the
 * zoom to the fixed list, and PixelWithoutFrame and MagnifierReadout serve the text line.
 */
#include "selection/Magnifier.h"

#include "selection/Selection.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvel {

namespace {

constexpr std::array<int, 5> Zooms{2, 4, 8, 16, 32};
// From this enlargement up a grid line separates the pixels.
constexpr int GridFromZoom = 8;

// Rounds towards minus infinity, for cells left of and above the centre.
int FloorDiv(int a, int b) {
    // For b > 0, FloorDiv(-1, 8) = -1 and FloorDiv(-9, 8) = -2, where plain division would give 0
    // and -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool BeginsBlock(int at, int step, int phase) {
    // True when at - phase is a whole multiple of step, negatives included. With step 8 and phase
    // 3, both 11 and -5 qualify. A step of 0 or less never does.
    return step > 0 && (at - phase) - FloorDiv(at - phase, step) * step == 0;
}

void DrawSquareOutline(Picture& view, int left, int top, int right, int bottom,
                       std::uint32_t colour) {
    const int w = view.width(), h = view.height();
    for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) {
        if (top >= 0 && top < h) view.row(top)[x] = colour;
        if (bottom >= 0 && bottom < h) view.row(bottom)[x] = colour;
    }
    for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y) {
        if (left >= 0 && left < w) view.row(y)[left] = colour;
        if (right >= 0 && right < w) view.row(y)[right] = colour;
    }
}

} // namespace

std::uint32_t MarkRingColour(std::uint32_t pixel) {
    const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    // The weights sum to 1000, so the test is luminance below 128. Pure blue (29070) gets a white
    // ring and pure green (149685) a black one.
    return 299 * r + 587 * g + 114 * b < 128 * 1000 ? 0xffffffffu : 0xff000000u;
}

std::span<const int> MagnifierZooms() {
    return Zooms;
}

int ValidMagnifierZoom(int zoom) {
    return std::find(Zooms.begin(), Zooms.end(), zoom) != Zooms.end() ? zoom : DefaultMagnifierZoom;
}

int StepMagnifierZoom(int zoom, int steps) {
    // An unknown zoom starts from the default's place. From 8 with steps 5, index 2 + 5 is clamped
    // to 4, which gives 32.
    const auto at = std::find(Zooms.begin(), Zooms.end(), ValidMagnifierZoom(zoom)) - Zooms.begin();
    const auto to = std::clamp<std::ptrdiff_t>(at + steps, 0, std::ptrdiff_t(Zooms.size()) - 1);
    return Zooms[std::size_t(to)];
}

void RenderMagnified(const Picture& picture, int cx, int cy, int zoom, Picture& view,
                     const MagnifierColours& colours,
                     const std::optional<ShownBlockLines>& blocks) {
    zoom = std::max(zoom, 1);
    const int w = view.width(), h = view.height();
    // The centre pixel's square starts here.
    const int ox = w / 2 - zoom / 2, oy = h / 2 - zoom / 2;
    const bool grid = zoom >= GridFromZoom;
    for (int y = 0; y < h; ++y) {
        const int cellY = FloorDiv(y - oy, zoom);
        const int sy = cy + cellY;
        const bool rowInside = sy >= 0 && sy < picture.height();
        const bool firstRow = (y - oy - cellY * zoom) == 0;
        const bool gridRow = grid && firstRow;
        const bool blockRow = blocks && firstRow && BeginsBlock(sy, blocks->stepY, blocks->phaseY);
        std::uint32_t* out = view.row(y);
        const std::uint32_t* in = rowInside ? picture.row(sy) : nullptr;
        for (int x = 0; x < w; ++x) {
            const int cellX = FloorDiv(x - ox, zoom);
            const int sx = cx + cellX;
            const bool firstColumn = (x - ox - cellX * zoom) == 0;
            const bool inside = rowInside && sx >= 0 && sx < picture.width();
            std::uint32_t pixel = inside ? in[sx] : colours.background;
            if (inside && (gridRow || (grid && firstColumn))) pixel = colours.grid;
            // Block lines are set after the grid, so where both fall the block colour shows.
            if (inside && (blockRow || (blocks && firstColumn &&
                                        BeginsBlock(sx, blocks->stepX, blocks->phaseX))))
                pixel = colours.blocks;
            out[x] = pixel;
        }
    }
    // The centre pixel's square outlined just outside it, and the ring around
    // that, clipped to the view.
    const bool centreInside = cx >= 0 && cy >= 0 && cx < picture.width() && cy < picture.height();
    const std::uint32_t ring =
        MarkRingColour(centreInside ? picture.pixel(cx, cy) : colours.background);
    // The ring lies one pixel outside the mark, which lies one pixel outside the centre square.
    // DrawSquareOutline clips both to the view.
    DrawSquareOutline(view, ox - 2, oy - 2, ox + zoom + 1, oy + zoom + 1, ring);
    DrawSquareOutline(view, ox - 1, oy - 1, ox + zoom, oy + zoom, colours.mark);
}

std::uint32_t PixelWithoutFrame(const Picture& picture, const std::optional<TRect>& frame, int x,
                                int y) {
    const std::uint32_t pixel = picture.pixel(x, y);
    // XOR with the same value undoes itself, so applying SelectionFrameXor again to a pixel the
    // frame inverted gives back the picture's own colour.
    return frame && FrameInvertsPixel(*frame, x, y) ? pixel ^ SelectionFrameXor : pixel;
}

std::string MagnifierReadout(int x, int y, std::optional<std::uint32_t> colour,
                             std::optional<int> alpha) {
    char text[80];
    // An alpha without a colour is not shown, and the colour is cut to its low 24 bits in every
    // case.
    if (colour && alpha && *alpha != 255)
        std::snprintf(text, sizeof text, "x %d, y %d  #%06X \u03b1%d", x, y,
                      unsigned(*colour & 0xffffffu), *alpha);
    else if (colour)
        std::snprintf(text, sizeof text, "x %d, y %d  #%06X", x, y, unsigned(*colour & 0xffffffu));
    else
        std::snprintf(text, sizeof text, "x %d, y %d", x, y);
    return text;
}

} // namespace quorvel
