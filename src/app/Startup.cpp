#include "app/Startup.h"

#include "settings/ZarnImageParameters.h"
#include "settings/uData.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnLoading.h"
#include "ui/ZarnResources.h"
#include "util/ZarnType.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace quorvel {

namespace {

// Our window frames draw a one-pixel border, so windows keep their designed sizes.
constexpr int kFrameBorderWidth = 1;

int CaptionHeight() {
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

int MenuBarHeight() {
    QMenuBar probe;
    probe.addMenu(QStringLiteral("File"));
    return probe.sizeHint().height();
}

void FixWindowMetrics() {
    BorderAllowance = BorderAllowanceFor(kFrameBorderWidth);
    WorkArea area;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        area = WorkArea{available.left(), available.top(), available.width(), available.height()};
    }
    MaxPictureSize = ComputeMaxPictureSize(area, CaptionHeight(), MenuBarHeight(), true, true, true);
}

} // namespace

void PreferXcbPlatform() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen)
        return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool wayland = (session && std::string_view(session) == "wayland") || (waylandDisplay && *waylandDisplay);
    if (wayland)
        setenv("QT_QPA_PLATFORM", "xcb;wayland", 0);
}

void InitialiseUnits(const std::string& executablePath) {
    InitProgramPaths(executablePath);
    LoadImageParams();
}

void InitialiseWindowUnits() {
    QApplication::setWindowIcon(ApplicationIcon());
    // In place before the splash, which shows the wait cursor.
    CursorTable::instance().install();
}

TfrmQuorvel* StartProgram() {
    ProgramName = "Quorvel";
    ShowLoadingWindow();
    FixWindowMetrics();
    LoadSettings();
    SaveLanguage();
    SaveMessageFlag();
    auto* window = new TfrmQuorvel();
    window->show();
    // Without a window manager nothing else would activate it, and the splash
    // goes only at the main window's first activation.
    window->activateWindow();
    return window;
}

void FinishProgram() {
    SaveImageParams();
    CursorTable::instance().restore();
}

int RunQuorvel(int argc, char** argv) {
    PreferXcbPlatform();
    // Read before the application object exists, like everything the units fix.
    InitialiseUnits(ExecutablePath());

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    InitialiseWindowUnits();
    try {
        StartProgram();
    } catch (const std::exception& failure) {
        // Nothing reports failures yet at this point of the start: say it and stop.
        FreeLoadingWindow();
        std::fprintf(stderr, "%s\n", failure.what());
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel"), QString::fromUtf8(failure.what()));
        return 1;
    }
    const int code = QApplication::exec();
    try {
        FinishProgram();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return code;
}

} // namespace quorvel
