#pragma once
// The look every window shares: style, fonts, tooltips, and hints.

#include <QFont>
#include <QString>

#include <string_view>

class QAction;
class QApplication;
class QColor;
class QWidget;

namespace quorvel {

// Fusion style, the font families the windows name mapped to installed ones,
// MS Sans Serif 11 px as the application font, and one tooltip look (navy
// Times New Roman 10 pt on yellow). Call once the QApplication exists, and
// again after any QApplication::setFont, which resets the tooltip font.
void ApplyProgramLook(QApplication& app);
// Loads the fonts that fontconfig does not search and maps "MS Sans Serif",
// "Tahoma", "Times New Roman" and "Trebuchet MS" to the closest installed
// families. Safe to call more than once.
void InstallFontSubstitutes();
// The family a font of this name is drawn with.
QString ResolvedFamily(const QString& family);

// A font as the windows name it: a face name and a height in pixels.
QFont PixelFont(const QString& family, int pixels, bool bold = false, bool italic = false);
// The bold PixelFont of `family`, unless its bold face here draws hardly
// heavier than its regular one (under a quarter more ink): then the bold of a
// family that does, Liberation Sans or DejaVu Sans. Measured once a family and
// size, by drawing; needs the application's fonts in place.
QFont VisiblyBoldFont(const QString& family, int pixels);
// The colour a widget draws its text in, whatever kind of widget it is.
void SetTextColor(QWidget* widget, const QColor& color);
// The program's own texts are UTF-8.
QString Utf8(std::string_view text);

// A hint "short|long": the short part is the tooltip, the long part the
// status tip; without a bar both are the whole text.
struct HintParts {
    QString shortPart;
    QString longPart;
};
HintParts SplitHint(const QString& hint);
void SetHint(QWidget* widget, const QString& hint);
// Takes the tooltip away (the status bar text stays).
void ClearHint(QWidget* widget);
void SetHint(QAction* action, const QString& hint);

} // namespace quorvel
