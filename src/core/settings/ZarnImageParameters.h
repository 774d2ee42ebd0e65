#pragma once
// The saving options record and its section "Image Params" of the settings file.

#include "settings/ImageParams.h"

namespace quorvel {

// The options in force; the save routine hands them to the encoders.
extern tImageParams ImageParams;
extern WebpSaveOptions WebpParams;

// Reads "GIF_Color", "JPG_Quality", "PNG_Level" and "PNG_Color" in that order,
// then "WEBP_Quality", "WEBP_Lossless" and "WEBP_Color"; a missing or out-of-range value
// gives its default.
void LoadImageParams();
// Writes the seven keys in the same order, changed or not.
void SaveImageParams();

inline constexpr const char* kImageParamsSection = "Image Params";

} // namespace quorvel
