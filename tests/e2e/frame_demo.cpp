// A small program that shows the platform's window frames under a real X
// server, for test_platform_frame.sh. It prints what happens on stdout:
//   ready <window> <x> <y> <w> <h>   once the window is shown
//   about <n>                        each time AboutProc runs
//   exitsizemove <x> <y> <w> <h>     at the end of each move or resize
//   sound <ms> <started>             after playing every system sound and a wave
// Usage: frame_demo [main|message|keys|tool|sound]

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "platform/Sound.h"
#include "platform/WindowFrame.h"

using namespace quorvel;

namespace {

// Each line is flushed at once, because stdout to a pipe is fully buffered and the driving script
// reads the lines as they come.
void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Bold caption font sized in pixels rather than points, with Times New Roman unless another family
// is given.
QFont CaptionFont(int px, const char* family = "Times New Roman") {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}

// Both the connection and the timer use the frame as context, so neither lambda runs once the
// frame is destroyed.
void ReportMoves(WindowFrame* frame) {
    QObject::connect(frame, &WindowFrame::exitSizeMove, frame, [frame] {
        // The snap-back has been asked for; report once the window is there.
        QTimer::singleShot(100, frame, [frame] {
            const QRect g = frame->window()->frameGeometry();
            Say(QStringLiteral("exitsizemove %1 %2 %3 %4")
                    .arg(g.x())
                    .arg(g.y())
                    .arg(g.width())
                    .arg(g.height()));
        });
    });
}

// Builds a sizeable main window with a File, Edit and Help menu, a hint-bearing central label and
// a status bar; sized 666 x 444 with a 424 x 151 minimum and centred in the work area.
QWidget* MainLike() {
    auto* w = new QMainWindow;
    auto* frame = new WindowFrame(w, WindowFrame::Border::Sizeable);
    frame->caption()->setFont(CaptionFont(19));
    frame->caption()->setCaption(QStringLiteral("Extracting a rectangular image area"));
    TrimMainSystemMenu(w, true, AboutCommand);

    auto* bar = w->menuBar();
    bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), w, &QWidget::close);
    bar->addMenu(QStringLiteral("&Edit"));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About..."), [] { CallAboutProc(); });
    // Moves the Help menu to the right end of the menu bar.
    RightJustifyMenuItem(bar, help->menuAction(), true);

    auto* info = new ShadowLabel(QStringLiteral("Please select source graphics file"));
    QFont big(QStringLiteral("Times New Roman"));
    big.setPixelSize(48);
    big.setBold(true);
    big.setItalic(true);
    info->setFont(big);
    info->setFontColor(QColor(0xC0, 0xC0, 0xC0));
    info->setShadowColor(Qt::white);
    info->setShadowSize(2);
    info->setAlignment(Qt::AlignCenter);
    info->setWordWrap(true);
    SetHint(info, QStringLiteral(" the picture area |"));
    w->setCentralWidget(info);

    auto* status = new QLabel(QStringLiteral("File not loaded"));
    w->statusBar()->addWidget(status, 1);
    auto* grip = new QLabel;
    grip->setFixedSize(16, 16);
    // The grip is a plain label showing the system bitmap; Qt's own size grip is switched off on
    // the next lines so that only this one shows.
    LoadSystemBitmap(grip, SizeGripBitmap);
    w->statusBar()->addPermanentWidget(grip);
    w->statusBar()->setSizeGripEnabled(false);

    w->resize(666, 444);
    w->setMinimumSize(424, 151);
    // Placement is computed from the current size, so it has to follow the resize.
    w->move(PlaceInCurrentWorkArea(w->size(), pmCentre, pmCentre));
    return w;
}

