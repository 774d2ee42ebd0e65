#pragma once
// State shared by the main window and the saving options window.

namespace quorvel {

// From this many pixels on, reducing the picture for the preview runs behind
// the progress window (about a tenth of a second and more).
inline constexpr long long HugePicturePixels = 4096LL * 4096;

// Guard of the main window's ComponentChange, also held by the saving options
// window while it commits a change: a change arriving while it is set is dropped.
inline bool ComponentChanging = false;

} // namespace quorvel
