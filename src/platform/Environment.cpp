/*
 * Gathers facts about the environment through Qt. Frame metrics are fixed values, while menu and
 * message fonts, border width and menu bar height are measured into the global NonClientMetrics.
 * The primary screen's work area feeds placement helpers that wrap the util/Placement functions,
 * and an application-wide event filter fits each shown window into that area. It also probes
 * pointer width, CPU clock and text width. ComputeMaxPictureSize reads the MenuBarHeight that
 * FetchNonClientMetrics or RefreshNonClientMetrics stores, so those must run first for it to
 * count.
 */
#include "platform/Environment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/utsname.h>

#include <cstring>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define QUORVEL_HAVE_TSC 1
#endif

#include "util/Placement.h"
#include "util/ProcessValues.h"

namespace quorvel {

// Empty by default; CallAboutProc then does nothing.
std::function<void()> AboutProc;
NonClientMetricsRecord NonClientMetrics;

void CallAboutProc() {
    if (AboutProc) AboutProc();
}

// Our caption bar: tall enough for the 19 px bold captions the windows use.
int CaptionHeight() {
    return 24;
}
// A raised 3-D edge is a light and a dark line.
int EdgeWidth() {
    return 2;
}
int EdgeHeight() {
    return 2;
}

namespace {

bool FillNonClientMetrics() {
    // Style, fonts and the probe bar need a widget application; otherwise this returns false and
    // the held metrics stay as they were.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    NonClientMetricsRecord m;
    m.BorderWidth = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m.MenuFont = QApplication::font("QMenu");
    m.MessageFont = QApplication::font("QMessageBox");
    // A throwaway bar with one menu yields the height the current style gives a menu bar.
    QMenuBar probe;
    probe.addMenu(QStringLiteral("&File"));
    m.MenuBarHeight = probe.sizeHint().height();
    // The record is filled locally and stored in one assignment, so readers never see a
    // half-filled one.
    NonClientMetrics = m;
    return true;
}

} // namespace

void FetchNonClientMetrics() {
    FillNonClientMetrics();
    // BorderAllowance is recomputed even if the fill failed, from whatever metrics are held.
    BorderAllowance = BorderAllowanceFor(NonClientMetrics.BorderWidth);
}

bool RefreshNonClientMetrics() {
    // Unlike FetchNonClientMetrics, this leaves BorderAllowance as it is.
    return FillNonClientMetrics();
}

void ComputeMaxPictureSize(bool withMenu, bool withToolbar, bool withStatusBar) {
    MaxPictureSize =
        ComputeMaxPictureSize(CurrentWorkArea(), CaptionHeight(), NonClientMetrics.MenuBarHeight,
                              withMenu, withToolbar, withStatusBar);
}

QRect WorkAreaRect() {
    // The program's windows keep to the primary screen's work area, whichever
    // screen they are on, as its placement rules expect one area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the area falls back to 800x600 at the origin.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

WorkArea CurrentWorkArea() {
    const QRect r = WorkAreaRect();
    return WorkArea{r.left(), r.top(), r.width(), r.height()};
}

bool SnapIntoWorkArea(QWidget* window) {
    const QRect g = window->frameGeometry();
    const TPoint p = ClampToWorkArea(CurrentWorkArea(), g.left(), g.top(), g.width(), g.height());
    // Returns false without moving when the window already sits in the area.
    if (p.X == g.left() && p.Y == g.top()) return false;
    window->move(p.X, p.Y);
    return true;
}

void FitIntoWorkArea(QWidget* window) {
    const QRect area = WorkAreaRect();
    const QRect frame = window->frameGeometry();
    // The frame's thickness is the frame geometry less the client size. With an area of 1000x700
    // and a frame adding 16x40, the room is 984x660, but never less than the window's minimum
    // size.
    const QSize extra = frame.size() - window->size();
    const QSize room = (area.size() - extra).expandedTo(window->minimumSize());
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    SnapIntoWorkArea(window);
}

namespace {

class WorkAreaKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Fits each top-level window as it is shown; popups, tooltips and splash screens are left
        // where they are.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
                type != Qt::SplashScreen)
                FitIntoWorkArea(widget);
        }
        // The event is passed on, not consumed.
        return QObject::eventFilter(watched, event);
    }
};

