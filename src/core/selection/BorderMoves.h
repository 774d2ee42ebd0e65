#pragma once
// Moving one border of the selection by one pixel from the keyboard or the
// Edit > Move border menu, and when such a move is refused.
//
// The refusals are equality tests on purpose: a border stops at the picture's
// edge only when it reaches it exactly, so a selection dragged past an edge
// keeps moving outward, and two opposite borders stop one coordinate apart.

#include <array>
#include <cstdint>
#include <optional>

#include "util/Geometry.h"

namespace quorvel {

// One value per menu item, named as the item.
enum class BorderMove : std::uint8_t {
    mnMoveLeft_L,   // Shift+Left: left border to the left
    mnMoveLeft_R,   // Shift+Right: left border to the right
    mnMoveUpper_U,  // Shift+Up: top border up
    mnMoveUpper_D,  // Shift+Down: top border down
    mnMoveRight_L,  // Ctrl+Left: right border to the left
    mnMoveRight_R,  // Ctrl+Right: right border to the right
    mnMoveBottom_U, // Ctrl+Up: bottom border up
    mnMoveBottom_D, // Ctrl+Down: bottom border down
};

enum class Border : std::uint8_t { Left, Top, Right, Bottom };
enum class ArrowKey : std::uint8_t { Left, Up, Right, Down };
enum class MoveModifier : std::uint8_t { Shift, Ctrl };

enum class MoveRefusal : std::uint8_t {
    AtZero,      // the border's coordinate = 0
    OneApart,    // the opposite border is exactly one coordinate away
    AtLastPixel, // picture width (height) - the border's coordinate = 1
};

struct BorderMoveRule {
    BorderMove move;
    const char* menuItem;
    MoveModifier modifier;
    ArrowKey key;
    Border border;
    int step; // -1 or +1
    MoveRefusal refusal;
};

inline constexpr std::array<BorderMoveRule, 8> BorderMoveRules{{
    {BorderMove::mnMoveLeft_L, "mnMoveLeft_L", MoveModifier::Shift, ArrowKey::Left, Border::Left,
     -1, MoveRefusal::AtZero},
    {BorderMove::mnMoveLeft_R, "mnMoveLeft_R", MoveModifier::Shift, ArrowKey::Right, Border::Left,
     +1, MoveRefusal::OneApart},
    {BorderMove::mnMoveUpper_U, "mnMoveUpper_U", MoveModifier::Shift, ArrowKey::Up, Border::Top, -1,
     MoveRefusal::AtZero},
    {BorderMove::mnMoveUpper_D, "mnMoveUpper_D", MoveModifier::Shift, ArrowKey::Down, Border::Top,
     +1, MoveRefusal::OneApart},
    {BorderMove::mnMoveRight_L, "mnMoveRight_L", MoveModifier::Ctrl, ArrowKey::Left, Border::Right,
     -1, MoveRefusal::OneApart},
    {BorderMove::mnMoveRight_R, "mnMoveRight_R", MoveModifier::Ctrl, ArrowKey::Right, Border::Right,
     +1, MoveRefusal::AtLastPixel},
    {BorderMove::mnMoveBottom_U, "mnMoveBottom_U", MoveModifier::Ctrl, ArrowKey::Up, Border::Bottom,
     -1, MoveRefusal::OneApart},
    {BorderMove::mnMoveBottom_D, "mnMoveBottom_D", MoveModifier::Ctrl, ArrowKey::Down,
     Border::Bottom, +1, MoveRefusal::AtLastPixel},
}};

const BorderMoveRule& RuleOf(BorderMove move);
// The move bound to Shift or Ctrl with an arrow key.
BorderMove BorderMoveForKey(MoveModifier modifier, ArrowKey key);

// True when the move must beep and change nothing. Also true where the
// coordinate would leave the 32-bit range, which no real selection reaches.
bool BorderMoveRefused(BorderMove move, const TRect& r, int width, int height);
// r with the move's border moved by one; the caller checks the refusal first.
TRect ApplyBorderMove(BorderMove move, TRect r);

} // namespace quorvel
