/*
 * Turns a BorderMove into its row of BorderMoveRules: which rectangle coordinate it changes, by
 * how much, and which test refuses it. BorderMoveRefused runs that test, and ApplyBorderMove then
 * changes the coordinate.
 */
#include "selection/BorderMoves.h"

#include <limits>

namespace quorvel {

namespace {

// Returns a reference, so ApplyBorderMove writes the moved value straight into its copy of the
// rectangle.
std::int32_t& Coordinate(TRect& r, Border border) {
    switch (border) {
    case Border::Left:
        return r.Left;
    case Border::Top:
        return r.Top;
    case Border::Right:
        return r.Right;
    case Border::Bottom:
        return r.Bottom;
    }
    return r.Left;
}

std::int32_t CoordinateOf(TRect r, Border border) {
    return Coordinate(r, border);
}

} // namespace

// Indexes the table by the enum's value, which works because the rows of BorderMoveRules are
// listed in the enum's order.
const BorderMoveRule& RuleOf(BorderMove move) {
    return BorderMoveRules[static_cast<std::size_t>(move)];
}

BorderMove BorderMoveForKey(MoveModifier modifier, ArrowKey key) {
    for (const auto& rule : BorderMoveRules)
        if (rule.modifier == modifier && rule.key == key) return rule.move;
    return BorderMove::mnMoveLeft_L; // every pair is in the table
}

bool BorderMoveRefused(BorderMove move, const TRect& r, int width, int height) {
    const BorderMoveRule& rule = RuleOf(move);
    // Differences in 64 bits: an unclipped selection may hold any 32-bit values.
    const std::int64_t across = rule.border == Border::Left || rule.border == Border::Right
                                    ? std::int64_t(r.Right) - r.Left
                                    : std::int64_t(r.Bottom) - r.Top;
    const bool horizontal = rule.border == Border::Left || rule.border == Border::Right;
    const std::int64_t value = CoordinateOf(r, rule.border);
    bool refused = false;
    switch (rule.refusal) {
    case MoveRefusal::AtZero:
        refused = value == 0;
        break;
    case MoveRefusal::OneApart:
        refused = across == 1;
        break;
    case MoveRefusal::AtLastPixel:
        // For a picture 100 wide, a right border at 99 gives 100 - 99 = 1, so the move is refused.
        refused = (horizontal ? width : height) - value == 1;
        break;
    }
    // A left border at the lowest 32-bit value, moved by -1, lands outside int32 and is refused as
    // well.
    const std::int64_t moved = value + rule.step;
    return refused || moved < std::numeric_limits<std::int32_t>::min() ||
           moved > std::numeric_limits<std::int32_t>::max();
}

TRect ApplyBorderMove(BorderMove move, TRect r) {
    const BorderMoveRule& rule = RuleOf(move);
    std::int32_t& c = Coordinate(r, rule.border);
    c = static_cast<std::int32_t>(std::int64_t(c) + rule.step);
    return r;
}

} // namespace quorvel
