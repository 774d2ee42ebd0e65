#pragma once
// An ICC profile that says what a colour description by code points says
// (HEIF/AVIF's nclx, PNG's cICP), for outputs that only carry profiles.

#include "formats/PictureFacts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// True when the code points say plain sRGB (or say nothing): no profile needed.
bool PlainSrgb(const ColourCodePoints& points) noexcept;

// A matrix/curve RGB profile (ICC version 2.1, lcms2) of the primaries and
// the transfer; empty for plain sRGB, and empty with `problem` set when the
// primaries or the transfer have no such profile (PQ, HLG, XYZ, unknown
// values). The matrix coefficients do not matter: the pixels are RGB by then.
std::vector<std::uint8_t> IccFromCodePoints(const ColourCodePoints& points,
                                            std::string* problem = nullptr);

} // namespace quorvel
