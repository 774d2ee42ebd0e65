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

} // namespace quorvel
