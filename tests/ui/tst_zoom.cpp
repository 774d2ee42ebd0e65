// The work area zoomed: the selection stays in picture pixels at every level,
// zooming and scrolling leave it alone, and what is drawn is the picture's
// cells, its area reductions and the frame on cell edges; at 1:1 exactly the
// picture with the frame in its pixels, as before the zoom existed.

#include "selection/Selection.h"
#include "view/ReductionPyramid.h"
#include "workspace/PictureImage.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "FramedPattern.h"

using namespace quorvel;
using quorvel::testing::FrameDot;
using quorvel::testing::PatternPicture;
using quorvel::testing::WithFrame;

Q_DECLARE_METATYPE(TRect)

namespace {

constexpr std::uint32_t Grid = 0xff808080u;

QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// What the control paints, device pixel for device pixel.
QImage Painted(TPictureImage* image, const QRect& area = {}) {
    return Rgb(image->grab(area.isNull() ? image->rect() : area).toImage());
}

bool SameRect(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

QString RectText(const TRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

} // namespace

class TestZoom : public QObject {
    Q_OBJECT

    std::unique_ptr<QScrollArea> box_;
    TPictureImage* image_ = nullptr;

    // The control in a scroll box as the main window has it, its viewport
    // `view` pixels.
    void Show(const Picture& picture, QSize view = {200, 150}) {
        box_ = std::make_unique<QScrollArea>();
        box_->setFrameShape(QFrame::NoFrame);
        box_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image_ = new TPictureImage;
        box_->setWidget(image_);
        image_->setPicture(picture);
        box_->resize(view);
        box_->show();
        QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
        image_->beep = [] {};
    }

    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(image_, Qt::LeftButton, {}, from);
        QTest::mouseMove(image_, (from + to) / 2);
        QTest::mouseMove(image_, to);
        QTest::mouseRelease(image_, Qt::LeftButton, {}, to);
    }

    void ZoomTo(int exponent) {
        image_->zoomActual();
        while (image_->zoomExponent() < exponent) image_->zoomIn();
        while (image_->zoomExponent() > exponent) image_->zoomOut();
    }

    // The view shows the column (or the row) of cells of a picture pixel.
    bool ColumnShown(int x) const {
        const ZoomView v = image_->zoomView();
        const ScreenRect c = CellsOnScreen(v, {x, 0, x, 0});
        return c.left >= 0 && c.right <= v.view.Width;
    }
    bool RowShown(int y) const {
        const ZoomView v = image_->zoomView();
        const ScreenRect c = CellsOnScreen(v, {0, y, 0, y});
        return c.top >= 0 && c.bottom <= v.view.Height;
    }

private slots:
    void cleanup() {
        box_.reset();
        image_ = nullptr;
    }

    // The levels in order; Fit follows the view; the control takes the zoomed size.
    void levelsAndFit() {
        Show(PatternPicture(640, 480));
        QSignalSpy percent(image_, &TPictureImage::zoomChanged);
        QCOMPARE(image_->zoomExponent(), 0);
        QCOMPARE(image_->size(), QSize(640, 480));
        image_->zoomFit();
        QCOMPARE(image_->zoomExponent(), -2); // 160 x 120 in 200 x 150
        QCOMPARE(image_->size(), QSize(160, 120));
        QCOMPARE(percent.last()[0].toString(), QStringLiteral("25%"));
        box_->resize(400, 300);
        QTRY_COMPARE(image_->zoomExponent(), -1);
        image_->zoomIn();
        QCOMPARE(image_->zoomExponent(), 0);
        QVERIFY(!image_->zoomFitted());
        box_->resize(200, 150);
        QCOMPARE(image_->zoomExponent(), 0); // no longer fitted
        for (int i = 0; i < 8; ++i) image_->zoomIn();
        QCOMPARE(image_->zoomExponent(), MaxZoomExponent);
        QCOMPARE(image_->size(), QSize(640 * 32, 480 * 32));
        QCOMPARE(percent.last()[0].toString(), QStringLiteral("3200%"));
        for (int i = 0; i < 12; ++i) image_->zoomOut();
        QCOMPARE(image_->zoomExponent(), MinZoomExponent);
        QCOMPARE(image_->size(), QSize(40, 30));
        image_->zoomActual();
        QCOMPARE(image_->size(), QSize(640, 480));
        QCOMPARE(percent.last()[0].toString(), QStringLiteral("100%"));
    }

    // Zooming in at a point keeps the picture pixel under it there.
    void zoomAroundThePointer() {
        Show(PatternPicture(640, 480));
        box_->horizontalScrollBar()->setValue(100);
        box_->verticalScrollBar()->setValue(50);
        const QPoint at(170, 90); // viewport (70, 40): picture (170, 90)
        image_->zoomIn(at);
        QCOMPARE(image_->zoomExponent(), 1);
        const ZoomView v = image_->zoomView();
        QCOMPARE(PixelAt(v, 70, 40), (TPoint{170, 90}));
        image_->zoomOut(image_->mapFrom(box_->viewport(), QPoint(70, 40)));
        QCOMPARE(PixelAt(image_->zoomView(), 70, 40), (TPoint{170, 90}));
    }

    // A drag at Fit: the press and the release each select the picture pixel
    // their screen pixel stands for, as the mapping gives it.
    void dragAtFitSelectsPicturePixels_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<TRect>("rect");
        QTest::newRow("down right") << QPoint(10, 20) << QPoint(100, 80) << TRect{40, 80, 400, 320};
        QTest::newRow("up left") << QPoint(100, 80) << QPoint(10, 20) << TRect{40, 80, 400, 320};
        QTest::newRow("to the last screen pixel")
            << QPoint(1, 1) << QPoint(159, 119) << TRect{4, 4, 636, 476};
    }
    void dragAtFitSelectsPicturePixels() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(TRect, rect);
        Show(PatternPicture(640, 480));
        image_->zoomFit();
        QCOMPARE(image_->zoomExponent(), -2);
        QSignalSpy size(image_, &TPictureImage::selectionSizeText);
        Drag(from, to);
        QVERIFY2(SameRect(image_->selection().SelectRect(), rect),
                 qPrintable(RectText(image_->selection().SelectRect())));
        QCOMPARE(size.last()[0].toString(), QStringLiteral("%1 x %2 ")
                                                .arg(rect.Right - rect.Left + 1)
                                                .arg(rect.Bottom - rect.Top + 1));
        // The same at 8x: the cells under the points.
        image_->resetSelection();
        ZoomTo(3);
        box_->horizontalScrollBar()->setValue(0);
        box_->verticalScrollBar()->setValue(0);
        // The magnifier follows the picture pixel under the pointer.
        QSignalSpy pointer(image_, &TPictureImage::pointerAt);
        Drag(QPoint(17, 9), QPoint(100, 60));
        QVERIFY(SameRect(image_->selection().SelectRect(), TRect{2, 1, 12, 7}));
        QCOMPARE(pointer.last()[0].toPoint(), QPoint(12, 7));
    }

    // Dragging past the edge of the view scrolls it, zoomed in and out.
    void dragPastTheEdgeScrolls_data() {
        QTest::addColumn<int>("exponent");
        QTest::newRow("1/2") << -1;
        QTest::newRow("8x") << 3;
    }
    void dragPastTheEdgeScrolls() {
        QFETCH(int, exponent);
        Show(PatternPicture(640, 480));
        ZoomTo(exponent);
        box_->horizontalScrollBar()->setValue(0);
        box_->verticalScrollBar()->setValue(0);
        const QPoint inView = image_->mapFrom(box_->viewport(), QPoint(250, 60));
        QTest::mousePress(image_, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(image_, QPoint(50, 30));
        QTest::mouseMove(image_, inView);
        QVERIFY(box_->horizontalScrollBar()->value() > 0);
        QCOMPARE(box_->verticalScrollBar()->value(), 0);
        // The corner is the pixel under the pointer, which the view now shows.
        const TRect r = image_->selection().SelectRect();
        QCOMPARE(r.Right, PictureAt(inView.x(), exponent));
        QVERIFY(ColumnShown(r.Right));
        QTest::mouseRelease(image_, Qt::LeftButton, {}, inView);
    }

    // Shift/Ctrl+arrows move a border one picture pixel at 1/4 and at 8x, and
    // the view follows the border.
    void borderMovesAtEveryZoom_data() {
        QTest::addColumn<int>("exponent");
        QTest::newRow("1/4") << -2;
        QTest::newRow("8x") << 3;
    }
    void borderMovesAtEveryZoom() {
        QFETCH(int, exponent);
        Show(PatternPicture(640, 480));
        image_->setBounds({10, 20, 109, 69});
        ZoomTo(exponent);
        box_->horizontalScrollBar()->setValue(0);
        box_->verticalScrollBar()->setValue(0);
        for (int i = 1; i <= 30; ++i) {
            image_->moveBorder(BorderMove::mnMoveRight_R);
            QCOMPARE(image_->selection().SelectRect().Right, 109 + i);
            QVERIFY2(ColumnShown(109 + i), qPrintable(QString::number(i)));
        }
        image_->moveBorder(BorderMove::mnMoveBottom_D);
        QCOMPARE(image_->selection().SelectRect().Bottom, 70);
        QVERIFY(RowShown(70));
        image_->moveBorder(BorderMove::mnMoveLeft_L);
        image_->moveBorder(BorderMove::mnMoveUpper_U);
        QVERIFY(SameRect(image_->selection().SelectRect(), TRect{9, 19, 139, 70}));
        QVERIFY(ColumnShown(9));
        QVERIFY(RowShown(19));
        // The frame is in the picture's pixels exactly as at 1:1.
        QCOMPARE(image_->selection().Frame().value().Right, 139);
    }

    // Zooming and scrolling never touch the selection nor the picture's pixels.
    void selectionUnchangedByZoomAndScroll() {
        const Picture original = PatternPicture(640, 480);
        Show(original);
        image_->setBounds({33, 44, 321, 222});
        const Picture framed = WithFrame(original, {33, 44, 321, 222});
        const auto unchanged = [&](const char* step) {
            const TRect r = image_->selection().SelectRect();
            QVERIFY2(SameRect(r, TRect{33, 44, 321, 222}), step);
            QVERIFY2(image_->selection().SelectState() == TSelectState::ssDone, step);
            QVERIFY2(std::equal(framed.data(), framed.data() + 640 * 480, image_->picture().data()),
                     step);
        };
        image_->zoomFit();
        unchanged("fit");
        image_->zoomIn(QPoint(30, 30));
        unchanged("in");
        box_->horizontalScrollBar()->setValue(77);
        box_->verticalScrollBar()->setValue(33);
        unchanged("scrolled");
        QWheelEvent wheel(QPointF(20, 20), image_->mapToGlobal(QPointF(20, 20)), {}, {0, 120},
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(image_, &wheel);
        QCOMPARE(image_->zoomExponent(), 0);
        unchanged("ctrl+wheel");
        QTest::mousePress(image_, Qt::MiddleButton, {}, QPoint(50, 50));
        QTest::mouseMove(image_, QPoint(20, 30));
        QTest::mouseRelease(image_, Qt::MiddleButton, {}, QPoint(20, 30));
        unchanged("middle drag");
        for (int i = 0; i < 5; ++i) image_->zoomIn();
        unchanged("32x");
        image_->zoomActual();
        unchanged("1:1");
    }

    // The middle button drags the view; Shift+wheel scrolls sideways.
    void panning() {
        Show(PatternPicture(640, 480));
        QTest::mousePress(image_, Qt::MiddleButton, {}, QPoint(100, 100));
        QTest::mouseMove(image_, QPoint(60, 70));
        QCOMPARE(box_->horizontalScrollBar()->value(), 40);
        QCOMPARE(box_->verticalScrollBar()->value(), 30);
        QTest::mouseRelease(image_, Qt::MiddleButton, {}, QPoint(60, 70));
        QCOMPARE(image_->selection().SelectState(), TSelectState::ssNone);
        QWheelEvent wheel(QPointF(20, 20), image_->mapToGlobal(QPointF(20, 20)), {}, {0, -120},
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(image_, &wheel);
        QVERIFY(box_->horizontalScrollBar()->value() > 40);
        QCOMPARE(box_->verticalScrollBar()->value(), 30);
    }

    // At 1:1 the control paints the picture with the frame in its pixels,
    // pixel for pixel what it painted before the zoom.
    void frameAtActualSizeAsBefore() {
        const Picture original = PatternPicture(120, 90);
        Show(original, {300, 200});
        Drag(QPoint(10, 20), QPoint(99, 69));
        const Picture framed = WithFrame(original, {10, 20, 99, 69});
        const QImage want(reinterpret_cast<const uchar*>(framed.data()), 120, 90,
                          qsizetype(framed.bytesPerLine()), QImage::Format_RGB32);
        QCOMPARE(Painted(image_), Rgb(want));
        // And again after a trip through the zoom levels.
        image_->zoomIn();
        image_->zoomFit();
        image_->zoomActual();
        QCOMPARE(Painted(image_), Rgb(want));
    }

    // Zoomed in: each pixel a cell of its own colour (the frame's dots taken
    // out), the grid from 8x, the frame's dotted ring on the cells' outer edge.
    void cellsGridAndFrame_data() {
        QTest::addColumn<int>("exponent");
        QTest::newRow("2x") << 1;
        QTest::newRow("4x") << 2;
        QTest::newRow("8x") << 3;
        QTest::newRow("32x") << 5;
    }
    void cellsGridAndFrame() {
        QFETCH(int, exponent);
        const Picture original = PatternPicture(24, 16);
        Show(original, {900, 600});
        const TRect r{3, 2, 12, 9};
        image_->setBounds(r);
        ZoomTo(exponent);
        const int s = 1 << exponent;
        const QImage shown = Painted(image_);
        QCOMPARE(shown.size(), QSize(24 * s, 16 * s));
        const bool grid = exponent >= 3;
        const auto ring = [&](int x, int y) {
            const int l = r.Left * s, t = r.Top * s, rr = (r.Right + 1) * s - 1,
                      b = (r.Bottom + 1) * s - 1;
            return ((x == l || x == rr) && y >= t && y <= b) ||
                   ((y == t || y == b) && x >= l && x <= rr);
        };
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                std::uint32_t want = grid && (x % s == 0 || y % s == 0)
                                         ? Grid
                                         : original.pixel(x / s, y / s) | 0xff000000u;
                if (ring(x, y) && (x - r.Left * s + y - r.Top * s) % 2 == 0) want ^= FrameDot;
                if (shown.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("(%1,%2): %3, want %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.pixel(x, y), 8, 16)
                                         .arg(want, 8, 16)));
            }
    }

    // Zoomed out: each screen pixel the area average of its block, from the
    // pyramid's level once ready and on the fly before; the frame on top.
    void reducedByArea() {
        const Picture original = PatternPicture(64, 48);
        Show(original, {300, 200});
        image_->pyramid()->wait();
        const TRect r{8, 4, 40, 31};
        image_->setBounds(r);
        for (int exponent = -1; exponent >= -3; --exponent) {
            ZoomTo(exponent);
            const int n = 1 << -exponent;
            const QImage shown = Painted(image_);
            QCOMPARE(shown.size(), QSize(64 / n, 48 / n));
            const ScreenRect ring = CellsOnScreen(ZoomView{{64, 48}, {}, exponent}, r);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    int sum[3] = {0, 0, 0};
                    for (int v = 0; v < n; ++v)
                        for (int u = 0; u < n; ++u) {
                            const std::uint32_t p = original.pixel(x * n + u, y * n + v);
                            sum[0] += (p >> 16) & 255;
                            sum[1] += (p >> 8) & 255;
                            sum[2] += p & 255;
                        }
                    const bool onRing = ((x == ring.left || x == ring.right - 1) && y >= ring.top &&
                                         y < ring.bottom) ||
                                        ((y == ring.top || y == ring.bottom - 1) &&
                                         x >= ring.left && x < ring.right);
                    const std::uint32_t p =
                        shown.pixel(x, y) ^
                        (onRing && (x - ring.left + y - ring.top) % 2 == 0 ? FrameDot : 0u);
                    // Exact at 1/2; each further level may round once more.
                    const int tolerance = -exponent - 1;
                    const int got[3] = {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
                    for (int c = 0; c < 3; ++c) {
                        const double mean = double(sum[c]) / (n * n);
                        if (std::abs(got[c] - mean) > 0.5 + tolerance)
                            QFAIL(qPrintable(QStringLiteral("1/%1 (%2,%3) channel %4: %5, mean %6")
                                                 .arg(n)
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(c)
                                                 .arg(got[c])
                                                 .arg(mean)));
                    }
                }
        }
    }

    // Until its level is ready the view averages the picture's own blocks,
    // with the frame's dots taken out: the pyramid stopped at once, before it
    // made a level (or, should it have been quicker, from what it made).
    void reducedBeforeTheLevelIsReady() {
        const Picture original = PatternPicture(2000, 1500);
        Show(original, {600, 400});
        image_->pyramid()->stop();
        image_->pyramid()->wait();
        const int ready = image_->pyramid()->readyLevels();
        const TRect r{101, 57, 1203, 999};
        image_->setBounds(r);
        ZoomTo(-2);
        const QImage shown = Painted(image_, QRect(0, 0, 500, 375));
        const ScreenRect ring = CellsOnScreen(ZoomView{{2000, 1500}, {}, -2}, r);
        const double tolerance = ready >= 2 ? 1.5 : 0.5;
        for (int y = 0; y < 375; ++y)
            for (int x = 0; x < 500; ++x) {
                const bool onRing =
                    ((x == ring.left || x == ring.right - 1) && y >= ring.top && y < ring.bottom) ||
                    ((y == ring.top || y == ring.bottom - 1) && x >= ring.left && x < ring.right);
                const std::uint32_t p =
                    shown.pixel(x, y) ^
                    (onRing && (x - ring.left + y - ring.top) % 2 == 0 ? FrameDot : 0u);
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int v = 0; v < 4; ++v)
                        for (int u = 0; u < 4; ++u)
                            sum += int(original.pixel(x * 4 + u, y * 4 + v) >> (16 - 8 * c) & 255);
                    const int got = int(p >> (16 - 8 * c) & 255);
                    if (std::abs(got - sum / 16.0) > tolerance)
                        QFAIL(
                            qPrintable(QStringLiteral("(%1,%2) channel %3: %4, mean %5, %6 levels")
                                           .arg(x)
                                           .arg(y)
                                           .arg(c)
                                           .arg(got)
                                           .arg(sum / 16.0)
                                           .arg(ready)));
                }
            }
    }
};

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
