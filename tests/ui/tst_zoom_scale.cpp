// The work area on a display scaled by 2 (QT_SCALE_FACTOR): at 1:1 one picture
// pixel is one device pixel, not a 2 x 2 block, and the mouse selects in
// picture pixels through the device pixels under it.

#include "workspace/PictureImage.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <memory>

#include "FramedPattern.h"

using namespace quorvel;
using quorvel::testing::PatternPicture;

class TestZoomScale : public QObject {
    Q_OBJECT

    std::unique_ptr<QScrollArea> box_;
    TPictureImage* image_ = nullptr;
    Picture original_ = PatternPicture(50, 40);

private slots:
    void init() {
        box_ = std::make_unique<QScrollArea>();
        box_->setFrameShape(QFrame::NoFrame);
        image_ = new TPictureImage;
        box_->setWidget(image_);
        image_->setPicture(original_);
        box_->resize(200, 150);
        box_->show();
        QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
    }
    void cleanup() { box_.reset(); }

    void picturePixelsOnDevicePixels_data() {
        QTest::addColumn<int>("exponent");
        QTest::newRow("1:1") << 0;
        QTest::newRow("2x") << 1;
        QTest::newRow("4x") << 2;
    }
    void picturePixelsOnDevicePixels() {
        QFETCH(int, exponent);
        QCOMPARE(image_->devicePixelRatioF(), 2.0);
        for (int i = 0; i < exponent; ++i) image_->zoomIn();
        const int s = 1 << exponent;
        // The control is half the device pixels the zoomed picture takes.
        QCOMPARE(image_->size(), QSize(50 * s / 2, 40 * s / 2));
        const QImage shown = image_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(50 * s, 40 * s));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != (original_.pixel(x / s, y / s) | 0xff000000u))
                    QFAIL(qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
    }

    // A drag selects the picture pixels under the device pixels: at 1:1 a
    // logical point is two picture pixels.
    void dragInPicturePixels() {
        QTest::mousePress(image_, Qt::LeftButton, {}, QPoint(3, 4));
        QTest::mouseMove(image_, QPoint(10, 10));
        QTest::mouseMove(image_, QPoint(20, 15));
        QTest::mouseRelease(image_, Qt::LeftButton, {}, QPoint(20, 15));
        const TRect r = image_->selection().SelectRect();
        QCOMPARE(r.Left, 6);
        QCOMPARE(r.Top, 8);
        QCOMPARE(r.Right, 40);
        QCOMPARE(r.Bottom, 30);
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestZoomScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zoom_scale.moc"
