/*
 * Tests the menu drawing helpers against fixed tables: lightening and darkening colours by a
 * percentage, item sizes from item facts and size limits, the width of the picture column, where a
 * picture is centred in that column, and the check mark glyph built from a pattern. Each table row
 * pairs an input with the exact expected value, so a change to any rounding, clamping or minimum
 * rule shows up as a failing row. Each test builds its own inputs, so the tests can run in any
 * order.
 */
#include "util/MenuMetrics.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Every expected value fits in + (255 - in) * percent / 100 with ties rounded to even. For
// example, 212 at 85 gives 248.55, which rounds to 249. The rows for 0 and 2 at 50 fix the tie
// direction on both sides of 128.
TEST(MenuColours, LightenRoundsHalvesToEven) {
    struct Case {
        RgbColor in;
        int percent;
        RgbColor out;
    } cases[] = {
        {{0, 0, 0}, 50, {128, 128, 128}},       // 127.5 -> 128
        {{1, 1, 1}, 50, {128, 128, 128}},       // 128.0
        {{2, 2, 2}, 50, {128, 128, 128}},       // 128.5 -> 128
        {{3, 3, 3}, 50, {129, 129, 129}},       // 129.0
        {{0, 120, 215}, 65, {166, 208, 241}},   // 165.75, 207.75, 241.0 (a highlight colour)
        {{212, 208, 200}, 85, {249, 248, 247}}, // a button face lightened for the menu
        {{10, 20, 30}, 0, {10, 20, 30}},        {{10, 20, 30}, 100, {255, 255, 255}},
        {{10, 20, 30}, 250, {255, 255, 255}}, // out of range: clamped to 100
    };
    for (const auto& c : cases) {
        // The red channel and the percentage go into the failure message, because the loop gives
        // no other way to tell which row failed.
        EXPECT_EQ(LightenColor(c.in, c.percent), c.out) << int(c.in.R) << " " << c.percent;
    }
}

// These rows subtract the second argument from each channel directly, not a share of the gap. So
// 100 less 50 is 50 and 255 less 50 is 205, while 30 less 50 stops at 0, and 255 takes every
// channel to 0.
TEST(MenuColours, DarkenStopsAtZero) {
    EXPECT_EQ(DarkenColor({30, 100, 255}, 50), (RgbColor{0, 50, 205}));
    EXPECT_EQ(DarkenColor({30, 100, 255}, 0), (RgbColor{30, 100, 255}));
    EXPECT_EQ(DarkenColor({30, 100, 255}, 255), (RgbColor{0, 0, 0}));
}

TEST(MenuMeasure, ItemSizes) {
    const MenuSizeLimits defaults{};
    // Stands for a size the caller already measured. Separators with images keep its width of 77
    // and the menu bar item keeps its height of 19. Every other row replaces it.
    const TSize given{77, 19};
    struct Case {
        const char* name;
        MenuItemFacts item;
        MenuSizeLimits limits;
        TSize expected;
    } cases[] = {
        {"separator, 16 px images", {false, true, true, 16, 16, 0, 13}, defaults, {77, 5}},
        {"separator, 24 px images", {false, true, true, 24, 24, 0, 13}, defaults, {77, 11}},
        {"separator, MinHeight 21", {false, true, true, 16, 16, 0, 13}, {0, 21}, {77, 11}},
        {"separator, no images", {false, true, false, 0, 0, 0, 13}, defaults, {33, 5}},
        {"separator, no images, tall font", {false, true, false, 0, 0, 0, 19}, defaults, {38, 11}},
        // height max(18, max(13, 16) + 4) = 20; column 20 (image narrower); 60 + 20 + 15
        {"item, 16 px images", {false, false, true, 16, 16, 60, 13}, defaults, {95, 20}},
        // height 28; image 40 wide is not narrower: column 45
        {"item, wide images", {false, false, true, 40, 24, 60, 13}, defaults, {120, 28}},
        {"item, MinWidth wins", {false, false, true, 16, 16, 10, 13}, {200, 18}, {200, 20}},
        {"item, no images", {false, false, false, 0, 0, 60, 13}, defaults, {93, 18}},
        {"item, no images, tall font", {false, false, false, 0, 0, 60, 20}, defaults, {99, 24}},
        {"menu bar item", {true, false, true, 16, 16, 31, 13}, defaults, {31, 19}},
    };
    for (const auto& c : cases) {
        // The name is streamed into the message, since an index into the table would be hard to
        // trace back to a row.
        EXPECT_EQ(MeasureMenuItem(c.item, c.limits, given), c.expected) << c.name;
    }
}

