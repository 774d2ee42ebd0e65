/*
 * Checks the small geometry, number and text helpers against tables of inputs and expected
 * results. They cover rectangles put in order and clipped to a picture, values scaled between
 * extents, negated magnitudes, quoting, durations in words, and window positions inside a work
 * area or over an owner window. The duration test sets the global LanguageIndex for each case, and
 * its fixture sets it back to 0 after each test. The PrintTo overloads let gtest show points and
 * rectangles as coordinates in failure messages.
 */
#include "texts/ZarnLanguage.h"
#include "util/Placement.h"

#include <gtest/gtest.h>

#include <climits>

using namespace quorvel;

namespace quorvel {
void PrintTo(const TPoint& p, std::ostream* os) {
    *os << '(' << p.X << ", " << p.Y << ')';
}
void PrintTo(const TRect& r, std::ostream* os) {
    *os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}
} // namespace quorvel

TEST(Rectangles, NormalizeOrdersBothAxes) {
    EXPECT_EQ(NormalizeRect({5, 7, 1, 2}), (TRect{1, 2, 5, 7}));
    EXPECT_EQ(NormalizeRect({1, 7, 5, 2}), (TRect{1, 2, 5, 7}));
    EXPECT_EQ(NormalizeRect({1, 2, 5, 7}), (TRect{1, 2, 5, 7}));
}

TEST(Rectangles, ClampSelectionOrdersClipsAndRejectsSmall) {
    struct Case {
        TRect in;
        int width, height, minSize;
        TRect expected;
    };
    // The size test counts steps, Right minus Left, and a side must have more than minSize of
    // them. So 10..11 (1 step) and 10..12 (2 steps) are rejected, while 10..13 (3 steps) is kept.
    // Corners are first put in order and clipped to 0..width-1 and 0..height-1, and a rectangle
    // wholly outside gives EmptySelection.
    const Case cases[] = {
        {{10, 20, 50, 60}, 100, 100, 2, {10, 20, 50, 60}},
        {{50, 60, 10, 20}, 100, 100, 2, {10, 20, 50, 60}},
        {{-5, -3, 150, 120}, 100, 80, 2, {0, 0, 99, 79}},
        {{10, 10, 11, 50}, 100, 100, 2, EmptySelection}, // 2 pixels wide
        {{10, 10, 12, 50}, 100, 100, 2, EmptySelection}, // 2 steps: not more than the minimum
        {{10, 10, 13, 13}, 100, 100, 2, {10, 10, 13, 13}},
        {{10, 10, 10, 10}, 100, 100, 0, {10, 10, 10, 10}}, // no minimum
        {{-20, -20, -10, -10}, 100, 100, 2, EmptySelection},
    };
    for (const auto& c : cases) {
        const TRect r = ClampSelection(c.in, c.width, c.height, c.minSize);
        EXPECT_EQ(r, c.expected) << c.in.Left << ',' << c.in.Top << ',' << c.in.Right << ','
                                 << c.in.Bottom;
    }
}

