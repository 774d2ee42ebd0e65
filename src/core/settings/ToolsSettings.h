#pragma once
// Section "Tools" of the settings file: what the program's own tools remember,
// each value written when it changes.

#include <optional>

#include "util/Geometry.h"

namespace quorvel {

inline constexpr const char* kToolsSection = "Tools";

// "LastBounds" = "L,T,R,B": the selection last saved or copied, for Edit >
// Select previous bounds. Nothing while none was kept, or the value is damaged.
std::optional<TRect> ReadLastBounds();
void SaveLastBounds(const TRect& bounds);

// The magnifier: "Magnifier" shown (0/1, default 0), "MagnifierZoom" (one of
// the magnifier's zooms, default 8), "MagnifierLeft" and "MagnifierTop" where
// the user put it (nothing until then), "MagnifierJpegBlocks" the lines between
// the blocks of a JPEG source drawn (0/1, default 0).
struct MagnifierSettings {
    bool shown = false;
    int zoom = 8;
    bool jpegBlocks = false;
    std::optional<TPoint> place;
};
MagnifierSettings ReadMagnifierSettings();

// "Upright" (0/1, default 1): pictures turned as their files say they were taken.
bool ReadUpright();
void SaveUpright(bool upright);
// "KeepLocation" (0/1, default 0): saved photos keep the GPS position of their
// source's Exif.
bool ReadKeepLocation();
void SaveKeepLocation(bool keep);
// "FitLarge" (0/1, default 0): a picture larger than the work area opens fitted
// into it instead of 1:1.
bool ReadFitLarge();
void SaveFitLarge(bool fit);
void SaveMagnifierShown(bool shown);
void SaveMagnifierZoom(int zoom);
void SaveMagnifierPlace(const TPoint& place);
void SaveMagnifierJpegBlocks(bool shown);

} // namespace quorvel