// Unset until first asked, then cached; SetWindowsKnowTheirPlace overrides the detection.
std::optional<bool> windowsKnowTheirPlace;

} // namespace

void KeepWindowsInsideWorkArea() {
    static WorkAreaKeeper* keeper = nullptr;
    // Installs at most once, and only once an application exists.
    if (keeper || !qApp) return;
    keeper = new WorkAreaKeeper(qApp);
    qApp->installEventFilter(keeper);
    // A new display scale or resolution: the shown windows are fitted again.
    const auto refit = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
                FitIntoWorkArea(window);
        }
    };
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, keeper, refit);
}

bool WindowsKnowTheirPlace() {
    if (!windowsKnowTheirPlace)
        windowsKnowTheirPlace = QGuiApplication::platformName() != QLatin1String("wayland");
    return *windowsKnowTheirPlace;
}

void SetWindowsKnowTheirPlace(bool know) {
    windowsKnowTheirPlace = know;
}

QPoint PlaceInCurrentWorkArea(QSize size, int hMode, int vMode) {
    const TPoint p = PlaceInWorkArea(CurrentWorkArea(), size.width(), size.height(), hMode, vMode);
    return {p.X, p.Y};
}

QPoint CenterOverOwnerArea(const OwnerPlacement& owner, QSize size) {
    const TPoint p = CenterOverOwner(CurrentWorkArea(), owner, size.width(), size.height());
    return {p.X, p.Y};
}

OwnerPlacement OwnerPlacementOf(const QWidget* window) {
    const QRect g = window->frameGeometry();
    // The aggregate takes height before width.
    return OwnerPlacement{g.left(), g.top(), g.height(), g.width()};
}

int ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 is assumed.
    return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
}

bool IsWindows64() {
    // A 64-bit build answers at once; otherwise the kernel's machine name decides.
    if constexpr (sizeof(void*) >= 8) return true;
    utsname u{};
    if (uname(&u) != 0) return false;
    // A machine name containing "64", or one equal to s390x, counts as 64-bit.
    return std::strstr(u.machine, "64") != nullptr || std::strcmp(u.machine, "s390x") == 0;
}

double MeasureCpuClock() {
#ifdef QUORVEL_HAVE_TSC
    // The event loop below can reach this again; a re-entrant call returns 0, and Reset clears the
    // flag on every way out.
    static bool measuring = false;
    if (measuring) return 0;
    measuring = true;
    struct Reset {
        ~Reset() { measuring = false; }
    } reset;

    // Pending events are handled before timing starts, not inside the measured span.
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    const unsigned long long first = __rdtsc();
    if (QCoreApplication::instance()) {
        // Half a second in which the windows stay responsive.
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(500);
    }
    const unsigned long long last = __rdtsc();
    const qint64 ns = clock.nsecsElapsed();
    // A counter that did not advance, or no elapsed time, gives 0.
    if (last <= first || ns <= 0) return 0;
    // Ticks per nanosecond times 1000 is ticks per microsecond, i.e. MHz: 1.5e9 ticks in 5e8 ns
    // gives 3000.
    return static_cast<double>(last - first) * 1000.0 / static_cast<double>(ns);
#else
    return 0;
#endif
}

void TextCanvas::setFont(const QFont& font) {
    font_ = font;
}

int TextCanvas::textWidth(const QString& text) const {
    return QFontMetrics(font_).horizontalAdvance(text);
}

int TextCanvas::textHeight() const {
    return QFontMetrics(font_).height();
}

TextCanvas& DesktopCanvas() {
    // One shared canvas; TextPixelWidth changes its font on each call and leaves the last font
    // set.
    static TextCanvas canvas;
    return canvas;
}

int TextPixelWidth(const QString& text, const QFont& font) {
    DesktopCanvas().setFont(font);
    return DesktopCanvas().textWidth(text);
}

} // namespace quorvel
