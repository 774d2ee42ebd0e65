#pragma once
// The part of a picture a cut needs: what the region readers share.

#include "formats/Picture.h"
#include "util/Geometry.h"

#include <cstdint>

namespace quorvel {

// The rectangle to cut, ordered: its top-left corner in picture pixels (either
// may lie outside the picture) and its size.
struct PictureWindow {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// The window of an inclusive rectangle whose corners come in either order.
PictureWindow WindowOf(const TRect& rect);

// The part of the window inside a picture of the given size, in picture
// pixels, half-open; x0 >= x1 or y0 >= y1 when they do not meet.
struct WindowOverlap {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
};
WindowOverlap OverlapOf(const PictureWindow& window, std::int64_t width, std::int64_t height);

// What a region reader gives: the window's pixels (white outside the
// picture) and the whole picture's size, which tells an empty picture.
struct RegionPicture {
    Picture block;
    std::int32_t width = 0, height = 0;
};

// The window of the stored raster (width x height) that a picture turned
// upright by `orientation` (Exif, 1..8) shows in `upright`.
PictureWindow StoredWindow(const PictureWindow& upright, int orientation, std::int64_t width,
                           std::int64_t height);

// The window's block, white. Throws EOutOfResources when it does not fit (or
// a side is beyond 32 bits, as CopySelectionBlock): readers make it once the
// file's header has been accepted, so a damaged file gives its own failure.
Picture NewWindowBlock(const PictureWindow& window);

// The window cut out of a picture decoded whole.
RegionPicture CutWholePicture(const Picture& picture, const PictureWindow& window);

} // namespace quorvel
