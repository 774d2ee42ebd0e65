#pragma once
// Batch cutting: every box of a manifest cut and written on the single cut's
// path, pictures worked on several at a time, each read once for all its boxes.

#include "batch/BatchManifest.h"
#include "formats/MetadataEmbed.h"
#include "formats/PictureFormat.h"
#include "formats/PictureFormats.h"
#include "formats/SaveOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct BatchSettings {
    tImageParams params = DefaultImageParams;
    WebpSaveOptions webp;
    LoadOptions load;
    MetadataSaveOptions metadata;
    OutsidePolicy outside = OutsidePolicy::Reject;
    BoxPadding padding;
    std::string outDir = ".";
    std::optional<PictureFormat> format; // generated names; else the input's, or PNG
    bool overwrite = false;
    // A JPEG cut out of a JPEG copies the source's blocks where the box lies
    // on their grid, as the single cut does; `losslessJpeg` fails the box
    // elsewhere, `reencode` always decodes and encodes.
    bool losslessJpeg = false, reencode = false;
    unsigned jobs = 1;
};

struct BoxOutcome {
    std::optional<TRect> used; // the whole-pixel box (inclusive), when there was one
    std::string output;
    bool ok = false;
    std::string message; // why it failed, or what the output could not carry
};

// Called once per picture (from any worker, one call at a time) with the
// outcome of each of its boxes, in the boxes' order.
using PictureDone = std::function<void(std::size_t picture, std::vector<BoxOutcome>&& boxes)>;

// Cuts and writes every box. Never throws for a picture, box or file: each
// failure becomes its boxes' outcome.
void RunBatch(const BatchManifest& manifest, const BatchSettings& settings,
              const PictureDone& done);

// The output a box without one of its own is written to:
// outDir[/group]/<stem>_<tag><extension>.
std::string GeneratedOutput(const BatchSettings& settings, const std::string& input,
                            const BatchBox& box);

} // namespace quorvel
