#pragma once
// What a saved file says about its block beyond the pixels: the metadata a
// format can carry, made ready once (Exif cleaned, a profile built from a
// colour description, what does not fit left out), and the small pieces the
// JPEG, PNG and WebP writers call to put it in.

#include "formats/ByteSink.h"
#include "formats/PictureFacts.h"
#include "formats/PictureFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct jpeg_compress_struct;

namespace quorvel {

struct MetadataSaveOptions {
    bool strip = false;           // no metadata at all
    bool keepLocation = false;    // GPS stays in the Exif
    bool resetOrientation = true; // the picture was turned upright: Orientation 1
};

// The source's metadata as a `format` file of a `width` x `height` block
// carries it: JPEG gets the profile, the Exif and the density; PNG those, its
// colour chunks and the code points (cICP); WebP the profile and the Exif;
// GIF and BMP nothing. A colour description that is not plain sRGB becomes a
// profile when the source has none. The Exif is cleaned (formats/ExifClean.h).
// A block that cannot go in (damaged, or larger than the format holds) is
// left out and `problems` gets a sentence why. Never throws but for memory.
PictureMetadata PrepareMetadataForSave(const PictureMetadata& source, PictureFormat format,
                                       std::int32_t width, std::int32_t height,
                                       const MetadataSaveOptions& options,
                                       std::vector<std::string>* problems = nullptr);

// JPEG: the JFIF density, set before jpeg_start_compress; then the Exif
// (APP1) and the profile (APP2, in as many segments as it needs) written right
// after it. Nothing for a null `metadata`.
void SetJpegDensity(jpeg_compress_struct* cinfo, const PictureMetadata* metadata);
void WriteJpegMetadata(jpeg_compress_struct* cinfo, const PictureMetadata* metadata);

// PNG: cICP, iCCP (or sRGB), gAMA, cHRM, pHYs and eXIf chunks.
void WritePngMetadataChunks(ByteSink& out, const PictureMetadata& metadata);

// Passes a PNG file on, putting the metadata chunks right after the header
// chunk; with a null or empty `metadata`, passes it on unchanged.
class PngMetadataSink final : public ByteSink {
public:
    PngMetadataSink(ByteSink& out, const PictureMetadata* metadata);
    void write(const void* data, std::size_t size) override;

private:
    ByteSink& out_;
    const PictureMetadata* metadata_;
    std::size_t seen_ = 0;
};

// Collects a WebP file and, at `finish`, writes it with the ICCP and EXIF
// chunks (libwebpmux); with nothing of them to add, passes it on as it comes.
class WebpMetadataSink final : public ByteSink {
public:
    WebpMetadataSink(ByteSink& out, const PictureMetadata* metadata);
    void write(const void* data, std::size_t size) override;
    void finish();

private:
    ByteSink& out_;
    const PictureMetadata* metadata_;
    std::vector<std::uint8_t> file_;
};

} // namespace quorvel
