// The preview window: the preview size, its place, the reduced picture, the
// caption and what closes it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "UiTestSupport.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCursor.h"
#include "util/ProcessValues.h"
#include "workspace/uBrowsing.h"

#include <functional>

using namespace quorvel;

namespace {

using uitest::Shoot;

// The screen given to RunTests in main; sizeAndPlace places the preview against the work area of
// this screen.
constexpr int ScreenWidth = 1024, ScreenHeight = 768;

// Shows the preview of `picture`, runs `inspect` inside its modal loop and
// returns whether the window closed by itself; one still open after a while
// is closed so that the test goes on.
bool RunPreview(const Picture& picture, int width, int height,
                const std::function<void(TfrmView*)>& inspect) {
    return uitest::RunModal<TfrmView>([&] { ShowPreview(picture, width, height); }, inspect);
}

// Left half red, right half blue.
Picture TwoColours(int w, int h) {
    // Columns with x < w / 2 are red; for w = 1600 that is columns 0 to 799.
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, x < w / 2 ? Picture::rgb(255, 0, 0) : Picture::rgb(0, 0, 255));
    return p;
}

QImage Shown(const TfrmView* form) {
    // The pixmap shown in ImageView, turned into an image so that single pixels can be read.
    return form->ImageView->pixmap().toImage();
}

} // namespace

class BrowsingTest : public QObject {
    Q_OBJECT
private slots:
    // Before each test: English texts, and an about handler that only counts calls. This lets F1
    // and the caption's double click be checked without opening the about window.
    void init() {
        LanguageIndex = 0;
        aboutCalls_ = 0;
        AboutProc = [this] { ++aboutCalls_; };
    }

