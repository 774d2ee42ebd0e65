#pragma once
// State shared by the main window and the saving options window.

namespace quorvel {

// Guard of the main window's ComponentChange, also held by the saving options
// window while it commits a change: a change arriving while it is set is dropped.
inline bool ComponentChanging = false;

} // namespace quorvel
