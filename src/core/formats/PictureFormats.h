#pragma once
// The table of picture formats the program opens and saves, keyed by file
// extension without regard to case.

#include "formats/ByteSink.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/PictureFormat.h"
#include "formats/SaveOptions.h"
#include "util/Geometry.h"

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

// "gif", "jpg", "jpeg", "bmp", "png", then "webp", "avif", "heic", "heif",
// "tif", "tiff", in that order.
std::span<const RegisteredFormat> RegisteredFormats();

// The format of an extension, with or without its leading dot, any case.
std::optional<PictureFormat> FormatFromExtension(std::string_view extension);

// The format a file name's extension names (the part after the last dot of
// the last path component), or nothing.
std::optional<PictureFormat> FormatFromPath(std::string_view path);

// The extension saved files of the format get: ".gif", ".jpg", ".bmp", ".png",
// ".webp"; "" for the formats only read.
const char* SaveExtension(PictureFormat format);

// Whether the format has a writer: GIF, JPEG, BMP, PNG, WebP.
bool CanSave(PictureFormat format);

// "GIF", "JPEG", "BMP", "PNG", "WEBP", "AVIF", "HEIF", "TIFF".
const char* FormatName(PictureFormat format);

struct LoadOptions {
    // Turn and mirror the picture as its file says it was taken (Exif
    // orientation of JPEG, PNG, WebP; TIFF's Orientation tag; the container
    // transformations of HEIF and AVIF). Off: the raster as stored.
    bool upright = true;
};

// Decodes the bytes with the format's reader. Throws what that reader throws.
Picture DecodePicture(PictureFormat format, const std::uint8_t* data, std::size_t size,
                      const LoadOptions& options = {});

// Encodes the picture with the format's writer and the options that apply to
// it: JpgQuality for JPEG, PngLevel and PngColor for PNG, GifColor for GIF,
// `webp` for WebP; `metadata` for JPEG, PNG and WebP. Throws EInvalidGraphic
// for a format without a writer and what the writer or the sink throws.
void EncodePicture(const Picture& picture, PictureFormat format, const tImageParams& params,
                   ByteSink& out, const WebpSaveOptions& webp = {},
                   const PictureMetadata* metadata = nullptr);

// DecodePicture with what the file says beyond the shown picture: the exact
// samples of a source with transparency, 16 bits or grey (PNG, GIF, WebP,
// HEIF/AVIF, TIFF), turned upright with the picture. An opaque 8-bit source
// keeps no samples.
SourcePicture DecodeSource(PictureFormat format, const std::uint8_t* data, std::size_t size,
                           const LoadOptions& options = {});

// Encodes the block with the format's writer, as EncodePicture, keeping what
// the format can of the samples: PNG writes them in their own type and depth
// (grey, grey with alpha, RGB, RGBA at 8 or 16 bits), GIF codes fully
// transparent pixels by a transparent index, WebP keeps the alpha; JPEG and
// BMP write the shown picture. Transparency is kept only with the format's
// "Save color transparency" (PngColor, GifColor, webp.Color); off, a block
// with transparency gives EncodePicture's file of the shown picture.
// `metadata` (made ready by PrepareMetadataForSave) goes in as EncodePicture's.
void EncodeSource(const SourcePicture& block, PictureFormat format, const tImageParams& params,
                  ByteSink& out, const WebpSaveOptions& webp = {},
                  const PictureMetadata* metadata = nullptr);

// Opens a picture file with the reader registered for its extension.
// Throws EInvalidGraphic ("Unknown picture file extension (.%s)") for an
// extension no reader is registered for, EFOpenError / EReadError when the
// file cannot be read, what the reader throws for its content, and
// EInvalidGraphic ("The picture is empty (W x H pixels)") when the picture read
// has no pixels.
Picture LoadPictureFile(const std::string& path, const LoadOptions& options = {});

// The block of the inclusive rectangle (corners in either order) out of the
// picture DecodePicture would give, white where the rectangle leaves the
// picture: the same pixels as decoding whole and cutting, but PNG, GIF, BMP
// and baseline JPEG files are decoded only as far as the rectangle needs
// (interlaced and progressive files and the other formats are decoded whole;
// for a picture to be turned upright, the stored raster's window that shows
// the rectangle is decoded and turned). Throws what
// DecodePicture throws, except for damage lying wholly after the last byte
// the rectangle needs; EInvalidGraphic as LoadPictureFile for a picture
// without pixels; EOutOfResources when the block does not fit in memory.
Picture DecodePictureRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                            const TRect& rect, const LoadOptions& options = {});

// LoadPictureFile with what the file says beyond the shown picture, as
// DecodeSource.
SourcePicture LoadSourceFile(const std::string& path, const LoadOptions& options = {});

// DecodePictureRegion with the samples of the block (white and opaque outside
// the picture), as DecodeSource gives them for the whole.
SourcePicture DecodeSourceRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                 const TRect& rect, const LoadOptions& options = {});
SourcePicture LoadSourceRegion(const std::string& path, const TRect& rect,
                               const LoadOptions& options = {});
// The same, telling the whole picture's (upright) size too: a batch checks
// its boxes against it after decoding only the part they share.
SourcePicture DecodeSourceRegion(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                 const TRect& rect, const LoadOptions& options, TSize& pictureSize);
SourcePicture LoadSourceRegion(const std::string& path, const TRect& rect,
                               const LoadOptions& options, TSize& pictureSize);

// DecodePictureRegion on a file, with LoadPictureFile's file and extension
// failures.
Picture LoadPictureRegion(const std::string& path, const TRect& rect,
                          const LoadOptions& options = {});

} // namespace quorvel