TEST(MenuMeasure, IconColumn) {
    const MenuSizeLimits defaults{};
    // Images: max(image width + 4, height), at least MinHeight, plus one.
    EXPECT_EQ(MenuIconColumnWidth({false, false, true, 16, 16, 0, 13}, defaults, 20), 21);
    // An image 30 wide gives 30 + 4 = 34, more than the item height of 20, and adding one makes
    // 35.
    EXPECT_EQ(MenuIconColumnWidth({false, false, true, 30, 16, 0, 13}, defaults, 20), 35);
    // For a separator, 16 + 4 = 20 beats both the height of 5 and the minimum, and adding one
    // makes 21.
    EXPECT_EQ(MenuIconColumnWidth({false, true, true, 16, 16, 0, 13}, defaults, 5), 21);
    // The separator's own height of 5 does not decide this one. The result of 25 is one more than
    // the font height of 20 plus 4, even though the 8 px image gives only 12.
    EXPECT_EQ(MenuIconColumnWidth({false, true, true, 8, 8, 0, 20}, defaults, 5), 25);
    // No images: the item height, or "W" height + 4 for a separator.
    EXPECT_EQ(MenuIconColumnWidth({false, false, false, 0, 0, 0, 13}, defaults, 24), 25);
    // The font height of 13 plus 4 is 17. The expected 19 fits that value raised to a minimum of
    // 18, then one added.
    EXPECT_EQ(MenuIconColumnWidth({false, true, false, 0, 0, 0, 13}, defaults, 5), 19);
    // A MinHeight of 30 outweighs the item height of 18, giving 30 + 1.
    EXPECT_EQ(MenuIconColumnWidth({false, false, false, 0, 0, 0, 13}, {0, 30}, 18), 31);
}

TEST(MenuMeasure, PicturesCentredInColumn) {
    // The expected points fit x = left + (column - 1 - picture width) / 2 and y = top + (rect
    // height - picture height) / 2. Here that is (21 - 1 - 16) / 2 = 2 and (20 - 16) / 2 = 2.
    EXPECT_EQ(CentreInIconColumn({0, 0, 150, 20}, 21, 16, 16), (TPoint{2, 2}));
    EXPECT_EQ(CentreInIconColumn({0, 40, 150, 60}, 21, 12, 12), (TPoint{4, 44}));
    // Offset items keep their pictures inside their own column.
    EXPECT_EQ(CentreInIconColumn({3, 40, 150, 60}, 21, 12, 12), (TPoint{7, 44}));
    // Odd remainders truncate.
    EXPECT_EQ(CentreInIconColumn({0, 0, 150, 19}, 20, 12, 12), (TPoint{3, 3}));
}

TEST(CheckGlyph, PatternGivesTheCheckMark) {
    // Called with no argument, so the parameter's default pattern is used. The count of 21 set
    // cells plus a few spot checks pin the shape without restating the whole grid.
    const CheckGlyphBits bits = CheckGlyphFromPattern();
    int count = 0;
    for (const auto& row : bits)
        for (bool b : row) count += b;
    EXPECT_EQ(count, 21);
    EXPECT_TRUE(bits[3][8]);
    EXPECT_TRUE(bits[5][2]);
    EXPECT_TRUE(bits[9][4]);
    EXPECT_FALSE(bits[0][0]);
    EXPECT_FALSE(bits[9][5]);
}

TEST(CheckGlyph, OverlongPatternsAreCutAtTheEdge) {
    // The pattern runs longer than the grid. The checks at both far edges confirm that filling
    // still starts at the origin and does not run past the array.
    const CheckGlyphBits bits =
        CheckGlyphFromPattern("1x1111111111111111-0-0-0-0-0-0-0-0-0-0-1-1-1");
    EXPECT_TRUE(bits[0][0]);
    EXPECT_FALSE(bits[0][1]);
    EXPECT_TRUE(bits[0][11]);
    EXPECT_TRUE(bits[11][0]);
}
