// The picture control: the mouse drives the selection, the frame shows in the
// picture and on screen, commands repaint what they change, copying leaves the
// frame out of the clipboard.

#include "formats/SelectionBlock.h"
#include "platform/Clipboard.h"
#include "platform/ScreenReader.h"
#include "texts/ZarnLanguage.h"
#include "workspace/PictureImage.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "FramedPattern.h"

using namespace quorvel;
using quorvel::testing::PatternPicture;
using quorvel::testing::WithFrame;

// These declarations let TRect and BorderMove serve as QTest data columns and QFETCH values.
Q_DECLARE_METATYPE(TRect)
Q_DECLARE_METATYPE(BorderMove)

namespace quorvel {
// Found by argument-dependent lookup, this lets a failed QCOMPARE of two TRects print Left, Top,
// Right and Bottom; QTest::toString returns a string that QTest releases after printing.
char* toString(const TRect& r) {
    return QTest::toString(
        QStringLiteral("(%1, %2, %3, %4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom));
}
} // namespace quorvel

namespace {

// The test picture's size; its last pixel is 639,479, where frames that reach out are clipped.
constexpr int PictureWidth = 640, PictureHeight = 480;
// Opaque white as a QRgb, what a copied block holds where it reaches past the picture.
constexpr std::uint32_t White = 0xffffffffu;

// A pattern in which every pixel differs from its neighbours, so that any
// frame pixel left behind or missing shows.
Picture PatternPicture() {
    // Qualified so that it calls the two-argument pattern maker rather than itself; calls with two
    // arguments elsewhere in the file reach that maker through the using-declaration.
    return quorvel::testing::PatternPicture(PictureWidth, PictureHeight);
}

// The first pixel where the two differ, for a readable failure.
QString FirstDifference(const Picture& a, const Picture& b) {
    // Sizes are checked first, then pixels row by row; an empty result means equal, so checks
    // compare against QString() and print the first differing pixel in hex on failure.
    if (a.width() != b.width() || a.height() != b.height()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1,%2): %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

void Drag(TPictureImage& image, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(&image, button, {}, from);
    // One move halfway between, rounded down, comes before the final one, so the control draws and
    // then erases an outline there; from 10,20 to 109,69 that middle point is 59,44.
    QTest::mouseMove(&image, {(from.x() + to.x()) / 2, (from.y() + to.y()) / 2});
    QTest::mouseMove(&image, to);
    QTest::mouseRelease(&image, button, {}, to);
}

// Records the signals' last values.
struct Signals {
    // The spies connect at construction and see only later emissions, so tests build a Signals
    // after the set-up drag when only the next step's signals matter.
    explicit Signals(TPictureImage& image)
        : size(&image, &TPictureImage::selectionSizeText),
          cursor(&image, &TPictureImage::cursorText),
          enabled(&image, &TPictureImage::actionsEnabled),
          menu(&image, &TPictureImage::contextMenuRequested) {}
    QString lastSize() const {
        return size.isEmpty() ? QStringLiteral("<none>") : size.last()[0].toString();
    }
    QString lastCursor() const {
        return cursor.isEmpty() ? QStringLiteral("<none>") : cursor.last()[0].toString();
    }
    // -1 when never sent, else 0 or 1 for the last value.
    int lastEnabled() const { return enabled.isEmpty() ? -1 : int(enabled.last()[0].toBool()); }
    QSignalSpy size, cursor, enabled, menu;
};

// Collects the areas the control is asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        // Paint regions add up across events; returning false lets the control paint as usual.
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

// The block a drag from..to selects, corners in either order.
QRect Span(QPoint from, QPoint to) {
    // Both corners are inside the result, so 10,20 to 109,69 gives 100x50.
    return {QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
            QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y()))};
}

// init gives each test a fresh control on the same pattern, so no selection or frame carries from
// one test to the next.
class TestPictureImage : public QObject {
    Q_OBJECT

    Picture original_ = PatternPicture();
    std::unique_ptr<TPictureImage> image_;
    int beeps_ = 0;

    // Shared rows for the copy and cut checks: a block inside the picture, one reaching past each
    // pair of edges, and a thin one.
    static void blockSelections() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("inside") << QPoint(10, 20) << QPoint(109, 69);
        QTest::newRow("reaching out right and down") << QPoint(600, 440) << QPoint(700, 500);
        QTest::newRow("reaching out left and up") << QPoint(20, 30) << QPoint(-10, -4);
        QTest::newRow("thin") << QPoint(31, 7) << QPoint(34, 40);
    }

    // The first pixel of the block from..to (as `pixel` gives it) that is not
    // the picture's as it was set, white outside it (the frame drawn into the
    // control's pixels must never reach a block); empty when there is none.
    QString BlockMismatch(QPoint from, QPoint to,
                          const std::function<std::uint32_t(int, int)>& pixel) const {
        // pixel takes coordinates relative to the block's top-left. Worked: for the block from
        // -10,-4 to 20,30, block pixel 0,0 is picture point -10,-4, outside the picture, so it
        // must be white.
        const QRect block = Span(from, to);
        for (int y = 0; y < block.height(); ++y)
            for (int x = 0; x < block.width(); ++x) {
                const QPoint at = block.topLeft() + QPoint(x, y);
                const bool inside =
                    at.x() >= 0 && at.y() >= 0 && at.x() < PictureWidth && at.y() < PictureHeight;
                const std::uint32_t want = inside ? original_.pixel(at.x(), at.y()) : White;
                if (pixel(x, y) != want) return QStringLiteral("block pixel (%1,%2)").arg(x).arg(y);
            }
        return {};
    }

private slots:
    void init() {
        image_ = std::make_unique<TPictureImage>();
        image_->setPicture(original_);
        beeps_ = 0;
        // Refused border moves call beep; counting here lets borderMoves check them without a
        // sound.
        image_->beep = [this] { ++beeps_; };
    }
    void cleanup() {
        // The watch set in screenReaderFollowsTheSelection captures that test's local list;
        // clearing it here keeps it from outliving the test even when a check there fails before
        // its own reset.
        SetScreenReaderWatch({});
        image_.reset();
    }

    void takesThePictureSize() {
        // The control sizes itself to the picture it is given.
        QCOMPARE(image_->size(), QSize(PictureWidth, PictureHeight));
        QVERIFY(image_->hasPicture());
    }

    void dragSetsSelectionTextsAndFrame_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<TRect>("rect");   // SelectRect after the release
        QTest::addColumn<TRect>("frame");  // drawable frame, Left -1 for none
        QTest::addColumn<QString>("size"); // last size text ("<none>": never set)
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<bool>("enabled");
        // none marks rows where the drag leaves the picture without a frame.
        const TRect none{-1, -1, -1, -1};
        QTest::newRow("down right") << QPoint(10, 20) << QPoint(109, 69) << TRect{10, 20, 109, 69}
                                    << TRect{10, 20, 109, 69} << "100 x 50 "
                                    << "109x69" << true;
        QTest::newRow("up left") << QPoint(109, 69) << QPoint(10, 20) << TRect{10, 20, 109, 69}
                                 << TRect{10, 20, 109, 69} << "100 x 50 "
                                 << "10x20" << true;
        // A drag spanning only 2 in either direction draws no frame, sends no size text and leaves
        // the actions disabled; a span of 3 both ways (4 x 4 pixels) does all three.
        QTest::newRow("difference 2")
            << QPoint(10, 20) << QPoint(12, 22) << TRect{10, 20, 12, 22} << none << "<none>"
            << "12x22" << false;
        QTest::newRow("difference 2 one way")
            << QPoint(10, 20) << QPoint(60, 22) << TRect{10, 20, 60, 22} << none << "<none>"
            << "60x22" << false;
        QTest::newRow("difference 3") << QPoint(10, 20) << QPoint(13, 23) << TRect{10, 20, 13, 23}
                                      << TRect{10, 20, 13, 23} << "4 x 4 "
                                      << "13x23" << true;
        // The selection keeps the dragged corners even past the picture, but the frame and the
        // size text use the clipped block: 600..639 is 40 wide and 400..479 is 80 high. The cursor
        // text is the last pointer position, negative values included.
        QTest::newRow("past the lower right corner")
            << QPoint(600, 400) << QPoint(700, 530) << TRect{600, 400, 700, 530}
            << TRect{600, 400, 639, 479} << "40 x 80 "
            << "700x530" << true;
        QTest::newRow("past the upper left corner")
            << QPoint(30, 40) << QPoint(-5, -9) << TRect{-5, -9, 30, 40} << TRect{0, 0, 30, 40}
            << "31 x 41 "
            << "-5x-9" << true;
    }
    void dragSetsSelectionTextsAndFrame() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(TRect, rect);
        QFETCH(TRect, frame);
        QFETCH(QString, size);
        QFETCH(QString, cursor);
        QFETCH(bool, enabled);
        Signals s(*image_);
        Drag(*image_, from, to);
        QCOMPARE(image_->selection().SelectState(), TSelectState::ssDone);
        QCOMPARE(image_->selection().SelectRect(), rect);
        QCOMPARE(s.lastSize(), size);
        QCOMPARE(s.lastCursor(), cursor);
        QCOMPARE(s.lastEnabled(), int(enabled));
        // The frame is drawn into the control's own picture, so picture() is compared against the
        // pattern with the frame added.
        const Picture expected = frame.Left < 0 ? original_ : WithFrame(original_, frame);
        QCOMPARE(FirstDifference(image_->picture(), expected), QString());
    }

    void frameIsShownAndGoesWithReset() {
        Drag(*image_, {10, 20}, {109, 69});
        const QImage shown = image_->grab().toImage();
        // On screen the corner pixel differs from the picture by an exclusive-or with a fixed
        // mask, while its neighbour on the top edge and a pixel inside show the picture unchanged.
        QCOMPARE(shown.pixel(10, 20), original_.pixel(10, 20) ^ 0x00ffff7fu);
        QCOMPARE(shown.pixel(11, 20), original_.pixel(11, 20));
        QCOMPARE(shown.pixel(50, 50), original_.pixel(50, 50));

        Signals s(*image_);
        // Resetting takes the frame out of both the picture and the screen, sends an empty size
        // text and disabled actions, and leaves no selection.
        image_->resetSelection();
        QCOMPARE(FirstDifference(image_->picture(), original_), QString());
        QCOMPARE(image_->grab().toImage().pixel(10, 20), original_.pixel(10, 20));
        QCOMPARE(s.lastSize(), QString());
        QCOMPARE(s.lastEnabled(), 0);
        QCOMPARE(image_->selection().SelectState(), TSelectState::ssNone);
    }

    void newPictureNeverGetsTheOldFrame() {
        Drag(*image_, {10, 20}, {109, 69});
        const Picture next = PatternPicture(200, 100);
        // A new picture replaces the old one whole, frame and all, and the control takes its size;
        // the next drag past its edges frames it up to 199,99.
        image_->setPicture(next);
        QCOMPARE(image_->size(), QSize(200, 100));
        QCOMPARE(FirstDifference(image_->picture(), next), QString());
        QCOMPARE(image_->grab().toImage().pixel(10, 20), next.pixel(10, 20));
        Drag(*image_, {5, 5}, {300, 300});
        QCOMPARE(FirstDifference(image_->picture(), WithFrame(next, {5, 5, 199, 99})), QString());
    }

    // Each step repaints the two outlines it touched, not the picture.
    void dragRepaintsOnlyTheOutlines() {
        image_->show();
        // Shown and idle first, so the first full paint happens before the recorder is installed;
        // otherwise the whole control would appear in the painted region.
        QVERIFY(QTest::qWaitForWindowExposed(image_.get()));
        QCoreApplication::processEvents();
        PaintRecorder recorder;
        image_->installEventFilter(&recorder);
        Drag(*image_, {10, 20}, {109, 69});
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QVERIFY(recorder.painted.contains(QPoint(10, 20)));
        QVERIFY(recorder.painted.contains(QPoint(109, 69)));
        // Repainted: both end corners and the halfway outline from Drag, which is then erased;
        // untouched: a point inside the final block and one far outside it.
        QVERIFY(recorder.painted.contains(QPoint(59, 44))); // an outline of the middle move
        QVERIFY(!recorder.painted.contains(QPoint(40, 40)));
        QVERIFY(!recorder.painted.contains(QPoint(300, 300)));
        const QImage shown = image_->grab().toImage();
        QCOMPARE(shown.pixel(109, 69), original_.pixel(109, 69) ^ 0x00ffff7fu);
        QCOMPARE(shown.pixel(59, 44), original_.pixel(59, 44)); // the middle frame is gone
    }

    void copyPutsTheBlockWithoutFrame_data() { blockSelections(); }
    void copyPutsTheBlockWithoutFrame() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Drag(*image_, from, to);
        const Picture framed = image_->picture();
        // The clipboard is emptied first, so an image read afterwards can only come from this
        // copy.
        QGuiApplication::clipboard()->clear();

        image_->mnCopyClick();

        const QImage copied = QGuiApplication::clipboard()->image();
        // The copy is as large as the dragged block even past the picture's edges, where
        // BlockMismatch expects white.
        QCOMPARE(copied.size(), Span(from, to).size());
        QCOMPARE(BlockMismatch(from, to, [&](int x, int y) { return copied.pixel(x, y); }),
                 QString());
        // The frame is back where it was.
        QCOMPARE(FirstDifference(image_->picture(), framed), QString());
    }

    // The block a save cuts on its worker: the frame, left shown meanwhile,
    // is taken out of the copy alone.
    void blockCutLaterHasNoFrame_data() { blockSelections(); }
    void blockCutLaterHasNoFrame() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Drag(*image_, from, to);
        const Picture framed = image_->picture();
        // selectedBlockCut returns a callable to run later with a WorkProgress; here it runs at
        // once, and the progress must reach the work count for the block's height.
        const auto cut = image_->selectedBlockCut();
        WorkProgress progress;

        const Picture block = cut(&progress).shown;

        QCOMPARE(QSize(block.width(), block.height()), Span(from, to).size());
        QCOMPARE(BlockMismatch(from, to, [&](int x, int y) { return block.pixel(x, y); }),
                 QString());
        QCOMPARE(progress.done(), BlockCopyWork(block.height()));
        QCOMPARE(FirstDifference(image_->picture(), framed), QString());
    }

    void copyFromTheContextMenu() {
        Drag(*image_, {10, 20}, {109, 69});
        QGuiApplication::clipboard()->clear();
        // The window's part: the menu's command runs after it closed.
        connect(image_.get(), &TPictureImage::contextMenuRequested, image_.get(), [this] {
            QCOMPARE(image_->selection().SelectState(), TSelectState::ssMenu);
            image_->contextMenuClosed();
            image_->mnCopyClick();
        });
        Signals s(*image_);
        QTest::mousePress(image_.get(), Qt::RightButton, {}, {50, 30});
        QTest::mouseRelease(image_.get(), Qt::RightButton, {}, {50, 30});
        QCOMPARE(s.menu.count(), 1);
        QCOMPARE(s.menu[0][0].toPoint(), image_->mapToGlobal(QPoint(50, 30)));
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(100, 50));
        QCOMPARE(copied.pixel(0, 0), original_.pixel(10, 20));
        QCOMPARE(copied.pixel(99, 49), original_.pixel(109, 69));
        // Closing the menu returns the selection to done, with its frame still in place.
        QCOMPARE(image_->selection().SelectState(), TSelectState::ssDone);
        QCOMPARE(FirstDifference(image_->picture(), WithFrame(original_, {10, 20, 109, 69})),
                 QString());
    }

    // Without a button down only the coordinates follow the pointer.
    void hoverOverFinishedSelectionShowsCoordinates() {
        Drag(*image_, {10, 20}, {109, 69});
        const Picture framed = image_->picture();
        Signals s(*image_);
        // A hand-built move with no button held and a fractional point: the cursor text shows
        // whole pixels, 200.5 as 200, and the frame stays as it was.
        QMouseEvent move(QEvent::MouseMove, QPointF(200.5, 150.5),
                         image_->mapToGlobal(QPointF(200.5, 150.5)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(image_.get(), &move);
        QCOMPARE(s.lastCursor(), QStringLiteral("200x150"));
        QVERIFY(image_->selection().CursorPosShown());
        QCOMPARE(FirstDifference(image_->picture(), framed), QString());
    }

    void rightPressWithoutFinishedSelectionOpensNoMenu() {
        Signals s(*image_);
        // The first right click comes with no selection, the second while the left drag is still
        // held; neither opens the menu, and the drag ends normally at the left release.
        QTest::mouseClick(image_.get(), Qt::RightButton, {}, {50, 30});
        QTest::mousePress(image_.get(), Qt::LeftButton, {}, {10, 10});
        QTest::mouseMove(image_.get(), {60, 60});
        QTest::mouseClick(image_.get(), Qt::RightButton, {}, {60, 60});
        QTest::mouseRelease(image_.get(), Qt::LeftButton, {}, {60, 60});
        QCOMPARE(s.menu.count(), 0);
        QCOMPARE(image_->selection().SelectRect(), (TRect{10, 10, 60, 60}));
    }

    void withFrameErasedHidesTheFrameAndBringsItBack_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("returns") << false;
        QTest::newRow("throws") << true;
    }
    void withFrameErasedHidesTheFrameAndBringsItBack() {
        QFETCH(bool, throws);
        Drag(*image_, {10, 20}, {109, 69});
        const Picture framed = image_->picture();
        bool ran = false;
        try {
            // While the callback runs the picture has no frame and a press is ignored; after it
            // returns or throws, the frame, the selection and the screen are back and the handler
            // is no longer busy.
            image_->withFrameErased([&] {
                ran = true;
                QCOMPARE(FirstDifference(image_->picture(), original_), QString());
                // A press reaching the control meanwhile starts nothing.
                QTest::mousePress(image_.get(), Qt::LeftButton, {}, {300, 300});
                QTest::mouseRelease(image_.get(), Qt::LeftButton, {}, {300, 300});
                if (throws) throw std::runtime_error("write failed");
            });
            // Reached only when the callback returned; a throw skips to the catch.
            QVERIFY(!throws);
        } catch (const std::runtime_error&) {
            QVERIFY(throws);
        }
        QVERIFY(ran);
        QVERIFY(!image_->selection().HandlerBusy());
        QCOMPARE(image_->selection().SelectRect(), (TRect{10, 20, 109, 69}));
        QCOMPARE(FirstDifference(image_->picture(), framed), QString());
        QCOMPARE(image_->grab().toImage().pixel(10, 20), framed.pixel(10, 20));
    }

    // A screen reader hears the picture area's name and each change of the
    // selection, one pixel at a time, in the language in force.
    void screenReaderFollowsTheSelection() {
        QList<QAccessible::Event> events;
        // Only events from this control are collected.
        SetScreenReaderWatch([&](QObject* object, QAccessible::Event change) {
            if (object == image_.get()) events << change;
        });
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(image_.get());
        QVERIFY(a != nullptr);
        auto description = [a] { return a->text(QAccessible::Description); };

        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Picture area"));
        QCOMPARE(description(), QStringLiteral("No selection"));
        // The drag runs from the lower right corner up, but the description gives the ordered
        // block.
        Drag(*image_, {109, 69}, {10, 20});
        QCOMPARE(description(), QStringLiteral("Selection: left 10, top 20, width 100, height 50"));
        events.clear();
        // Moving the left border right by one pixel gives left 11 and width 99, and sends exactly
        // one description change.
        image_->moveBorder(BorderMove::mnMoveLeft_R);
        QCOMPARE(description(), QStringLiteral("Selection: left 11, top 20, width 99, height 50"));
        QCOMPARE(events, QList{QAccessible::DescriptionChanged});
        events.clear();
        image_->moveBorder(BorderMove::mnMoveBottom_D);
        QCOMPARE(description(), QStringLiteral("Selection: left 11, top 20, width 99, height 51"));
        QCOMPARE(events, QList{QAccessible::DescriptionChanged});

        events.clear();
        // A language switch shows only after updateAccessibleTexts, which reports the name change
        // and then the description change; a second call with nothing new reports nothing.
        LanguageIndex = 1;
        image_->updateAccessibleTexts();
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Область рисунка"));
        QCOMPARE(description(),
                 QStringLiteral("Выделение: слева 11, сверху 20, ширина 99, высота 51"));
        QCOMPARE(events, (QList{QAccessible::NameChanged, QAccessible::DescriptionChanged}));
        events.clear();
        image_->updateAccessibleTexts(); // nothing changed: nothing told
        QVERIFY(events.isEmpty());
        // Setting a picture drops the selection, now described in the language in force.
        image_->setPicture(original_);
        QCOMPARE(description(), QStringLiteral("Нет выделения"));
        LanguageIndex = 0;
        SetScreenReaderWatch({});
    }

    void borderMoves_data() {
        QTest::addColumn<TRect>("start"); // made by a drag; Left -1: select all
        QTest::addColumn<BorderMove>("move");
        QTest::addColumn<TRect>("rect");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("beeps");
        // A start with Left -1 selects all first. Moving the left border left at column 0, or the
        // right border right at 639, is refused with a beep, leaves the block as it was and sends
        // no size text.
        QTest::newRow("left at 0 refused") << TRect{0, 5, 40, 30} << BorderMove::mnMoveLeft_L
                                           << TRect{0, 5, 40, 30} << "<none>" << true;
        QTest::newRow("left to the right") << TRect{0, 5, 40, 30} << BorderMove::mnMoveLeft_R
                                           << TRect{1, 5, 40, 30} << "40 x 26 " << false;
        QTest::newRow("right at the last column refused")
            << TRect{-1, 0, 0, 0} << BorderMove::mnMoveRight_R << TRect{0, 0, 639, 479} << "<none>"
            << true;
        // After select all the bottom moves up from 479 to 478: 640 x 479.
        QTest::newRow("bottom up after select all")
            << TRect{-1, 0, 0, 0} << BorderMove::mnMoveBottom_U << TRect{0, 0, 639, 478}
            << "640 x 479 " << false;
        // A block already past the edge keeps moving: 700 becomes 701, and here the size text
        // counts the whole block, 600..701 by 400..500, 102 x 101.
        QTest::newRow("past the edge keeps moving out")
            << TRect{600, 400, 700, 500} << BorderMove::mnMoveRight_R << TRect{600, 400, 701, 500}
            << "102 x 101 " << false;
    }
    void borderMoves() {
        QFETCH(TRect, start);
        QFETCH(BorderMove, move);
        QFETCH(TRect, rect);
        QFETCH(QString, size);
        QFETCH(bool, beeps);
        if (start.Left < 0)
            image_->mnSelectClick();
        else
            Drag(*image_, {start.Left, start.Top}, {start.Right, start.Bottom});
        // Made after the start so that only the move's signals count.
        Signals s(*image_);
        image_->moveBorder(move);
        QCOMPARE(beeps_, int(beeps));
        QCOMPARE(image_->selection().SelectRect(), rect);
        QCOMPARE(s.lastSize(), size);
        // The frame is expected at the block clipped to the picture.
        const TRect drawn{std::max(rect.Left, 0), std::max(rect.Top, 0),
                          std::min(rect.Right, PictureWidth - 1),
                          std::min(rect.Bottom, PictureHeight - 1)};
        QCOMPARE(FirstDifference(image_->picture(), WithFrame(original_, drawn)), QString());
    }

    void selectAllShowsThePictureSize() {
        Drag(*image_, {10, 20}, {109, 69});
        Signals s(*image_);
        image_->mnSelectClick();
        // Select all sends the picture size and enables the actions, framing the whole picture.
        QCOMPARE(s.lastSize(), QStringLiteral("640 x 480 "));
        QCOMPARE(s.lastEnabled(), 1);
        QCOMPARE(FirstDifference(image_->picture(), WithFrame(original_, {0, 0, 639, 479})),
                 QString());
    }

    // Dragging past the visible part scrolls the rest of the picture in.
    void dragScrollsTheScrollBox() {
        QScrollArea box;
        // The viewport is smaller than the 640x480 picture, so the point 400,300 starts outside
        // it.
        box.resize(200, 150);
        auto* image = new TPictureImage;
        image->setPicture(original_);
        box.setWidget(image);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mousePress(image, Qt::LeftButton, {}, {10, 10});
        // Moving with the button held past the viewport scrolls both bars.
        QTest::mouseMove(image, {400, 300});
        QVERIFY(box.horizontalScrollBar()->value() > 0);
        QVERIFY(box.verticalScrollBar()->value() > 0);
        // The widget's offset in the viewport is negative by the scroll amount, so negating it
        // gives the visible part in picture coordinates.
        const QRect visible(-image->x(), -image->y(), box.viewport()->width(),
                            box.viewport()->height());
        QVERIFY(visible.contains(QPoint(400, 300)));
        QTest::mouseRelease(image, Qt::LeftButton, {}, {400, 300});
    }
};

QTEST_MAIN(TestPictureImage)
#include "tst_pictureimage.moc"
