// The lossless JPEG cut in the main window: what the saving options window
// says of the selection in both languages, the save that copies the source's
// blocks, Edit > Align to JPEG blocks, and the magnifier's block lines.

#include "tst_mainwindow_support.h"

#include "UiTestSupport.h"
#include "formats/ByteSink.h"
#include "formats/JpegLosslessCut.h"
#include "settings/IniFile.h"
#include "settings/ZarnImageParameters.h"
#include "texts/JpegLosslessTexts.h"
#include "ui/ZarnCheckBox.h"
#include "ui/ZarnDialogs.h"
#include "util/ProcessValues.h"
#include "workspace/MagnifierWindow.h"
#include "workspace/PictureImage.h"
#include "workspace/ZarnImageParametersForm.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <filesystem>

using namespace quorvel;
using namespace mainwindow_test;

Q_DECLARE_METATYPE(quorvel::TRect)

namespace {

using uitest::WhenModal;

// 227 x 149, 4:2:0: blocks of 16 x 16.
const QString kJpeg = QStringLiteral(QUORVEL_TESTDATA "/jpeg/generated/baseline-420-q85.jpg");
constexpr int JpegFormatIndex = 2;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The core's cut of the source's stored rectangle, as the save must write it.
QByteArray CoreCut(const TRect& stored) {
    const QByteArray source = ReadAll(kJpeg);
    VectorSink out;
    WriteLosslessJpegCut(reinterpret_cast<const std::uint8_t*>(source.constData()),
                         std::size_t(source.size()), stored, 1, out);
    return QByteArray(reinterpret_cast<const char*>(out.bytes.data()), qsizetype(out.bytes.size()));
}

} // namespace

class TestJpegLossless : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    std::unique_ptr<TfrmQuorvel> WindowWith(const QString& path) {
        auto window = OpenWindow();
        if (!window || !window->LoadPicture(path) || !QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

    // The options window's line as File > Save shows it beside the dialog,
    // with the switch as it is and then flipped (and flipped back); the
    // dialog is cancelled.
    static std::pair<QString, QString> VerdictLines(TfrmQuorvel* window) {
        std::pair<QString, QString> lines;
        SaveFilterIndex = JpegFormatIndex;
        WhenModal<QFileDialog>([&lines](QFileDialog* dialog) {
            QTRY_VERIFY(frmImgPrm()->isVisible());
            QVERIFY(frmImgPrm()->lblJpg_Verdict->isVisible());
            lines.first = frmImgPrm()->lblJpg_Verdict->text();
            frmImgPrm()->rcbJpg_Lossless->click();
            lines.second = frmImgPrm()->lblJpg_Verdict->text();
            frmImgPrm()->rcbJpg_Lossless->click();
            dialog->reject();
        });
        window->mnSave->trigger();
        return lines;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        UseSettingsIn(dir_);
        QVERIFY(QFile::exists(kJpeg));
    }

    void init() {
        LanguageIndex = 0;
        MaxPictureSize = TSize{1024, 650};
        ImageParams = DefaultImageParams;
        JpgLossless = true;
        std::filesystem::remove(SettingsFileName);
    }

    void optionsWindowSaysWhatTheSaveWillBe_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<TRect>("selection");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        const QString offEn = QStringLiteral("re-encoded: keeping the JPEG data is switched off");
        const QString offRu = QStringLiteral("перекодируется: сохранение данных JPEG выключено");
        QTest::newRow("on the grid, English")
            << 0 << TRect{16, 32, 120, 100} << QStringLiteral("lossless: the JPEG data is kept")
            << offEn;
        QTest::newRow("on the grid, Russian")
            << 1 << TRect{16, 32, 120, 100} << QStringLiteral("без потерь: данные JPEG сохраняются")
            << offRu;
        QTest::newRow("left off, English")
            << 0 << TRect{19, 32, 120, 100}
            << QStringLiteral("re-encoded: the left border is 3 px right of the 16-pixel grid")
            << offEn;
        QTest::newRow("both off, Russian")
            << 1 << TRect{19, 37, 120, 100}
            << QStringLiteral("перекодируется: левая граница на 3 пикс. правее сетки 16 пикс. "
                              "и верхняя граница на 5 пикс. ниже сетки 16 пикс.")
            << offRu;
        QTest::newRow("drawn backwards, top off, English")
            << 0 << TRect{120, 100, 16, 40}
            << QStringLiteral("re-encoded: the top border is 8 px below the 16-pixel grid")
            << offEn;
    }
    void optionsWindowSaysWhatTheSaveWillBe() {
        QFETCH(int, language);
        QFETCH(TRect, selection);
        QFETCH(QString, on);
        QFETCH(QString, off);
        auto window = WindowWith(kJpeg);
        QVERIFY(window);
        (language == 1 ? window->mnRussian : window->mnEnglish)->trigger();
        window->Image->setBounds(selection);
        const auto [shown, flipped] = VerdictLines(window.get());
        QCOMPARE(shown, on);
        QCOMPARE(flipped, off);
        QVERIFY(JpgLossless); // flipped back
        window->mnEnglish->trigger();
    }

