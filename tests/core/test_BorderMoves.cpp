/*
 * Tests the selection-border keyboard layer, which turns a modifier and arrow into one of eight
 * border moves. Shift moves the left or top border and Ctrl moves the right or bottom border.
 * BorderMoveRefused is given the rectangle plus the picture width and height. ApplyBorderMove
 * returns the moved rectangle. The repeat test shows the order a caller keeps: ask whether the
 * move is refused, and apply it only if not.
 */
#include "selection/BorderMoves.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <sstream>

using namespace quorvel;

namespace {

// Prints a rectangle as (Left, Top, Right, Bottom) for failure messages.
std::string Str(const TRect& r) {
    std::ostringstream os;
    os << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
    return os.str();
}

using BM = BorderMove;

} // namespace

// Which key moves which border, and which way: the whole binding in one table.
TEST(BorderMoves, KeysMoveTheirBorderOneStep) {
    struct Case {
        MoveModifier modifier;
        ArrowKey key;
        BorderMove move;
        const char* menuItem;
        TRect expected; // from (20, 30, 40, 50)
    };
    const Case cases[] = {
        {MoveModifier::Shift, ArrowKey::Left, BM::mnMoveLeft_L, "mnMoveLeft_L", {19, 30, 40, 50}},
        {MoveModifier::Shift, ArrowKey::Right, BM::mnMoveLeft_R, "mnMoveLeft_R", {21, 30, 40, 50}},
        {MoveModifier::Shift, ArrowKey::Up, BM::mnMoveUpper_U, "mnMoveUpper_U", {20, 29, 40, 50}},
        {MoveModifier::Shift, ArrowKey::Down, BM::mnMoveUpper_D, "mnMoveUpper_D", {20, 31, 40, 50}},
        {MoveModifier::Ctrl, ArrowKey::Left, BM::mnMoveRight_L, "mnMoveRight_L", {20, 30, 39, 50}},
        {MoveModifier::Ctrl, ArrowKey::Right, BM::mnMoveRight_R, "mnMoveRight_R", {20, 30, 41, 50}},
        {MoveModifier::Ctrl, ArrowKey::Up, BM::mnMoveBottom_U, "mnMoveBottom_U", {20, 30, 40, 49}},
        {MoveModifier::Ctrl,
         ArrowKey::Down,
         BM::mnMoveBottom_D,
         "mnMoveBottom_D",
         {20, 30, 40, 51}},
    };
    // Collecting the moves proves the eight key bindings give eight distinct moves, no two keys
    // sharing one.
    std::set<BorderMove> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuItem);
        const BorderMove move = BorderMoveForKey(c.modifier, c.key);
        EXPECT_EQ(move, c.move);
        EXPECT_STREQ(RuleOf(move).menuItem, c.menuItem);
        // Inside a 100 x 80 picture, (20, 30, 40, 50) refuses no move, so each application below
        // is one the UI would allow.
        EXPECT_FALSE(BorderMoveRefused(move, {20, 30, 40, 50}, 100, 80));
        EXPECT_EQ(ApplyBorderMove(move, {20, 30, 40, 50}), c.expected);
        seen.insert(move);
    }
    EXPECT_EQ(seen.size(), 8u);
}

// Refusals are equality tests: a border stops at an edge only when it sits on
// it exactly, and opposite borders stop one coordinate apart.
TEST(BorderMoves, RefusedExactlyOnTheirEquality) {
    struct Case {
        const char* name;
        BorderMove move;
        TRect r;
        bool refused;
    };
    // Picture 100 x 80 throughout.
    const Case cases[] = {
        {"left at 0", BM::mnMoveLeft_L, {0, 5, 40, 30}, true},
        {"left at 1", BM::mnMoveLeft_L, {1, 5, 40, 30}, false},
        {"left beyond the picture moves on", BM::mnMoveLeft_L, {-5, 5, 40, 30}, false},
        {"left one apart from right", BM::mnMoveLeft_R, {10, 10, 11, 20}, true},
        {"left two apart", BM::mnMoveLeft_R, {10, 10, 12, 20}, false},
        {"left at 0 may move right", BM::mnMoveLeft_R, {0, 5, 40, 30}, false},
        {"left on right is no equality", BM::mnMoveLeft_R, {10, 10, 10, 20}, false},
        {"top at 0", BM::mnMoveUpper_U, {5, 0, 40, 30}, true},
        {"top beyond the picture moves on", BM::mnMoveUpper_U, {5, -1, 40, 30}, false},
        {"top one apart from bottom", BM::mnMoveUpper_D, {10, 10, 20, 11}, true},
        {"top two apart", BM::mnMoveUpper_D, {10, 10, 20, 12}, false},
        {"right one apart from left", BM::mnMoveRight_L, {10, 10, 11, 20}, true},
        {"right two apart", BM::mnMoveRight_L, {10, 10, 12, 20}, false},
        {"right at the last column", BM::mnMoveRight_R, {10, 10, 99, 20}, true},
        {"right before the last column", BM::mnMoveRight_R, {10, 10, 98, 20}, false},
        {"right beyond the picture moves on", BM::mnMoveRight_R, {10, 10, 120, 20}, false},
        {"right one apart may grow", BM::mnMoveRight_R, {10, 10, 11, 20}, false},
        {"bottom one apart from top", BM::mnMoveBottom_U, {10, 10, 20, 11}, true},
        {"bottom two apart", BM::mnMoveBottom_U, {10, 10, 20, 12}, false},
        {"bottom at the last row", BM::mnMoveBottom_D, {10, 10, 20, 79}, true},
        {"bottom beyond the picture moves on", BM::mnMoveBottom_D, {10, 10, 20, 80}, false},
        {"bottom at the last column's value is no refusal",
         BM::mnMoveBottom_D,
         {10, 10, 20, 99},
         false},
        // No real selection gets there; the move must not overflow.
        {"left at the 32-bit floor", BM::mnMoveLeft_L, {INT_MIN, 0, 10, 10}, true},
        {"right at the 32-bit ceiling", BM::mnMoveRight_R, {0, 0, INT_MAX, 10}, true},
        {"one apart with extreme values", BM::mnMoveRight_L, {INT_MIN, 0, INT_MAX, 10}, false},
    };
    // Width 100 and height 80 put the last column at 99 and the last row at 79, the values the
    // edge cases test against.
    for (const auto& c : cases)
        EXPECT_EQ(BorderMoveRefused(c.move, c.r, 100, 80), c.refused) << c.name << ' ' << Str(c.r);
}

// Holding Shift+Right: each repeat is one move until the left border is one
// pixel left of the right one, then every repeat is refused.
TEST(BorderMoves, RepeatStopsTwoPixelsWide) {
    // Left starts 40 from right; each accepted move closes the gap by one, so after 39 moves left
    // sits at 39, one apart, and the other 11 of the 50 repeats are refused.
    TRect r{0, 5, 40, 30};
    int accepted = 0, refused = 0;
    for (int repeat = 0; repeat < 50; ++repeat) {
        if (BorderMoveRefused(BM::mnMoveLeft_R, r, 100, 80)) {
            ++refused;
            continue;
        }
        r = ApplyBorderMove(BM::mnMoveLeft_R, r);
        ++accepted;
    }
    EXPECT_EQ(accepted, 39);
    EXPECT_EQ(refused, 11);
    EXPECT_EQ(r, (TRect{39, 5, 40, 30}));
}