TEST(Numbers, ScaleToExtentRoundsHalfUp) {
    struct Case {
        int oldExtent, value, newExtent;
        std::pair<int, bool> expected;
    };
    // The result is value*newExtent/oldExtent with halves rounded up. So 51*50/100 = 25.5 gives
    // 26, 639*320/640 = 319.5 gives 320, and 1*2/3 = 0.67 gives 1. The flag is false only where
    // both extents are equal. An old extent of 0 returns the value as it is, with true.
    const Case cases[] = {
        {100, 50, 50, {25, true}}, {100, 51, 50, {26, true}},  {3, 1, 2, {1, true}},
        {3, 2, 2, {1, true}},      {200, 7, 200, {7, false}},  {640, 639, 320, {320, true}},
        {0, 9, 10, {9, true}},     {1, 3, 1000, {3000, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleToExtent(c.oldExtent, c.value, c.newExtent), c.expected)
            << c.oldExtent << ' ' << c.value << ' ' << c.newExtent;
}

TEST(Numbers, NegAbs) {
    // NegAbs returns minus the magnitude. INT_MAX becomes -INT_MAX, which fits, while INT_MIN is
    // returned as it is because its magnitude has no int.
    const std::pair<int, int> cases[] = {
        {5, -5}, {-5, -5}, {0, 0}, {INT_MAX, -INT_MAX}, {INT_MIN, INT_MIN}};
    for (const auto& [in, out] : cases) EXPECT_EQ(NegAbs(in), out);
}

TEST(Text, QuoteIfNeeded) {
    // Empty text stays empty. Text beginning with a quote is left as it is, even unbalanced. Other
    // text, including text with quotes inside, is wrapped in quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"msinfo32.exe", "\"msinfo32.exe\""},
        {"\"a b\"", "\"a b\""},
        {"\"open", "\"open"},
        {"a \"b\"", "\"a \"b\"\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QuoteIfNeeded(in), out);
}

namespace {
class DurationTest : public ::testing::Test {
protected:
    // LanguageIndex is process-wide, so it is put back to language 0 for the tests that follow.
    void TearDown() override { LanguageIndex = 0; }
};
} // namespace

TEST_F(DurationTest, WordsForEachPart) {
    struct Case {
        std::uint8_t language;
        std::uint32_t ms;
        bool withAgo, zeroAsDigit;
        const char* expected;
    };
    // 90061500 ms is 86400000 (1 day) + 3600000 (1 hour) + 60000 (1 min) + 1500. Zero without
    // zeroAsDigit gives the fixed text for the 32-bit millisecond range, 2^32 ms being about 49.7
    // days. 4294967295 spelled out is 49 days 17 hour 2 min 47.295 sec. In language 1 the ago flag
    // adds nothing.
    const Case cases[] = {
        {0, 90061500, true, false, "1 days 1 hour 1 min 1.500 sec   ago."},
        {0, 90061500, false, false, "1 days 1 hour 1 min 1.500 sec"},
        {1, 90061500, true, false, "1 дн 1 час 1 мин 1.500 сек"},
        {0, 60000, false, false, "1 min"},
        {0, 5007, false, false, "5.007 sec"},
        {0, 7, false, false, "0.007 sec"},
        {0, 3600000, true, false, "1 hour   ago."},
        {0, 86400000 + 2000, false, false, "1 days 2.000 sec"},
        {0, 0, false, true, "0"},
        {0, 0, true, false, "Run continuously for 49.7 days ago."},
        {1, 0, false, false, "Непрерывная работа в течение 49,7 дней."},
        {0, 4294967295u, false, false, "49 days 17 hour 2 min 47.295 sec"},
    };
    for (const auto& c : cases) {
        LanguageIndex = c.language;
        EXPECT_EQ(FormatDuration(c.ms, c.withAgo, c.zeroAsDigit), c.expected) << c.ms;
    }
}

TEST(Placement, ClampToWorkAreaPullsWindowsBackInside) {
    struct Case {
        WorkArea area;
        int left, top, width, height;
        TPoint expected;
    };
    const WorkArea screen{0, 0, 1280, 984};
    // The far edges are the area's first two values plus its last two, 60+1220 = 1280 and 30+954 =
    // 984. A window past one is pulled back until it touches it, for example 1280-300 = 980. A
    // window larger than the area, or past the near edges, takes the near edge.
    const Case cases[] = {
        {screen, 100, 100, 300, 200, {100, 100}},  // inside: unchanged
        {screen, 1100, 100, 300, 200, {980, 100}}, // off the right: right edge touches the width
        {screen, 100, 900, 300, 200, {100, 784}},  // off the bottom
        {screen, -50, -10, 300, 200, {0, 0}},      // off the left and top
        {screen, 200, 100, 1500, 200, {0, 100}},   // wider than the work area: left 0
        {screen, 980, 784, 300, 200, {980, 784}},  // exactly touching both far edges
        {screen, 0, 0, 300, 200, {0, 0}},
        // Panel at the left, 60 wide, and at the top, 30 high: the window stays
        // clear of them and its far edge touches the work area's far edge.
        {{60, 30, 1220, 954}, 1100, 100, 300, 200, {980, 100}},
        {{60, 30, 1220, 954}, 1200, 900, 300, 200, {980, 784}},
        {{60, 30, 1220, 954}, 10, 10, 300, 200, {60, 30}},
        {{60, 30, 1220, 954}, 10, 10, 1500, 200, {60, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampToWorkArea(c.area, c.left, c.top, c.width, c.height), c.expected)
            << c.left << ',' << c.top << ' ' << c.width << 'x' << c.height;
}

TEST(Placement, PlaceInWorkAreaCentresOrTakesTheFarCorner) {
    struct Case {
        WorkArea area;
        int width, height, hMode, vMode;
        TPoint expected;
    };
    const WorkArea screen{0, 0, 1280, 984};
    // Centring halves the spare room and rounds down: (1280-313)/2 = 483.5 gives 483, and
    // (984-111)/2 = 436.5 gives 436, the same as for 314x112. In the offset area, 60+(1220-400)/2
    // = 470 and 30+(954-300)/2 = 357. Right and bottom mode give 1280-400 = 880 and 984-300 = 684.
    // Too large a window, or any other mode, takes the area's near corner.
    const Case cases[] = {
        {screen, 313, 111, pmCentre, pmCentre, {483, 436}},
        {screen, 314, 112, pmCentre, pmCentre, {483, 436}},
        {screen, 400, 300, pmRightEdge, pmBottomEdge, {880, 684}},
        {screen, 1500, 1100, pmCentre, pmCentre, {0, 0}}, // larger than the work area
        {screen, 1500, 1100, pmRightEdge, pmBottomEdge, {0, 0}},
        {screen, 400, 300, 1, 2, {0, 0}}, // other modes: the near edges
        {{60, 30, 1220, 954}, 400, 300, pmCentre, pmCentre, {470, 357}},
        {{60, 30, 1220, 954}, 400, 300, pmRightEdge, pmBottomEdge, {880, 684}},
        {{60, 30, 1220, 954}, 1500, 1100, pmCentre, pmCentre, {60, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceInWorkArea(c.area, c.width, c.height, c.hMode, c.vMode), c.expected)
            << c.width << 'x' << c.height << " modes " << c.hMode << ',' << c.vMode;
}

TEST(Placement, CenterOverOwnerOrOnTheWorkArea) {
    struct Case {
        OwnerPlacement owner; // left, top, height, width
        int width, height;
        TPoint expected;
    };
    const WorkArea screen{0, 0, 1280, 984};
    // Owner {100,50,600,800} centres a 218x114 window at 100+(800-218)/2 = 391 and 50+(600-114)/2
    // = 293. A window as wide or as high as the owner is centred on the work area instead:
    // (1280-218)/2 = 531 and (984-114)/2 = 435. For {-196,...,400} the x would be -196+195 = -1,
    // which sends the window to the work area. In the case above it, -200+195 = -5 is kept.
    const Case cases[] = {
        {{100, 50, 600, 800}, 218, 114, {391, 293}},
        {{100, 50, 600, 800}, 800, 114, {240, 435}}, // as wide as the owner: work area
        {{100, 50, 114, 800}, 218, 114, {531, 435}}, // as high as the owner
        {{100, 50, 0, 0}, 218, 114, {531, 435}},     // no owner area
        {{-200, -100, 300, 400}, 10, 10, {-5, 45}},  // partly off screen: still over the owner
        {{-196, 50, 600, 400}, 10, 114, {635, 435}}, // left would be -1: work area
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenterOverOwner(screen, c.owner, c.width, c.height), c.expected)
            << c.owner.Left << ',' << c.owner.Top << ' ' << c.owner.Width << 'x' << c.owner.Height;
}
