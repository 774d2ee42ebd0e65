/*
 * Tests the text forms of a selection rectangle: "WxH+X+Y" geometries parsed into inclusive TRects
 * and written back, the comma list of corners, the spoken description in English and Russian, and
 * Selection::SetBounds setting a whole rectangle in one step. Most tests walk a table of cases,
 * and each case is checked on its own. The spoken test changes the global LanguageIndex and puts
 * the old value back afterwards.
 */
#include "selection/BoundsText.h"
#include "selection/Selection.h"
#include "texts/ZarnLanguage.h"
#include "util/Placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quorvel;

namespace {

// One input for ParseGeometry and the rectangle it must give; nullopt means the text must be
// refused.
struct GeometryCase {
    const char* text;
    std::optional<TRect> rect;
};

// Rectangles are inclusive, so width 100 from left 10 ends at 109 (10 + 100 - 1). An upper-case X
// is accepted, and a negative offset may be written as -10 or +-10. Worked edge:
// "2x1+2147483646+0" ends at 2147483646 + 2 - 1 = 2147483647, which still fits in 32 bits, while
// "3x1" would need 2147483648.
const GeometryCase GeometryCases[] = {
    {"100x50+10+20", TRect{10, 20, 109, 69}},
    {"1x1+0+0", TRect{0, 0, 0, 0}},
    {"100X50+10+20", TRect{10, 20, 109, 69}},
    {"20x10-10-5", TRect{-10, -5, 9, 4}},
    {"20x10+-10+-5", TRect{-10, -5, 9, 4}},
    {"0x10+0+0", std::nullopt},
    {"10x0+0+0", std::nullopt},
    {"10x10", std::nullopt},
    {"10x10+0", std::nullopt},
    {"10x10+0+0+0", std::nullopt},
    {"-10x10+0+0", std::nullopt},
    {"10x10++0+0", std::nullopt},
    {"10x10+ 0+0", std::nullopt},
    {"10,10+0+0", std::nullopt},
    {"", std::nullopt},
    {"2x1+2147483646+0", TRect{2147483646, 0, 2147483647, 0}},
    {"3x1+2147483646+0", std::nullopt},  // the far edge beyond 32 bits
    {"99999999999x1+0+0", std::nullopt}, // a width beyond 32 bits
    {"1x1-2147483648-2147483648", TRect{-2147483648, -2147483648, -2147483648, -2147483648}},
};

} // namespace

// A selection, or none, with the exact text expected in each language.
struct SpokenCase {
    std::optional<TRect> selection;
    const char* english;
    const char* russian;
};

// The spoken text normalizes swapped corners and counts both edges, so left -5 to right -5 is
// width 1. The full 32-bit span, 2147483647 - (-2147483648) + 1 = 4294967296, does not fit in 32
// bits, so the width must be computed wider.
const SpokenCase SpokenCases[] = {
    {TRect{10, 20, 109, 69}, "Selection: left 10, top 20, width 100, height 50",
     "Выделение: слева 10, сверху 20, ширина 100, высота 50"},
    // Dragged up and to the left: told as the rectangle it covers.
    {TRect{109, 69, 10, 20}, "Selection: left 10, top 20, width 100, height 50",
     "Выделение: слева 10, сверху 20, ширина 100, высота 50"},
    {TRect{-5, -1, -5, 0}, "Selection: left -5, top -1, width 1, height 2",
     "Выделение: слева -5, сверху -1, ширина 1, высота 2"},
    {TRect{-2147483648, 0, 2147483647, 0},
     "Selection: left -2147483648, top 0, width 4294967296, height 1",
     "Выделение: слева -2147483648, сверху 0, ширина 4294967296, высота 1"},
    {std::nullopt, "No selection", "Нет выделения"},
};

TEST(BoundsText, SelectionSpokenInEitherLanguage) {
    // LanguageIndex is global. EXPECT_EQ does not leave the test on failure, so the restore below
    // always runs and later tests see the language they started with.
    const std::uint8_t was = LanguageIndex;
    for (const SpokenCase& c : SpokenCases) {
        // Index 0 gives the English text and index 1 the Russian, as the expected strings show.
        LanguageIndex = 0;
        EXPECT_EQ(SelectionSpokenText(c.selection), c.english);
        LanguageIndex = 1;
        EXPECT_EQ(SelectionSpokenText(c.selection), c.russian);
    }
    LanguageIndex = was;
}

