#include "formats/SelectionBlock.h"

#include "formats/FileIO.h"
#include "formats/PictureFormats.h"
#include "formats/WebpCodec.h"
#include "util/Exception.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

Picture CopySelectionBlock(const Picture& picture, const TRect& rect) {
    const std::int64_t left = std::min(rect.Left, rect.Right),
                       top = std::min(rect.Top, rect.Bottom);
    const std::int64_t width = std::int64_t(std::max(rect.Left, rect.Right)) - left + 1;
    const std::int64_t height = std::int64_t(std::max(rect.Top, rect.Bottom)) - top + 1;
    if (width > INT32_MAX || height > INT32_MAX) throw EOutOfResources("Selection too large");
    Picture block{std::int32_t(width), std::int32_t(height)};

    // The overlap with the picture, in picture coordinates.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, picture.width());
    const std::int64_t y1 = std::min<std::int64_t>(top + height, picture.height());
    if (x0 >= x1 || y0 >= y1) return block;
    const std::size_t bytes = std::size_t(x1 - x0) * 4;
    for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(block.row(std::int32_t(y - top)) + (x0 - left),
                    picture.row(std::int32_t(y)) + x0, bytes);
    return block;
}

void EncodeAndWrite(const Picture& block, PictureFormat format, const tImageParams& params,
                    const std::string& path, const WebpSaveOptions& webp, WorkProgress* progress,
                    const PictureMetadata* metadata) {
    switch (format) {
    case PictureFormat::Gif:
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp:
    case PictureFormat::Png:
    case PictureFormat::Webp:
        break;
    default:
        throw EInvalidGraphic("Incorrect file extent.");
    }
    // Refused before the new file exists, not only before it is renamed.
    if (format == PictureFormat::Webp) RequireWebpSize(block);
    const WorkProgressScope scope(progress);
    if (progress) progress->setTotal(block.height());
    WriteFileAtomically(
        path, [&](ByteSink& out) { EncodePicture(block, format, params, out, webp, metadata); },
        [progress] {
            if (progress) progress->waitBeforeCommit();
        });
}

} // namespace quorvel
