#pragma once
// The system clipboard, for handing a block of the working picture to other
// programs.

#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "util/Exception.h"
#include "util/Geometry.h"

namespace quorvel {

// The clipboard could not take the data ("Cannot open clipboard").
QUORVEL_DECLARE_EXCEPTION(EClipboardException, Exception)

// Copies the block R (inclusive, either corner order) of `picture` onto the system clipboard
// as an image other programs can paste; the part outside the picture is white. Throws
// quorvel::Exception (class name shown to the user) when the clipboard refuses.
void CopyBlockToClipboard(const Picture& picture, const TRect& r);

// As CopyBlockToClipboard, with what the source says: the block is also put
// as image/png in our own PNG with its samples (the alpha of a transparent
// source kept, 16 bits and grey as they are); the image other formats come
// from (image/bmp) stays the opaque picture over white.
void CopyBlockToClipboard(const Picture& picture, const SourcePicture& source, const TRect& r);

} // namespace quorvel
