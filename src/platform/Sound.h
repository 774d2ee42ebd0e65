#pragma once
// The desktop's event sounds and the program's own wave sounds.

#include <QString>

namespace quorvel {

// System sound kinds: 0 simple beep, 1 information, 2 warning, 3 error,
// 4 question, 5 default. Plays through the desktop's sound theme; where that
// cannot play (no theme, no device), rings the display's bell instead.
// Returns whether the theme's sound started.
bool PlaySystemSound(int kind);
// How often a system sound fell back to the display's bell (for tests).
int DisplayBellsRung();
// The freedesktop event name a kind plays ("bell" for unknown kinds).
const char* SystemSoundEvent(int kind);

// Plays the program's wave resource ":/sounds/NAME.wav" (the name in any
// case) without waiting. Returns false when there is no such resource or
// playing could not start.
bool PlayResourceSound(const QString& name);
// Where PlayResourceSound keeps the file it plays: the user's private runtime
// folder, else the cache folder; empty when the resource does not exist or
// the file cannot be written.
QString ResourceSoundFile(const QString& name);

} // namespace quorvel