    // A picture that did not come from a JPEG file says so.
    void optionsWindowForAnotherSource() {
        QImage png(64, 48, QImage::Format_RGB32);
        png.fill(Qt::darkCyan);
        const QString path = dir_.filePath(QStringLiteral("other.png"));
        QVERIFY(png.save(path));
        auto window = WindowWith(path);
        QVERIFY(window);
        window->Image->setBounds(TRect{0, 0, 31, 31});
        QCOMPARE(VerdictLines(window.get()).first,
                 QStringLiteral("re-encoded: the picture was not opened from a JPEG file"));
    }

    // On the grid the saved file is the source's blocks (the core's cut, byte
    // for byte); off the grid, or with the switch off, it is encoded anew.
    void saveCopiesTheBlocksWhereItCan_data() {
        QTest::addColumn<TRect>("selection");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("lossless");
        QTest::newRow("on the grid") << TRect{16, 32, 120, 100} << true << true;
        QTest::newRow("to the far corner") << TRect{208, 128, 226, 148} << true << true;
        QTest::newRow("off the grid") << TRect{17, 32, 120, 100} << true << false;
        QTest::newRow("switched off") << TRect{16, 32, 120, 100} << false << false;
    }
    void saveCopiesTheBlocksWhereItCan() {
        QFETCH(TRect, selection);
        QFETCH(bool, keep);
        QFETCH(bool, lossless);
        JpgLossless = keep;
        auto window = WindowWith(kJpeg);
        QVERIFY(window);
        window->Image->setBounds(selection);
        const QString out = dir_.filePath(QStringLiteral("cut.jpg"));
        QFile::remove(out);
        window->SaveSelectionTo(out, JpegFormatIndex);
        const QByteArray saved = ReadAll(out);
        QVERIFY(!saved.isEmpty());
        // Off the grid there is no cut of the blocks to compare with.
        if (selection.Left % 16 == 0 && selection.Top % 16 == 0)
            QCOMPARE(saved == CoreCut(selection), lossless);
        const QImage image(out);
        QCOMPARE(image.size(),
                 QSize(selection.Right - selection.Left + 1, selection.Bottom - selection.Top + 1));
    }

    // Edit > Align to JPEG blocks (Ctrl+J): the left and top move outwards onto
    // the grid, the right and bottom stay; on the grid already it beeps and
    // changes nothing; without a selection it does nothing.
    void alignToJpegBlocks() {
        auto window = WindowWith(kJpeg);
        QVERIFY(window);
        int beeps = 0;
        window->Image->beep = [&beeps] { ++beeps; };
        QVERIFY(!window->mnAlignJpeg->isEnabled());
        const TRect none = window->Image->selection().SelectRect();
        QTest::keyClick(window.get(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(beeps, 0);
        QCOMPARE(window->Image->selection().SelectRect(), none);

        window->Image->setBounds(TRect{19, 47, 120, 100});
        QVERIFY(window->mnAlignJpeg->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{16, 32, 120, 100}));
        QCOMPARE(beeps, 0);
        QTest::keyClick(window.get(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{16, 32, 120, 100}));
        QCOMPARE(beeps, 1);
        // Only the top off the grid; through the menu item.
        window->Image->setBounds(TRect{32, 33, 60, 60});
        window->mnAlignJpeg->trigger();
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{32, 32, 60, 60}));
        QCOMPARE(beeps, 1);
        QCOMPARE(VerdictLines(window.get()).first,
                 QStringLiteral("lossless: the JPEG data is kept"));

