// The start in its fixed order: settings read and written back, the splash and
// its end at the main window's first activation, the saving options at the end.

#include "app/Startup.h"
#include "platform/ShadowLabel.h"
#include "settings/IniFile.h"
#include "settings/ParametersSection.h"
#include "settings/ZarnImageParameters.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnLoading.h"
#include "util/ProcessValues.h"
#include "workspace/uQuorvel.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace quorvel;

namespace {

// Takes the row's text for the given language index. The explicit length means the view's contents
// need not end in a null character.
QString Row(const t_RPL& row, int language) {
    const std::string_view text = row.text[language];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Replaces the file with exactly these bytes. Binary mode stops newline translation, and the
// temporary stream closes at the end of the statement, so the file is complete before the next
// line reads it.
void WriteFile(const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private:
    // Holds the settings file for the whole run and is removed with the test object. The path is
    // valid only while isValid holds.
    QTemporaryDir dir_;
    // The full path of the settings file inside dir_. It is set once in initTestCase and reused by
    // every test.
    std::string ini_;

    // Runs the program's start and waits for its main window to be active.
    TfrmQuorvel* Start() {
        TfrmQuorvel* window = StartProgram();
        // Yields null both when the start gives no window and when the window never becomes
        // active, so every caller needs only QVERIFY on the result.
        if (!window || !QTest::qWaitForWindowActive(window)) return nullptr;
        return window;
    }

    // Ends the run as the program does: the window closes, then the units finish.
    static void Close(TfrmQuorvel* window) {
        // The guard turns null once the window is deleted, which is how the test proves that
        // ExitClick destroys it.
        QPointer<TfrmQuorvel> guard = window;
        window->ExitClick();
        // No event loop runs here, so deleteLater deletions happen only when they are flushed
        // explicitly like this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        // Runs only after the window is gone, matching the program's own order of ending.
        FinishProgram();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Before anything reads the settings.
        ini_ = (std::filesystem::path(dir_.path().toStdString()) / "quorvel.ini").string();
        // The path is fixed for the whole run; init only deletes the file between tests.
        SettingsFileName = ini_;
        LoadImageParams();
        InitialiseWindowUnits();
    }

    void init() {
        // Each test starts with no settings file; remove is a no-op when the file is absent.
        // Resetting LanguageIndex keeps one data row's language from leaking into the next.
        std::filesystem::remove(ini_);
        LanguageIndex = 0;
    }

    void firstStartWritesParametersThenImageParams() {
        TfrmQuorvel* window = Start();
        QVERIFY(window);
        QCOMPARE(ProgramName, std::string("Quorvel"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quorvel"));
        QCOMPARE(window->windowTitle(), Row(sAppTitle, 0));
        const IniFile ini(ini_);
        QCOMPARE(ini.ReadInteger("Parameters", "Language", -1), 0);
        QCOMPARE(ini.ReadInteger("Parameters", "Message", -1), 1);
        // The -1 default proves the Image Params section is still unwritten while the window is
        // open.
        QCOMPARE(ini.ReadInteger("Image Params", "JPG_Quality", -1), -1);

        Close(window);
        // The image parameters appear only after Close, so they are written at the end of the run.
        QCOMPARE(ini.ReadInteger("Image Params", "GIF_Color", -1), 1);
        QCOMPARE(ini.ReadInteger("Image Params", "JPG_Quality", -1), 100);
        QCOMPARE(ini.ReadInteger("Image Params", "PNG_Level", -1), 6);
        QCOMPARE(ini.ReadInteger("Image Params", "PNG_Color", -1), 1);
        QCOMPARE(ini.ReadInteger("Parameters", "Language", -1), 0);
    }

    void storedSettings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("message");
        // Expected results per row: 7 becomes 1, text becomes 0, a 0x prefix is read as
        // hexadecimal, key names match regardless of case, and Show=0 is written back as
        // Message=0.
        QTest::newRow("seven is Russian") << "Language=7" << 1 << 1;
        QTest::newRow("text is English") << "Language=abc" << 0 << 1;
        QTest::newRow("hexadecimal one") << "Language=0x1" << 1 << 1;
        QTest::newRow("Show off") << "Language=0\nShow=0" << 0 << 0;
        QTest::newRow("names without case") << "LANGUAGE=1\nshow=0" << 1 << 0;
    }

    void storedSettings() {
        QFETCH(QString, stored);
        QFETCH(int, language);
        QFETCH(int, message);
        // The section header is lower case, so every row also checks that the section name is
        // matched regardless of case.
        WriteFile(ini_, ("[parameters]\n" + stored.toStdString() + "\n").c_str());
        TfrmQuorvel* window = Start();
        QVERIFY(window);
        QCOMPARE(int(LanguageIndex), language);
        QCOMPARE(window->windowTitle(), Row(sAppTitle, language));
        QCOMPARE(window->lblStatusStart->text(), Row(sFileNotLoaded, language));
        const IniFile ini(ini_);
        QCOMPARE(ini.ReadInteger("Parameters", "Language", -1), language);
        QCOMPARE(ini.ReadInteger("Parameters", "Message", -1), message);
        Close(window);
    }

    void windowMetricsFromTheScreen() {
        // Cleared so the checks below see only what this start computed.
        MaxPictureSize = {};
        TfrmQuorvel* window = Start();
        QVERIFY(window);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The right edge, not the width.
        QCOMPARE(MaxPictureSize.Width, area.left() + area.width());
        // Less the caption, the menu bar, the toolbar (28) and the status bar (18).
        QVERIFY(MaxPictureSize.Height < area.top() + area.height() - 28 - 18);
        QVERIFY(MaxPictureSize.Height > 0);
        QCOMPARE(int(BorderAllowance), 0);
        Close(window);
    }

    void splashUntilFirstActivation() {
        ShowLoadingWindow();
        // frmLoading is cleared at activation but the object itself dies later; this separate
        // guard follows the object.
        QPointer<TfrmLoading> splash = frmLoading.data();
        QVERIFY(splash);
        TfrmLoading& shown = *splash;
        QVERIFY(shown.isVisible());
        QVERIFY(shown.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(shown.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(shown.size(), QSize(345, 108));
        QCOMPARE(shown.lblLoading->text(), QStringLiteral("Loading"));
        QCOMPARE(shown.lblLoading->font().pixelSize(), 64);
        QCOMPARE(shown.lblLoading->size(), QSize(231, 64));
        QCOMPARE(shown.imgIcon->pixmap().height(), 64);
        // Saves a picture of the splash only when the environment variable names a folder.
        if (const QByteArray shots = qgetenv("QUORVEL_SCREENSHOT_DIR"); !shots.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(shots));
            QVERIFY(
                shown.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/splash.png")));
        }

        // Created but not yet activated: the splash stays.
        auto* window = new TfrmQuorvel();
        // Pending events run without activating the window, and the splash must survive them.
        QCoreApplication::processEvents();
        QVERIFY(!splash.isNull());
        QVERIFY(splash->isVisible());

        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(frmLoading.isNull());
        // Until deferred deletes are flushed the splash object still exists, even though
        // frmLoading is already null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(splash.isNull());

        // Later activations leave it gone.
        window->hide();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(frmLoading.isNull());
        Close(window);
    }

    void splashInRussianWhenTheLanguageIsKnown() {
        LanguageIndex = 1;
        // LanguageIndex is set before construction because the label's text is chosen when the
        // splash is built.
        TfrmLoading splash;
        QCOMPARE(splash.lblLoading->text(), QStringLiteral("Загрузка  "));
    }

    void pictureNamedOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Relative names are expected to be joined to the current directory. For example, b.jpg
        // becomes the current path plus /b.jpg.
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"quorvel"} << QString();
        QTest::newRow("absolute") << QStringList{"quorvel", "/tmp/a.png"} << QString("/tmp/a.png");
        QTest::newRow("relative") << QStringList{"quorvel", "b.jpg"} << here + "/b.jpg";
        QTest::newRow("options skipped")
            << QStringList{"quorvel", "-x", "c.gif"} << here + "/c.gif";
        // After "--" even a name starting with a dash is taken as the picture.
        QTest::newRow("after --") << QStringList{"quorvel", "--", "-d.bmp"} << here + "/-d.bmp";
        QTest::newRow("only options") << QStringList{"quorvel", "-x", "--y"} << QString();
        QTest::newRow("first of two")
            << QStringList{"quorvel", "/e.png", "/f.png"} << QString("/e.png");
    }
    void pictureNamedOnTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(PictureNamedOnCommandLine(arguments), expected);
    }

    void unwritableSettingsStopTheStart() {
        // A folder in place of the file: no write can succeed.
        std::filesystem::create_directory(ini_);
        // The folder makes the settings write fail, and the start must throw rather than go on.
        QVERIFY_THROWS_EXCEPTION(std::exception, StartProgram());
        std::filesystem::remove(ini_);
        // Frees the loading window, which no main window activation will end in this test.
        FreeLoadingWindow();
    }
};

// QTEST_MAIN builds the QApplication and runs the private slots in declaration order, calling init
// before each test function.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
