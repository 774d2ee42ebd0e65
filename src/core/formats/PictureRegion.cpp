/*
 * Turns rectangles into ordered windows, clips a window to a picture's bounds, maps a window of
 * the upright picture back to the stored raster for an Exif orientation, and makes or cuts the
 * block a region reader returns. WindowOf and StoredWindow produce windows, OverlapOf clips them,
 * and NewWindowBlock and CutWholePicture give the pixels.
 */
#include "formats/PictureRegion.h"

#include "formats/SelectionBlock.h"
#include "util/Exception.h"

#include <algorithm>
#include <utility>

namespace quorvel {

PictureWindow WindowOf(const TRect& rect) {
    PictureWindow w;
    w.left = std::min(rect.Left, rect.Right);
    w.top = std::min(rect.Top, rect.Bottom);
    // Corners are inclusive, so Left 5 and Right 2 give left 2 and width 5 - 2 + 1 = 4. The
    // arithmetic is done in 64 bits, so a span across the whole int32 range cannot overflow.
    w.width = std::int64_t(std::max(rect.Left, rect.Right)) - w.left + 1;
    w.height = std::int64_t(std::max(rect.Top, rect.Bottom)) - w.top + 1;
    return w;
}

WindowOverlap OverlapOf(const PictureWindow& window, std::int64_t width, std::int64_t height) {
    WindowOverlap o;
    o.x0 = std::int32_t(std::clamp<std::int64_t>(window.left, 0, width));
    o.y0 = std::int32_t(std::clamp<std::int64_t>(window.top, 0, height));
    // Right and bottom are exclusive. A window with left -3 and width 10 over a picture 5 wide
    // gives x0 = 0 and x1 = clamp(7, 0, 5) = 5.
    o.x1 = std::int32_t(std::clamp<std::int64_t>(window.left + window.width, 0, width));
    o.y1 = std::int32_t(std::clamp<std::int64_t>(window.top + window.height, 0, height));
    return o;
}

PictureWindow StoredWindow(const PictureWindow& upright, int orientation, std::int64_t width,
                           std::int64_t height) {
    // Where the upright picture's pixel (x, y) is stored, as OrientPicture reads it.
    auto stored = [&](std::int64_t x, std::int64_t y) -> std::pair<std::int64_t, std::int64_t> {
        switch (orientation) {
        case 2:
            return {width - 1 - x, y};
        case 3:
            return {width - 1 - x, height - 1 - y};
        case 4:
            return {x, height - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, height - 1 - x};
        case 7:
            return {width - 1 - y, height - 1 - x};
        case 8:
            return {width - 1 - y, x};
        default:
            return {x, y};
        }
    };
    // Each orientation only flips or transposes the axes, so two opposite corners map to opposite
    // corners of the stored window. With orientation 6 and height 10, the upright window at (0,0),
    // 2 x 1, maps its corners to (0,9) and (0,8), giving left 0, top 8, width 1, height 2.
    const auto [ax, ay] = stored(upright.left, upright.top);
    const auto [bx, by] =
        stored(upright.left + upright.width - 1, upright.top + upright.height - 1);
    PictureWindow w;
    w.left = std::min(ax, bx);
    w.top = std::min(ay, by);
    w.width = std::max(ax, bx) - w.left + 1;
    w.height = std::max(ay, by) - w.top + 1;
    return w;
}

Picture NewWindowBlock(const PictureWindow& window) {
    if (window.width > INT32_MAX || window.height > INT32_MAX)
        throw EOutOfResources("Selection too large");
    return Picture(std::int32_t(window.width), std::int32_t(window.height));
}

RegionPicture CutWholePicture(const Picture& picture, const PictureWindow& window) {
    const TRect rect{std::int32_t(window.left), std::int32_t(window.top),
                     std::int32_t(window.left + window.width - 1),
                     std::int32_t(window.top + window.height - 1)};
    return {CopySelectionBlock(picture, rect), picture.width(), picture.height()};
}

} // namespace quorvel
