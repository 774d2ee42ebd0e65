#pragma once
// System values the windows read: metrics, fonts, the work area, the screen's
// resolution, the processor, and a surface that measures text.

#include <QFont>
#include <QFontMetrics>
#include <QRect>

#include <functional>

#include "util/Geometry.h"
#include "util/Placement.h"

class QWidget;

namespace quorvel {

// Shows the about window; set by the main window, called by every caption's
// double click, the window menus' "&About..." entry and F1.
extern std::function<void()> AboutProc;
// Calls AboutProc when one is set.
void CallAboutProc();

// Height of our caption bar in a standard window, and of a 3-D edge.
int CaptionHeight();
int EdgeWidth();
int EdgeHeight();

// What the windows read of the system's non-client metrics.
struct NonClientMetricsRecord {
    int BorderWidth = 1;
    QFont MenuFont;
    QFont MessageFont;
    int MenuBarHeight = 19;
};
extern NonClientMetricsRecord NonClientMetrics;

// Fills NonClientMetrics and sets BorderAllowance from its border width.
void FetchNonClientMetrics();
// Fills NonClientMetrics again; false when there is no application to ask.
bool RefreshNonClientMetrics();
// Sets MaxPictureSize for the main window on the current work area.
void ComputeMaxPictureSize(bool withMenu, bool withToolbar, bool withStatusBar);

// The primary screen's desktop without panels (struts), as Qt reports it.
QRect WorkAreaRect();
WorkArea CurrentWorkArea();

// Moves a top-level window back inside the work area (the end of a move or
// resize); returns whether it moved.
bool SnapIntoWorkArea(QWidget* window);
// A top-level window larger than the work area (a large display scale) made no
// larger than it, down to its minimum size, and moved inside it.
void FitIntoWorkArea(QWidget* window);
// From now on every top-level window of the program is fitted into the work
// area as it is shown (FitIntoWorkArea); menus and tooltips are left alone.
void KeepWindowsInsideWorkArea();

// False where a window can neither choose nor learn its place on the screen
// (Wayland): a window meant to stand beside another becomes part of it instead.
bool WindowsKnowTheirPlace();
// Tests try either answer on any platform; nothing gives back the platform's own.
void SetWindowsKnowTheirPlace(bool know);
// Left and top of a window of this size in the work area (modes as
// PlaceInWorkArea) or centred over an owner.
QPoint PlaceInCurrentWorkArea(QSize size, int hMode, int vMode);
QPoint CenterOverOwnerArea(const OwnerPlacement& owner, QSize size);
// A window's area as it hands it to the windows it opens over itself.
OwnerPlacement OwnerPlacementOf(const QWidget* window);

// Horizontal logical resolution of the primary screen.
int ScreenPixelsPerInch();
// True when the system is 64-bit, whatever this program's own width (the about
// window's "(64) " marks the system, and a 64-bit build runs only on one).
bool IsWindows64();
// The processor clock in MHz from its time-stamp counter over half a second,
// or 0 where there is none. Events go on being processed meanwhile; a call
// made while one is measuring returns 0.
double MeasureCpuClock();

// The surface every text measurement goes through; whoever measures sets its
// font first.
class TextCanvas {
public:
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    int textWidth(const QString& text) const;
    int textHeight() const;

private:
    QFont font_;
};
TextCanvas& DesktopCanvas();

// Width in pixels of the text in the font.
int TextPixelWidth(const QString& text, const QFont& font);

} // namespace quorvel
