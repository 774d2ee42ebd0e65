#include "selection/Magnifier.h"
#include "selection/Selection.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

constexpr MagnifierColours Colours{0xff101010u, 0xff202020u, 0xffff0000u};

// Every pixel tells where it is.
Picture Ramp(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setPixel(x, y, 0xff000000u | std::uint32_t(x << 12 | y));
    return p;
}

} // namespace

TEST(Magnifier, ZoomsKeepToTheList) {
    EXPECT_EQ(ValidMagnifierZoom(16), 16);
    for (int bad : {0, 1, 3, 6, 33, -8}) EXPECT_EQ(ValidMagnifierZoom(bad), 8) << bad;
    EXPECT_EQ(StepMagnifierZoom(8, 1), 16);
    EXPECT_EQ(StepMagnifierZoom(8, -1), 4);
    EXPECT_EQ(StepMagnifierZoom(32, 1), 32);
    EXPECT_EQ(StepMagnifierZoom(2, -3), 2);
    EXPECT_EQ(StepMagnifierZoom(5, 1), 16); // an invalid zoom steps from the default
}

// Each view pixel shows the picture pixel its square covers; the centre
// square is (cx, cy); outside the picture the background alone, at every
// zoom; the grid from 6x; the red mark and the contrasting ring around it.
TEST(Magnifier, RendersTheSquaresAroundTheCentre) {
    const Picture picture = Ramp(50, 40);
    struct Case {
        int cx, cy, zoom;
    };
    for (const Case c : {Case{20, 10, 4}, Case{0, 0, 8}, Case{49, 39, 16}, Case{25, 20, 2},
                         Case{-30, 5, 8}, Case{-30, 5, 2}, Case{70, 60, 32}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " x" << c.zoom);
        Picture view(96, 80);
        RenderMagnified(picture, c.cx, c.cy, c.zoom, view, Colours);
        const int ox = 48 - c.zoom / 2, oy = 40 - c.zoom / 2;
        const bool grid = c.zoom >= 6;
        const bool centreInside = c.cx >= 0 && c.cx < 50 && c.cy >= 0 && c.cy < 40;
        const std::uint32_t ring =
            MarkRingColour(centreInside ? picture.pixel(c.cx, c.cy) : Colours.background);
        // On the outline of the square grown by `by` around the centre square.
        const auto onOutline = [&](int x, int y, int by) {
            const int l = ox - by, t = oy - by, r = ox + c.zoom - 1 + by, b = oy + c.zoom - 1 + by;
            return ((x == l || x == r) && y >= t && y <= b) ||
                   ((y == t || y == b) && x >= l && x <= r);
        };
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x) {
                const int dx = x - ox, dy = y - oy;
                const int cellX = dx >= 0 ? dx / c.zoom : -((-dx + c.zoom - 1) / c.zoom);
                const int cellY = dy >= 0 ? dy / c.zoom : -((-dy + c.zoom - 1) / c.zoom);
                const int sx = c.cx + cellX, sy = c.cy + cellY;
                const bool inside = sx >= 0 && sx < 50 && sy >= 0 && sy < 40;
                std::uint32_t expected = inside ? picture.pixel(sx, sy) : Colours.background;
                if (inside && grid && (dx - cellX * c.zoom == 0 || dy - cellY * c.zoom == 0))
                    expected = Colours.grid;
                if (onOutline(x, y, 2)) expected = ring;
                if (onOutline(x, y, 1)) expected = Colours.mark;
                ASSERT_EQ(view.pixel(x, y), expected) << x << "," << y;
            }
    }
}

// The ring stands out from the centre pixel: white on dark, black on light.
TEST(Magnifier, MarkRingContrastsWithThePixel) {
    constexpr std::uint32_t White = 0xffffffffu, Black = 0xff000000u;
    struct Case {
        std::uint32_t pixel, ring;
    };
    for (const Case c :
         {Case{0xffff0000u, White}, Case{0xff000000u, White}, Case{0xff0000ffu, White},
          Case{0xff00ff00u, Black}, Case{0xffffffffu, Black}, Case{0xffffff00u, Black},
          Case{0xff808080u, Black}, Case{0xff7f7f7fu, White}})
        EXPECT_EQ(MarkRingColour(c.pixel), c.ring) << std::hex << c.pixel;
}

