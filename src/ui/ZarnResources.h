#pragma once
// The program's compiled-in resources: its icon, the pictures of the main
// window's image list, the bitmap-button glyphs and the raw bytes of any file.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorvel {

// Registers the resources of the ui library; safe to call any number of times.
void EnsureResources();
// The bytes of ":/<path>", empty when there is no such resource.
QByteArray ResourceBytes(const QString& path);

// The program's icon at every size it is drawn in.
QIcon ApplicationIcon();

// The 21 pictures of the main window's image list, 16 x 16, by index: 0 exit,
// 1 information, 2 keyboard shortcuts, 3 about, 4 English, 5 Russian, 6 open,
// 7 save, 8 properties, 9 move border, 10 copy, 11 browsing, 12 select all,
// 13..16 left, upper, right, bottom border, 17..20 left, up, right, down.
inline constexpr int MenuImageCount = 21;
QPixmap MenuImage(int index);
// The desktop icon theme's name for the picture, or empty where it has none
// of the same meaning.
QString MenuImageThemeName(int index);
// The theme's picture where the theme has one, else ours.
QIcon ThemedMenuIcon(int index);

// The glyph bitmap of a kind (0 "BBABORT", 9 "BBYES"): the normal and the
// disabled picture side by side, 16 colours, the bottom-left pixel's colour
// transparent.
// Null for kinds the program does not carry.
QPixmap ButtonGlyphBitmap(int kind);
// The same as an icon: the left half for the normal look, the right half for
// the disabled one.
QIcon ButtonGlyphIcon(int kind);

} // namespace quorvel
