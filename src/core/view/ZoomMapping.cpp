/*
 * Maps between screen pixels and picture pixels at power-of-two zoom levels, and derives scroll
 * offsets from that mapping. An exponent e of zero or more makes each picture pixel a 2^e-sided
 * cell, and a negative e makes each screen pixel a 2^-e-sided block, so every conversion is a
 * multiply or a shift and both directions floor alike. PictureAt and CellStart convert one
 * coordinate. PixelAt, DragSelection, CellsOnScreen and FrameOnScreen add or subtract the
 * ZoomView's scroll to move between viewport and picture. ZoomAround, ZoomAroundCentre and
 * ScrollToShowPixel return a new ZoomView that has passed through ClampScroll.
 */
#include "view/ZoomMapping.h"

#include <algorithm>
#include <limits>

#include "selection/Selection.h"
#include "util/Placement.h"

namespace quorvel {

namespace {

// Saturates rather than wraps, so a far-off screen point at 1/16 (screen times 16) still gives the
// nearest representable pixel.
std::int32_t ToInt32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Right shifts of negative values floor (C++20), which is what both
// directions of the mapping need left of and above the picture.
std::int64_t FloorDivPow2(std::int64_t v, int k) {
    return v >> k;
}
std::int64_t CeilDivPow2(std::int64_t v, int k) {
    // Ceiling as the negated floor of the negated value: v = 5, k = 2 gives -5 >> 2 = -2, negated
    // 2, which is ceil(1.25).
    return -((-v) >> k);
}

// The screen edge after picture pixel `end - 1`: the end of its cell, or of
// the screen pixel showing it.
std::int64_t CellEnd(std::int64_t end, int exponent) {
    // Exponent 3 and end 5 give 40; exponent -2 and end 5 give ceil(5/4) = 2, the second screen
    // pixel showing a partial block.
    return exponent >= 0 ? end * (std::int64_t(1) << exponent) : CeilDivPow2(end, -exponent);
}

std::int64_t ClampAxis(std::int64_t scroll, std::int64_t content, std::int32_t view) {
    // With content 300 and view 500 the upper bound is max(0, -200) = 0, so the scroll is pinned
    // to 0.
    return std::clamp<std::int64_t>(scroll, 0, std::max<std::int64_t>(0, content - view));
}

} // namespace

int ZoomInExponent(int exponent) {
    return std::clamp(exponent + 1, MinZoomExponent, MaxZoomExponent);
}

int ZoomOutExponent(int exponent) {
    return std::clamp(exponent - 1, MinZoomExponent, MaxZoomExponent);
}

std::string ZoomPercentText(int exponent) {
    // Zoomed in, the percentage is a plain shift: exponent 5 gives 100 << 5 = 3200.
    if (exponent >= 0) return std::to_string(100LL << exponent) + "%";
    // 100 / 2^k in hundredths is whole down to 1/4; below, the digits are
    // 5^k over a power of ten, written out without trailing zeros.
    const int k = -exponent;
    std::int64_t scaled = 100;
    int decimals = 0;
    // Halves 100 k times, borrowing a decimal digit whenever the value is odd: k = 4 runs 100, 50,
    // 25, then 250 → 125, then 1250 → 625, with two decimals, giving "6.25".
    for (int i = 0; i < k; ++i) {
        if (scaled % 2) {
            scaled *= 10;
            ++decimals;
        }
        scaled /= 2;
    }
    std::string digits = std::to_string(scaled);
    if (decimals > 0) {
        digits.insert(digits.end() - decimals, '.');
    }
    return digits + "%";
}

std::int64_t ZoomedExtent(std::int32_t extent, int exponent) {
    return CellEnd(extent, exponent);
}

// An empty picture gives exponent 0 (1:1).
int FitExponent(TSize picture, TSize view) {
    if (picture.Width <= 0 || picture.Height <= 0) return 0;
    // Tries from 32 downwards and keeps the first level that fits; picture 100x50 in view 800x600
    // fails at 5 and 4, and fits at 3 (800 by 400).
    for (int e = MaxZoomExponent; e > MinZoomExponent; --e)
        if (ZoomedExtent(picture.Width, e) <= view.Width &&
            ZoomedExtent(picture.Height, e) <= view.Height)
            return e;
    // Reached when no level above 1/16 fits, whether or not 1/16 does.
    return MinZoomExponent;
}

std::int32_t PictureAt(std::int64_t screen, int exponent) {
    // Zoomed out, screen 3 at exponent -2 gives picture 12, the first of block 12..15; zoomed in,
    // screen -1 at exponent 2 floors to -1.
    return ToInt32(exponent >= 0 ? FloorDivPow2(screen, exponent)
                                 : screen * (std::int64_t(1) << -exponent));
}

std::int64_t CellStart(std::int64_t pixel, int exponent) {
    // Pixel 13 gives screen 3 at exponent -2 and screen 52 at exponent 2.
    return exponent >= 0 ? pixel * (std::int64_t(1) << exponent) : FloorDivPow2(pixel, -exponent);
}

ZoomView ClampScroll(ZoomView view) {
    // contentWidth depends on the exponent, so callers set the new exponent before clamping.
    view.scrollX = ClampAxis(view.scrollX, view.contentWidth(), view.view.Width);
    view.scrollY = ClampAxis(view.scrollY, view.contentHeight(), view.view.Height);
    return view;
}

TPoint PixelAt(const ZoomView& view, std::int64_t x, std::int64_t y) {
    // Adds the scroll to turn viewport coordinates into content coordinates.
    return {PictureAt(x + view.scrollX, view.exponent), PictureAt(y + view.scrollY, view.exponent)};
}

TPoint ClampToPicture(TPoint pixel, TSize picture) {
    // The max(0, …) keeps the range non-empty, so an empty picture clamps to (0, 0).
    return {std::clamp(pixel.X, 0, std::max(0, picture.Width - 1)),
            std::clamp(pixel.Y, 0, std::max(0, picture.Height - 1))};
}

TRect DragSelection(const ZoomView& view, TPoint press, TPoint release) {
    const TPoint a = PixelAt(view, press.X, press.Y), b = PixelAt(view, release.X, release.Y);
    return NormalizeRect({a.X, a.Y, b.X, b.Y});
}

ScreenRect CellsOnScreen(const ZoomView& view, const TRect& pixels) {
    const TRect r = NormalizeRect(pixels);
    const int e = view.exponent;
    // Right and bottom are inclusive, so they go up by one, in 64 bits, to give exclusive ends. At
    // exponent -2, pixels 5..6 give screen 1..2; at exponent 1 they give 10..14.
    return {CellStart(r.Left, e) - view.scrollX, CellStart(r.Top, e) - view.scrollY,
            CellEnd(std::int64_t(r.Right) + 1, e) - view.scrollX,
            CellEnd(std::int64_t(r.Bottom) + 1, e) - view.scrollY};
}

std::optional<ScreenRect> FrameOnScreen(const ZoomView& view, const TRect& selection) {
    const std::optional<TRect> drawable =
        DrawableFrame(selection, view.picture.Width, view.picture.Height);
    // No drawable rectangle means no frame to draw.
    if (!drawable) return std::nullopt;
    return CellsOnScreen(view, *drawable);
}

ZoomView ZoomAround(const ZoomView& view, int exponent, std::int64_t x, std::int64_t y) {
    // Clamped before the step d is taken, so d is the step the view really makes.
    exponent = std::clamp(exponent, MinZoomExponent, MaxZoomExponent);
    const int d = exponent - view.exponent;
    // The content point under the anchor scaled by 2^d: exact zooming in;
    // zooming out, floored into the screen pixel whose block holds the pixel.
    const auto scaled = [d](std::int64_t c) {
        // From exponent 0 to 2 with anchor x = 10 and scroll 0, content 10 becomes 40 and the
        // scroll becomes 30. Zooming back out, 40 floors to 10 and the scroll returns to 0.
        return d >= 0 ? c * (std::int64_t(1) << d) : FloorDivPow2(c, -d);
    };
    ZoomView out = view;
    out.exponent = exponent;
    out.scrollX = scaled(x + view.scrollX) - x;
    out.scrollY = scaled(y + view.scrollY) - y;
    return ClampScroll(out);
}

ZoomView ZoomAroundCentre(const ZoomView& view, int exponent) {
    // Integer halves: a width of 101 anchors at 50.
    return ZoomAround(view, exponent, view.view.Width / 2, view.view.Height / 2);
}

ZoomView ScrollToShowPixel(const ZoomView& view, TPoint pixel) {
    const TPoint p = ClampToPicture(pixel, view.picture);
    ZoomView content = view;
    // A copy with zero scroll makes CellsOnScreen give the cell in content coordinates.
    content.scrollX = content.scrollY = 0;
    const ScreenRect cell = CellsOnScreen(content, {p.X, p.Y, p.X, p.Y});
    const auto axis = [](std::int64_t scroll, std::int64_t begin, std::int64_t end,
                         std::int32_t size) {
        // A cell wider than the view, or one starting left of the view, is aligned to the left
        // edge. A cell ending past the right edge is scrolled just enough: with view 100, scroll 0
        // and cell 120..128, the scroll becomes 28.
        if (end - begin > size || begin < scroll) return begin;
        if (end > scroll + size) return end - size;
        return scroll;
    };
    ZoomView out = view;
    out.scrollX = axis(view.scrollX, cell.left, cell.right, view.view.Width);
    out.scrollY = axis(view.scrollY, cell.top, cell.bottom, view.view.Height);
    return ClampScroll(out);
}

} // namespace quorvel
