/*
 * Pure arithmetic for owner-drawn menus: colour shading, item sizing, icon-column geometry and the
 * check-mark bitmap, with no state and no drawing. An item's height goes into MenuIconColumnWidth,
 * and the width it returns is the column that CentreInIconColumn centres pictures in.
 */
#include "util/MenuMetrics.h"

#include <algorithm>

namespace quorvel {

namespace {

std::uint8_t LightenChannel(int c, int percent) {
    // c + (255 - c) * percent / 100 in hundredths, so the half is exact.
    const int hundredths = c * 100 + (255 - c) * percent;
    int q = hundredths / 100;
    const int r = hundredths % 100;
    // Ties go to the even neighbour: c=100 at 50% gives 17750 hundredths, so q=177 is odd with
    // r=50 and the result is 178.
    if (r > 50 || (r == 50 && q % 2 == 1)) ++q;
    return std::uint8_t(std::clamp(q, 0, 255));
}

int SeparatorHeight(int basis) {
    // basis is max(MinHeight, ImageHeight) when there is an image list, else the text item's
    // height.
    return basis > 20 ? 11 : 5;
}

} // namespace

RgbColor LightenColor(RgbColor color, int percent) {
    percent = std::clamp(percent, 0, 100);
    return {LightenChannel(color.R, percent), LightenChannel(color.G, percent),
            LightenChannel(color.B, percent)};
}

RgbColor DarkenColor(RgbColor color, int amount) {
    auto d = [amount](int c) { return std::uint8_t(std::clamp(c - amount, 0, 255)); };
    return {d(color.R), d(color.G), d(color.B)};
}

TSize MeasureMenuItem(const MenuItemFacts& item, const MenuSizeLimits& limits, TSize given) {
    TSize size = given;
    // Main-bar items keep the proposed height and take the text width alone.
    if (item.MainBarItem) {
        size.Width = item.TextWidth;
        return size;
    }
    if (item.HasImages) {
        if (item.Separator) {
            size.Height = SeparatorHeight(std::max(limits.MinHeight, item.ImageHeight));
            return size;
        }
        size.Height = std::max(limits.MinHeight, std::max(item.WHeight, item.ImageHeight) + 4);
        int column = item.ImageWidth + 5;
        // The column is at least as wide as the item is high: an image 16 wide at height 20 gives
        // a column of 20, so text 100 yields width 135.
        if (item.ImageWidth < size.Height) column = size.Height;
        size.Width = std::max(limits.MinWidth, item.TextWidth + column + 15);
        return size;
    }
    size.Height = std::max(item.WHeight + 4, limits.MinHeight);
    size.Width = std::max(limits.MinWidth, item.TextWidth + size.Height + 15);
    // Only the height shrinks, so the width still comes from full-height sizing: WHeight 13 and
    // MinHeight 18 give height 18 and width TextWidth+33, then the height becomes 5.
    if (item.Separator) size.Height = SeparatorHeight(size.Height);
    return size;
}

int MenuIconColumnWidth(const MenuItemFacts& item, const MenuSizeLimits& limits, int itemHeight) {
    int w;
    if (item.HasImages) {
        w = std::max(item.ImageWidth + 4, itemHeight);
        if (item.Separator) w = std::max(w, item.WHeight + 4);
    } else {
        w = item.Separator ? item.WHeight + 4 : itemHeight;
    }
    // The extra pixel is taken back by CentreInIconColumn's column - 1: a column of 21 and a
    // picture 16 wide put the picture 2 pixels right of Left.
    return std::max(w, limits.MinHeight) + 1;
}

TPoint CentreInIconColumn(const TRect& item, int column, int width, int height) {
    // Measured from the item's left edge: a menu whose items do not start at 0
    // (a frame, a second column) still gets its pictures inside the column.
    return {item.Left + (column - 1 - width) / 2, (item.Top + item.Bottom - height) / 2};
}

CheckGlyphBits CheckGlyphFromPattern(std::string_view pattern) {
    CheckGlyphBits bits{};
    int x = 0, y = 0;
    for (char c : pattern) {
        if (c == '-') {
            x = 0;
            ++y;
            continue;
        }
        // Characters past column 12, or rows past 12, still advance x or y but write nothing.
        if (c == '1' && x < CheckGlyphSize && y < CheckGlyphSize) bits[y][x] = true;
        ++x;
    }
    return bits;
}

} // namespace quorvel
