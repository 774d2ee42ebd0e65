#pragma once
// Small helpers on standard controls: menu bar items, pictures, speed
// buttons, progress bars and button glyphs.

#include <QColor>
#include <QPixmap>
#include <QString>

class QAction;
class QLabel;
class QMenuBar;
class QProgressBar;
class QToolButton;

namespace quorvel {

// Moves the item to the right end of the menu bar when on is set (into a
// small bar in the bar's top-right corner, which keeps its mnemonic). The
// menu painters find it as menuBar->cornerWidget(Qt::TopRightCorner).
void RightJustifyMenuItem(QMenuBar* menuBar, QAction* item, bool on);

// The size-grip picture: index 21 only. Returns whether the image got it.
inline constexpr int SizeGripBitmap = 21;
bool LoadSystemBitmap(QLabel* image, int index);
QPixmap SizeGripPixmap(int size = 16);

// Draws the icon into the image, scaled so that its height is the image's
// height (widths rounded to nearest, ties to even). Not transparent: the
// icon's transparent parts show white.
void DrawIconScaled(const QPixmap& icon, QLabel* image, bool transparent);

// The destination takes the source's look and action with its own caption
// and hint (hint in "short|long" form).
void CloneSpeedButton(QToolButton* destination, QToolButton* source, const QString& caption,
                      const QString& hint);

void SetProgressBarColors(QProgressBar* bar, const QColor& barColor, const QColor& background);

// Button glyphs by kind: 0 "BBABORT", 1 "BBALL", 2 "BBCANCEL", 3 "BBCLOSE",
// 4 "BBHELP", 5 "BBIGNORE", 6 "BBNO", 7 "BBOK", 8 "BBRETRY", 9 "BBYES",
// read from the resource ":/glyphs/NAME.png" (normal and disabled glyph side
// by side). Any other kind, or a glyph not compiled in, gives a null pixmap.
QString ButtonGlyphName(int kind);
QPixmap LoadButtonGlyph(int kind);

} // namespace quorvel
