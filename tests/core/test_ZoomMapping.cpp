// The zoom levels and the mapping between the view's screen pixels and the
// picture's: at 1:1 against the selection as the 1:1 control drives it today,
// and at every level both ways.

#include "view/ZoomMapping.h"

#include "selection/Selection.h"
#include "util/Placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace quorvel;

namespace {

ZoomView View(int exponent, std::int64_t scrollX = 0, std::int64_t scrollY = 0,
              TSize picture = {4000, 3000}, TSize view = {1280, 1024}) {
    ZoomView v;
    v.picture = picture;
    v.view = view;
    v.exponent = exponent;
    v.scrollX = scrollX;
    v.scrollY = scrollY;
    return v;
}

} // namespace

TEST(ZoomMapping, LevelsStepAndReadAsPercent) {
    EXPECT_EQ(ZoomInExponent(0), 1);
    EXPECT_EQ(ZoomInExponent(MaxZoomExponent), MaxZoomExponent);
    EXPECT_EQ(ZoomOutExponent(0), -1);
    EXPECT_EQ(ZoomOutExponent(MinZoomExponent), MinZoomExponent);
    const std::pair<int, const char*> texts[] = {{-4, "6.25%"}, {-3, "12.5%"}, {-2, "25%"},
                                                 {-1, "50%"},   {0, "100%"},   {1, "200%"},
                                                 {3, "800%"},   {5, "3200%"}};
    for (const auto& [e, text] : texts) EXPECT_EQ(ZoomPercentText(e), text) << e;
}

TEST(ZoomMapping, FitIsTheLargestLevelThatShowsTheWholePicture) {
    struct Case {
        TSize picture, view;
        int exponent;
    } cases[] = {
        {{12000, 9000}, {1280, 1024}, -4}, // 750 x 563 at 1/16; 1500 wide at 1/8
        {{4000, 3000}, {1280, 1024}, -2},  // 1000 x 750
        {{1280, 1024}, {1280, 1024}, 0},   // exactly
        {{1281, 1024}, {1280, 1024}, -1},  // one pixel too wide
        {{2561, 100}, {1280, 1024}, -2},   // odd: 1281 screen pixels at 1/2
        {{100, 50}, {1280, 1024}, 3},      // smaller than the view: enlarged in doubling steps
        {{1, 1}, {1280, 1024}, 5},         // held at 32
        {{1, 1}, {20, 20}, 4},
        {{40000, 100}, {1280, 1024}, -4}, // not even at 1/16: the smallest level
        {{100, 100}, {0, 0}, -4},
    };
    for (const Case& c : cases) {
        const int e = FitExponent(c.picture, c.view);
        EXPECT_EQ(e, c.exponent) << c.picture.Width << " x " << c.picture.Height;
        if (e > MinZoomExponent) {
            EXPECT_LE(ZoomedExtent(c.picture.Width, e), c.view.Width);
            EXPECT_LE(ZoomedExtent(c.picture.Height, e), c.view.Height);
        }
    }
}

// At 1:1 a drag through the view selects what the control's own drag selects
// today: Selection fed the floored widget points (widget = viewport + scroll).
TEST(ZoomMapping, OneToOneDragIsTodaysSelection) {
    struct Case {
        std::int64_t scrollX, scrollY;
        double pressX, pressY, releaseX, releaseY; // viewport, as Qt gives them
    } cases[] = {{0, 0, 10.0, 20.0, 110.0, 70.0},
                 {0, 0, 110.7, 70.2, 10.4, 20.9},
                 {300, 120, 5.5, 0.0, 900.0, 1000.99},
                 {0, 0, -3.2, -0.5, 50.0, 40.0}, // past the edges
                 {3000, 2000, 1279.0, 1023.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        Picture picture(4000, 3000);
        Selection selection;
        const auto widget = [&](double v, std::int64_t scroll) {
            return int(std::floor(v + double(scroll)));
        };
        selection.ImageMouseDown(picture, MouseButton::Left, widget(c.pressX, c.scrollX),
                                 widget(c.pressY, c.scrollY));
        selection.ImageMouseUp(picture, MouseButton::Left, widget(c.releaseX, c.scrollX),
                               widget(c.releaseY, c.scrollY));
        const ZoomView view = View(0, c.scrollX, c.scrollY);
        const TPoint press{int(std::floor(c.pressX)), int(std::floor(c.pressY))};
        const TPoint release{int(std::floor(c.releaseX)), int(std::floor(c.releaseY))};
        EXPECT_EQ(DragSelection(view, press, release), selection.SelectRect()) << c.pressX;
    }
}

// At 1:1 the frame's screen rectangle's inner ring holds exactly the pixels the
// control's frame inverts (every second one of it).
TEST(ZoomMapping, OneToOneFrameIsTodaysFrame) {
    const TRect rects[] = {{10, 20, 110, 70}, {-5, -5, 30, 3}, {0, 0, 63, 47}, {60, 40, 70, 200}};
    for (const TRect& rect : rects) {
        Picture picture(64, 48);
        const Picture before = picture;
        Selection selection;
        selection.SetBounds(picture, rect);
        const ZoomView view = View(0, 7, 3, {64, 48}, {40, 30});
        const std::optional<ScreenRect> frame = FrameOnScreen(view, rect);
        ASSERT_TRUE(frame.has_value());
        int changed = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::int64_t sx = x - view.scrollX, sy = y - view.scrollY;
                const bool ring =
                    frame->contains(sx, sy) && (sx == frame->left || sx == frame->right - 1 ||
                                                sy == frame->top || sy == frame->bottom - 1);
                const bool inverted = picture.pixel(x, y) != before.pixel(x, y);
                if (inverted) ++changed;
                EXPECT_TRUE(!inverted || ring) << x << "," << y;
                if (ring &&
                    ((x - frame->left - view.scrollX + y - frame->top - view.scrollY) & 1) == 0) {
                    EXPECT_TRUE(inverted) << x << "," << y;
                }
            }
        EXPECT_GT(changed, 0);
    }
    // Too thin to draw at 1:1: no frame at any level either.
    EXPECT_FALSE(FrameOnScreen(View(3), {5, 5, 7, 40}).has_value());
}

