// The work area's repaint at a zoom: the control's paintEvent into a QImage for
// a full 1280 x 1024 view, on a huge picture against a small one. Only the
// view is drawn, so the cost must follow the view, not the picture.

#include "../Harness.h"

#include "view/ReductionPyramid.h"
#include "workspace/PictureImage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

constexpr int ViewWidth = 1280, ViewHeight = 1024;

// A picture every pixel of which differs from its neighbours, made fast
// enough for 20000 x 20000.
quorvel::Picture Pattern(int width, int height) {
    quorvel::Picture p(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = p.row(y);
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | std::uint32_t(x * 7 & 255) << 16 |
                     std::uint32_t(y * 5 & 255) << 8 | std::uint32_t((x ^ y) & 255);
    }
    return p;
}

// The work area on one picture, its view 1280 x 1024.
struct Area {
    QScrollArea box;
    quorvel::TPictureImage* image;
    explicit Area(quorvel::Picture picture) : image(new quorvel::TPictureImage) {
        box.setFrameShape(QFrame::NoFrame);
        box.resize(ViewWidth, ViewHeight);
        box.setWidget(image);
        image->setPicture(std::move(picture));
        // Timed drawing from the levels, not while they are made.
        image->pyramid()->wait();
    }
    void zoom(int exponent) {
        if (exponent == 1000) {
            image->zoomFit();
            return;
        }
        image->zoomActual();
        while (image->zoomExponent() < exponent) image->zoomIn();
        while (image->zoomExponent() > exponent) image->zoomOut();
    }
    // The view's worth of the zoomed picture, in the middle of it.
    QRect view() const {
        const int w = std::min(ViewWidth, image->width()),
                  h = std::min(ViewHeight, image->height());
        return {(image->width() - w) / 2, (image->height() - h) / 2, w, h};
    }
    // One repaint of the view: the control's paintEvent into an image.
    double repaintMs(QImage& target) {
        const QRect r = view();
        return TimeMs([&] { image->render(&target, QPoint(), QRegion(r)); });
    }
};

} // namespace

void RunViewRepaint() {
    const Options& o = options();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int argc = 1;
    char name[] = "quorvel-bench";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);

    const int hugeSide = o.quick ? 10000 : 20000;
    Section("View: repaint of a full 1280 x 1024 view (the control's paintEvent into a QImage), " +
            std::to_string(hugeSide) + " x " + std::to_string(hugeSide) +
            " against 1000 x 1000; this thread's CPU time");
    Area huge(Pattern(hugeSide, hugeSide));
    Area small(Pattern(1000, 1000));
    QImage target(ViewWidth, ViewHeight, QImage::Format_RGB32);
    struct Level {
        const char* name;
        int exponent;
    };
    for (const Level& level : {Level{"Fit", 1000}, Level{"1/4", -2}, Level{"8x", 3}}) {
        huge.zoom(level.exponent);
        small.zoom(level.exponent);
        std::vector<double> ours, peer;
        for (int i = 0; i < std::max(o.runs, 15); ++i) {
            ours.push_back(huge.repaintMs(target));
            peer.push_back(small.repaintMs(target));
        }
        // The figures stand for a paint only if the control painted.
        target.fill(Qt::white);
        huge.repaintMs(target);
        if (target.pixel(0, 0) == QColor(Qt::white).rgb() &&
            target.pixel(1, 0) == QColor(Qt::white).rgb())
            throw std::runtime_error("the control painted nothing");
        // The small picture fills less of the view below 1:1: its figure is
        // scaled to the view's pixels, so that both stand for a full view.
        const QRect h = huge.view(), s = small.view();
        const double scale = double(h.width()) * h.height() / (double(s.width()) * s.height());
        char note[160];
        std::snprintf(
            note, sizeof note, "views %dx%d at %s vs %dx%d at %s (scaled x%.2f)", h.width(),
            h.height(), quorvel::ZoomPercentText(huge.image->zoomExponent()).c_str(), s.width(),
            s.height(), quorvel::ZoomPercentText(small.image->zoomExponent()).c_str(), scale);
        Report({std::string("view repaint at ") + level.name, Median(ours), Median(peer) * scale,
                1.25, note});
    }
    qInstallMessageHandler(previous);
}

} // namespace bench
