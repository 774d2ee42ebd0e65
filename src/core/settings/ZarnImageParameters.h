#pragma once
// The saving options record and its section "Image Params" of the settings file.

#include "formats/SaveOptions.h"

namespace quorvel {

// The options in force; the save routine hands them to the encoders.
extern tImageParams ImageParams;
extern WebpSaveOptions WebpParams;
// A JPEG cut out of a JPEG keeps the source's data where it can ("JPG_Lossless").
extern bool JpgLossless;

// Reads "GIF_Color", "JPG_Quality", "PNG_Level" and "PNG_Color" in that order,
// then "WEBP_Quality", "WEBP_Lossless", "WEBP_Color" and "JPG_Lossless"; a missing or
// out-of-range value gives its default.
void LoadImageParams();
// Writes the seven keys in the same order, changed or not.
void SaveImageParams();

inline constexpr const char* kImageParamsSection = "Image Params";

} // namespace quorvel
