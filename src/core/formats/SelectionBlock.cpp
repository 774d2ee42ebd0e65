/*
 * Cuts the selection rectangle out of the shown picture, and with CopySourceBlock also out of the
 * source's samples and metadata, then writes a block to a file. CopySelectionBlock copies row by
 * row into a block left unset when it lies wholly inside the picture and white otherwise,
 * reporting one unit per four rows. Both EncodeAndWrite overloads go through EncodeAndWriteWith,
 * which checks the format, sets the progress total and hands an encoding callback to
 * WriteFileAtomically.
 */
#include "formats/SelectionBlock.h"

#include "formats/FileIO.h"
#include "formats/PictureFormats.h"
#include "formats/SampleRows.h"
#include "formats/WebpCodec.h"
#include "util/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace quorvel {

namespace {
constexpr std::int32_t kCopiedRowsPerUnit = 4;
} // namespace

std::int64_t BlockCopyWork(std::int32_t rows) {
    // Negative counts give 0; 10 rows give 10 / 4 = 2 units.
    return std::max(rows, 0) / kCopiedRowsPerUnit;
}

Picture CopySelectionBlock(const Picture& picture, const TRect& rect, WorkProgress* progress) {
    const std::int64_t left = std::min(rect.Left, rect.Right),
                       top = std::min(rect.Top, rect.Bottom);
    const std::int64_t width = std::int64_t(std::max(rect.Left, rect.Right)) - left + 1;
    const std::int64_t height = std::int64_t(std::max(rect.Top, rect.Bottom)) - top + 1;
    // 64-bit sides keep corners at the int32 extremes from overflowing; a side above INT32_MAX
    // cannot be a Picture side and is refused before any allocation.
    if (width > INT32_MAX || height > INT32_MAX) throw EOutOfResources("Selection too large");

    // The overlap with the picture, in picture coordinates.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, picture.width());
    const std::int64_t y1 = std::min<std::int64_t>(top + height, picture.height());
    // A block inside the picture is copied over whole: painting it white
    // first would cost a pass over a huge block for nothing.
    const bool inside = x0 == left && y0 == top && x1 == left + width && y1 == top + height;
    // UnsetPixels only when the copy below overwrites every row in full; otherwise the block
    // starts white, which is what stays outside the picture.
    Picture block = inside
                        ? Picture{std::int32_t(width), std::int32_t(height), Picture::UnsetPixels{}}
                        : Picture{std::int32_t(width), std::int32_t(height)};
    const auto report = [&](std::int64_t rowsCopied) {
        // A 10-row block reports after rows 4 and 8, the 2 units BlockCopyWork(10) gives.
        if (progress && rowsCopied % kCopiedRowsPerUnit == 0) progress->addRows(1);
    };
    // Picture pixels are 4-byte words; with no horizontal overlap the count is 0 and no row is
    // copied.
    const std::size_t bytes = x0 < x1 ? std::size_t(x1 - x0) * 4 : 0;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t at = top + y;
        if (bytes && at >= y0 && at < y1)
            std::memcpy(block.row(std::int32_t(y)) + (x0 - left),
                        picture.row(std::int32_t(at)) + x0, bytes);
        // Rows outside the picture are counted too, so the units always match
        // BlockCopyWork(height).
        report(y + 1);
    }
    return block;
}

SourcePicture CopySourceBlock(const Picture& shown, const SourcePicture& source, const TRect& rect,
                              WorkProgress* progress) {
    SourcePicture block;
    // Both parts are cut by the same rectangle, so the samples line up pixel for pixel with the
    // shown block; empty source samples stay empty.
    block.shown = CopySelectionBlock(shown, rect, progress);
    block.samples = CutSamples(source.samples, rect);
    block.metadata = source.metadata;
    block.turnedFrom = source.turnedFrom;
    block.openedUpright = source.openedUpright;
    return block;
}

TSize SelectionBlockSize(const TRect& rect) {
    const auto side = [](std::int32_t a, std::int32_t b) {
        // The difference is taken in 64 bits before abs: Left = INT32_MIN, Right = INT32_MAX gives
        // 4294967296, clamped to INT32_MAX.
        return std::int32_t(std::min<std::int64_t>(std::abs(std::int64_t(b) - a) + 1, INT32_MAX));
    };
    return {side(rect.Left, rect.Right), side(rect.Top, rect.Bottom)};
}

namespace {

void EncodeAndWriteWith(const Picture& block, PictureFormat format, const std::string& path,
                        WorkProgress* progress, const std::function<void(ByteSink&)>& encode) {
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
    // The total is counted in the block's rows, the unit the encoder reports in.
    if (progress) progress->setTotal(block.height());
    WriteFileAtomically(path, encode, [progress] {
        if (progress) progress->waitBeforeCommit();
    });
}

} // namespace

void EncodeAndWrite(const Picture& block, PictureFormat format, const tImageParams& params,
                    const std::string& path, const WebpSaveOptions& webp, WorkProgress* progress,
                    const PictureMetadata* metadata) {
    EncodeAndWriteWith(block, format, path, progress, [&](ByteSink& out) {
        EncodePicture(block, format, params, out, webp, metadata);
    });
}

void EncodeAndWrite(const SourcePicture& block, PictureFormat format, const tImageParams& params,
                    const std::string& path, const WebpSaveOptions& webp, WorkProgress* progress,
                    const MetadataSaveOptions& metadata, std::vector<std::string>* leftOut) {
    // What cannot go along (damaged, too large for the format) is left out;
    // the block is saved all the same.
    if (leftOut && !metadata.strip)
        leftOut->insert(leftOut->end(), block.metadata.leftOut.begin(),
                        block.metadata.leftOut.end());
    // Runs after the block's own notes are appended, so leftOut lists those first; the metadata is
    // sized by the shown block, the picture the file holds.
    const PictureMetadata ready = PrepareMetadataForSave(
        block.metadata, format, block.shown.width(), block.shown.height(), metadata, leftOut);
    EncodeAndWriteWith(block.shown, format, path, progress, [&](ByteSink& out) {
        EncodeSource(block, format, params, out, webp, &ready);
    });
}

} // namespace quorvel