// Screen to picture and back, one axis, at every level, left of and above the
// picture too.
TEST(ZoomMapping, EveryLevelMapsBothWays) {
    for (int e = MinZoomExponent; e <= MaxZoomExponent; ++e) {
        const std::int64_t cell = e >= 0 ? std::int64_t(1) << e : 1;
        const std::int64_t block = e < 0 ? std::int64_t(1) << -e : 1;
        for (std::int64_t p = -40; p <= 40; ++p) {
            // The picture pixel's cell (or the screen pixel showing it) maps
            // back to it, or to the first pixel of its block.
            const std::int64_t start = CellStart(p, e);
            const std::int32_t back = PictureAt(start, e);
            EXPECT_LE(back, p) << e << " " << p;
            EXPECT_GT(back + block, p) << e << " " << p;
            EXPECT_EQ(back % block, 0) << e << " " << p;
            // Every screen pixel of the cell maps to the pixel.
            for (std::int64_t s = start; s < start + cell; ++s)
                EXPECT_EQ(PictureAt(s, e), e >= 0 ? p : back) << e << " " << p;
            EXPECT_NE(PictureAt(start + cell, e), PictureAt(start, e));
        }
    }
    // Zoomed out, the screen pixel's first pixel, whole blocks of them.
    EXPECT_EQ(PictureAt(3, -2), 12);
    EXPECT_EQ(PictureAt(-1, -2), -4);
    EXPECT_EQ(PictureAt(-1, 3), -1);
    EXPECT_EQ(PictureAt(-8, 3), -1);
    EXPECT_EQ(PictureAt(-9, 3), -2);
}

TEST(ZoomMapping, PressAndReleaseCells) {
    struct Case {
        int exponent;
        std::int64_t scrollX, scrollY;
        TPoint press, release; // viewport pixels
        TRect selected;
    } cases[] = {
        // 8x: the cells under the pointer, whichever way the drag goes.
        {3, 5, 0, {0, 0}, {2, 30}, {0, 0, 0, 3}},
        {3, 5, 0, {3, 7}, {2, 8}, {0, 0, 1, 1}},
        {3, 16, 8, {100, 50}, {4, 3}, {2, 1, 14, 7}},
        // 32x, the pointer on the last screen pixel of a cell.
        {5, 0, 0, {31, 31}, {32, 64}, {0, 0, 1, 2}},
        // 1/4: the first pixel of each screen pixel's block of 4.
        {-2, 0, 0, {3, 1}, {10, 2}, {12, 4, 40, 8}},
        {-2, 100, 7, {10, 2}, {3, 1}, {412, 32, 440, 36}},
        // 1/16 past the left and top edges: outside the picture, as at 1:1.
        {-4, 0, 0, {-1, -2}, {1, 1}, {-16, -32, 16, 16}},
    };
    for (const Case& c : cases) {
        const ZoomView view = View(c.exponent, c.scrollX, c.scrollY);
        const TRect r = DragSelection(view, c.press, c.release);
        EXPECT_EQ(r, c.selected) << c.exponent << " " << c.press.X;
        // Both the pressed and the released screen pixels lie on the
        // selection's cells.
        const ScreenRect cells = CellsOnScreen(view, r);
        EXPECT_TRUE(cells.contains(c.press.X, c.press.Y)) << c.exponent;
        EXPECT_TRUE(cells.contains(c.release.X, c.release.Y)) << c.exponent;
    }
}

