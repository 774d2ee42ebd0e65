#pragma once
// The zoom levels of the work area and the mapping between its screen pixels
// and the picture's.
//
// A level is a power of two, 2^exponent screen pixels a picture pixel side,
// from 1/16 to 32: doubling steps keep every picture pixel a square of whole
// screen pixels when zoomed in, and every screen pixel a square block of
// whole picture pixels when zoomed out, so a screen pixel always stands for
// whole picture pixels and a selection's edges always fall on cell
// boundaries. Fit is not a level of its own but the largest level at which the
// picture fits (FitExponent): an exact fit factor would make cells of uneven
// widths, and the frame of a selection would stand on no cell boundary.
//
// Coordinates: "content" is the zoomed picture's own plane, (0, 0) its top
// left; a viewport point is the content point minus the scroll offsets. The
// window hands whole screen pixels (Qt's position floored, as the 1:1 control
// does today), so at 1:1 every function here gives exactly what the control
// gives now.

#include <cstdint>
#include <optional>
#include <string>

#include "util/Geometry.h"

namespace quorvel {

inline constexpr int MinZoomExponent = -4; // 1/16
inline constexpr int MaxZoomExponent = 5;  // 32

// The next level in or out, held at the ends.
int ZoomInExponent(int exponent);
int ZoomOutExponent(int exponent);
// The status bar's zoom: "100%", "25%", "6.25%", "3200%".
std::string ZoomPercentText(int exponent);

// How many screen pixels `extent` picture pixels take: at zoom-out the last
// screen pixel may stand for a partial block (ceil).
std::int64_t ZoomedExtent(std::int32_t extent, int exponent);
// The largest level at which the whole picture fits the view, up to 32 for a
// small picture; 1/16 when even that does not fit. An empty view fits nothing
// either: 1/16.
int FitExponent(TSize picture, TSize view);

// One axis, content coordinates. The picture pixel a screen pixel falls in:
// floor(screen / 2^exponent). Zoomed in, the cell under the pointer; zoomed
// out, the first (left or top) picture pixel of the block the screen pixel
// shows: one rule at every level, and the inverse of CellStart. Not clamped:
// left of or above the picture is negative, as at 1:1.
std::int32_t PictureAt(std::int64_t screen, int exponent);
// The first screen pixel of a picture pixel's cell (zoomed in), or the screen
// pixel whose block holds the picture pixel (zoomed out).
std::int64_t CellStart(std::int64_t pixel, int exponent);

// A screen rectangle, edges exclusive on the right and bottom.
struct ScreenRect {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
    bool contains(std::int64_t x, std::int64_t y) const noexcept {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// What the work area shows: the picture at a level, scrolled.
struct ZoomView {
    TSize picture;
    TSize view; // the viewport, screen pixels
    int exponent = 0;
    std::int64_t scrollX = 0, scrollY = 0; // the content point at the viewport's top left

    std::int64_t contentWidth() const { return ZoomedExtent(picture.Width, exponent); }
    std::int64_t contentHeight() const { return ZoomedExtent(picture.Height, exponent); }
};

// The scroll offsets held inside the content: 0 .. content - view, 0 when the
// content is smaller than the view.
ZoomView ClampScroll(ZoomView view);

// The picture pixel under a viewport pixel, not clamped (a drag past the edge
// goes on outside the picture, as at 1:1).
TPoint PixelAt(const ZoomView& view, std::int64_t x, std::int64_t y);
// The same held inside the picture (for a picture of at least one pixel).
TPoint ClampToPicture(TPoint pixel, TSize picture);

// The selection a press and a release make: the ordered inclusive rectangle
// whose corners are the two pixels under them, as the 1:1 control's drag
// leaves it (Selection::ImageMouseDown / ImageMouseUp, then NormalizeRect).
TRect DragSelection(const ZoomView& view, TPoint press, TPoint release);

// The viewport rectangle of the cells of an inclusive picture rectangle
// (corners in either order): zoomed in, whole cells; zoomed out, every screen
// pixel that shows a pixel of it.
ScreenRect CellsOnScreen(const ZoomView& view, const TRect& pixels);
// Where the selection's frame goes on the screen: the cells of its drawable
// rectangle (DrawableFrame: clipped to the picture, nothing when too thin), so
// its outer edges lie on cell boundaries. At 1:1 its one-pixel inner ring is
// exactly the outline the 1:1 frame inverts.
std::optional<ScreenRect> FrameOnScreen(const ZoomView& view, const TRect& selection);

// The view at another level, scrolled so that the viewport pixel (x, y) still
// shows the picture pixel it showed (zoomed in: that pixel's cell; zoomed
// out: the block holding it), as far as the clamped scroll allows.
ZoomView ZoomAround(const ZoomView& view, int exponent, std::int64_t x, std::int64_t y);
// The same around the middle of the viewport.
ZoomView ZoomAroundCentre(const ZoomView& view, int exponent);
// The least scroll that brings the cell of a picture pixel (clamped to the
// picture) wholly into view, or its top left part when the cell is larger.
ZoomView ScrollToShowPixel(const ZoomView& view, TPoint pixel);

} // namespace quorvel
