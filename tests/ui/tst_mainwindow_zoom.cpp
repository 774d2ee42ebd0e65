// The main window's zoom: the View menu and its keys, the zoom in the status
// bar in either language, the Fit option kept in the settings, and a drag at
// Fit whose bounds, copy and saved block agree.

#include "settings/IniFile.h"
#include "workspace/PictureImage.h"

#include "tst_mainwindow_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScrollArea>

using namespace quorvel;
using namespace mainwindow_test;

namespace {

QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7, y * 5, x ^ y));
    return image;
}

} // namespace

class TestMainWindowZoom : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString largePath_, smallPath_;
    QImage large_;

    std::unique_ptr<TfrmQuorvel> WindowWith(const QString& path) {
        auto window = OpenWindow();
        if (!window || !window->LoadPicture(path) || !QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        UseSettingsIn(dir_);
        large_ = Pattern(3000, 2000);
        largePath_ = dir_.filePath(QStringLiteral("large.png"));
        QVERIFY(large_.save(largePath_, "PNG"));
        smallPath_ = dir_.filePath(QStringLiteral("small.png"));
        QVERIFY(Pattern(100, 80).save(smallPath_, "PNG"));
    }

    void init() { LanguageIndex = 0; }

    // The keys of the View menu, with the zoom shown in the status bar.
    void keys_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("exponent");
        QTest::newRow("+") << QList<int>{Qt::Key_Plus} << 1;
        QTest::newRow("=") << QList<int>{Qt::Key_Equal} << 1;
        QTest::newRow("+ keypad") << QList<int>{(Qt::Key_Plus | Qt::KeypadModifier).toCombined()}
                                  << 1;
        QTest::newRow("- -") << QList<int>{Qt::Key_Minus, Qt::Key_Minus} << -2;
        QTest::newRow("- keypad") << QList<int>{(Qt::Key_Minus | Qt::KeypadModifier).toCombined()}
                                  << -1;
        QTest::newRow("0") << QList<int>{Qt::Key_0} << -3;
        QTest::newRow("+ + 1") << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_1} << 0;
    }
    void keys() {
        QFETCH(QList<int>, keys);
        QFETCH(int, exponent);
        auto window = WindowWith(largePath_);
        QVERIFY(window);
        QCOMPARE(window->Image->zoomExponent(), 0);
        QCOMPARE(window->lblZoom->text(), QStringLiteral("100%"));
        for (int key : keys)
            QTest::keyClick(window.get(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QCOMPARE(window->Image->zoomExponent(), exponent);
        const QString percent =
            QString::fromStdString(ZoomPercentText(window->Image->zoomExponent()));
        QCOMPARE(window->lblZoom->text(), percent);
    }

    // The menu's items do what their keys do; Fit shows the whole picture.
    void menu() {
        auto window = WindowWith(largePath_);
        QVERIFY(window);
        window->mnZoomFit->trigger();
        const QSize room = window->ScrollBox->viewport()->size();
        QVERIFY(window->Image->width() <= room.width());
        QVERIFY(window->Image->height() <= room.height());
        // The next level would not fit.
        QVERIFY(window->Image->width() * 2 > room.width() ||
                window->Image->height() * 2 > room.height());
        window->mnZoomIn->trigger();
        window->mnZoomIn->trigger();
        window->mnZoomOut->trigger();
        QCOMPARE(window->Image->zoomExponent(), -2);
        window->mnZoomActual->trigger();
        QCOMPARE(window->Image->size(), QSize(3000, 2000));
        // Russian: the same numbers, the menu in its words.
        window->mnRussian->trigger();
        QCOMPARE(window->mnView->title(), QStringLiteral("Вид"));
        QCOMPARE(window->lblZoom->text(), QStringLiteral("100%"));
        window->mnEnglish->trigger();
    }

    // Off by default; on, a picture larger than the work area opens fitted,
    // a smaller one still 1:1; kept in [Tools].
    void fitLargeWhenOpening() {
        auto window = WindowWith(largePath_);
        QVERIFY(window);
        QVERIFY(!window->mnFitLarge->isChecked());
        QCOMPARE(window->Image->zoomExponent(), 0);
        window->mnFitLarge->trigger();
        QCOMPARE(IniFile(SettingsFileName).ReadBool("Tools", "FitLarge", false), true);
        QVERIFY(window->LoadPicture(largePath_));
        QVERIFY(window->Image->zoomFitted());
        QVERIFY(window->Image->zoomExponent() < 0);
        QVERIFY(window->LoadPicture(smallPath_));
        QCOMPARE(window->Image->zoomExponent(), 0);
        {
            // Kept: a new window's first picture opens fitted into its work area.
            auto fresh = WindowWith(largePath_);
            QVERIFY(fresh);
            QVERIFY(fresh->mnFitLarge->isChecked());
            QVERIFY(fresh->Image->zoomFitted());
            const QSize room = fresh->ScrollBox->viewport()->size();
            QVERIFY(fresh->Image->width() <= room.width());
            QVERIFY(fresh->Image->height() <= room.height());
            QVERIFY(fresh->Image->width() * 2 > room.width() ||
                    fresh->Image->height() * 2 > room.height());
        }
        window->mnFitLarge->trigger();
        QCOMPARE(IniFile(SettingsFileName).ReadBool("Tools", "FitLarge", true), false);
    }

    // A drag at Fit: the toolbar's size, Copy bounds and the saved block all
    // name the same picture pixels.
    void dragAtFitAgrees() {
        auto window = WindowWith(largePath_);
        QVERIFY(window);
        QTest::keyClick(window.get(), Qt::Key_0);
        const int e = window->Image->zoomExponent();
        QVERIFY(e < 0);
        const int n = 1 << -e;
        QTest::mousePress(window->Image, Qt::LeftButton, {}, QPoint(5, 7));
        QTest::mouseMove(window->Image, QPoint(30, 30));
        QTest::mouseMove(window->Image, QPoint(60, 40));
        // The status bar's position is in picture pixels.
        QCOMPARE(window->lblCursorPos->text(), QStringLiteral("%1x%2").arg(60 * n).arg(40 * n));
        QTest::mouseRelease(window->Image, Qt::LeftButton, {}, QPoint(60, 40));
        const int left = 5 * n, top = 7 * n, right = 60 * n, bottom = 40 * n;
        const int w = right - left + 1, h = bottom - top + 1;
        QCOMPARE(window->lblSelectRect->text(), QStringLiteral("%1 x %2 ").arg(w).arg(h));
        window->mnCopyBounds->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("%1x%2+%3+%4").arg(w).arg(h).arg(left).arg(top));
        const QString path = dir_.filePath(QStringLiteral("cut.bmp"));
        window->SaveSelectionTo(path, 3);
        const QImage saved(path);
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), large_.copy(left, top, w, h));
    }
};

QTEST_MAIN(TestMainWindowZoom)
#include "tst_mainwindow_zoom.moc"
