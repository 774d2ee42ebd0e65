#include "app/Startup.h"

#include "app/FailureHook.h"

#include "platform/Environment.h"
#include "platform/FailureReport.h"
#include "platform/FocusReturn.h"
#include "platform/ProgramLook.h"
#include "settings/ParametersSection.h"
#include "settings/ZarnImageParameters.h"
#include "ui/ZarnAbout.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnLoading.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "util/MallocArenas.h"
#include "util/ProcessValues.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace quorvel {

void PreferXcbPlatform() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) return;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool wayland =
        (session && std::string_view(session) == "wayland") || (waylandDisplay && *waylandDisplay);
    if (wayland) setenv("QT_QPA_PLATFORM", "xcb;wayland", 0);
}

void InitialiseUnits(const std::string& executablePath) {
    InitProgramPaths(executablePath);
    LoadImageParams();
}

void InitialiseWindowUnits() {
    QApplication::setWindowIcon(ApplicationIcon());
    // In place before the splash, which shows the wait cursor.
    CursorTable::instance().install();
    // Shell and platform failures are told in the program's own message window.
    InstallMessageWindow();
    AboutProc = [] { ShowAboutWindow(QStringLiteral("1.3"), QStringLiteral("2011-2013"), true); };
}

QString PictureNamedOnCommandLine(const QStringList& arguments) {
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) continue;
        return QFileInfo(argument).absoluteFilePath();
    }
    return QString();
}

TfrmQuorvel* StartProgram() {
    ProgramName = "Quorvel";
    ShowLoadingWindow();
    FetchNonClientMetrics();
    ComputeMaxPictureSize(true, true, true);
    LoadSettings();
    SaveLanguage();
    SaveMessageFlag();
    // From here on a failing handler is logged and told, and the program goes on.
    InstallExceptionHook();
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
    KeepFewMallocArenas();
    PreferXcbPlatform();
    // Read before the application object exists, like everything the units fix.
    InitialiseUnits(ExecutablePath());

    TZarnApplication app(argc, argv);
    ApplyProgramLook(app);
    InstallFocusReturn(app);
    KeepWindowsInsideWorkArea();
    InitialiseWindowUnits();
    TfrmQuorvel* window = nullptr;
    try {
        window = StartProgram();
    } catch (const std::exception& failure) {
        // Nothing reports failures yet at this point of the start: say it and stop.
        FreeLoadingWindow();
        std::fprintf(stderr, "%s\n", failure.what());
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel"),
                              QString::fromUtf8(failure.what()));
        return 1;
    }
    // A picture named on the command line (the desktop's "Open with") is opened
    // once the event loop runs, as if chosen in the open dialog.
    const QString named = PictureNamedOnCommandLine(QCoreApplication::arguments());
    if (!named.isEmpty())
        QTimer::singleShot(0, window,
                           [window, named] { RunGuarded([&] { window->LoadPicture(named); }); });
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