        // A picture not opened from a JPEG has no grid: a beep.
        QImage png(64, 48, QImage::Format_RGB32);
        png.fill(Qt::darkCyan);
        const QString path = dir_.filePath(QStringLiteral("align.png"));
        QVERIFY(png.save(path));
        QVERIFY(window->LoadPicture(path));
        window->Image->setBounds(TRect{3, 5, 40, 40});
        window->mnAlignJpeg->trigger();
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{3, 5, 40, 40}));
        QCOMPARE(beeps, 2);
    }

    // The magnifier's context menu draws the lines between the JPEG's blocks
    // (off at first, kept in the settings); a picture from another file has
    // none to draw.
    void magnifierShowsTheBlocks() {
        auto window = WindowWith(kJpeg);
        QVERIFY(window);
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        MagnifierWindow* magnifier = window->Magnifier;
        QVERIFY(magnifier && magnifier->isVisible());
        QCOMPARE(magnifier->zoom(), 8);
        QVERIFY(!magnifier->jpegBlocksItem()->isChecked());

        // At 8x around (16, 20) picture column 16 starts at view x 92; view y
        // 130 is inside picture row 24, away from the centre's mark.
        const QColor blocks(0x00, 0xc0, 0x00), grid(0x80, 0x80, 0x80);
        auto at = [&](int x, int y) {
            return QColor(magnifier->view()->grab().toImage().pixel(x, y));
        };
        QTest::mouseMove(window->Image, QPoint(16, 20));
        QCOMPARE(magnifier->centre(), QPoint(16, 20));
        QCOMPARE(at(92, 130), grid);

        magnifier->jpegBlocksItem()->trigger();
        QVERIFY(magnifier->showsJpegBlocks());
        QCOMPARE(at(92, 130), blocks);
        QCOMPARE(at(100, 130), grid); // column 17 begins no block
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "MagnifierJpegBlocks", -1), 1);

        // The item's texts in the language in force when the menu opens.
        window->mnRussian->trigger();
        emit magnifier->contextMenu()->aboutToShow();
        QCOMPARE(magnifier->jpegBlocksItem()->text(), QStringLiteral("Сетка блоков JPEG"));
        window->mnEnglish->trigger();
        emit magnifier->contextMenu()->aboutToShow();
        QCOMPARE(magnifier->jpegBlocksItem()->text(), QStringLiteral("JPEG block grid"));

        // Another source: no blocks, only the pixel grid.
        QImage png(64, 48, QImage::Format_RGB32);
        png.fill(Qt::darkCyan);
        const QString path = dir_.filePath(QStringLiteral("magnified.png"));
        QVERIFY(png.save(path));
        QVERIFY(window->LoadPicture(path));
        QTest::mouseMove(window->Image, QPoint(17, 20));
        QTest::mouseMove(window->Image, QPoint(16, 20));
        QCOMPARE(at(92, 130), grid);

        // Kept for the next window's magnifier.
        window.reset();
        auto next = WindowWith(kJpeg);
        QVERIFY(next);
        QTRY_VERIFY(next->Magnifier && next->Magnifier->isVisible()); // as it was left
        QVERIFY(next->Magnifier->showsJpegBlocks());
        std::filesystem::remove(SettingsFileName);
    }
};

QTEST_MAIN(TestJpegLossless)
#include "tst_jpeg_lossless.moc"