TEST(ZoomMapping, FrameCellEdges) {
    // 8x, scrolled: whole cells.
    EXPECT_EQ(CellsOnScreen(View(3, 4, 2), {2, 3, 5, 7}), (ScreenRect{12, 22, 44, 62}));
    // Corners in either order.
    EXPECT_EQ(CellsOnScreen(View(3, 4, 2), {5, 7, 2, 3}), (ScreenRect{12, 22, 44, 62}));
    // 1/4: every screen pixel showing a selected pixel, so partial blocks at
    // both ends count.
    EXPECT_EQ(CellsOnScreen(View(-2), {5, 0, 13, 3}), (ScreenRect{1, 0, 4, 1}));
    EXPECT_EQ(CellsOnScreen(View(-2), {4, 0, 11, 3}), (ScreenRect{1, 0, 3, 1}));
    // The frame is clipped to the picture before it is placed: 1/2 of a
    // 9 x 9 picture ends at screen pixel 5.
    EXPECT_EQ(FrameOnScreen(View(-1, 0, 0, {9, 9}, {100, 100}), {-10, -10, 50, 50}),
              (ScreenRect{0, 0, 5, 5}));
    // At every level, random selections: the edges are cell boundaries and
    // the rectangle holds exactly the screen pixels that show selected pixels.
    std::uint32_t seed = 7;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 8) % n;
    };
    for (int e = MinZoomExponent; e <= MaxZoomExponent; ++e)
        for (int i = 0; i < 50; ++i) {
            const TRect r{next(300) - 20, next(300) - 20, next(300) - 20, next(300) - 20};
            const ZoomView view = View(e, next(50), next(50));
            const ScreenRect s = CellsOnScreen(view, r);
            const TRect n = NormalizeRect(r);
            for (std::int64_t x = s.left - 2; x < s.right + 2; ++x) {
                const std::int64_t content = x + view.scrollX;
                // The picture pixels this screen column shows.
                const std::int64_t first = PictureAt(content, e);
                const std::int64_t last = e >= 0 ? first : PictureAt(content + 1, e) - 1;
                const bool shows = last >= n.Left && first <= n.Right;
                EXPECT_EQ(shows, x >= s.left && x < s.right) << e << " x " << x;
            }
        }
}

TEST(ZoomMapping, ZoomAroundKeepsThePixelUnderTheAnchor) {
    const TSize picture{40000, 40000}, viewport{1280, 1024};
    int checked = 0;
    const TPoint anchors[] = {{0, 0}, {640, 512}, {1, 1023}, {1279, 3}, {333, 777}};
    for (int from = MinZoomExponent; from <= MaxZoomExponent; ++from)
        for (int to = MinZoomExponent; to <= MaxZoomExponent; ++to)
            for (const TPoint& a : anchors) {
                // Scrolled well inside, so that no clamping interferes.
                const ZoomView view = ClampScroll(
                    View(from, ZoomedExtent(picture.Width, from) / 3 + 7,
                         ZoomedExtent(picture.Height, from) / 3 + 5, picture, viewport));
                const TPoint under = PixelAt(view, a.X, a.Y);
                const ZoomView zoomed = ZoomAround(view, to, a.X, a.Y);
                EXPECT_EQ(zoomed.exponent, to);
                // The anchor's screen pixel still shows that picture pixel.
                const ScreenRect cell = CellsOnScreen(zoomed, {under.X, under.Y, under.X, under.Y});
                const bool unclamped = zoomed.scrollX > 0 && zoomed.scrollY > 0 &&
                                       zoomed.scrollX < zoomed.contentWidth() - viewport.Width &&
                                       zoomed.scrollY < zoomed.contentHeight() - viewport.Height;
                if (!unclamped) continue;
                ++checked;
                EXPECT_TRUE(cell.contains(a.X, a.Y)) << from << " -> " << to << " at " << a.X;
                if (to >= from) {
                    EXPECT_EQ(PixelAt(zoomed, a.X, a.Y), under) << from << " -> " << to;
                }
            }
    EXPECT_GT(checked, 400);
    // There and back again at the same anchor comes back to the same scroll
    // when zooming in first.
    const ZoomView start = View(-1, 501, 303, picture, viewport);
    const ZoomView back = ZoomAround(ZoomAround(start, 3, 640, 512), -1, 640, 512);
    EXPECT_EQ(back.scrollX, start.scrollX);
    EXPECT_EQ(back.scrollY, start.scrollY);
}

