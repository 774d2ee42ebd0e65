#pragma once
// Saving the selection: the block of pixels under it, and its file.

#include "formats/MetadataEmbed.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureFormat.h"
#include "formats/SaveOptions.h"
#include "formats/WorkProgress.h"
#include "util/Geometry.h"

#include <string>
#include <vector>

namespace quorvel {

// The pixels of the inclusive rectangle, corners in either order: a picture of
// |Right - Left| + 1 by |Bottom - Top| + 1 pixels whose (0, 0) is the
// picture's (min(Left, Right), min(Top, Bottom)). The part of the rectangle
// outside the picture is white; the picture is never read outside its bounds.
// Throws EOutOfResources when the block does not fit in memory.
// With a `progress`, the copy reports BlockCopyWork(rows) units on its way
// and ends with EAbort once a stop was asked for.
Picture CopySelectionBlock(const Picture& picture, const TRect& rect,
                           WorkProgress* progress = nullptr);
// The units of work the copy of a block of `rows` rows reports: a row copied
// counts a quarter of a row encoded, about what it costs beside the fastest
// encoders.
std::int64_t BlockCopyWork(std::int32_t rows);
// The size of that block, without making it (a side beyond INT32_MAX is INT32_MAX).
TSize SelectionBlockSize(const TRect& rect);

// The block of the rectangle out of `shown` (the picture as the window has
// it) and out of the source's samples, cut alike (white and opaque outside),
// with the source's metadata. `source.shown` is not read.
SourcePicture CopySourceBlock(const Picture& shown, const SourcePicture& source, const TRect& rect,
                              WorkProgress* progress = nullptr);

// Writes the block to `path` in the format, with the options that apply to
// it (JpgQuality, PngLevel and PngColor, GifColor; `webp` for WebP). The file
// appears complete or not at all: a failure of any format removes what was
// written, leaves an existing file as it was, and passes on as an exception
// (EFCreateError, EWriteError, the encoder's own, EInvalidGraphic for a format
// without a writer). With a `progress`, the encoder reports its rows there and
// a stop asked for there ends the save with EAbort, the file never put in place.
// With `metadata` (made ready by PrepareMetadataForSave), JPEG, PNG and WebP
// files carry it.
void EncodeAndWrite(const Picture& block, PictureFormat format, const tImageParams& params,
                    const std::string& path, const WebpSaveOptions& webp = {},
                    WorkProgress* progress = nullptr, const PictureMetadata* metadata = nullptr);
// EncodeAndWrite of a block with what its source says, through EncodeSource:
// the source's metadata made ready for the format and the block's size by
// PrepareMetadataForSave with `metadata`'s choices. What could not go along
// is added to `leftOut` (the block's own `metadata.leftOut` first), a
// sentence each.
void EncodeAndWrite(const SourcePicture& block, PictureFormat format, const tImageParams& params,
                    const std::string& path, const WebpSaveOptions& webp = {},
                    WorkProgress* progress = nullptr, const MetadataSaveOptions& metadata = {},
                    std::vector<std::string>* leftOut = nullptr);

} // namespace quorvel
