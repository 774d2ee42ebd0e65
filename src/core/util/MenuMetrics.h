#pragma once
// The arithmetic of the owner-drawn menus: colour shades, item sizes, the icon
// column and the check mark, apart from any drawing surface.

#include <array>
#include <cstdint>
#include <string_view>

#include "util/Geometry.h"

namespace quorvel {

struct RgbColor {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// Each channel moved towards white by percent (0..100) of its distance,
// halves rounded to the even neighbour.
RgbColor LightenColor(RgbColor color, int percent);
// Each channel less amount (0..255), not below 0.
RgbColor DarkenColor(RgbColor color, int amount);

// What the measuring and drawing steps need to know about one item.
struct MenuItemFacts {
    bool MainBarItem = false; // a top-level item of a menu bar
    bool Separator = false;
    bool HasImages = false; // the menu has an image list
    int ImageWidth = 0, ImageHeight = 0;
    int TextWidth = 0; // caption followed directly by the shortcut text
    int WHeight = 0;   // text height of "W" in the menu font
};

struct MenuSizeLimits {
    int MinWidth = 0;
    int MinHeight = 18;
};

// Width and height of an item; `given` is what the toolkit proposed, kept
// where the rules leave a value alone.
TSize MeasureMenuItem(const MenuItemFacts& item, const MenuSizeLimits& limits, TSize given);
// Width of the icon column of a popup item of the given height.
int MenuIconColumnWidth(const MenuItemFacts& item, const MenuSizeLimits& limits, int itemHeight);
// Top-left corner of a w x h picture centred in the icon column of the item.
TPoint CentreInIconColumn(const TRect& item, int column, int width, int height);

// The check mark: 12 rows of 12, "-" between rows, "1" a black pixel.
inline constexpr std::string_view CheckPattern =
    "000000000000-000000000000-000000000000-000000001000-000000011000-001000111000-"
    "001101110000-001111100000-000111000000-000010000000-000000000000-000000000000";
inline constexpr int CheckGlyphSize = 12;
using CheckGlyphBits = std::array<std::array<bool, CheckGlyphSize>, CheckGlyphSize>; // [y][x]
// Walks a pattern as the check mark is built: "-" starts the next row, "1"
// sets a pixel, anything else skips one. Pixels outside 12 x 12 are dropped.
CheckGlyphBits CheckGlyphFromPattern(std::string_view pattern = CheckPattern);

} // namespace quorvel
