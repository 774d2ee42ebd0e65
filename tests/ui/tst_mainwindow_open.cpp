// Opening pictures into the main window: success, failure, cancel, the state
// switches, Browsing's rule, the status bar's path and pointer texts.

#include "tst_mainwindow_support.h"

#include "formats/FileFilters.h"
#include "formats/Orientation.h"
#include "formats/PNG_Lang.h"
#include "formats/PictureFormats.h"
#include "platform/FailureReport.h"
#include "platform/ShadowLabel.h"
#include "settings/IniFile.h"
#include "texts/MainWindowTexts.h"
#include "ui/ZarnFormProgress.h"
#include "util/ProcessValues.h"
#include "workspace/PictureImage.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <string>
#include <vector>

using namespace quorvel;
using namespace mainwindow_test;

namespace {

// A picture whose every pixel tells its place.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256 * 16) % 256));
    return image;
}

void PutBE32(QByteArray& b, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.append(char(v >> shift));
}

quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (crc & 1 ? 0xedb88320u : 0);
    }
    return ~crc;
}

// PNG bytes with an eXIf chunk after the header saying "turn 90 degrees
// clockwise to show" (orientation 6).
QByteArray PngTurnedByExif(const QImage& image) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Little-endian TIFF structure: one directory with Orientation = 6.
    const QByteArray exif("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    QByteArray chunk("eXIf");
    chunk += exif;
    QByteArray whole;
    PutBE32(whole, quint32(exif.size()));
    whole += chunk;
    PutBE32(whole, Crc32(chunk));
    png.insert(33, whole); // signature 8 + IHDR 25
    return png;
}

// A PNG whose header says it is 0 pixels wide, its chunks' sums right.
QByteArray PngZeroWide() {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        PutBE32(png, quint32(data.size()));
        png += body;
        PutBE32(png, Crc32(body));
    };
    QByteArray header;
    PutBE32(header, 0);                        // width
    PutBE32(header, 10);                       // height
    header += QByteArray("\x08\x02\0\0\0", 5); // 8-bit RGB, no interlace
    chunk("IHDR", header);
    chunk("IEND", {});
    return png;
}

} // namespace

