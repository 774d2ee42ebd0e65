// The platform's helpers: paths, hints, shell hand-overs and their messages,
// placement on the work area, metrics, sounds and small control helpers.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <sys/utsname.h>

#include "UiTestSupport.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/ProgramLook.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "texts/ZarnLanguage.h"
#include "util/ProcessValues.h"

using namespace quorvel;

namespace {

// Work area for the test screen that main hands to the runner. Odd, unequal values make offsets
// and rounding visible in the checks below. Centring a 401 x 201 window gives x = 37 + (1001 -
// 401) / 2 = 337 and y = 23 + (577 - 201) / 2 = 211.
constexpr int AreaLeft = 37, AreaTop = 23, AreaWidth = 1001, AreaHeight = 577;

// One message caught by the handler that init installs, holding its text and kind. In the checks
// below, the refusals carry kind 1 and the properties message carries kind 0.
struct Shown {
    QString text;
    int kind;
};

} // namespace

// Receives the URLs QDesktopServices hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order they were received.
    QList<QUrl> urls;
public slots:
    // Called by name ("open"), through QDesktopServices::setUrlHandler, for each URL of the
    // handled scheme.
    void open(const QUrl& url) { urls << url; }
};

class TestPlatformHelpers : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function. It empties shown_ and installs a handler that records every
    // message and ignores its third argument, so the checks can count messages and read them
    // instead of seeing windows.
    void init() {
        shown_.clear();
        SetMessageHandler([this](const QString& text, int kind, bool) {
            shown_.append({text, kind});
            return false;
        });
    }
    // Clears the handler with an empty function, so messages shown after the test no longer reach
    // this object's list.
    void cleanup() { SetMessageHandler({}); }

    // Widths are counted in characters. The path has 42: "/home" 5, "/user" 5, "/pictures" 9,
    // "/holiday" 8, "/2013" 5, "/beach.png" 10. At 41, "/..." (4) replaces "/home" and leaves
    // exactly 41. At 30, dropping up to "/pictures" leaves 27, while keeping it would need 36.
    // When even "/.../beach.png" does not fit, that most shortened form is still returned.
    void shortenPathKeepsRootAndFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QString>("expected");
        const QString p = QStringLiteral("/home/user/pictures/holiday/2013/beach.png");
        QTest::newRow("fits") << p << 42 << p;
        QTest::newRow("first folder gives way")
            << p << 41 << "/.../user/pictures/holiday/2013/beach.png";
        QTest::newRow("leading folders first") << p << 30 << "/.../holiday/2013/beach.png";
        QTest::newRow("only the file name") << p << 14 << "/.../beach.png";
        QTest::newRow("nothing fits: most shortened") << p << 5 << "/.../beach.png";
        // ".../photo.gif" is 13 wide, over 12, so this is the most shortened result. With no
        // leading slash, no root is kept.
        QTest::newRow("relative") << "a/b/c/photo.gif" << 12 << ".../photo.gif";
        // "/.../albums/" is 12 wide and fits in 14; keeping "data" would make it 17. The trailing
        // slash is kept.
        QTest::newRow("folder with trailing slash") << "/srv/data/albums/" << 14 << "/.../albums/";
        // A file directly under the root has no folder to replace, so it stays whole even though
        // it is wider than 5.
        QTest::newRow("no folder to give")
            << "/a-very-long-file-name.png" << 5 << "/a-very-long-file-name.png";
    }

    // The width function stands in for font measuring, so each row's expected text follows from
    // character counts alone.
    void shortenPathKeepsRootAndFileName() {
        QFETCH(QString, path);
        QFETCH(int, maxWidth);
        QFETCH(QString, expected);
        // One pixel a character makes the steps visible.
        QCOMPARE(ShortenPathWith(path, maxWidth, [](const QString& s) { return int(s.size()); }),
                 expected);
    }

    // At its full measured width the path comes back unchanged. Two thirds of that width must drop
    // at least one folder but keep more than just the file name, and the result must still fit the
    // width.
    void shortenPathMeasuresInTheFont() {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(13);
        const QString path =
            QStringLiteral("/home/user/Pictures/Summer holiday 2013/Day three/IMG_0042.JPG");
        const int full = QFontMetrics(font).horizontalAdvance(path);
        QCOMPARE(ShortenPath(path, font, full), path);
        const QString shorter = ShortenPath(path, font, full * 2 / 3);
        QVERIFY(shorter.startsWith(QStringLiteral("/.../")));
        QVERIFY(shorter.endsWith(QStringLiteral("/IMG_0042.JPG")));
        QVERIFY(QFontMetrics(font).horizontalAdvance(shorter) <= full * 2 / 3);
        QVERIFY(shorter.size() > QStringLiteral("/.../IMG_0042.JPG").size());
        // The same measure as TextPixelWidth.
        QCOMPARE(TextPixelWidth(shorter, font), QFontMetrics(font).horizontalAdvance(shorter));
    }

    // A bar splits a hint: the text before the first bar becomes the tooltip and the rest becomes
    // the status tip. Spaces are kept. A hint without a bar is used whole for both.
    void hintSplitsIntoTooltipAndStatusTip_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("status");
        QTest::newRow("hint form: tooltip only") << " open a picture |"
                                                 << " open a picture "
                                                 << "";
        QTest::newRow("both parts") << "Open|Open a picture file"
                                    << "Open"
                                    << "Open a picture file";
        QTest::newRow("plain: both whole") << "file functions"
                                           << "file functions"
                                           << "file functions";
        QTest::newRow("second bar stays in the long part") << "a|b|c"
                                                           << "a"
                                                           << "b|c";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    // The action's tooltip is compared only when one is expected. A QAction with an empty tooltip
    // reports its own text instead, here "Open".
    void hintSplitsIntoTooltipAndStatusTip() {
        QFETCH(QString, hint);
        QFETCH(QString, tip);
        QFETCH(QString, status);
        QLabel label;
        SetHint(&label, hint);
        QCOMPARE(label.toolTip(), tip);
        QCOMPARE(label.statusTip(), status);
        QAction action(QStringLiteral("&Open"));
        SetHint(&action, hint);
        QCOMPARE(action.statusTip(), status);
        if (!tip.isEmpty()) QCOMPARE(action.toolTip(), tip);
    }

    // Checks the tooltip colours and size in use, and how ResolvedFamily maps requested families:
    // two are replaced, Tahoma is kept, and Trebuchet MS falls to DejaVu Sans.
    void programLookTooltipsAndFonts() {
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::yellow));
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(0, 0, 128));
        QCOMPARE(QToolTip::font().pointSize(), 10);
        QCOMPARE(ResolvedFamily(QStringLiteral("Times New Roman")),
                 QStringLiteral("Liberation Serif"));
        QCOMPARE(ResolvedFamily(QStringLiteral("MS Sans Serif")),
                 QStringLiteral("Liberation Sans"));
        QCOMPARE(ResolvedFamily(QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
        QCOMPARE(ResolvedFamily(QStringLiteral("Trebuchet MS")), QStringLiteral("DejaVu Sans"));
    }

    // The file holds "hello", which is why its properties later read 5 bytes.
    void filePropertiesMessages() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        file.close();
        const QString folder = dir.path();
        const QString notFound = QString::fromStdString(Tr(sFileNotFound));
        const QString pathNotFound = QString::fromStdString(Tr(sPathNotFound));

        // Each refused path gives exactly one message of kind 1. A blank or missing name, or a
        // folder given without its trailing slash, reads as a missing file. A missing folder, or a
        // file used as a folder, reads as a missing path.
        const struct {
            QString path;
            QString message;
        } refused[] = {
            {QStringLiteral("   "), notFound},
            {folder + QStringLiteral("/missing.png"), notFound},
            {folder, notFound}, // a folder without its trailing "/"
            {folder + QStringLiteral("/missing/"), pathNotFound},
            {file.fileName() + QStringLiteral("/"), pathNotFound},
        };
        for (const auto& row : refused) {
            shown_.clear();
            ShowFileProperties(row.path);
            QCOMPARE(shown_.size(), 1);
            QCOMPARE(shown_[0].text, row.message);
            QCOMPARE(shown_[0].kind, 1);
        }

        // No file manager on the session bus here: our own properties message.
        shown_.clear();
        // This path answers asynchronously, so the count is polled with QTRY_COMPARE instead of
        // being read at once.
        ShowFileProperties(file.fileName());
        QTRY_COMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, 0);
        // The properties message separates its lines with '\r' and separates labels from values
        // with a tab.
        const QStringList lines = shown_[0].text.split(QLatin1Char('\r'));
        QVERIFY(lines.contains(QStringLiteral("Name:\tnotes.txt")));
        QVERIFY(lines.contains(QStringLiteral("Folder:\t") + folder));
        QVERIFY(lines.contains(QStringLiteral("Size:\t5 bytes")));

        shown_.clear();
        // With a trailing slash, the folder itself is described under its own name.
        ShowFileProperties(folder + QStringLiteral("/"));
        QTRY_COMPARE(shown_.size(), 1);
        QVERIFY(shown_[0].text.startsWith(QStringLiteral("Name:\t") + QDir(folder).dirName()));
    }

    // The empty address opens nothing, so only one URL arrives, and its subject is ProgramName.
    // The handler is unset before the checks, because a failing QCOMPARE returns at once and would
    // otherwise leave it installed.
    void mailAndAddressesGoToTheDesktop() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        ProgramName = "Quorvel";
        SendMailTo(QStringLiteral("user@example.org"));
        SendMailTo(QString());
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toString(),
                 QStringLiteral("mailto:user@example.org?subject=Quorvel"));
        QVERIFY(shown_.isEmpty());

        // An empty address is dropped without a message.
        OpenUrl(QString());
        QVERIFY(shown_.isEmpty());
        // Nothing on this platform opens web addresses: the failure is told.
        QVERIFY(!OpenWithShell(QStringLiteral("https://example.org/")));
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].text, QString::fromStdString(Tr(sUnableToStartLoadPage)));
        QCOMPARE(shown_[0].kind, 1);
    }

    // The target name holds a space and "; rm -rf". The quoted argument must reach touch as one
    // argument and never pass through a shell, so a file with that whole name appears. Starting is
    // asynchronous, hence the polling.
    void shellRunPassesArgumentsWithoutAShell() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("a b; rm -rf x.txt"));
        QCOMPARE(
            ShellRun(QStringLiteral("touch"), QStringLiteral("\"%1\"").arg(target), dir.path()),
            ShellRunStarted);
        QTRY_VERIFY(QFile::exists(target));
        // An unknown program and an empty program name both report ShellRunFileNotFound, and
        // neither shows a message.
        QCOMPARE(ShellRun(QStringLiteral("no-such-program-here"), QString(), QString()),
                 ShellRunFileNotFound);
        QCOMPARE(ShellRun(QString(), QString(), QString()), ShellRunFileNotFound);
        QVERIFY(shown_.isEmpty());
    }

    // The trailing '/' lets callers append a file name directly.
    void tempFolderEndsWithDelimiter() {
        const QString t = TempFolderPath();
        QVERIFY(t.endsWith(QLatin1Char('/')));
        QVERIFY(QDir(t).exists());
    }

    // Right and bottom edges: 37 + 1001 - 400 = 638 and 23 + 577 - 200 = 400.
    void placementOnAnOddWorkArea() {
        QCOMPARE(CurrentWorkArea().Left, AreaLeft);
        QCOMPARE(CurrentWorkArea().Width, AreaWidth);
        QCOMPARE(PlaceInCurrentWorkArea({401, 201}, pmCentre, pmCentre),
                 QPoint(AreaLeft + (AreaWidth - 401) / 2, AreaTop + (AreaHeight - 201) / 2));
        QCOMPARE(PlaceInCurrentWorkArea({400, 200}, pmRightEdge, pmBottomEdge),
                 QPoint(AreaLeft + AreaWidth - 400, AreaTop + AreaHeight - 200));
        // Larger than the work area: its near edges.
        QCOMPARE(PlaceInCurrentWorkArea({1200, 700}, pmCentre, pmCentre),
                 QPoint(AreaLeft, AreaTop));
        // Over an owner that is larger both ways, else centred on the work area.
        QCOMPARE(CenterOverOwnerArea(OwnerPlacement{100, 80, 300, 500}, {200, 100}),
                 QPoint(250, 180));
        // OwnerPlacement runs Left, Top, Height, Width. In the earlier call, height 300 and width
        // 500 give 100 + (500 - 200) / 2 = 250 and 80 + (300 - 100) / 2 = 180. Here the height
        // equals the window's 100, which is not larger, so the window is centred on the work area.
        QCOMPARE(CenterOverOwnerArea(OwnerPlacement{100, 80, 100, 500}, {200, 100}),
                 PlaceInCurrentWorkArea({200, 100}, pmCentre, pmCentre));

        // setGeometry places the client area, while OwnerPlacementOf reports the frame, so the
        // frame geometry is what it is compared with.
        QWidget owner;
        owner.setGeometry(120, 90, 640, 480);
        const OwnerPlacement p = OwnerPlacementOf(&owner);
        QCOMPARE(p.Left, owner.frameGeometry().left());
        QCOMPARE(p.Height, owner.frameGeometry().height());
        QCOMPARE(p.Width, owner.frameGeometry().width());
    }

    // Width comes to 37 + 1001 = 1038. With every flag set, the height is 600 less the caption,
    // the menu bar plus one, 28 and 18. With no flag set, only the caption is taken off.
    void metricsAndLargestPicture() {
        FetchNonClientMetrics();
        QVERIFY(NonClientMetrics.MenuBarHeight > 10);
        QVERIFY(BorderAllowance >= 0);
        QCOMPARE(NonClientMetrics.MenuFont.family(), QApplication::font("QMenu").family());
        ComputeMaxPictureSize(true, true, true);
        // The work area's right and bottom edges, less caption, menu bar,
        // toolbar and status bar.
        QCOMPARE(MaxPictureSize.Width, AreaLeft + AreaWidth);
        QCOMPARE(MaxPictureSize.Height, AreaTop + AreaHeight - CaptionHeight() -
                                            (NonClientMetrics.MenuBarHeight + 1) - 28 - 18);
        ComputeMaxPictureSize(false, false, false);
        QCOMPARE(MaxPictureSize.Height, AreaTop + AreaHeight - CaptionHeight());
        QVERIFY(RefreshNonClientMetrics());
        QCOMPARE(ScreenPixelsPerInch(), 96);
    }

    // The timer ticks every 20 ms, and at least 10 ticks must arrive while MeasureCpuClock runs,
    // so the measurement lets events run throughout. On x86 it must give a plausible clock; on
    // other architectures it returns 0.
    void cpuClockKeepsEventsFlowing() {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        const double mhz = MeasureCpuClock();
#if defined(__x86_64__) || defined(__i386__)
        QVERIFY2(mhz > 100 && mhz < 20000, qPrintable(QString::number(mhz)));
#else
        QCOMPARE(mhz, 0.0);
#endif
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    // A machine name from uname that contains "64" also requires IsWindows64.
    void sixtyFourBitSystem() {
        // A 64-bit program runs only on a 64-bit system, which the about window marks.
        if constexpr (sizeof(void*) == 8) QVERIFY(IsWindows64());
        utsname u{};
        QCOMPARE(uname(&u), 0);
        if (QByteArray(u.machine).contains("64")) QVERIFY(IsWindows64());
    }

    // An unknown resource sound fails, and its file name is empty. Kinds 0 to 5 map to sound-theme
    // event names, with 0 and 5 both "bell". Playing all six must take under two seconds, so
    // playing does not block.
    void soundsFailQuietly() {
        QCOMPARE(PlayResourceSound(QStringLiteral("NoSuchSound")), false);
        QVERIFY(ResourceSoundFile(QStringLiteral("NoSuchSound")).isEmpty());
        const char* expected[] = {"bell",         "dialog-information", "dialog-warning",
                                  "dialog-error", "dialog-question",    "bell"};
        for (int kind = 0; kind <= 5; ++kind) QCOMPARE(SystemSoundEvent(kind), expected[kind]);
        QElapsedTimer clock;
        clock.start();
        for (int kind = 0; kind <= 5; ++kind) PlaySystemSound(kind);
        QVERIFY(clock.elapsed() < 2000);
    }

    // No sound driver here (main names one that does not exist): every system
    // sound, the refused border move's beep included, rings the display's bell.
    void soundsWithoutAThemeRingTheBell() {
        // Each kind returns false and rings the bell exactly once.
        for (int kind = 0; kind <= 5; ++kind) {
            const int before = DisplayBellsRung();
            QVERIFY(!PlaySystemSound(kind));
            QCOMPARE(DisplayBellsRung(), before + 1);
        }
    }

    // Bitmap id 20 is refused and leaves the pixmap null. SizeGripBitmap loads a 16 x 16 image
    // with at least one pixel that is not transparent.
    void systemBitmapAndIcons() {
        QLabel grip;
        QVERIFY(!LoadSystemBitmap(&grip, 20));
        QVERIFY(grip.pixmap().isNull());
        QVERIFY(LoadSystemBitmap(&grip, SizeGripBitmap));
        QCOMPARE(grip.pixmap().size(), QSize(16, 16));
        const QImage g = grip.pixmap().toImage();
        bool drawn = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) drawn |= qAlpha(g.pixel(x, y)) != 0;
        QVERIFY(drawn);

        // A 20 x 10 icon into an image 25 high: ratio 2.5, 50 x 25 drawn.
        QPixmap icon(20, 10);
        icon.fill(Qt::red);
        QLabel image;
        image.resize(80, 25);
        // Scaled to the height of 25, the icon spans x 0 to 49, so x 50 is transparent. With
        // false, the pixel at x 60 is white instead.
        DrawIconScaled(icon, &image, true);
        const QImage out = image.pixmap().toImage();
        QCOMPARE(out.size(), QSize(80, 25));
        QCOMPARE(out.pixelColor(49, 24), QColor(Qt::red));
        QCOMPARE(out.pixelColor(50, 12).alpha(), 0);
        DrawIconScaled(icon, &image, false);
        QCOMPARE(image.pixmap().toImage().pixelColor(60, 12), QColor(Qt::white));
    }

    // Names exist for indices 0 to 9. Outside that range the name is empty and the glyph is null.
    void buttonGlyphs() {
        QCOMPARE(ButtonGlyphName(0), QStringLiteral("BBABORT"));
        QCOMPARE(ButtonGlyphName(9), QStringLiteral("BBYES"));
        QVERIFY(ButtonGlyphName(10).isEmpty());
        QVERIFY(ButtonGlyphName(-1).isEmpty());
        QVERIFY(LoadButtonGlyph(10).isNull());
    }

    // With false, the bar keeps both menus. With true, the help menu's action leaves the bar and
    // becomes the only action of a menu bar set as the top-right corner widget.
    void helpMenuGoesToTheRight() {
        QMenuBar bar;
        QMenu* file = bar.addMenu(QStringLiteral("&File"));
        QMenu* help = bar.addMenu(QStringLiteral("&Help"));
        RightJustifyMenuItem(&bar, help->menuAction(), false);
        QCOMPARE(bar.actions().size(), 2);
        RightJustifyMenuItem(&bar, help->menuAction(), true);
        QCOMPARE(bar.actions(), QList<QAction*>{file->menuAction()});
        auto* corner = qobject_cast<QMenuBar*>(bar.cornerWidget(Qt::TopRightCorner));
        QVERIFY(corner);
        QCOMPARE(corner->actions(), QList<QAction*>{help->menuAction()});
    }

    // The copy takes its text and the hint's tooltip part, auto-raise and a pointing-hand cursor.
    // Clicking the copy fires the source's clicked signal once.
    void clonedSpeedButtonActsAsItsSource() {
        QToolButton source;
        int clicks = 0;
        connect(&source, &QToolButton::clicked, [&clicks] { ++clicks; });
        source.setAutoRaise(true);
        source.setEnabled(true);
        QToolButton copy;
        CloneSpeedButton(&copy, &source, QStringLiteral("Открыть"), QStringLiteral(" open |"));
        QCOMPARE(copy.text(), QStringLiteral("Открыть"));
        QCOMPARE(copy.toolTip(), QStringLiteral(" open "));
        QVERIFY(copy.autoRaise());
        QCOMPARE(copy.cursor().shape(), Qt::PointingHandCursor);
        copy.click();
        QCOMPARE(clicks, 1);
    }

    // The bar colour goes into Highlight and the background into Base.
    void progressBarColours() {
        QProgressBar bar;
        SetProgressBarColors(&bar, Qt::blue, Qt::yellow);
        QCOMPARE(bar.palette().color(QPalette::Highlight), QColor(Qt::blue));
        QCOMPARE(bar.palette().color(QPalette::Base), QColor(Qt::yellow));
    }

private:
    // Messages recorded since the last clear, oldest first.
    QList<Shown> shown_;
};

// With the session bus address removed, no file manager can answer, so the properties message
// comes from the program. The missing sound driver makes every system sound fall back to the bell.
// The runner gets a screen named "odd" with the work area above.
int main(int argc, char** argv) {
    // No file manager to answer: the program's own properties message.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("CANBERRA_DRIVER", "no-such-driver");
    return uitest::RunTests<TestPlatformHelpers>(
        argc, argv, {.screen = {AreaLeft, AreaTop, AreaWidth, AreaHeight}, .screenName = "odd"});
}

#include "tst_platform_helpers.moc"