    // The rows show a picture wider than tall fitted to 600 wide, and any other fitted to 400
    // high, rounding to the nearest pixel but never below 1. For example, 1600 × 1200 gives 1200 ×
    // 600 / 1600 = 450; 1000 × 3000 gives 1000 × 400 / 3000 ≈ 133; 1025 × 1024 gives 599.4 → 599;
    // and 100000 × 10 gives 0.06, kept at 1.
    void previewSize_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("previewWidth");
        QTest::addColumn<int>("previewHeight");
        QTest::newRow("landscape") << 1600 << 1200 << 600 << 450;
        QTest::newRow("portrait") << 1000 << 3000 << 133 << 400;
        QTest::newRow("square is fitted by height") << 3000 << 3000 << 400 << 400;
        QTest::newRow("rounds half up") << 2000 << 1001 << 600 << 300;
        QTest::newRow("just wider") << 1025 << 1024 << 600 << 599;
        QTest::newRow("thin strip keeps a line") << 100000 << 10 << 600 << 1;
        QTest::newRow("tall strip keeps a column") << 10 << 100000 << 1 << 400;
    }
    void previewSize() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, previewWidth);
        QFETCH(int, previewHeight);
        const TSize size = PreviewSizeFor(width, height);
        QCOMPARE(size.Width, previewWidth);
        QCOMPARE(size.Height, previewHeight);
    }

    // Exactly the computed size, in the lower right corner of the work area.
    void sizeAndPlace_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1600x1200") << 1600 << 1200;
        QTest::newRow("1000x3000") << 1000 << 3000;
    }
    // The image view and its pixmap must both have exactly the computed preview size, and the
    // window's outer frame must end at the work area's bottom-right corner.
    void sizeAndPlace() {
        QFETCH(int, width);
        QFETCH(int, height);
        const TSize size = PreviewSizeFor(width, height);
        const Picture picture(width, height);
        QRect image, window, pixmap;
        const QRect area = WorkAreaRect();
        RunPreview(picture, size.Width, size.Height, [&](TfrmView* form) {
            // The image's rectangle in window coordinates, so that its right edge can be compared
            // with the window's width.
            image = QRect(form->ImageView->mapTo(form, QPoint(0, 0)), form->ImageView->size());
            pixmap = QRect(QPoint(0, 0), form->ImageView->pixmap().size());
            window = form->frameGeometry();
            form->reject();
        });
        QCOMPARE(image.size(), QSize(size.Width, size.Height));
        QCOMPARE(pixmap.size(), QSize(size.Width, size.Height));
        QCOMPARE(window.bottomRight(), area.bottomRight());
        // Inside the two 5-pixel bevels.
        QCOMPARE(image.right() + 1 + 10, window.width() - 3);
    }

    // The whole picture, the right way round, reduced smoothly.
    void reducedPicture() {
        const Picture halves = TwoColours(1600, 1200);
        QImage shown;
        RunPreview(halves, 600, 450, [&](TfrmView* form) {
            shown = Shown(form);
            Shoot(form, QStringLiteral("preview.png"));
            form->reject();
        });
        QCOMPARE(shown.size(), QSize(600, 450));
        // Red near the top-left and blue near the bottom-right show that the picture is neither
        // mirrored nor flipped at 600 × 450.
        QCOMPARE(QColor(shown.pixel(5, 5)), QColor(255, 0, 0));
        QCOMPARE(QColor(shown.pixel(594, 444)), QColor(0, 0, 255));

        // One-pixel stripes average out to grey; picking pixels would keep
        // them black or white.
        Picture stripes(1200, 800);
        // Every even column is painted black; reducing 1200 to 600 wide merges each pair of
        // columns.
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 1200; x += 2) stripes.setPixel(x, y, Picture::rgb(0, 0, 0));
        RunPreview(stripes, 600, 400, [&](TfrmView* form) {
            shown = Shown(form);
            form->reject();
        });
        const QColor middle(shown.pixel(300, 200));
        // A red component between 100 and 155 brackets 127.5, the average of 0 and 255, so the
        // pixels were blended rather than picked.
        QVERIFY2(middle.red() > 100 && middle.red() < 155, qPrintable(middle.name()));
    }

    void captionAndHint_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("hint");
        QTest::newRow("English") << 0 << "Browsing image in compact kind"
                                 << "Click any key to close"
                                 << " click any key to close ";
        QTest::newRow("Russian") << 1 << "Просмотр изображения в компактном виде"
                                 << "Нажмите любую клавишу, чтобы закрыть"
                                 << " нажмите любую клавишу, чтобы закрыть ";
    }
    // The title at first; the red closing instruction from the first move on.
    void captionAndHint() {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QString, closing);
        QFETCH(QString, hint);
        LanguageIndex = static_cast<std::uint8_t>(language);
        QString before, after, tip;
        QColor colourBefore, colourAfter;
        bool shownAfterMove = false;
        // The preview is reduced from 800 × 600 to 600 × 450. The caption and hint are read before
        // the mouse moves and again after two moves inside the picture.
        const bool closed = RunPreview(Picture(800, 600), 600, 450, [&](TfrmView* form) {
            GradientCaption* caption = form->frame()->caption();
            before = caption->caption();
            colourBefore = caption->fontColor();
            tip = form->ImageView->toolTip();
            QTest::mouseMove(form->ImageView, QPoint(20, 20));
            QTest::mouseMove(form->ImageView, QPoint(30, 25));
            after = caption->caption();
            colourAfter = caption->fontColor();
            shownAfterMove = form->isVisible();
            form->reject();
        });
        // RunPreview reports true because reject() closed the window inside the modal loop.
        QVERIFY(closed);
        QCOMPARE(before, title);
        QCOMPARE(colourBefore, QColor(Qt::white));
        QCOMPARE(tip, hint);
        QCOMPARE(after, closing);
        QCOMPARE(colourAfter, QColor(Qt::red));
        QVERIFY2(shownAfterMove, "a move does not close the preview");
    }

    // Ordinary keys, F2 next to F1, and Shift on its own; every one of them must close the
    // preview.
    void closesOnAnyKeyButF1_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("letter") << int(Qt::Key_A);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("F2") << int(Qt::Key_F2);
        QTest::newRow("Shift") << int(Qt::Key_Shift);
    }
    void closesOnAnyKeyButF1() {
        QFETCH(int, key);
        const bool closed = RunPreview(Picture(900, 600), 600, 400, [&](TfrmView* form) {
            QTest::keyClick(form, Qt::Key(key));
        });
        QVERIFY(closed);
        // None of these keys may open the about window.
        QCOMPARE(aboutCalls_, 0);
    }

    void f1OpensAboutAndStays() {
        bool open = false;
        const bool closed = RunPreview(Picture(900, 600), 600, 400, [&](TfrmView* form) {
            QTest::keyClick(form, Qt::Key_F1);
            // Read right after F1: the preview is still shown while the about handler has run
            // once.
            open = form->isVisible();
            form->reject();
        });
        QVERIFY(closed);
        QVERIFY(open);
        QCOMPARE(aboutCalls_, 1);
    }

    void closesOnAnyClick_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onPanel");
        QTest::newRow("left on the picture") << int(Qt::LeftButton) << false;
        QTest::newRow("right on the picture") << int(Qt::RightButton) << false;
        QTest::newRow("middle on the picture") << int(Qt::MiddleButton) << false;
        // The last row clicks at (3, 3) on the general panel, inside the bevel and outside the
        // picture.
        QTest::newRow("left on the bevel") << int(Qt::LeftButton) << true;
    }
    void closesOnAnyClick() {
        QFETCH(int, button);
        QFETCH(bool, onPanel);
        const bool closed = RunPreview(Picture(900, 600), 600, 400, [&](TfrmView* form) {
            if (onPanel)
                QTest::mouseClick(form->pnlGeneralPanel, Qt::MouseButton(button), {}, QPoint(3, 3));
            else
                QTest::mouseClick(form->ImageView, Qt::MouseButton(button));
        });
        QVERIFY(closed);
    }

    // The picture is let go when the window closes.
    void releasesPictureOnClose() {
        QPointer<TfrmView> seen;
        bool emptied = false;
        RunPreview(Picture(900, 600), 600, 400, [&](TfrmView* form) {
            seen = form;
            // Connected before Escape, so the pixmap is read as the dialog finishes. An empty
            // pixmap there shows that the picture was released on closing.
            QObject::connect(form, &QDialog::finished,
                             [&, form] { emptied = form->ImageView->pixmap().isNull(); });
            QTest::keyClick(form, Qt::Key_Escape);
        });
        QVERIFY(emptied);
        // The QPointer turns null once the closed window has been deleted.
        QVERIFY2(seen.isNull(), "the window is destroyed once closed");
    }

    // A fixed window: its menu moves and closes and has the about entry; a
    // double click on the caption opens the about window and closes nothing.
    void frame() {
        const bool closed = RunPreview(Picture(900, 600), 600, 400, [&](TfrmView* form) {
            // The menu must begin with "&Move" and the window must not be sizeable. aboutCalls_ is
            // passed in so that the caption's double click can be counted as opening the about
            // window.
            uitest::CheckFrame(form, {.menuStarts = {"&Move"}, .sizeable = false}, aboutCalls_);
            form->reject();
        });
        QVERIFY(closed);
    }

private:
    // How many times AboutProc was called; reset by init.
    int aboutCalls_ = 0;
};

int main(int argc, char** argv) {
    // Runs the tests on the 1024 × 768 screen that the preview's position depends on.
    return uitest::RunTests<BrowsingTest>(
        argc, argv,
        {.screen = {0, 0, ScreenWidth, ScreenHeight}, .programName = true, .cursors = true});
}

#include "tst_browsing.moc"
