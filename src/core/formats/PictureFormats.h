#pragma once
// The table of picture formats the program opens and saves, keyed by file
// extension without regard to case.

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "settings/ImageParams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

struct RegisteredFormat {
    const char* extension;   // lower case, no dot
    const char* description; // as the open dialog would name it
    PictureFormat format;
};

// "gif", "jpg", "jpeg", "bmp", "png", in that order.
std::span<const RegisteredFormat> RegisteredFormats();

// The format of an extension, with or without its leading dot, any case.
std::optional<PictureFormat> FormatFromExtension(std::string_view extension);

// The format a file name's extension names (the part after the last dot of
// the last path component), or nothing.
std::optional<PictureFormat> FormatFromPath(std::string_view path);

// The extension saved files of the format get: ".gif", ".jpg", ".bmp", ".png".
const char* SaveExtension(PictureFormat format);

// "GIF", "JPEG", "BMP", "PNG".
const char* FormatName(PictureFormat format);

// Decodes the bytes with the format's reader. Throws what that reader throws.
Picture DecodePicture(PictureFormat format, const std::uint8_t* data, std::size_t size);

// Encodes the picture with the format's writer and the options that apply to
// it: JpgQuality for JPEG, PngLevel and PngColor for PNG, GifColor for GIF.
// Throws EInvalidGraphic for a format outside the table and what the writer
// or the sink throws.
void EncodePicture(const Picture& picture, PictureFormat format, const tImageParams& params,
                   ByteSink& out);

// Opens a picture file with the reader registered for its extension.
// Throws EInvalidGraphic ("Unknown picture file extension (.%s)") for an
// extension no reader is registered for, EFOpenError / EReadError when the
// file cannot be read, what the reader throws for its content, and
// EInvalidGraphic ("The picture is empty (W x H pixels)") when the picture read
// has no pixels.
Picture LoadPictureFile(const std::string& path);

} // namespace quorvel
