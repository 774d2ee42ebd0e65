#include "selection/Magnifier.h"
#include "selection/Selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// Views worked out by hand on a 3 x 3 picture whose pixels are a..i by rows
// (all dark, so the ring is white). The view's centre square shows the
// centre pixel and starts at (view width / 2 - zoom / 2, likewise down).
// Letters: the picture's pixels, . the background (outside the picture, at
// every zoom), G the grid (from 8x, on the first row and column of each
// square), M the red mark around the centre square, W the ring around it.
TEST(Magnifier, RendersTheSquaresAroundTheCentre) {
    Picture picture(3, 3);
    const auto letter = [](char c) { return 0xff000000u | std::uint32_t(c - 'a' + 1) * 0x100010u; };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) picture.setPixel(x, y, letter(char('a' + y * 3 + x)));
    struct Case {
        const char* name;
        int cx, cy, zoom;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {"2x at the top left corner",
         0,
         0,
         2,
         {"............", "............", "............", "...WWWWWW...", "...WMMMMW...",
          "...WMaaMWcc.", "...WMaaMWcc.", "...WMMMMWff.", "...WWWWWWff.", ".....gghhii.",
          ".....gghhii.", "............"}},
        {"8x in the middle, with the grid",
         1,
         1,
         8,
         {"GGGGGGGGGGGGGGGGGGGGGGGG", "GaaaaaaaGbbbbbbbGccccccc", "GaaaaaaaGbbbbbbbGccccccc",
          "GaaaaaaaGbbbbbbbGccccccc", "GaaaaaaaGbbbbbbbGccccccc", "GaaaaaaaGbbbbbbbGccccccc",
          "GaaaaaWWWWWWWWWWWWcccccc", "GaaaaaWMMMMMMMMMMWcccccc", "GGGGGGWMGGGGGGGGMWGGGGGG",
          "GdddddWMGeeeeeeeMWffffff", "GdddddWMGeeeeeeeMWffffff", "GdddddWMGeeeeeeeMWffffff",
          "GdddddWMGeeeeeeeMWffffff", "GdddddWMGeeeeeeeMWffffff", "GdddddWMGeeeeeeeMWffffff",
          "GdddddWMGeeeeeeeMWffffff", "GGGGGGWMMMMMMMMMMWGGGGGG", "GgggggWWWWWWWWWWWWiiiiii",
          "GgggggggGhhhhhhhGiiiiiii", "GgggggggGhhhhhhhGiiiiiii", "GgggggggGhhhhhhhGiiiiiii",
          "GgggggggGhhhhhhhGiiiiiii", "GgggggggGhhhhhhhGiiiiiii", "GgggggggGhhhhhhhGiiiiiii"}},
        {"2x left of the picture: the background alone",
         -3,
         0,
         2,
         {".WWWWWW.", ".WMMMMW.", ".WM..MW.", ".WM..MW.", ".WMMMMW.", ".WWWWWW."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = int(std::strlen(c.rows[0])), height = int(c.rows.size());
        Picture view(width, height);
        RenderMagnified(picture, c.cx, c.cy, c.zoom, view, Colours);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const char want = c.rows[std::size_t(y)][x];
                const std::uint32_t expected = want == '.'   ? Colours.background
                                               : want == 'G' ? Colours.grid
                                               : want == 'M' ? Colours.mark
                                               : want == 'W' ? 0xffffffffu
                                                             : letter(want);
                ASSERT_EQ(view.pixel(x, y), expected) << x << "," << y << " '" << want << "'";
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

    // From 8x the block lines lie over the pixel grid, on the first row and
    // column of the squares that begin blocks (at 16x in a 32 x 32 view centred
    // on (8, 0) picture column 8 starts at view x 8, column 9 at x 24).
    Picture wide(32, 32);
    RenderMagnified(picture, 8, 0, 16, wide, Colours, ShownBlockLines{8, 0, 8, 0});
    EXPECT_EQ(wide.pixel(8, 28), Colours.blocks); // first column of picture column 8
    EXPECT_EQ(wide.pixel(9, 28), P);              // inside it
    EXPECT_EQ(wide.pixel(24, 28), Colours.grid);  // picture column 9: the pixel grid only
    EXPECT_EQ(wide.pixel(20, 8), Colours.blocks); // row 0 begins a block
}