class TestMainWindowOpen : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Write(const QString& name, const QImage& image, const char* format) {
        const QString path = dir_.filePath(name);
        if (!image.save(path, format)) return {};
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        UseSettingsIn(dir_);
    }

    void init() {
        LanguageIndex = 0;
        MaxPictureSize = TSize{1024, 650};
    }

    // Paste as new picture: PNG bytes on the clipboard go through our PNG
    // reader (the picture equals the same file opened, gamma and alpha rules
    // included), BMP bytes through ours, any other image as Qt reads it,
    // blended over white. No file is behind it: Properties is off.
    void pasteAsNewPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("PNG bytes") << "png";
        QTest::newRow("BMP bytes") << "bmp";
        QTest::newRow("an image only") << "image";
    }
    void pasteAsNewPicture() {
        QFETCH(QString, kind);
        // Half-transparent red over the left half: blending shows.
        QImage source(60, 40, QImage::Format_ARGB32);
        source.fill(qRgba(0, 0, 255, 255));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x) source.setPixel(x, y, qRgba(255, 0, 0, 128));
        const QString file = Write(QStringLiteral("pasted.png"), source, "PNG");
        auto window = OpenWindow();
        QVERIFY(window);
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY(!window->mnPaste->isEnabled());
        QVERIFY(!window->mnPasteClick());

        auto* mime = new QMimeData;
        if (kind == QLatin1String("png")) {
            QFile png(file);
            QVERIFY(png.open(QIODevice::ReadOnly));
            mime->setData(QStringLiteral("image/png"), png.readAll());
        } else if (kind == QLatin1String("bmp")) {
            const QString bmp = Write(QStringLiteral("pasted.bmp"),
                                      source.convertToFormat(QImage::Format_RGB32), "BMP");
            QFile in(bmp);
            QVERIFY(in.open(QIODevice::ReadOnly));
            mime->setData(QStringLiteral("image/bmp"), in.readAll());
        } else {
            mime->setImageData(source);
        }
        QGuiApplication::clipboard()->setMimeData(mime);
        QTRY_VERIFY(window->mnPaste->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(window->pnlWorkingPanel->isVisible());
        const Picture& picture = window->workingPicture();
        QCOMPARE(picture.width(), 60);
        QCOMPARE(picture.height(), 40);
        if (kind == QLatin1String("png")) {
            const Picture opened = LoadPictureFile(QFile::encodeName(file).toStdString());
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) QCOMPARE(picture.pixel(x, y), opened.pixel(x, y));
        }
        if (kind != QLatin1String("bmp")) {
            // Red at half over white: pink, not red, not black.
            const QColor blended(QRgb(picture.pixel(5, 5)));
            QVERIFY2(blended.red() == 255 && blended.green() > 120 && blended.green() < 135,
                     qPrintable(blended.name()));
        }
        QCOMPARE(QColor(QRgb(picture.pixel(45, 5))), QColor(0, 0, 255));
        QCOMPARE(window->lblPath->text(), Row(sClipboardPicture, 0));
        QVERIFY(!window->mnProperties->isEnabled());
        QVERIFY(window->mnSelect->isEnabled());
        // Saved as usual.
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        const QString out = dir_.filePath(QStringLiteral("from-clipboard.bmp"));
        window->SaveSelectionTo(out, 3);
        QCOMPARE(QImage(out).size(), QSize(60, 40));
        // A file opened afterwards has its properties again.
        QVERIFY(window->LoadPicture(file));
        QVERIFY(window->mnProperties->isEnabled());
        QGuiApplication::clipboard()->clear();
    }

    // A pasted picture is turned upright only as Tools > Upright photos says,
    // as the same file opened would be: 60 x 40 stored, 40 x 60 upright.
    void pasteFollowsUprightPhotos_data() {
        QTest::addColumn<bool>("upright");
        QTest::addColumn<QSize>("size");
        QTest::newRow("upright photos on") << true << QSize(40, 60);
        QTest::newRow("upright photos off") << false << QSize(60, 40);
    }
    void pasteFollowsUprightPhotos() {
        QFETCH(bool, upright);
        QFETCH(QSize, size);
        const QByteArray png = PngTurnedByExif(Pattern(60, 40));
        const QString file = dir_.filePath(QStringLiteral("turned.png"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(png), png.size());
        }
        auto window = OpenWindow();
        QVERIFY(window);
        if (window->mnUpright->isChecked() != upright) window->mnUpright->trigger();
        QCOMPARE(window->mnUpright->isChecked(), upright);

        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
        QTRY_VERIFY(window->mnPaste->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(window->pnlWorkingPanel->isVisible());
        const Picture& pasted = window->workingPicture();
        QCOMPARE(QSize(pasted.width(), pasted.height()), size);
        LoadOptions options;
        options.upright = upright;
        const Picture opened = LoadPictureFile(QFile::encodeName(file).toStdString(), options);
        QCOMPARE(QSize(opened.width(), opened.height()), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) QCOMPARE(pasted.pixel(x, y), opened.pixel(x, y));
        QGuiApplication::clipboard()->clear();
        // The choice is kept in the settings: the next window starts upright again.
        if (!upright) window->mnUpright->trigger();
    }

    // The photo information goes with a saved block, its GPS position only
    // with Tools > Keep location: a re-encoded PNG and a lossless JPEG cut,
    // read back by exiftool.
    void keepLocationDecidesTheGpsPosition_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        for (const bool keep : {false, true}) {
            const char* kept = keep ? "kept" : "removed";
            QTest::addRow("png, location %s", kept) << keep << 4 << QStringLiteral(".png");
            QTest::addRow("lossless jpeg, location %s", kept)
                << keep << 2 << QStringLiteral(".jpg");
        }
    }
    void keepLocationDecidesTheGpsPosition() {
        QFETCH(bool, keep);
        QFETCH(int, format);
        QFETCH(QString, extension);
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            QSKIP("exiftool or ImageMagick not installed");
        const QString photo = dir_.filePath(QStringLiteral("located.jpg"));
        QCOMPARE(QProcess::execute(QStringLiteral("convert"),
                                   {QStringLiteral("-size"), QStringLiteral("64x48"),
                                    QStringLiteral("gradient:red-blue"), photo}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("exiftool"),
                                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-Make=QuorvelTest"),
                                    QStringLiteral("-GPSLatitude=10"),
                                    QStringLiteral("-GPSLatitudeRef=N"), photo}),
                 0);
        auto window = OpenWindow();
        QVERIFY(window);
        if (window->mnKeepLocation->isChecked() != keep) window->mnKeepLocation->trigger();
        QVERIFY(window->LoadPicture(photo));
        window->mnSelectClick();
        const QString out = dir_.filePath(QStringLiteral("located-block") + extension);
        QFile::remove(out);
        window->SaveSelectionTo(out, format);
        QVERIFY(QFileInfo::exists(out));
        QProcess tags;
        tags.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-f"), QStringLiteral("-n"),
                    QStringLiteral("-Make"), QStringLiteral("-GPSLatitude"), out});
        QVERIFY(tags.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(tags.readAllStandardOutput()),
                 keep ? QStringLiteral("QuorvelTest\n10\n") : QStringLiteral("QuorvelTest\n-\n"));
        // The choice is kept in the settings: the next window starts without it.
        if (keep) window->mnKeepLocation->trigger();
    }

    // A damaged colour profile in the source costs neither the picture nor the
    // save: the block is written without it, and the failure log, not a
    // message, says what was left out of which file.
    void damagedProfileIsLoggedAndTheBlockSaved() {
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            Pattern(40, 30).save(&buffer, "PNG");
        }
        // An iCCP chunk whose profile is not zlib data.
        const QByteArray chunk = QByteArray("iCCPicc\0\0", 9) + QByteArray(64, '\x5a');
        QByteArray whole;
        PutBE32(whole, quint32(chunk.size() - 4));
        whole += chunk;
        PutBE32(whole, Crc32(chunk));
        png.insert(33, whole);
        const QString path = dir_.filePath(QStringLiteral("damaged-profile.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();

        std::vector<std::string> logged;
        SetNoticeLogger([&logged](const std::string& line) { logged.push_back(line); });
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(path));
        window->mnSelectClick();
        const QString out = dir_.filePath(QStringLiteral("damaged-profile-block.png"));
        QFile::remove(out);
        window->SaveSelectionTo(out, SaveFilterIndexOf(PictureFormat::Png));
        SetNoticeLogger({});
        QCOMPARE(QImage(out), Pattern(40, 30).convertToFormat(QImage(out).format()));
        QCOMPARE(int(logged.size()), 1);
        const QString line = QString::fromStdString(logged[0]);
        QVERIFY2(line.startsWith(QStringLiteral("Left out of ") + out + QStringLiteral(": ")),
                 qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("profile")), qPrintable(line));
    }

    // A picture file dropped on the window opens as if chosen in the open
    // dialog; of several, the first; a folder or text is not taken up by drag.
    void dropOpensTheFirstFile() {
        const QString first = Write(QStringLiteral("dropped.png"), Pattern(50, 30), "PNG");
        const QString second = Write(QStringLiteral("second.png"), Pattern(20, 20), "PNG");
        auto window = OpenWindow();
        QVERIFY(window);
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &drop);
        QTRY_VERIFY(window->pnlWorkingPanel->isVisible());
        QTRY_COMPARE(window->workingPicture().width(), 50);
        QCOMPARE(window->lblPath->text(), first);
    }

    void openPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "picture.png" << QByteArray("PNG");
        QTest::newRow("bmp") << "picture.bmp" << QByteArray("BMP");
        // Qt writes no GIF: a conformance picture, copied.
        QTest::newRow("gif") << "picture.gif" << QByteArray("gif/giflib/fire.gif");
        // The extension decides the reader, whatever its case.
        QTest::newRow("JPEG upper case") << "photo.JPEG" << QByteArray("JPEG");
        QTest::newRow("Cyrillic name") << QStringLiteral("снимок.png") << QByteArray("PNG");
    }
    void openPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QImage source = Pattern(120, 90);
        QString path = dir_.filePath(name);
        if (format.contains('/')) {
            const QString conformance =
                QStringLiteral(QUORVEL_TESTDATA "/") + QString::fromLatin1(format);
            QFile::remove(path);
            QVERIFY(QFile::copy(conformance, path));
            source = QImage(conformance).convertToFormat(QImage::Format_RGB32);
        } else {
            QVERIFY(source.save(path, format.constData()));
        }
        auto window = OpenWindow();
        QVERIFY(window);

        QVERIFY(window->LoadPicture(path));
        QVERIFY(window->pnlWorkingPanel->isVisible());
        QVERIFY(!window->lblInformation->isVisible());
        QCOMPARE(window->statusPage(), int(TfrmQuorvel::spInfo));
        QCOMPARE(window->_nbStatusBar->currentIndex(), int(TfrmQuorvel::spInfo));
        QCOMPARE(window->lblPath->text(), path);
        QCOMPARE(window->picturePath(), path);
        QCOMPARE(window->pictureControlSize(), source.size());
        QCOMPARE(window->workingPicture().width(), source.width());
        QCOMPARE(window->workingPicture().height(), source.height());
        if (format != "JPEG")
            QCOMPARE(window->workingPicture().pixel(source.width() - 3, source.height() - 2),
                     source.pixel(source.width() - 3, source.height() - 2));
        // A picture: properties and select all; nothing selected yet.
        QVERIFY(window->mnProperties->isEnabled());
        QVERIFY(window->mnSelect->isEnabled());
        for (QAction* a : {window->mnSave, window->mnCopy, window->mnMove->menuAction()})
            QVERIFY(!a->isEnabled());
        QVERIFY(!window->btnSave_E->isEnabled());
        QVERIFY(window->lblSelectRect->text().isEmpty());
        // The progress window has gone and given the window back.
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
    }

    // Tools > Upright photos: on by default, kept in the settings, and it
    // decides how the next file is read (a 32 x 24 raster stored turned).
    void uprightPhotos() {
        const QString path = QStringLiteral(QUORVEL_TESTDATA "/tiff/orientation-6.tif");
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->mnUpright->isCheckable());
        QVERIFY(window->mnUpright->isChecked());
        QVERIFY(window->LoadPicture(path));
        QCOMPARE(window->pictureControlSize(), QSize(24, 32));

        window->mnUpright->trigger();
        QVERIFY(!window->mnUpright->isChecked());
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "Upright", -1), 0);
        QVERIFY(window->LoadPicture(path));
        QCOMPARE(window->pictureControlSize(), QSize(32, 24));

        // The next start keeps the choice; turning it on again is kept too.
        window.reset();
        auto next = OpenWindow();
        QVERIFY(next);
        QVERIFY(!next->mnUpright->isChecked());
        next->mnUpright->trigger();
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "Upright", -1), 1);
        QCOMPARE(next->mnUpright->text(), QStringLiteral("Upright photos"));
    }

    // A saved block's Exif orientation follows how its picture was opened, not
    // what Tools > Upright photos says by the time of the save: a picture turned
    // upright is saved saying 1, one opened as stored keeps its 6.
    void savedOrientationIsTheOpenedOnes_data() {
        QTest::addColumn<bool>("openedUpright");
        QTest::newRow("opened upright, switched off") << true;
        QTest::newRow("opened as stored, switched on") << false;
    }
    void savedOrientationIsTheOpenedOnes() {
        QFETCH(bool, openedUpright);
        const QString path = dir_.filePath(QStringLiteral("turned-by-exif.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(PngTurnedByExif(Pattern(60, 40)));
        }
        auto window = OpenWindow();
        QVERIFY(window);
        if (window->mnUpright->isChecked() != openedUpright) window->mnUpright->trigger();
        QVERIFY(window->LoadPicture(path));
        QCOMPARE(window->pictureControlSize(), openedUpright ? QSize(40, 60) : QSize(60, 40));
        window->mnUpright->trigger();
        window->mnSelectClick();
        const QString out = dir_.filePath(QStringLiteral("turned-block.png"));
        QFile::remove(out);
        window->SaveSelectionTo(out, SaveFilterIndexOf(PictureFormat::Png));
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(FileOrientation(PictureFormat::Png,
                                 reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size())),
                 openedUpright ? 1 : 6);
        // The setting back as the other tests expect it.
        if (!window->mnUpright->isChecked()) window->mnUpright->trigger();
    }

    // Browsing is for pictures the window cannot show whole.
    void browsingRule_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("browsing");
        QTest::newRow("1000 x 800") << QSize(1000, 800) << true;
        QTest::newRow("800 x 600") << QSize(800, 600) << false;
        QTest::newRow("1024 x 650 exactly") << QSize(1024, 650) << false;
        QTest::newRow("1025 wide") << QSize(1025, 10) << true;
        QTest::newRow("651 high") << QSize(10, 651) << true;
    }
    void browsingRule() {
        QFETCH(QSize, size);
        QFETCH(bool, browsing);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = Write(QStringLiteral("browse.bmp"), image, "BMP");
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(path));
        QCOMPARE(window->mnBrowsing->isEnabled(), browsing);
        QCOMPARE(window->pnlView_E->isVisible(), browsing);
        QCOMPARE(window->pnlView_R->isVisibleTo(window->pnlRussian), browsing);
        // Larger than the window: scroll bars.
        QCOMPARE(window->ScrollBox->horizontalScrollBar()->maximum() > 0, size.width() > 600);
    }

    void failedOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason"); // "%1" stands for the path
        QTest::newRow("unknown extension")
            << "photo.txt" << QByteArray("just text") << "Unknown picture file extension (.txt)";
        QTest::newRow("damaged png")
            << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
            << QString::fromUtf8(EPngUnexpectedEndText);
        QTest::newRow("zero-width png")
            << "zero.png" << PngZeroWide() << QString::fromUtf8(EPngInvalidIHDRText);
        QTest::newRow("empty gif")
            << "empty.gif" << QByteArray() << "The picture is empty (0 x 0 pixels)";
        QTest::newRow("missing file") << "missing.jpg" << QByteArray("-")
                                      << "Cannot open file \"%1\". No such file or directory";
    }
    // The path, "Error loading" and the reader's reason in an error message,
    // then the no-picture state; Browsing keeps what the picture before gave it.
    void failedOpen() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(name);
        if (content != "-") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QImage large(1100, 300, QImage::Format_RGB32);
        large.fill(Qt::yellow);
        const QString before = Write(QStringLiteral("large.bmp"), large, "BMP");
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(before));
        QVERIFY(window->mnBrowsing->isEnabled());

        const auto shown = CloseNextMessage(QStringLiteral("failed-open-%1-en.png").arg(name));
        QVERIFY(!window->LoadPicture(path));
        // The message window breaks long lines at its width.
        const QString head = path + QStringLiteral("\nError loading\n");
        QVERIFY2(shown->startsWith(head), qPrintable(*shown));
        QCOMPARE(shown->mid(head.size()).remove(QLatin1Char('\n')),
                 QString(reason).replace(QStringLiteral("%1"), path));
        QVERIFY(window->lblInformation->isVisible());
        QVERIFY(!window->pnlWorkingPanel->isVisible());
        QVERIFY(!window->mnProperties->isEnabled());
        QVERIFY(!window->mnSelect->isEnabled());
        QVERIFY(!window->mnSave->isEnabled());
        QCOMPARE(window->statusPage(), int(TfrmQuorvel::spInfo));
        QCOMPARE(window->lblPath->text(), path);
        QCOMPARE(window->picturePath(), path);
        QVERIFY(window->mnBrowsing->isEnabled());
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
    }

    // A file that shrinks while "Loading..." runs (truncated to half the
    // moment the worker maps it) is an ordinary failed open: the message, the
    // window alive and given back, the picture open before kept in the
    // picture control. The window part runs in a second copy of this program
    // under truncate_on_map, told the files through the environment.
    void fileShrinkingWhileLoading() {
        const QByteArray shrinking = qgetenv("QUORVEL_SHRINKING_FILE");
        const QByteArray before = qgetenv("QUORVEL_PICTURE_BEFORE");
        if (shrinking.isEmpty()) {
            const QString path = Write(QStringLiteral("shrinking.bmp"), Pattern(300, 200), "BMP");
            const QString first = Write(QStringLiteral("before.png"), Pattern(70, 50), "PNG");
            QVERIFY(!path.isEmpty() && !first.isEmpty());
            const QString half = QString::number(QFileInfo(path).size() / 2);
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUORVEL_SHRINKING_FILE"), path);
            env.insert(QStringLiteral("QUORVEL_PICTURE_BEFORE"), first);
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(QStringLiteral(QUORVEL_TRUNCATE_ON_MAP),
                      {path, half, QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("fileShrinkingWhileLoading")});
            QVERIFY(run.waitForFinished(180000));
            const QString output = QString::fromLocal8Bit(run.readAll());
            if (run.exitCode() == 77) QSKIP("no tracing here");
            // 135 before: the program killed by SIGBUS.
            QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                     qPrintable(QStringLiteral("exit %1:\n%2").arg(run.exitCode()).arg(output)));
            QCOMPARE(QFileInfo(path).size(), half.toLongLong()); // it did shrink
            return;
        }
        const QString path = QString::fromLocal8Bit(shrinking);
        const QImage first(QString::fromLocal8Bit(before));
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(QString::fromLocal8Bit(before)));
        const auto shown = CloseNextMessage();
        QVERIFY(!window->LoadPicture(path));
        const QString head = path + QStringLiteral("\nError loading\n");
        QVERIFY2(shown->startsWith(head), qPrintable(*shown));
        QCOMPARE(shown->mid(head.size()).remove(QLatin1Char('\n')),
                 QStringLiteral("The file \"%1\" changed while it was read").arg(path));
        QCOMPARE(window->picturePath(), path);
        QVERIFY(window->lblInformation->isVisible());
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
        // The picture control still holds the picture open before.
        QCOMPARE(window->pictureControlSize(), first.size());
        QCOMPARE(window->workingPicture().pixel(69, 49), first.pixel(69, 49));
        // And the program goes on: the same picture opens again.
        QVERIFY(window->LoadPicture(QString::fromLocal8Bit(before)));
        QVERIFY(window->pnlWorkingPanel->isVisible());
        // This copy ends with the test: the message's watcher must see the message gone
        // and be deleted first, or LeakSanitizer fails the copy at its exit.
        QTest::qWait(200);
    }

    // PNG bytes on the clipboard that our reader refuses: the reason too.
    void pasteRefusedTellsWhy() {
        auto window = OpenWindow();
        QVERIFY(window);
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), PngZeroWide());
        QGuiApplication::clipboard()->setMimeData(mime);
        QTRY_VERIFY(window->mnPaste->isEnabled());
        const auto shown = CloseNextMessage();
        QVERIFY(!window->mnPasteClick());
        const QString head = Row(sClipboardPicture, 0) + QStringLiteral("\nError loading\n");
        QVERIFY2(shown->startsWith(head), qPrintable(*shown));
        QCOMPARE(shown->mid(head.size()).remove(QLatin1Char('\n')),
                 QString::fromUtf8(EPngInvalidIHDRText));
        QGuiApplication::clipboard()->clear();
    }

    // The reason stays in the reader's English under the Russian text.
    void failedOpenInRussian() {
        LanguageIndex = 1;
        auto window = OpenWindow();
        QVERIFY(window);
        const QString path = dir_.filePath(QStringLiteral("zero-ru.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(PngZeroWide());
        }
        const auto shown = CloseNextMessage(QStringLiteral("failed-open-zero.png-ru.png"));
        QVERIFY(!window->LoadPicture(path));
        const QString head = path + QLatin1Char('\n') + Row(sErrorLoading, 1) + QLatin1Char('\n');
        QVERIFY2(shown->startsWith(head), qPrintable(*shown));
        QCOMPARE(shown->mid(head.size()).remove(QLatin1Char('\n')),
                 QString::fromUtf8(EPngInvalidIHDRText));
        LanguageIndex = 0;
    }

    // Through the dialog: a chosen file opens; cancelling changes nothing.
    void openDialog() {
        const QString path = Write(QStringLiteral("dialog.png"), Pattern(40, 30), "PNG");
        auto window = OpenWindow();
        QVERIFY(window);
        const auto cancelled = AnswerNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        window->mnOpenClick();
        QVERIFY(*cancelled);
        QVERIFY(window->picturePath().isEmpty());
        QCOMPARE(window->statusPage(), int(TfrmQuorvel::spStar));
        QVERIFY(window->lblInformation->isVisible());

        const auto chosen = AnswerNextModal<QFileDialog>([path](QFileDialog* d) {
            // Typed into the name box, as a user would.
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                // Offscreen the box has no focus, and the dialog then replaces a typed
                // path by the bare name of the file it selects for it: be in its folder.
                d->setDirectory(QFileInfo(path).absolutePath());
                name->setText(path);
            }
            static_cast<QDialog*>(d)->accept();
        });
        window->btnOpen_E->click();
        QVERIFY(*chosen);
        QCOMPARE(window->picturePath(), path);
        QCOMPARE(window->pictureControlSize(), QSize(40, 30));

        // A second cancel keeps the picture and its path.
        const auto again = AnswerNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        window->mnOpen->trigger();
        QVERIFY(*again);
        QCOMPARE(window->picturePath(), path);
        QVERIFY(window->pnlWorkingPanel->isVisible());
        QCOMPARE(window->statusPage(), int(TfrmQuorvel::spInfo));
    }

    // A path wider than the bar is shortened, with the whole path as a tooltip.
    void shortenedPath() {
        QString deep = dir_.path();
        for (int i = 0; i < 12; ++i) deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
        QVERIFY(QDir().mkpath(deep));
        const QString file = deep + QStringLiteral("/long.png");
        QVERIFY(Pattern(10, 10).save(file, "PNG"));
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(file));
        const QString shown = window->lblPath->text();
        QVERIFY(shown != file);
        QVERIFY(shown.contains(QStringLiteral("...")));
        QVERIFY(shown.endsWith(QStringLiteral("long.png")));
        QCOMPARE(window->lblPath->toolTip(), QLatin1Char(' ') + file + QLatin1Char(' '));
        QVERIFY(window->lblPath->statusTip().isEmpty());
        QVERIFY(QFontMetrics(window->lblPath->font()).horizontalAdvance(shown) <=
                window->pnlPath->width());

        // Wide enough again: the whole path and no tooltip.
        const QString shortFile = Write(QStringLiteral("s.png"), Pattern(10, 10), "PNG");
        QVERIFY(window->LoadPicture(shortFile));
        QCOMPARE(window->lblPath->text(), shortFile);
        QVERIFY(window->lblPath->toolTip().isEmpty());
        // Resizing the window shortens it again.
        window->LoadPicture(file);
        window->resize(1200, 400);
        QTRY_VERIFY(window->lblPath->text().length() > shown.length());

        // A file name wider than the bar on its own loses its middle: its
        // start and its extension stay, and the whole path is the tooltip.
        window->resize(640, 400);
        const QString name =
            QStringLiteral("a-file-name-%1-end.png").arg(QString(200, QLatin1Char('n')));
        const QString wide = Write(name, Pattern(10, 10), "PNG");
        QVERIFY(!wide.isEmpty());
        QVERIFY(window->LoadPicture(wide));
        const QString elided = window->lblPath->text();
        QVERIFY2(QFontMetrics(window->lblPath->font()).horizontalAdvance(elided) <=
                     window->pnlPath->width(),
                 qPrintable(elided));
        QVERIFY2(elided.contains(QChar(0x2026)), qPrintable(elided));
        QVERIFY(elided.startsWith(dir_.path().left(1)));
        QVERIFY(elided.endsWith(QStringLiteral("n-end.png")));
        QCOMPARE(window->lblPath->toolTip(), QLatin1Char(' ') + wide + QLatin1Char(' '));
        uitest::Shoot(window.get(), QStringLiteral("status-long-name.png"));
    }

    // Off the picture the status bar forgets the pointer's coordinates.
    void pointerOffThePicture() {
        const QString path = Write(QStringLiteral("pointer.png"), Pattern(50, 50), "PNG");
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(window->LoadPicture(path));
        for (QWidget* w :
             {static_cast<QWidget*>(window.get()), window->pnlToolbar, window->pnlEnglishBtn,
              static_cast<QWidget*>(window->lblSelectRect), window->pnlWorkingPanel,
              window->ScrollBox->viewport(), window->pnlStatusBar, window->pnlInfo}) {
            window->lblCursorPos->setText(QStringLiteral("12x34"));
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
            QCOMPARE(window->lblCursorPos->text(), QStringLiteral("Unknown"));
        }
        // A language switch then shows it in the new language.
        window->mnRussian->trigger();
        QCOMPARE(window->lblCursorPos->text(), Row(sUnknown, 1));
        window->mnEnglish->trigger();

        // Over the picture it shows where once a selection is begun (the
        // pointer then rests over the picture); another picture opened forgets it.
        QTest::mousePress(window->Image, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(window->Image, Qt::LeftButton, {}, QPoint(15, 15));
        QMouseEvent over(QEvent::MouseMove, QPointF(20, 30),
                         window->Image->mapToGlobal(QPointF(20, 30)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window->Image, &over);
        QVERIFY(window->lblCursorPos->text() != QStringLiteral("Unknown"));
        QVERIFY(window->LoadPicture(Write(QStringLiteral("other.png"), Pattern(40, 40), "PNG")));
        QCOMPARE(window->lblCursorPos->text(), QStringLiteral("Unknown"));
    }

    // Properties describe the picture's file.
    void propertiesNeedAPicture() {
        auto window = OpenWindow();
        QVERIFY(window);
        QVERIFY(!window->mnProperties->isEnabled());
        const QString path = Write(QStringLiteral("props.png"), Pattern(5, 5), "PNG");
        QVERIFY(window->LoadPicture(path));
        QVERIFY(window->mnProperties->isEnabled());
    }
};

QTEST_MAIN(TestMainWindowOpen)
#include "tst_mainwindow_open.moc"
