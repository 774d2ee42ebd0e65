#include "formats/PictureRegion.h"

#include "formats/SelectionBlock.h"
#include "util/Exception.h"

#include <algorithm>

namespace quorvel {

PictureWindow WindowOf(const TRect& rect) {
    PictureWindow w;
    w.left = std::min(rect.Left, rect.Right);
    w.top = std::min(rect.Top, rect.Bottom);
    w.width = std::int64_t(std::max(rect.Left, rect.Right)) - w.left + 1;
    w.height = std::int64_t(std::max(rect.Top, rect.Bottom)) - w.top + 1;
    return w;
}

WindowOverlap OverlapOf(const PictureWindow& window, std::int64_t width, std::int64_t height) {
    WindowOverlap o;
    o.x0 = std::int32_t(std::clamp<std::int64_t>(window.left, 0, width));
    o.y0 = std::int32_t(std::clamp<std::int64_t>(window.top, 0, height));
    o.x1 = std::int32_t(std::clamp<std::int64_t>(window.left + window.width, 0, width));
    o.y1 = std::int32_t(std::clamp<std::int64_t>(window.top + window.height, 0, height));
    return o;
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