TEST(ZoomMapping, ScrollIsHeldInsideThePicture) {
    // Zooming out near the top left corner cannot scroll before the picture.
    EXPECT_EQ(ZoomAround(View(0, 10, 10), -2, 600, 500).scrollX, 0);
    // Zooming in at the bottom right corner stops at the content's end.
    const ZoomView in = ZoomAround(View(0, 4000 - 1280, 3000 - 1024), 2, 1279, 1023);
    EXPECT_LE(in.scrollX, 16000 - 1280);
    EXPECT_EQ(PixelAt(in, 1279, 1023), (TPoint{3999, 2999}));
    // Zooming out there would scroll past the end: held at it.
    const ZoomView out = ZoomAround(View(2, 16000 - 1280, 12000 - 1024), 0, 0, 0);
    EXPECT_EQ(out.scrollX, 4000 - 1280);
    EXPECT_EQ(out.scrollY, 3000 - 1024);
    // A picture smaller than the view never scrolls.
    const ZoomView small = ZoomAroundCentre(View(0, 0, 0, {300, 200}), 1);
    EXPECT_EQ(small.scrollX, 0);
    EXPECT_EQ(small.scrollY, 0);
    EXPECT_EQ(ClampScroll(View(-4, 50, -3)).scrollX, 0);
    EXPECT_EQ(ClampScroll(View(-4, 50, -3)).scrollY, 0);
    // Clamped pixels for the pointer's readouts.
    EXPECT_EQ(ClampToPicture({-3, 5000}, {4000, 3000}), (TPoint{0, 2999}));
    EXPECT_EQ(ClampToPicture({7, -7}, {1, 1}), (TPoint{0, 0}));
}

TEST(ZoomMapping, OddSizesAndOnePixelPictures) {
    EXPECT_EQ(ZoomedExtent(17, -4), 2);
    EXPECT_EQ(ZoomedExtent(16, -4), 1);
    EXPECT_EQ(ZoomedExtent(1, -4), 1);
    EXPECT_EQ(ZoomedExtent(1, 5), 32);
    // A 1 x 1 picture at 32x: every screen pixel of its cell is pixel 0.
    const ZoomView one = View(5, 0, 0, {1, 1}, {100, 100});
    EXPECT_EQ(PixelAt(one, 0, 31), (TPoint{0, 0}));
    EXPECT_EQ(PixelAt(one, 31, 0), (TPoint{0, 0}));
    EXPECT_EQ(PixelAt(one, 32, 0), (TPoint{1, 0}));
    EXPECT_EQ(DragSelection(one, {3, 3}, {20, 30}), (TRect{0, 0, 0, 0}));
    EXPECT_EQ(CellsOnScreen(one, {0, 0, 0, 0}), (ScreenRect{0, 0, 32, 32}));
    // The same at 1/16: one screen pixel.
    const ZoomView small = View(-4, 0, 0, {1, 1}, {100, 100});
    EXPECT_EQ(CellsOnScreen(small, {0, 0, 0, 0}), (ScreenRect{0, 0, 1, 1}));
    EXPECT_EQ(PixelAt(small, 0, 0), (TPoint{0, 0}));
    // A 17-wide picture at 1/16: its last screen pixel stands for pixel 16 alone.
    const ZoomView odd = View(-4, 0, 0, {17, 17}, {100, 100});
    EXPECT_EQ(odd.contentWidth(), 2);
    EXPECT_EQ(FrameOnScreen(odd, {0, 0, 16, 16}), (ScreenRect{0, 0, 2, 2}));
    EXPECT_EQ(FrameOnScreen(odd, {0, 0, 15, 15}), (ScreenRect{0, 0, 1, 1}));
}

TEST(ZoomMapping, ScrollToShowPixel) {
    // Already visible: no scroll.
    EXPECT_EQ(ScrollToShowPixel(View(0, 100, 100), {500, 500}).scrollX, 100);
    // Right of the view at 8x: its cell's right edge at the view's edge.
    const ZoomView right = ScrollToShowPixel(View(3, 0, 0), {200, 10});
    EXPECT_EQ(right.scrollX, 201 * 8 - 1280);
    EXPECT_EQ(right.scrollY, 0);
    // Above and left of it: the cell's top left at the view's.
    const ZoomView left = ScrollToShowPixel(View(3, 4000, 4000), {100, 50});
    EXPECT_EQ(left.scrollX, 800);
    EXPECT_EQ(left.scrollY, 400);
    // Outside the picture: its nearest pixel, within the content.
    const ZoomView past = ScrollToShowPixel(View(3, 0, 0), {99999, -5});
    EXPECT_EQ(past.scrollX, 32000 - 1280);
    EXPECT_EQ(past.scrollY, 0);
}