// Builds a single-border dialog with a window menu, an error icon beside a shadowed message and a
// Close button that closes it.
QWidget* MessageLike() {
    auto* w = new QDialog;
    auto* frame = new WindowFrame(w, WindowFrame::Border::Single, WindowFrame::SystemMenu);
    frame->caption()->setFont(CaptionFont(19));
    frame->caption()->setFontColor(Qt::yellow);
    frame->caption()->setCaption(QStringLiteral("Quorvel"));
    TrimSystemMenu(w, false, AboutCommand);
    auto* layout = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(w->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new ShadowLabel(QStringLiteral("The system cannot find the file specified"));
    QFont tf(QStringLiteral("MS Sans Serif"));
    tf.setPixelSize(13);
    tf.setBold(true);
    title->setFont(tf);
    title->setFontColor(QColor(0x80, 0, 0x80));
    title->setShadowColor(QColor(0, 0xFF, 0xFF));
    title->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    row->addWidget(title, 1);
    layout->addLayout(row);
    auto* close = new QPushButton(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The client area is set first so that the centring below uses the final window size.
    frame->resizeClient(360, 90);
    w->move(PlaceInCurrentWorkArea(w->size(), pmCentre, pmCentre));
    return w;
}

// Builds a sizeable plain window with a window menu listing three shortcuts, 474 x 242, centred.
QWidget* KeysLike() {
    auto* w = new QWidget;
    auto* frame = new WindowFrame(w, WindowFrame::Border::Sizeable, WindowFrame::SystemMenu);
    frame->caption()->setFont(CaptionFont(19));
    frame->caption()->setFontColor(Qt::green);
    frame->caption()->setCaption(QStringLiteral("Keyboard shortcuts"));
    TrimSystemMenu(w, true, AboutCommand);
    auto* layout = new QVBoxLayout(w);
    auto* text = new QLabel(QStringLiteral("Ctrl+O\tOpen\nCtrl+S\tSave\nCtrl+C\tCopy"));
    layout->addWidget(text);
    w->resize(474, 242);
    w->move(PlaceInCurrentWorkArea(w->size(), pmCentre, pmCentre));
    return w;
}

// Builds a tool window whose window-menu style is removed, placed against the right and bottom
// edges of the work area.
QWidget* ToolLike() {
    auto* w = new QWidget;
    auto* frame = new WindowFrame(w, WindowFrame::Border::ToolWindow, WindowFrame::SystemMenu);
    frame->caption()->setFont(CaptionFont(16));
    frame->caption()->setFontColor(Qt::yellow);
    frame->caption()->setCaption(QStringLiteral("PNG options"));
    RemoveSystemMenuStyle(w);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel(QStringLiteral("Compression level: 6")));
    frame->resizeClient(313, 111);
    w->move(PlaceInCurrentWorkArea(w->size(), pmRightEdge, pmBottomEdge));
    return w;
}

// The static count numbers the calls for the "about n" line and offsets each new window by 20 px
// per call, e.g. the third lands at the centre plus (60, 60), so repeated windows do not cover
// each other exactly.
void ShowAboutWindow() {
    static int count = 0;
    Say(QStringLiteral("about %1").arg(++count));
    auto* w = new QDialog;
    // Nothing keeps a pointer to the about window, so it deletes itself when closed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* frame = new WindowFrame(w, WindowFrame::Border::Dialog, WindowFrame::SystemMenu);
    frame->caption()->setStartColor(Qt::green);
    frame->caption()->setFont(CaptionFont(19, "Trebuchet MS"));
    frame->caption()->setCaption(QStringLiteral(" About"));
    auto* layout = new QVBoxLayout(w);
    auto* title = new ShadowLabel(QStringLiteral("Quorvel"));
    QFont tf(QStringLiteral("Times New Roman"));
    tf.setPixelSize(37);
    tf.setBold(true);
    title->setFont(tf);
    title->setFontColor(QColor(0x80, 0, 0x80));
    title->setShadowColor(Qt::white);
    title->setShadowSize(2);
    title->setShadowPosition(ShadowLabel::ShadowPosition::UpperRight);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    frame->resizeClient(300, 100);
    w->move(PlaceInCurrentWorkArea(w->size(), pmCentre, pmCentre) + QPoint(count * 20, count * 20));
    w->show();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The look and the metrics are set up before any window is built.
    ApplyProgramLook(app);
    FetchNonClientMetrics();
    // The Help menu's CallAboutProc ends up here.
    AboutProc = ShowAboutWindow;

    // Without an argument the kind is "main"; any name not matched below also falls through to the
    // main window.
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main");
    if (kind == QLatin1String("sound")) {
        QElapsedTimer clock;
        clock.start();
        int started = 0;
        // Plays system sounds 0 to 5 and one resource sound, counting those that report having
        // started; e.g. all seven starting gives "sound <ms> 7". This mode exits without running
        // the event loop.
        for (int k = 0; k <= 5; ++k) started += PlaySystemSound(k) ? 1 : 0;
        started += PlayResourceSound(QStringLiteral("ZarnIncorrec")) ? 1 : 0;
        Say(QStringLiteral("sound %1 %2").arg(clock.elapsed()).arg(started));
        return 0;
    }
    QWidget* w = kind == QLatin1String("message") ? MessageLike()
                 : kind == QLatin1String("keys")  ? KeysLike()
                 : kind == QLatin1String("tool")  ? ToolLike()
                                                  : MainLike();
    // Finds the frame the chosen builder attached to the window.
    ReportMoves(WindowFrame::of(w));
    w->show();
    // After 300 ms prints a "workarea" line and then a "ready" line carrying the kind and the
    // window's frame geometry.
    QTimer::singleShot(300, w, [w, kind] {
        const QRect g = w->frameGeometry();
        const QRect a = WorkAreaRect();
        Say(QStringLiteral("workarea %1 %2 %3 %4")
                .arg(a.x())
                .arg(a.y())
                .arg(a.width())
                .arg(a.height()));
        Say(QStringLiteral("ready %1 %2 %3 %4 %5")
                .arg(kind)
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height()));
    });
    const int result = app.exec();
    // The top-level window has no parent, so it is deleted here after the event loop ends.
    delete w;
    return result;
}
