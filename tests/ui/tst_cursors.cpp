// The cursor table: what each slot holds after installation, the animation,
// the fall-back to the default pointer and the slots given back at the end.

#include "ui/ZarnCursor.h"
#include "ui/ZarnLoading.h"
#include "ui/ZarnResources.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

using namespace quorvel;

class CursorsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test, so each test starts with the slots holding Qt's own shapes;
    // restoreGivesBackWhatTheSlotsHeld checks exactly that state before it installs.
    void cleanup() { CursorTable::instance().restore(); }

    void slotsHoldTheProgramsCursors_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QList<int>>("rates");
        QTest::addColumn<QPoint>("hot");
        // A still cursor has one frame, a one-entry sequence {0} and a rate of 0; an animated
        // sequence indexes frames, so it may be longer than the frame count.
        QTest::newRow("1 arrow") << 1 << 1 << QList<int>{0} << QList<int>{0} << QPoint(0, 0);
        QTest::newRow("2 hand") << 2 << 1 << QList<int>{0} << QList<int>{0} << QPoint(12, 1);
        QTest::newRow("3 hourglass")
            << 3 << 15 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}
            << QList<int>{14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 40, 5, 5, 5}
            << QPoint(16, 15);
        // Three frames played 0,1,2,1 swing back and forth, so a four-step loop reuses the middle
        // frame.
        QTest::newRow("4 north-south")
            << 4 << 3 << QList<int>{0, 1, 2, 1} << QList<int>{5, 5, 5, 5} << QPoint(4, 9);
        QTest::newRow("5 west-east")
            << 5 << 3 << QList<int>{0, 1, 2, 1} << QList<int>{5, 5, 5, 5} << QPoint(9, 4);
        QTest::newRow("6 move") << 6 << 5 << QList<int>{0, 1, 2, 1, 0, 3, 4, 3}
                                << QList<int>{3, 3, 3, 3, 3, 3, 3, 3} << QPoint(12, 12);
    }
    // Checks each slot twice: in the table's raw data, and in the QCursor built from it, which
    // must be a 32x32 bitmap with the same hot spot.
    void slotsHoldTheProgramsCursors() {
        QFETCH(int, slot);
        QFETCH(int, frames);
        QFETCH(QList<int>, order);
        QFETCH(QList<int>, rates);
        QFETCH(QPoint, hot);
        CursorTable& t = CursorTable::instance();
        t.install();
        QCOMPARE(t.frameCount(slot), frames);
        QList<int> gotOrder, gotRates;
        // The elements are converted to int so the lists compare against the int columns whatever
        // type the table returns.
        for (auto v : t.sequence(slot)) gotOrder << int(v);
        for (auto v : t.rates(slot)) gotRates << int(v);
        QCOMPARE(gotOrder, order);
        QCOMPARE(gotRates, rates);
        QCOMPARE(t.hotSpot(slot), hot);
        const QCursor c = t.cursor(slot);
        QCOMPARE(c.shape(), Qt::BitmapCursor);
        QCOMPARE(c.pixmap().size(), QSize(32, 32));
        QCOMPARE(c.hotSpot(), hot);
    }

    void installingWritesNoTemporaryFile() {
        const QString leftover = QDir::temp().filePath(QStringLiteral("ZarnCur.ani"));
        const bool before = QFileInfo::exists(leftover);
        CursorTable::instance().install();
        // A file already left there by something else would prove nothing, so absence is checked
        // only when it was absent before.
        if (!before) QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(!CursorTable::instance().isEmpty(crWait3D));
    }

    void unreadableCursorLeavesTheDefaultPointer() {
        CursorTable& t = CursorTable::instance();
        // install takes the reader that maps a resource name to its bytes. Half a file and an
        // empty file must both leave the slot empty, not hold a partial cursor.
        t.install([](const QString& name) {
            QByteArray bytes = ResourceBytes(name);
            if (name.endsWith(QLatin1String("CUR3DWAIT.ani"))) bytes.truncate(bytes.size() / 2);
            if (name.endsWith(QLatin1String("CUR3DMOVE.ani"))) bytes.clear();
            return bytes;
        });
        QVERIFY(t.isEmpty(crWait3D));
        QVERIFY(t.isEmpty(crMove3D));
        // An empty slot hands out Qt's arrow, not a blank bitmap.
        QCOMPARE(t.cursor(crWait3D).shape(), Qt::ArrowCursor);
        // The static ones still come from the resources.
        QCOMPARE(t.cursor(crArrow3D).shape(), Qt::BitmapCursor);
        QCOMPARE(t.cursor(crHand3D).hotSpot(), QPoint(12, 1));
        QCOMPARE(t.frameCount(crSizeNS3D), 3);
    }

    void restoreGivesBackWhatTheSlotsHeld() {
        CursorTable& t = CursorTable::instance();
        const Qt::CursorShape before[] = {Qt::ArrowCursor,   Qt::PointingHandCursor,
                                          Qt::WaitCursor,    Qt::SizeVerCursor,
                                          Qt::SizeHorCursor, Qt::SizeAllCursor};
        for (int s = 1; s <= 6; ++s) QCOMPARE(t.cursor(s).shape(), before[s - 1]);
        QWidget w;
        t.install();
        t.apply(&w, crHand3D);
        QCOMPARE(w.cursor().shape(), Qt::BitmapCursor);
        t.restore();
        for (int s = 1; s <= 6; ++s) QCOMPARE(t.cursor(s).shape(), before[s - 1]);
        // restore reaches widgets the slot was already applied to, not only the table.
        QCOMPARE(w.cursor().shape(), Qt::PointingHandCursor);
    }

    void animatedSlotRunsOnAWidgetAndStopsWithIt() {
        CursorTable& t = CursorTable::instance();
        t.install();
        auto* w = new QWidget;
        w->show();
        t.apply(w, crSizeNS3D); // 5/60 s a step
        // Each pixmap has its own cache key, so a changed key means a later frame was set.
        const qint64 first = w->cursor().pixmap().cacheKey();
        // At 5/60 s a step, step 2 comes after about 170 ms, well inside the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(t.currentStep(crSizeNS3D) >= 2, 2000);
        QVERIFY(w->cursor().pixmap().cacheKey() != first);
        delete w;
        const int step = t.currentStep(crSizeNS3D);
        QTest::qWait(300);
        // 300 ms would be about three steps if the timer still ran; step + 1 allows one tick
        // already under way.
        QVERIFY(t.currentStep(crSizeNS3D) <= step + 1); // nobody shows it: the timer stops
    }

    // A hidden widget's cursor is not set at each step (on Wayland every set
    // reaches the pointer, over whatever window it is), and catches up when shown.
    void hiddenWidgetIsNotAnimated() {
        CursorTable& t = CursorTable::instance();
        t.install();
        QWidget shown, hidden;
        shown.show();
        t.apply(&shown, crWait3D);
        t.apply(&hidden, crWait3D);
        const qint64 first = hidden.cursor().pixmap().cacheKey();
        // The shown widget changing proves a step has passed, so the hidden one's unchanged key
        // that follows is meaningful.
        QTRY_VERIFY_WITH_TIMEOUT(shown.cursor().pixmap().cacheKey() != first, 2000);
        QCOMPARE(hidden.cursor().pixmap().cacheKey(), first);
        hidden.show();
        QTRY_VERIFY_WITH_TIMEOUT(hidden.cursor().pixmap().cacheKey() != first, 2000);
    }

    void widgetGivenAnotherCursorIsLeftAlone() {
        CursorTable& t = CursorTable::instance();
        t.install();
        QWidget w;
        t.apply(&w, crMove3D);
        w.setCursor(Qt::IBeamCursor);
        // Move steps every 3/60 s, so 200 ms spans several steps that could have overwritten the
        // I-beam.
        QTest::qWait(200);
        QCOMPARE(w.cursor().shape(), Qt::IBeamCursor);
    }

    void splashShowsTheRunningHourglass() {
        CursorTable& t = CursorTable::instance();
        t.install();
        // Creates the global frmLoading; FreeLoadingWindow at the end keeps it from reaching later
        // tests.
        ShowLoadingWindow();
        QVERIFY(frmLoading);
        // The hot spot (16, 15) is the one the hourglass row expects.
        QCOMPARE(frmLoading->cursor().hotSpot(), QPoint(16, 15));
        const qint64 first = frmLoading->cursor().pixmap().cacheKey();
        QTRY_VERIFY_WITH_TIMEOUT(frmLoading->cursor().pixmap().cacheKey() != first, 2000);
        FreeLoadingWindow();
    }

    void screenCursorOverridesAndGoesBack() {
        CursorTable& t = CursorTable::instance();
        t.install();
        QVERIFY(!QGuiApplication::overrideCursor());
        t.setScreenCursor(crMove3D);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(12, 12));
        t.setScreenCursor(crArrow3D);
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(0, 0));
        // Whatever the two earlier calls pushed, slot 0 must leave no override at all.
        t.setScreenCursor(0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// Builds the application object that widgets and cursors need, then runs each private slot as a
// test.
QTEST_MAIN(CursorsTest)
#include "tst_cursors.moc"