TEST(BoundsText, GeometryParsed) {
    for (const GeometryCase& c : GeometryCases) {
        // Presence is compared for every case, and the rectangles only when both are present;
        // c.text names the failing input.
        const std::optional<TRect> got = ParseGeometry(c.text);
        EXPECT_EQ(got.has_value(), c.rect.has_value()) << c.text;
        if (got && c.rect) {
            EXPECT_EQ(*got, *c.rect) << c.text;
        }
    }
}

TEST(BoundsText, GeometryWrittenAndReadBack) {
    // The arrays run in parallel. The second rectangle is the first with its corners swapped and
    // must write the same text, and {0,0,0,0} is a 1 x 1 rectangle.
    const TRect rects[] = {{10, 20, 109, 69}, {109, 69, 10, 20}, {-10, -5, 9, 4}, {0, 0, 0, 0}};
    const char* texts[] = {"100x50+10+20", "100x50+10+20", "20x10-10-5", "1x1+0+0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GeometryText(rects[i]), texts[i]);
        // Reading back gives the normalized rectangle, so swapped corners cannot come back exactly
        // as given.
        EXPECT_EQ(ParseGeometry(GeometryText(rects[i])), NormalizeRect(rects[i]));
    }
}

TEST(BoundsText, ListWrittenAndReadBack) {
    // The list holds the corners as given (left, top, right, bottom), not a width and height.
    EXPECT_EQ(BoundsListText(TRect{-3, 4, 100, 200}), "-3,4,100,200");
    EXPECT_EQ(ParseBoundsList("-3,4,100,200"), (TRect{-3, 4, 100, 200}));
    // Each input is refused: too few or too many fields, a non-number, another separator, a
    // trailing space, or a value beyond 32 bits.
    for (const char* bad :
         {"", "1,2,3", "1,2,3,4,5", "1,2,3,x", "1;2;3;4", "1,2,3,4 ", "1,2,3,99999999999"})
        EXPECT_FALSE(ParseBoundsList(bad).has_value()) << bad;
}

// Bounds set as one step: the frame drawn once around them, the size text, and
// Save/Copy/Move enabled exactly when a drag to the same corners would.
TEST(SelectionSetBounds, OneStepThroughTheSelectionRules) {
    // Bounds as given, and whether Save/Copy/Move must end up enabled.
    struct Case {
        TRect bounds;
        bool valid;
    };
    // The refused cases are 3 px wide and 1 x 1. A rectangle reaching past the 120 x 80 picture on
    // every side is still valid.
    const Case cases[] = {{{10, 20, 109, 69}, true},
                          {{109, 69, 10, 20}, true},
                          {{5, 5, 7, 40}, false},
                          {{-10, -10, 200, 200}, true},
                          {{30, 30, 30, 30}, false}};
    for (const Case& c : cases) {
        // A fresh picture and selection for each case, so a frame from an earlier case cannot
        // remain.
        Picture picture(120, 80);
        // An untouched copy, used to prove that every frame drawn later is fully erased.
        const Picture before = picture;
        Selection selection;
        const SelectionOutcome out = selection.SetBounds(picture, c.bounds);
        EXPECT_EQ(selection.SelectState(), TSelectState::ssDone);
        EXPECT_EQ(selection.SelectRect(), NormalizeRect(c.bounds));
        // ASSERT ends the case here, because the value is dereferenced on the next line.
        ASSERT_TRUE(out.sizeText.has_value());
        EXPECT_EQ(*out.sizeText, ShowSelectionSize(NormalizeRect(c.bounds)));
        ASSERT_TRUE(out.actionsEnabled.has_value());
        EXPECT_EQ(*out.actionsEnabled, c.valid);
        // A frame is reported drawn exactly when DrawableFrame finds one for these bounds on a 120
        // x 80 picture.
        EXPECT_EQ(out.drawn.has_value(), DrawableFrame(c.bounds, 120, 80).has_value());
        // Once more with other bounds: the old frame leaves the picture entirely.
        selection.SetBounds(picture, TRect{0, 0, 119, 79});
        // ResetSelection removes the second frame. The pixel check then shows that the second
        // SetBounds erased the first frame, and ASSERT_EQ stops at the first differing pixel.
        selection.ResetSelection(picture);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) ASSERT_EQ(picture.pixel(x, y), before.pixel(x, y));
    }
}