// The readout gives the picture's own colour, also under the frame.
TEST(Magnifier, ColourWithoutTheFrame) {
    Picture picture = Ramp(60, 40);
    const Picture clean = picture;
    Selection selection;
    selection.SetBounds(picture, TRect{5, 6, 30, 20});
    ASSERT_TRUE(selection.Frame().has_value());
    int inverted = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            inverted += picture.pixel(x, y) != clean.pixel(x, y);
            ASSERT_EQ(PixelWithoutFrame(picture, selection.Frame(), x, y), clean.pixel(x, y))
                << x << "," << y;
        }
    EXPECT_GT(inverted, 30); // the frame is there, and taken out
    EXPECT_EQ(MagnifierReadout(120, 45, 0xff3a7fc2u), "x 120, y 45  #3A7FC2");
    EXPECT_EQ(MagnifierReadout(-3, 7, std::nullopt), "x -3, y 7");
    EXPECT_EQ(MagnifierReadout(120, 45, 0x803a7fc2u, 128), "x 120, y 45  #3A7FC2 \u03b1128");
    EXPECT_EQ(MagnifierReadout(120, 45, 0x003a7fc2u, 0), "x 120, y 45  #3A7FC2 \u03b10");
    EXPECT_EQ(MagnifierReadout(120, 45, 0xff3a7fc2u, 255), "x 120, y 45  #3A7FC2");
}

// The lines between JPEG blocks, worked out by hand: a 10 x 6 picture of one
// colour around (8, 4) at 2x in an 8 x 8 view, so the centre square is
// view (3..4, 3..4). Blocks begin at columns 0, 8 (step 8) and at rows
// 4, 20 (step 16 from 4, as on a reversed axis). P picture, B block line,
// M the centre's mark, W the ring around it (white on this dark colour),
// . outside the picture (no block line there).
TEST(Magnifier, JpegBlockLines) {
    constexpr std::uint32_t P = 0xff445566u;
    Picture picture(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) picture.setPixel(x, y, P);
    const char* const expected[8] = {
        "PPPBPPP.", //
        "PWWWWWW.", //
        "PWMMMMW.", //
        "BWMBBMW.", //
        "PWMBPMW.", //
        "PWMMMMW.", //
        "PWWWWWW.", //
        "........",
    };
    Picture view(8, 8);
    RenderMagnified(picture, 8, 4, 2, view, Colours, ShownBlockLines{8, 0, 16, 4});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const char c = expected[y][x];
            const std::uint32_t want = c == 'P'   ? P
                                       : c == 'B' ? Colours.blocks
                                       : c == 'M' ? Colours.mark
                                       : c == 'W' ? 0xffffffffu
                                                  : Colours.background;
            EXPECT_EQ(view.pixel(x, y), want) << x << "," << y;
        }

    // Without the lines, the same view but for them.
    RenderMagnified(picture, 8, 4, 2, view, Colours);
    EXPECT_EQ(view.pixel(3, 0), P);
    EXPECT_EQ(view.pixel(0, 3), P);

    // From 6x the block lines lie over the pixel grid, on the first row and
    // column of the squares that begin blocks (at 16x in a 32 x 32 view centred
    // on (8, 0) picture column 8 starts at view x 8, column 9 at x 24).
    Picture wide(32, 32);
    RenderMagnified(picture, 8, 0, 16, wide, Colours, ShownBlockLines{8, 0, 8, 0});
    EXPECT_EQ(wide.pixel(8, 28), Colours.blocks); // first column of picture column 8
    EXPECT_EQ(wide.pixel(9, 28), P);              // inside it
    EXPECT_EQ(wide.pixel(24, 28), Colours.grid);  // picture column 9: the pixel grid only
    EXPECT_EQ(wide.pixel(20, 8), Colours.blocks); // row 0 begins a block
}
