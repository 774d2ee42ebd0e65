// The saving options window: the panel of each type, the commits of every
// control and when they are refused, the hints, texts in both languages, the
// keys, and use beside a running modal save dialog.

#include "UiTestSupport.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "settings/ZarnImageParameters.h"
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCheckBox.h"
#include "ui/ZarnCursor.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"
#include "workspace/WorkspaceGlobals.h"
#include "workspace/ZarnImageParametersForm.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace quorvel;

namespace {

using uitest::Shoot;

// A 1600x1000 screen handed to the test runner in main. The placeBeside rows use a work area of
// the same size.
constexpr int ScreenWidth = 1600, ScreenHeight = 1000;

// A checked box shows NoHint and an unchecked box shows YesHint: the tooltip names the state a
// click would give. The blanks at both ends are part of the expected text.
const QString NoHint = QStringLiteral(" click me to set “NO” ");
const QString YesHint = QStringLiteral(" click me to set “YES” ");

// The panels in the order of the format index.
QList<QWidget*> Panels(TfrmImgPrm* f) {
    // Index i holds the page of format i + 1, so format 3 (BMP) maps to pnlBmp at index 2.
    // panelOfEachType relies on this order.
    return {f->pnlGif, f->pnlJpg, f->pnlBmp, f->pnlPng, f->pnlWebp};
}

// Every control of every page.
QList<QWidget*> Controls(TfrmImgPrm* f) {
    // Every page's tab stops. lookOfTheWindow checks the focus policy of each one.
    return {f->rcbGif_Color, f->scbJpg,           f->rcbJpg_Lossless, f->cmbPng,
            f->rcbPng_Color, f->rcbWebp_Lossless, f->scbWebp,         f->rcbWebp_Color};
}

TZarnCheckBox* BoxOf(TfrmImgPrm* f, int format) {
    // Format 1 gives the GIF box. Every other value gives the PNG box.
    return format == 1 ? f->rcbGif_Color : f->rcbPng_Color;
}

bool& FieldOf(int format) {
    // Uses the same split as BoxOf and returns a reference, so callers read the live value in
    // ImageParams after each click.
    return format == 1 ? ImageParams.GifColor : ImageParams.PngColor;
}

bool SameParams(const tImageParams& a, const tImageParams& b) {
    // Compares only the JPEG quality, the PNG level and the two transparency flags. WebpParams and
    // JpgLossless are not part of it.
    return a.JpgQuality == b.JpgQuality && a.PngLevel == b.PngLevel && a.PngColor == b.PngColor &&
           a.GifColor == b.GifColor;
}

// A click delivered as the window system delivers it, so that modality applies.
void ClickThroughWindow(QWidget* target, QPoint at) {
    // Sends the click to the top-level window's handle at the target's position mapped into that
    // window, so it goes through the same modality checks as a real click. If the window has no
    // handle, QVERIFY leaves only this helper: the test is marked failed and no click is sent.
    QWidget* window = target->window();
    QVERIFY(window->windowHandle());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, at));
}

// The keyboard to a window, as the save dialog takes it back when shown.
bool GiveKeyboard(QWidget* window) {
    // Returns false if the window is not active before qWaitFor's default timeout.
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The object name of the control with the focus.
QString FocusName() {
    QWidget* w = QApplication::focusWidget();
    // An empty name means no widget has the focus.
    return w ? w->objectName() : QString();
}

// Bounding box of the pixels of a colour in the image.
QRect PixelsOf(const QImage& image, const QColor& color) {
    // Joins 1x1 rectangles of every pixel that equals the colour exactly. The result is an empty
    // QRect when none match, so the drawing must be free of antialiased edge pixels.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class ImgPrmTest : public QObject {
    Q_OBJECT
private slots:
    // F1, and whatever CheckFrame triggers, call AboutProc. Here it only counts the calls.
    void initTestCase() {
        CursorTable::instance().install();
        AboutProc = [this] { ++aboutCalls_; };
    }
    void init() {
        // frmImgPrm() gives the same form in every test, so each test starts with it closed and
        // with the shared values at their defaults. Otherwise a test's commits and language would
        // leak into the next one.
        frmImgPrm()->DialogClose();
        ImageParams = DefaultImageParams;
        WebpParams = {};
        LanguageIndex = 0;
        ComponentChanging = false;
        aboutCalls_ = 0;
    }

    void panelOfEachType_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("title");
        // BMP has no options: its row expects the form to stay hidden, and the title is not
        // checked.
        QTest::newRow("1 GIF") << 1 << true << "Graphics Interchange Format";
        QTest::newRow("2 JPEG") << 2 << true << "Joint Photographic Experts Group";
        QTest::newRow("3 BMP") << 3 << false << "";
        QTest::newRow("4 PNG") << 4 << true << "Portable Network Graphics";
        QTest::newRow("5 WebP") << 5 << true << "WebP Image";
    }
    void panelOfEachType() {
        QFETCH(int, index);
        QFETCH(bool, shown);
        QFETCH(QString, title);
        TfrmImgPrm* f = frmImgPrm();
        // No dialog is given to stand beside.
        f->DialogShow(std::uint8_t(index), nullptr);
        QCOMPARE(f->isVisible(), shown);
        if (!shown) return;
        QCOMPARE(f->formatIndex(), index);
        QCOMPARE(f->lblTitle->text(), title);
        const QList<QWidget*> panels = Panels(f);
        // Only the panel at index - 1 is visible. For example, index 4 shows pnlPng alone.
        for (int i = 0; i < panels.size(); ++i) QCOMPARE(panels[i]->isVisible(), i + 1 == index);
        Shoot(f, QStringLiteral("imgprm-%1.png").arg(index));
    }

    void bmpHidesAndPngComesBackWithItsValues() {
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(4, nullptr);
        // The form is active, so choosing index 3 in the list commits PngLevel 3 at once.
        f->cmbPng->setCurrentIndex(3);
        f->rcbPng_Color->setChecked(false);
        // Switching to BMP hides the form without closing it, so it is still active.
        f->DialogTypeChange(3);
        QVERIFY(!f->isVisible());
        QVERIFY(f->activated()); // a type change is no close
        f->DialogTypeChange(4);
        QVERIFY(f->isVisible());
        QVERIFY(f->pnlPng->isVisible());
        // The PNG page comes back with the values chosen before, and they are already in
        // ImageParams.
        QCOMPARE(f->cmbPng->currentIndex(), 3);
        QVERIFY(!f->rcbPng_Color->isChecked());
        QCOMPARE(ImageParams.PngLevel, 3);
        QCOMPARE(ImageParams.PngColor, false);
        // Another type leaves the title of the last one.
        f->DialogTypeChange(7);
        // Format 7 has no page. The title stays PNG's, but formatIndex still records 7.
        QCOMPARE(f->lblTitle->text(), QStringLiteral("Portable Network Graphics"));
        QCOMPARE(f->formatIndex(), 7);
    }

    void controlsLoadFromImageParams() {
        // The checks below show the field order: JpgQuality 30, PngLevel 2, PngColor false,
        // GifColor true.
        ImageParams = tImageParams{30, 2, false, true};
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(2, nullptr);
        QCOMPARE(f->scbJpg->value(), 30);
        QCOMPARE(f->lblJpg->text(), QStringLiteral("30"));
        // Ten entries, levels 0 to 9. Each entry's index equals its level.
        QCOMPARE(f->cmbPng->count(), 10);
        QCOMPARE(f->cmbPng->currentIndex(), 2);
        QVERIFY(f->rcbGif_Color->isChecked());
        QVERIFY(!f->rcbPng_Color->isChecked());
        QCOMPARE(f->rcbGif_Color->toolTip(), NoHint);
        QCOMPARE(f->rcbPng_Color->toolTip(), YesHint);
        // Both boxes get the same width, so the PNG box is sized by the same rule as the GIF box.
        QCOMPARE(f->rcbPng_Color->width(), f->rcbGif_Color->width());
        // Room for the text in bold, the GIF box's look under the pointer.
        QFont bold = f->rcbGif_Color->font();
        bold.setBold(true);
        // The box is exactly as wide as its text in bold plus 20 pixels, so the text still fits
        // when it turns bold under the pointer.
        QCOMPARE(f->rcbGif_Color->width(), TextPixelWidth(f->rcbGif_Color->text(), bold) + 20);
        // Loading stores nothing new.
        QVERIFY(SameParams(ImageParams, tImageParams{30, 2, false, true}));
        // Showing again while shown: filling the level list commits neither its
        // empty state nor the transparency box's state from before.
        f->DialogShow(4, nullptr);
        QVERIFY(f->activated());
        {
            // The blocker keeps the checked state from being committed. ImageParams.PngColor stays
            // false while the box shows true, so the next show must reload the box from
            // ImageParams.
            const QSignalBlocker quiet(f->rcbPng_Color);
            f->rcbPng_Color->setChecked(true);
        }
        // Set directly, not through the list, so only a reload can bring the list to 9.
        ImageParams.PngLevel = 9;
        f->DialogShow(4, nullptr);
        QCOMPARE(f->cmbPng->currentIndex(), 9);
        QCOMPARE(ImageParams.PngLevel, 9);
        QCOMPARE(ImageParams.PngColor, false);
        QVERIFY(!f->rcbPng_Color->isChecked());
    }

    // Rows: shown, closed after being shown, and shown while ComponentChanging is set.
    void scrollBarSetsQualityAtOnce_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("shown") << true << false;
        QTest::newRow("hidden after close") << false << false;
        QTest::newRow("while the main window commits") << true << true;
    }
    // Unlike the boxes and the level list in changesAreDroppedWhenNotActivated, the JPEG scroll
    // bar commits in every row: shown, closed, or during a main-window commit.
    void scrollBarSetsQualityAtOnce() {
        QFETCH(bool, shown);
        QFETCH(bool, guarded);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(2, nullptr);
        if (!shown) f->DialogClose();
        ComponentChanging = guarded;
        f->scbJpg->setValue(30);
        QCOMPARE(ImageParams.JpgQuality, 30);
        QCOMPARE(f->lblJpg->text(), QStringLiteral("30"));
        // A page step adds 10: 30 becomes 40.
        f->scbJpg->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(ImageParams.JpgQuality, 40);
        QCOMPARE(f->lblJpg->text(), QStringLiteral("40"));
        // The commit neither sets nor clears ComponentChanging.
        QCOMPARE(ComponentChanging, guarded);
    }

    void levelListSetsPngLevel_data() {
        QTest::addColumn<int>("level");
        // The two ends and one middle level.
        for (int level : {0, 1, 5, 9}) QTest::newRow(qPrintable(QString::number(level))) << level;
    }
    void levelListSetsPngLevel() {
        QFETCH(int, level);
        TfrmImgPrm* f = frmImgPrm();
        // The starting level differs from the one to be chosen (7 when 5 is chosen, 5 otherwise),
        // so the click always changes the index and its commit can be seen.
        ImageParams.PngLevel = level == 5 ? 7 : 5;
        f->DialogShow(4, nullptr);
        // Chosen in the dropped list as a user does.
        f->cmbPng->showPopup();
        QAbstractItemView* view = f->cmbPng->view();
        // The drop-down list opens on its own schedule, so the check retries until it is visible.
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(f->cmbPng->model()->index(level, 0));
        QVERIFY(!item.isEmpty());
        // Every entry has the fixed height LevelItemHeight.
        QCOMPARE(item.height(), TfrmImgPrm::LevelItemHeight);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(f->cmbPng->currentIndex(), level);
        QCOMPARE(ImageParams.PngLevel, level);
    }

    void checkBoxTogglesItsFieldAndHint_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("GIF") << 1;
        QTest::newRow("PNG") << 4;
    }
    void checkBoxTogglesItsFieldAndHint() {
        QFETCH(int, format);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(std::uint8_t(format), nullptr);
        TZarnCheckBox* box = BoxOf(f, format);
        // DefaultImageParams, restored by init, has both transparency boxes checked.
        QVERIFY(box->isChecked());
        QCOMPARE(box->toolTip(), NoHint);
        QCOMPARE(box->statusTip(), QString());

        // The click at x 6, halfway down, falls on the box's indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(FieldOf(format), false);
        QCOMPARE(box->toolTip(), YesHint);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(FieldOf(format), true);
        QCOMPARE(box->toolTip(), NoHint);
        // A commit from the box leaves ComponentChanging false.
        QCOMPARE(ComponentChanging, false);

        // The box of the type not shown commits nothing.
        TZarnCheckBox* other = BoxOf(f, format == 1 ? 4 : 1);
        // The box of the page not shown is unchecked, and its field keeps true.
        other->setChecked(false);
        QCOMPARE(FieldOf(format == 1 ? 4 : 1), true);
    }

    // Four states in which the form must not commit the boxes or the level list.
    void changesAreDroppedWhenNotActivated_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("never shown") << "new";
        QTest::newRow("closed by the save dialog") << "closed";
        QTest::newRow("closed by Escape") << "escape";
        QTest::newRow("main window committing") << "guarded";
    }
    void changesAreDroppedWhenNotActivated() {
        QFETCH(QString, state);
        // A fresh form, not the shared one, so "never shown" holds. It is destroyed when the test
        // ends.
        TfrmImgPrm fresh;
        TfrmImgPrm* f = &fresh;
        for (int format : {1, 4}) {
            if (state == QLatin1String("new")) {
                // ViewTabSheet switches to the page without activating the form.
                f->ViewTabSheet(std::uint8_t(format));
            } else {
                f->DialogShow(std::uint8_t(format), nullptr);
                QVERIFY(f->activated());
                if (state == QLatin1String("closed")) f->DialogClose();
                if (state == QLatin1String("escape")) QTest::keyClick(f, Qt::Key_Escape);
                // The form stays active here, but ComponentChanging set by the main window blocks
                // these commits.
                if (state == QLatin1String("guarded")) ComponentChanging = true;
            }
            const tImageParams before = ImageParams;
            // Both changes would commit on an active form. SameParams shows that neither did.
            BoxOf(f, format)->toggle();
            f->cmbPng->setCurrentIndex(1);
            QVERIFY(SameParams(ImageParams, before));
            QCOMPARE(ComponentChanging, state == QLatin1String("guarded"));
            // Cleared each round, so the next format's DialogShow runs without the guard.
            ComponentChanging = false;
        }
    }

    void keysAndCaption() {
        TfrmImgPrm* f = frmImgPrm();
        ImageParams.JpgQuality = 55;
        f->DialogShow(2, nullptr);
        // F1 calls AboutProc once and leaves the window shown.
        QTest::keyClick(f, Qt::Key_F1);
        QCOMPARE(aboutCalls_, 1);
        QVERIFY(f->isVisible());
        // CheckFrame, given the caption point and the counter, must lead to exactly one more
        // AboutProc call.
        uitest::CheckFrame(f, {.captionPoint = {30, 5}}, aboutCalls_);
        QCOMPARE(aboutCalls_, 2);
        QTest::keyClick(f, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        // Escape hides the form and deactivates it, and it leaves the committed quality as it was.
        QVERIFY(!f->activated());
        QCOMPARE(ImageParams.JpgQuality, 55);
        // Showing again is a first activation again.
        f->Frame->caption()->setCaption(QString());
        // A type change on a closed form shows it again, and this counts as a first activation.
        f->DialogTypeChange(2);
        QCOMPARE(f->Frame->caption()->caption(), QStringLiteral(" Image saving options"));
    }

    void lookOfTheWindow() {
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(1, nullptr);
        // Stays on top as a tool window, both while shown and after a close.
        QVERIFY(f->isTopmost());
        QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(f->windowFlags() & Qt::Tool);
        // Neither window menu nor close button.
        QVERIFY(!f->Frame->hasSystemMenuStyle());
        QVERIFY(!f->Frame->caption()->closeButton()->isVisible());
        // The client area is 313 pixels wide.
        QCOMPARE(f->Frame->clientRect().width(), 313);
        QCOMPARE(f->lblTitle->height(), 22);
        QCOMPARE(f->lblTitle->font().pixelSize(), 19);
        QVERIFY(f->lblTitle->font().bold());
        QCOMPARE(f->cmbPng->font().pixelSize(), 15);
        // 11 visible rows is more than the 10 levels, so the whole list drops without a scroll
        // bar.
        QCOMPARE(f->cmbPng->maxVisibleItems(), 11);
        // Every control is a tab stop that a click does not focus.
        for (QWidget* w : Controls(f)) QCOMPARE(w->focusPolicy(), Qt::TabFocus);
        // The PNG panel's controls where they belong, whole.
        f->DialogTypeChange(4);
        QVERIFY(f->cmbPng->isVisible());
        // The list starts 5 pixels after the level label's last pixel (QRect::right() is that last
        // pixel, so +1 is the first free one), at y 0, 95x24.
        QCOMPARE(f->cmbPng->geometry(),
                 QRect(f->lblPng_Level->geometry().right() + 1 + 5, 0, 95, 24));
        QVERIFY(f->pnlPng_Level->rect().contains(f->cmbPng->geometry()));
        // The PNG box is 32 pixels down its panel and the GIF box 15 pixels down its panel, both
        // at the left edge.
        QCOMPARE(f->rcbPng_Color->mapTo(f->pnlPng, QPoint()), QPoint(0, 32));
        QCOMPARE(f->rcbGif_Color->mapTo(f->pnlGif, QPoint()), QPoint(0, 15));
        QVERIFY(f->pnlPng->rect().contains(f->rcbPng_Color->geometry()));
        // The level label is at least as wide as its text.
        QVERIFY(f->lblPng_Level->width() >=
                TextPixelWidth(f->lblPng_Level->text(), f->lblPng_Level->font()));
        // Still on top after a close.
        f->DialogClose();
        QVERIFY(f->isTopmost());
    }

    void lookOfTheControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("color");
        // The colours named in the rows, as RGB: maroon, navy and purple at half intensity.
        const QColor maroon(0x80, 0, 0), navy(0, 0, 0x80), purple(0x80, 0, 0x80);
        QTest::newRow("form") << "frmImgPrm"
                              << "MS Sans Serif" << 11 << false << QColor(Qt::black);
        QTest::newRow("lblTitle") << "lblTitle"
                                  << "Times New Roman" << 19 << true << purple;
        QTest::newRow("rcbGif_Color") << "rcbGif_Color"
                                      << "Times New Roman" << 16 << false << QColor(Qt::blue);
        QTest::newRow("lblJpg_Low") << "lblJpg_Low"
                                    << "MS Sans Serif" << 11 << false << maroon;
        QTest::newRow("lblJpg") << "lblJpg"
                                << "Tahoma" << 21 << true << navy;
        QTest::newRow("lblJpg_High") << "lblJpg_High"
                                     << "MS Sans Serif" << 11 << false << maroon;
        QTest::newRow("lblJpg_Title") << "lblJpg_Title"
                                      << "MS Sans Serif" << 11 << false << QColor(Qt::blue);
        QTest::newRow("lblPng_Level") << "lblPng_Level"
                                      << "MS Sans Serif" << 11 << false << maroon;
        QTest::newRow("cmbPng") << "cmbPng"
                                << "Tahoma" << 15 << true << QColor(Qt::black);
        QTest::newRow("rcbPng_Color") << "rcbPng_Color"
                                      << "Times New Roman" << 16 << false << QColor(Qt::blue);
        QTest::newRow("caption") << "caption"
                                 << "Times New Roman" << 16 << true << QColor(Qt::yellow);
    }
    void lookOfTheControls() {
        QFETCH(QString, control);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(QColor, color);
        TfrmImgPrm* f = frmImgPrm();
        const QHash<QString, QWidget*> controls{{"frmImgPrm", f},
                                                {"lblTitle", f->lblTitle},
                                                {"rcbGif_Color", f->rcbGif_Color},
                                                {"lblJpg_Low", f->lblJpg_Low},
                                                {"lblJpg", f->lblJpg},
                                                {"lblJpg_High", f->lblJpg_High},
                                                {"lblJpg_Title", f->lblJpg_Title},
                                                {"lblPng_Level", f->lblPng_Level},
                                                {"cmbPng", f->cmbPng},
                                                {"rcbPng_Color", f->rcbPng_Color},
                                                {"caption", f->Frame->caption()}};
        // An unknown name gives nullptr, which fails here instead of being dereferenced.
        QWidget* w = controls.value(control);
        QVERIFY(w);
        QCOMPARE(w->font().family(), family);
        QCOMPARE(w->font().pixelSize(), pixels);
        QCOMPARE(w->font().bold(), bold);
        // The colour is read from a different place for each kind: the caption's own font colour,
        // the list's Text role (its entry text), and WindowText for every other control.
        if (w == f->Frame->caption())
            QCOMPARE(f->Frame->caption()->fontColor(), color);
        else if (w == f->cmbPng)
            QCOMPARE(w->palette().color(QPalette::Text), color);
        else
            QCOMPARE(w->palette().color(QPalette::WindowText), color);
    }

    // Under the pointer both boxes turn teal; only the GIF box turns bold.
    void checkBoxesUnderThePointer_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("boldUnderPointer");
        QTest::newRow("GIF") << 1 << true;
        QTest::newRow("PNG") << 4 << false;
    }
    void checkBoxesUnderThePointer() {
        QFETCH(int, format);
        QFETCH(bool, boldUnderPointer);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(std::uint8_t(format), nullptr);
        TZarnCheckBox* box = BoxOf(f, format);
        // Local position (3,3), with the matching global position, as a real entry would have.
        QEnterEvent enter(QPointF(3, 3), box->mapToGlobal(QPointF(3, 3)),
                          box->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(box, &enter);
        // Teal is RGB (0, 128, 128).
        QCOMPARE(box->fontColor(), QColor(0x00, 0x80, 0x80));
        QCOMPARE(box->font().bold(), boldUnderPointer);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box, &leave);
        QCOMPARE(box->fontColor(), QColor(Qt::blue));
        QVERIFY(!box->font().bold());
        // The hovered text still fits the box, in either language.
        for (int language : {0, 1}) {
            LanguageIndex = std::uint8_t(language);
            // Showing again after the language change reloads the texts, so the box's text is the
            // one measured.
            f->DialogShow(std::uint8_t(format), nullptr);
            QApplication::sendEvent(box, &enter);
            // The room for the text is the box's width minus the style's indicator width and the
            // spacing between indicator and label.
            const int room =
                box->width() - box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
                box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room,
                     qPrintable(box->text()));
            QEvent leaving(QEvent::Leave);
            QApplication::sendEvent(box, &leaving);
        }
        // Set back to English for the tests that follow.
        LanguageIndex = 0;
    }

    void textsInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts"); // caption, box, low, high, title, level, none, best
        QTest::addColumn<QString>("hint");
        QTest::newRow("English")
            << 0 << QStringList{" Image saving options", "Save color transparency", "Low",  "High",
                                "Compression quality  ", "Compression level",       "None", "Best"}
            << NoHint;
        QTest::newRow("Russian") << 1
                                 << QStringList{" Опции сохранения изображения",
                                                "Сохранить прозрачность цвета",
                                                "Низкое",
                                                "Высокое",
                                                "Качество сжатия  ",
                                                "Степень сжатия",
                                                "Нет",
                                                "Лучшее"}
                                 << QStringLiteral(" нажмите здесь, чтобы установить “НЕТ” ");
    }
    void textsInBothLanguages() {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        QFETCH(QString, hint);
        LanguageIndex = std::uint8_t(language);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(2, nullptr);
        // In the same order as the row's list: caption, GIF box, scale ends, title, level label,
        // first and last levels.
        const QStringList shown{f->Frame->caption()->caption(), f->rcbGif_Color->text(),
                                f->lblJpg_Low->text(),          f->lblJpg_High->text(),
                                f->lblJpg_Title->text(),        f->lblPng_Level->text(),
                                f->cmbPng->itemText(0),         f->cmbPng->itemText(9)};
        QCOMPARE(shown, texts);
        // The PNG box shares the GIF box's text.
        QCOMPARE(f->rcbPng_Color->text(), texts[1]);
        QCOMPARE(f->rcbGif_Color->toolTip(), hint);
        QCOMPARE(f->rcbPng_Color->toolTip(), hint);
        // Only the two end levels are words. Each level between them shows its number.
        QCOMPARE(f->cmbPng->itemText(4), QStringLiteral("4"));
        // The low end starts above the left end of the scroll bar.
        QCOMPARE(f->lblJpg_Disp->width(), f->lblJpg_Title->width());
        // The low end's text starts at the scroll bar's left edge.
        QCOMPARE(f->lblJpg_Low->mapTo(f, QPoint()).x(), f->scbJpg->mapTo(f, QPoint()).x());
        Shoot(f, QStringLiteral("imgprm-jpeg-%1.png").arg(language ? "ru" : "en"));
    }

    // WebP's page: loaded from WebpParams, the scroll bar and the lossless box
    // commit into them, in either language, and nothing else changes.
    void webpPanel_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("lossless");
        QTest::newRow("English") << 0 << "Lossless";
        QTest::newRow("Russian") << 1 << QStringLiteral("Без потерь");
    }
    void webpPanel() {
        QFETCH(int, language);
        QFETCH(QString, lossless);
        LanguageIndex = std::uint8_t(language);
        // The checks below show the order: Quality 75, Lossless false.
        WebpParams = {75, false};
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(5, nullptr);
        QVERIFY(f->pnlWebp->isVisible());
        QCOMPARE(f->scbWebp->value(), 75);
        QCOMPARE(f->lblWebp->text(), QStringLiteral("75"));
        QCOMPARE(f->rcbWebp_Lossless->text(), lossless);
        QVERIFY(!f->rcbWebp_Lossless->isChecked());
        // WebP's scale title is the same text as JPEG's.
        QCOMPARE(f->lblWebp_Title->text(), f->lblJpg_Title->text());
        // The scale's low end starts above the scroll bar, the box fits its bold text.
        QCOMPARE(f->lblWebp_Low->mapTo(f, QPoint()).x(), f->scbWebp->mapTo(f, QPoint()).x());
        QFont bold = f->rcbWebp_Lossless->font();
        bold.setBold(true);
        // At least the room that the GIF box is given exactly: bold text plus 20.
        QVERIFY(f->rcbWebp_Lossless->width() >=
                TextPixelWidth(f->rcbWebp_Lossless->text(), bold) + 20);
        // The bold text ends well before the low end's text begins.
        const QStyle* style = f->rcbWebp_Lossless->style();
        // The bold text ends after the box's left edge, the indicator, the spacing and the text's
        // width. The low end's text begins after its label's margin. At least 6 pixels must lie
        // between them.
        const int textEnd = f->rcbWebp_Lossless->mapTo(f, QPoint()).x() +
                            style->pixelMetric(QStyle::PM_IndicatorWidth) +
                            style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                            TextPixelWidth(f->rcbWebp_Lossless->text(), bold);
        const int lowStart = f->lblWebp_Low->mapTo(f, QPoint()).x() + f->lblWebp_Low->margin();
        QVERIFY2(lowStart - textEnd >= 6,
                 qPrintable(QStringLiteral("%1 to %2").arg(textEnd).arg(lowStart)));

        // A page step of 10: 75 becomes 85.
        f->scbWebp->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(WebpParams.Quality, 85);
        QCOMPARE(f->lblWebp->text(), QStringLiteral("85"));
        QTest::mouseClick(f->rcbWebp_Lossless, Qt::LeftButton, {},
                          QPoint(6, f->rcbWebp_Lossless->height() / 2));
        QVERIFY(WebpParams.Lossless);
        // The WebP commits leave ImageParams at the defaults that init set.
        QVERIFY(SameParams(ImageParams, DefaultImageParams));
        Shoot(f, QStringLiteral("imgprm-webp-%1.png").arg(language ? "ru" : "en"));

        // Shown for another type, the box commits nothing.
        f->DialogShow(4, nullptr);
        // Now on the PNG page, unchecking WebP's box commits nothing.
        f->rcbWebp_Lossless->setChecked(false);
        QVERIFY(WebpParams.Lossless);
        LanguageIndex = 0;
    }

    // A block too large for a WebP file: WebP's page says so in place of its
    // options as soon as the type is shown; a block that fits has them back.
    void webpTooLarge_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("first"); // the reason's first line
        QTest::newRow("English") << 0 << "The selection is 16401 x 2 pixels:";
        QTest::newRow("Russian") << 1 << QStringLiteral("Выделение — 16401 x 2 пикселей:");
    }
    void webpTooLarge() {
        QFETCH(int, language);
        QFETCH(QString, first);
        LanguageIndex = std::uint8_t(language);
        TfrmImgPrm* f = frmImgPrm();
        // 16401 pixels wide, which is past the 16383 limit named in the second line of the reason.
        f->SetSelectionSize({16401, 2});
        f->DialogShow(5, nullptr);
        QVERIFY(f->lblWebp_TooLarge->isVisible());
        QVERIFY(!f->scbWebp->isVisible());
        QVERIFY(!f->rcbWebp_Lossless->isVisible());
        const QStringList lines = f->lblWebp_TooLarge->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], first);
        QVERIFY(lines[1].contains(QStringLiteral("16383 x 16383")));
        // Every line on the page.
        QVERIFY(f->lblWebp_TooLarge->heightForWidth(f->lblWebp_TooLarge->width()) <=
                f->lblWebp_TooLarge->height());
        Shoot(f, QStringLiteral("imgprm-webp-too-large-%1.png").arg(language ? "ru" : "en"));

        // The other types keep their options.
        f->DialogTypeChange(4);
        QVERIFY(f->cmbPng->isVisible());
        f->DialogTypeChange(5);
        QVERIFY(f->lblWebp_TooLarge->isVisible());

        // Exactly 16383 x 16383 fits, so the limit includes its bound. A new size takes effect on
        // the shown page at once, with no new DialogShow.
        f->SetSelectionSize({16383, 16383});
        QVERIFY(!f->lblWebp_TooLarge->isVisible());
        QVERIFY(f->scbWebp->isVisible());
        QVERIFY(f->rcbWebp_Lossless->isVisible());
        f->DialogClose();
        // Cleared so that later WebP tests see their options.
        f->SetSelectionSize({});
        LanguageIndex = 0;
    }

    void levelListDrawing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("left"); // at x 7, else ending 4 pixels from the right
        QTest::addColumn<bool>("selected");
        // None is red and Best is navy, both starting from the left. The numbered levels are black
        // and end near the right.
        QTest::newRow("None") << 0 << QColor(Qt::red) << true << false;
        QTest::newRow("1") << 1 << QColor(Qt::black) << false << false;
        QTest::newRow("8 selected") << 8 << QColor(Qt::black) << false << true;
        QTest::newRow("Best") << 9 << QColor(0, 0, 128) << true << false;
        QTest::newRow("Best selected") << 9 << QColor(0, 0, 128) << true << true;
    }
    void levelListDrawing() {
        QFETCH(int, index);
        QFETCH(QColor, color);
        QFETCH(bool, left);
        QFETCH(bool, selected);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(4, nullptr);
        // A rectangle 18 pixels down a larger white image, so pixels outside it can be checked to
        // stay white. Its width, 95, is the list's width.
        const QRect rect(0, 18, 95, TfrmImgPrm::LevelItemHeight);
        QImage image(95, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // Antialiasing is off for both painter and font, so every text pixel has exactly the
            // entry's colour for PixelsOf to find.
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            QFont font = f->cmbPng->font();
            font.setStyleStrategy(QFont::NoAntialias);
            painter.setFont(font);
            f->ComboBoxDrawItem(painter, index, rect, selected);
        }
        // The background is the palette's Highlight when the entry is selected, and pale yellow
        // otherwise.
        const QColor background =
            selected ? f->cmbPng->palette().color(QPalette::Highlight) : QColor(0xFF, 0xFF, 0xE1);
        QCOMPARE(image.pixelColor(rect.left() + 1, rect.top()), background);
        QCOMPARE(image.pixelColor(rect.right(), rect.bottom()), background);
        QCOMPARE(image.pixelColor(0, rect.top() - 1), QColor(Qt::white)); // only its rectangle
        const QRect text = PixelsOf(image, color);
        QVERIFY2(!text.isEmpty(), "no text in the entry's colour");
        QVERIFY(rect.contains(text));
        if (left) {
            // A range of 7 to 9 allows for the glyph's side bearing.
            QVERIFY2(text.left() >= 7 && text.left() <= 9,
                     qPrintable(QString::number(text.left())));
        } else {
            // With the rectangle 95 wide, right() is 94 and end is 90, so the text must end
            // between x 87 and 90.
            const int end = rect.right() - 4;
            QVERIFY2(text.right() <= end && text.right() >= end - 3,
                     qPrintable(QString::number(text.right())));
        }
        QVERIFY(text.top() - rect.top() < 6); // written from the top
    }

    void placeBeside_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        // Every row except the last uses the 1600x1000 screen and a 320x110 window, with 4 pixels
        // between owner and window.
        const QRect area(0, 0, 1600, 1000);
        const QSize size(320, 110);
        // The window sits right of the owner at 100 + 600 + 4 = 704, with the owner's top.
        QTest::newRow("right") << area << QRect(100, 200, 600, 400) << size << QPoint(704, 200);
        // There is no room right of 1580, so the window goes left: 1000 - 320 - 4 = 676.
        QTest::newRow("left") << area << QRect(1000, 200, 580, 400) << size << QPoint(676, 200);
        // The owner spans 200..1499, leaving no room for 324 on either side, so the window goes
        // below: 100 + 600 + 4 = 704.
        QTest::newRow("below") << area << QRect(200, 100, 1300, 600) << size << QPoint(200, 704);
        // There is room neither beside nor below (950 + 4 + 110 > 1000), so the window goes above:
        // 300 - 110 - 4 = 186.
        QTest::newRow("above") << area << QRect(200, 300, 1300, 650) << size << QPoint(200, 186);
        // Right has 200 pixels and left 100, and neither fits 324. The roomier right side wins,
        // and x is held at 1600 - 320 = 1280.
        QTest::newRow("nowhere: right side, kept inside")
            << area << QRect(100, 50, 1300, 940) << size << QPoint(1280, 50);
        // Left has 250 pixels and right 50, so left wins, held at x 0.
        QTest::newRow("nowhere: left side is roomier")
            << area << QRect(250, 50, 1300, 940) << size << QPoint(0, 50);
        // Placed right at x 704, but a top of 940 would run past the bottom, so y becomes 1000 -
        // 110 = 890.
        QTest::newRow("right, low owner: lifted into the area")
            << area << QRect(100, 940, 600, 400) << size << QPoint(704, 890);
        // x is 90 + 600 + 4 = 694, and y 20 is raised to the area's top of 30.
        QTest::newRow("work area not at 0,0")
            << QRect(100, 30, 1500, 970) << QRect(90, 20, 600, 400) << size << QPoint(694, 30);
    }
    void placeBeside() {
        QFETCH(QRect, area);
        QFETCH(QRect, owner);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        // TRect takes QRect's right() and bottom(), which are the last pixels inside the
        // rectangle.
        const TPoint p =
            PlaceBeside(WorkArea{area.left(), area.top(), area.width(), area.height()},
                        TRect{owner.left(), owner.top(), owner.right(), owner.bottom()},
                        size.width(), size.height(), TfrmImgPrm::BesideGap);
        QCOMPARE(QPoint(p.X, p.Y), expected);
    }

    // The real case: a modal file dialog runs its own loop; the options window
    // beside it must take clicks and keys while an ordinary window is blocked.
    void usableBesideTheModalSaveDialog() {
        ImageParams.JpgQuality = 50;
        QFileDialog dialog(nullptr, QStringLiteral("Save"), QDir::tempPath());
        // A Qt dialog, not the platform's, so it runs in this process and its parts can be found
        // by name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.resize(600, 400);
        // An ordinary window shown before the modal dialog starts. It must reject clicks while the
        // dialog runs.
        QWidget blocked;
        auto* blockedBox = new QCheckBox(QStringLiteral("blocked"), &blocked);
        blockedBox->setGeometry(0, 0, 100, 20);
        blocked.resize(100, 20);
        blocked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&blocked));

        bool ran = false;
        // A zero-delay timer whose context is the dialog. It fires only after exec() has entered
        // the dialog's loop, so the whole body runs inside that modal loop.
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            // Whatever fails below, the dialog's loop must end.
            const auto closeDialog = qScopeGuard([&dialog] { dialog.reject(); });
            TfrmImgPrm* f = frmImgPrm();
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            // Passing the dialog attaches the form to it, which the next checks confirm.
            f->DialogShow(2, &dialog);
            QVERIFY(f->isVisible());
            QCOMPARE(f->attachedDialog(), &dialog);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            // The file name box keeps the keyboard (the offscreen platform
            // activates every window it shows).
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                QCOMPARE(QApplication::activeWindow(), &dialog);
            // Beside the dialog, not over it.
            QVERIFY(!f->frameGeometry().intersects(dialog.frameGeometry()));
            QVERIFY(WorkAreaRect().contains(f->frameGeometry()));

            // The scroll bar's left arrow lowers the quality by one.
            QStyleOptionSlider option;
            option.initFrom(f->scbJpg);
            option.orientation = Qt::Horizontal;
            option.minimum = 0;
            option.maximum = 100;
            option.sliderPosition = option.sliderValue = f->scbJpg->value();
            option.singleStep = 1;
            option.pageStep = 10;
            const QRect subLine = f->scbJpg->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, f->scbJpg);
            QVERIFY(!subLine.isEmpty());
            ClickThroughWindow(f->scbJpg, subLine.center());
            // The left arrow lowers the quality by one step: 50 becomes 49.
            QCOMPARE(ImageParams.JpgQuality, 49);
            QCOMPARE(f->lblJpg->text(), QStringLiteral("49"));

            // A type change, then the GIF box.
            f->DialogTypeChange(1);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            ClickThroughWindow(f->rcbGif_Color, QPoint(6, f->rcbGif_Color->height() / 2));
            QCOMPARE(ImageParams.GifColor, false);

            // The level list drops and takes a choice.
            f->DialogTypeChange(4);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            // A click 8 pixels from the list's right end, 12 pixels down, opens the drop-down.
            ClickThroughWindow(f->cmbPng, QPoint(f->cmbPng->width() - 8, 12));
            QAbstractItemView* view = f->cmbPng->view();
            QTRY_VERIFY(view->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(view->window()));
            ClickThroughWindow(view->viewport(),
                               view->visualRect(f->cmbPng->model()->index(2, 0)).center());
            QTRY_VERIFY(!view->isVisible());
            QCOMPARE(ImageParams.PngLevel, 2);

            // An ordinary window is blocked: the check above is meaningful.
            ClickThroughWindow(blockedBox, QPoint(6, 10));
            // The blocked window's box is still unchecked, so the clicks above got through only
            // because of the form's own standing beside the dialog.
            QVERIFY(!blockedBox->isChecked());

            // Escape hides the options; the dialog stays open.
            QTest::keyClick(f->windowHandle(), Qt::Key_Escape);
            QVERIFY(!f->isVisible());
            QVERIFY(dialog.isVisible());
            // Escape hides the form but keeps what it committed.
            QCOMPARE(ImageParams.GifColor, false);
        });
        // Blocks until the scope guard in the timer's lambda rejects the dialog.
        dialog.exec();
        QVERIFY(ran);
        // The dialog closed without a DialogClose: the window is no longer its own.
        TfrmImgPrm* f = frmImgPrm();
        QVERIFY(!f->isVisible());
        // The dialog's end alone detaches the form: no attached dialog, no parent, hidden, with
        // the quality 49 kept.
        QCOMPARE(f->attachedDialog(), nullptr);
        QCOMPARE(f->parentWidget(), nullptr);
        QCOMPARE(ImageParams.JpgQuality, 49);
    }

    // F6 takes the keyboard from the save dialog into the options window, on the
    // page's first control; Tab and Shift+Tab go round the page's controls only;
    // F6 again hands it back to the dialog's control that had it.
    void keyboardFromTheSaveDialog_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("order");
        // Each page's tab stops, first to last. WebP's page starts at its lossless box.
        QTest::newRow("GIF") << 1 << QStringList{"rcbGif_Color"};
        QTest::newRow("JPEG") << 2 << QStringList{"scbJpg", "rcbJpg_Lossless"};
        QTest::newRow("PNG") << 4 << QStringList{"cmbPng", "rcbPng_Color"};
        QTest::newRow("WebP") << 5 << QStringList{"rcbWebp_Lossless", "scbWebp", "rcbWebp_Color"};
    }
    void keyboardFromTheSaveDialog() {
        QFETCH(int, format);
        QFETCH(QStringList, order);
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            f->DialogShow(std::uint8_t(format), &dialog);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QVERIFY(GiveKeyboard(&dialog));
            QWidget* dialogFocus = QApplication::focusWidget();
            QVERIFY(dialogFocus && dialog.isAncestorOf(dialogFocus));

            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QTRY_COMPARE(QApplication::activeWindow(), f);
            QCOMPARE(FocusName(), order.first());
            // i runs to size, so the last Tab wraps to the first control through i % size. For
            // JPEG, Tab goes to rcbJpg_Lossless and then back to scbJpg; GIF's single box keeps
            // the focus.
            for (int i = 1; i <= order.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(FocusName(), order[i % order.size()]);
            }
            // Shift+Tab from the first control wraps to the last one.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(FocusName(), order.last());

            QTest::keyClick(QApplication::focusWidget(), TfrmImgPrm::SwitchKey);
            QTRY_COMPARE(QApplication::activeWindow(), &dialog);
            // The dialog gets back the very widget that had the focus.
            QCOMPARE(QApplication::focusWidget(), dialogFocus);
            // Back in, on the control it left.
            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QTRY_COMPARE(QApplication::activeWindow(), f);
            // The last control focused in the form is remembered: after the Shift+Tab above, that
            // is the page's last one.
            QCOMPARE(FocusName(), order.last());

            // No part of Qt's dialog keeps the key for itself.
            for (const char* part :
                 {"listView", "treeView", "sidebar", "fileTypeCombo", "lookInCombo"}) {
                QVERIFY(GiveKeyboard(&dialog));
                auto* w = dialog.findChild<QWidget*>(QLatin1String(part));
                QVERIFY2(w, part);
                // A part that is hidden in the dialog's current state cannot take the key, so it
                // is skipped.
                if (!w->isVisible()) continue;
                w->setFocus(Qt::TabFocusReason);
                QTest::keyClick(w, TfrmImgPrm::SwitchKey);
                // The part's name is given in the failure message, which shows which part kept the
                // key.
                QVERIFY2(QTest::qWaitFor([f] { return QApplication::activeWindow() == f; }), part);
            }
        });
    }

    // The controls work from the keyboard: the scale's arrows, the list's
    // arrows, Space on a box.
    void controlsByKeys() {
        ImageParams.JpgQuality = 50;
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            f->DialogShow(2, &dialog);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QVERIFY(GiveKeyboard(&dialog));
            QTest::keyClick(QApplication::focusWidget(), TfrmImgPrm::SwitchKey);
            // F6 lands on the first JPEG control, the scale.
            QTRY_COMPARE(QApplication::focusWidget(), f->scbJpg);
            // Left subtracts 1 (49), Page Up adds 10 (59), Right adds 1 (60), and End goes to the
            // maximum, 100.
            QTest::keyClick(f->scbJpg, Qt::Key_Left);
            QCOMPARE(ImageParams.JpgQuality, 49);
            QCOMPARE(f->lblJpg->text(), QStringLiteral("49"));
            QTest::keyClick(f->scbJpg, Qt::Key_PageUp);
            QCOMPARE(ImageParams.JpgQuality, 59);
            QTest::keyClick(f->scbJpg, Qt::Key_Right);
            QCOMPARE(ImageParams.JpgQuality, 60);
            QTest::keyClick(f->scbJpg, Qt::Key_End);
            QCOMPARE(ImageParams.JpgQuality, 100);
            QTest::keyClick(f->scbJpg, Qt::Key_Tab);
            // The second Space puts JpgLossless back as it was, because init does not reset it.
            const bool lossless = JpgLossless;
            QTest::keyClick(f->rcbJpg_Lossless, Qt::Key_Space);
            QCOMPARE(JpgLossless, !lossless);
            QTest::keyClick(f->rcbJpg_Lossless, Qt::Key_Space);

            f->DialogTypeChange(4);
            QTRY_VERIFY(f->cmbPng->isVisible());
            f->cmbPng->setFocus(Qt::TabFocusReason);
            const int level = ImageParams.PngLevel;
            QTest::keyClick(f->cmbPng, Qt::Key_Down);
            // Down moves to the next level and commits it at once.
            QCOMPARE(int(ImageParams.PngLevel), level + 1);
        });
    }

    // Activated otherwise (a click, the window manager), no control takes the
    // focus or shows its mark, and a click on a control leaves the focus
    // where it is, as before; Tab then enters the controls.
    void aClickFocusesNoControl() {
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            f->DialogShow(1, &dialog);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QVERIFY(GiveKeyboard(&dialog));
            f->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), f);
            // Activating the window focuses the window itself, not any of its controls.
            QCOMPARE(QApplication::focusWidget(), f);
            const bool checked = f->rcbGif_Color->isChecked();
            ClickThroughWindow(f->rcbGif_Color, QPoint(6, f->rcbGif_Color->height() / 2));
            QCOMPARE(f->rcbGif_Color->isChecked(), !checked);
            // The click toggles the box but does not move the focus to it.
            QCOMPARE(QApplication::focusWidget(), f);
            QTest::keyClick(f, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), f->rcbGif_Color);
        });
    }

    // Escape in the window hides it and gives the keyboard back to the dialog;
    // F6 shows it again. BMP has no options: F6 stays in the dialog.
    void escapeAndSwitchAgain() {
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            f->DialogShow(2, &dialog);
            QVERIFY(QTest::qWaitForWindowExposed(f));
            QVERIFY(GiveKeyboard(&dialog));
            QWidget* dialogFocus = QApplication::focusWidget();
            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QTRY_COMPARE(QApplication::activeWindow(), f);
            // Escape hides the form and returns the keyboard to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!f->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), &dialog);
            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QTRY_COMPARE(QApplication::activeWindow(), f);
            // F6 shows the form again on the page it had, with the focus on that page's first
            // control.
            QVERIFY(f->pnlJpg->isVisible());
            QCOMPARE(QApplication::focusWidget(), f->scbJpg);

            // Switching to BMP hides the form. F6 must then leave the keyboard in the dialog.
            f->DialogTypeChange(3);
            QVERIFY(GiveKeyboard(&dialog));
            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            // A fixed wait, because nothing is meant to change and so there is no condition to
            // wait for.
            QTest::qWait(50);
            QVERIFY(!f->isVisible());
            QCOMPARE(QApplication::activeWindow(), &dialog);
        });
    }

    // Where a window cannot place itself (Wayland), the options are a row of the
    // save dialog: shown in it, never a window of their own; F6 moves the keys
    // into them and back to the dialog's control, Escape hides them, and the
    // dialog's closing makes them a window again.
    void partOfTheDialogWhereWindowsCannotPlaceThemselves() {
        // Acts as though windows cannot place themselves. The scope guard turns this back on even
        // when a check fails.
        SetWindowsKnowTheirPlace(false);
        const auto restore = qScopeGuard([] { SetWindowsKnowTheirPlace(true); });
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            QVERIFY(GiveKeyboard(&dialog));
            const int heightBefore = dialog.height();
            f->DialogShow(2, &dialog);
            // The form is built into the dialog as a child widget, and the dialog grows to hold
            // it.
            QVERIFY(f->isEmbedded());
            QVERIFY(!f->isWindow());
            QCOMPARE(f->parentWidget(), &dialog);
            QTRY_VERIFY(f->isVisible());
            QVERIFY(dialog.rect().contains(f->geometry()));
            QVERIFY(dialog.height() > heightBefore);
            // The dialog stays the active window, and the focus stays on one of its own controls.
            QCOMPARE(QApplication::activeWindow(), &dialog);
            QWidget* dialogFocus = QApplication::focusWidget();
            QVERIFY(dialogFocus && dialogFocus != f && !f->isAncestorOf(dialogFocus));

            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            // F6 moves the focus within the same window. No other window is activated.
            QCOMPARE(QApplication::focusWidget(), f->scbJpg);
            QVERIFY(f->hasKeyboard());
            QCOMPARE(QApplication::activeWindow(), &dialog);
            QTest::keyClick(f->scbJpg, TfrmImgPrm::SwitchKey);
            QCOMPARE(QApplication::focusWidget(), dialogFocus);
            QVERIFY(!f->hasKeyboard());

            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!f->isVisible());
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::focusWidget(), dialogFocus);
            QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
            QVERIFY(f->isVisible());
            QCOMPARE(QApplication::focusWidget(), f->scbJpg);

            // GIF's page has no lossless rows: the row shrinks with the form.
            const int jpegHeight = f->height();
            f->DialogTypeChange(1);
            QVERIFY(f->isVisible());
            QVERIFY(f->height() < jpegHeight);
            // The form's minimum size follows its current size, so the row cannot stay taller than
            // GIF's page.
            QCOMPARE(f->minimumSize(), f->size());
        });
        TfrmImgPrm* f = frmImgPrm();
        // Once the dialog has ended, the form is a separate window again, hidden.
        QVERIFY(!f->isEmbedded());
        QCOMPARE(f->parentWidget(), nullptr);
        QVERIFY(!f->isVisible());
    }

    // A screen reader hears every control named in the language in force, the
    // scales and the level list linked to the titles beside them, and the
    // window as a window with its caption's text, blanks left out.
    void namesForAScreenReader_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Russian") << 1;
    }
    void namesForAScreenReader() {
        QFETCH(int, language);
        LanguageIndex = std::uint8_t(language);
        TfrmImgPrm* f = frmImgPrm();
        f->DialogShow(2, nullptr);
        // The expected names come from the program's text table in the language in force.
        const QString quality = Utf8(TrView(sCompressionQuality));
        const QString level = Utf8(TrView(sCompressionLevel));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(f);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), Utf8(TrView(sImageSavingOptions)));
        // Each scale or list with the label beside it and the name that label should give.
        const struct {
            QWidget* control;
            QLabel* label;
            QString name;
        } linked[] = {{f->scbJpg, f->lblJpg_Title, quality},
                      {f->scbWebp, f->lblWebp_Title, quality},
                      {f->cmbPng, f->lblPng_Level, level}};
        for (const auto& [control, label, name] : linked) {
            // The label's buddy is its control, its accessible name is the title, and the
            // control's Label relation lists exactly that title.
            QCOMPARE(label->buddy(), control);
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), name);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QStringList labels;
            for (const auto& [other, relation] : iface->relations(QAccessible::Label))
                labels << other->text(QAccessible::Name);
            QCOMPARE(labels, QStringList{name});
            // The list's own accessible name is not compared, only its label relation.
            if (control != f->cmbPng) QCOMPARE(iface->text(QAccessible::Name), name);
        }
        for (QWidget* box :
             {static_cast<QWidget*>(f->rcbGif_Color), static_cast<QWidget*>(f->rcbPng_Color),
              static_cast<QWidget*>(f->rcbJpg_Lossless), static_cast<QWidget*>(f->rcbWebp_Lossless),
              static_cast<QWidget*>(f->rcbWebp_Color)}) {
            const QString name =
                QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
            QVERIFY(!name.isEmpty());
            // Equal to its simplified form, so the name has no blanks at either end and no doubled
            // blanks inside.
            QCOMPARE(name, name.simplified());
        }
    }

    // The focused control shows the focus mark (a scroll bar draws none of its
    // own); pictures of it in both languages when screenshots are asked for.
    void focusMark_data() { namesForAScreenReader_data(); }
    void focusMark() {
        QFETCH(int, language);
        LanguageIndex = std::uint8_t(language);
        const QString tag = language ? QStringLiteral("ru") : QStringLiteral("en");
        InSaveDialog([&](QFileDialog& dialog, TfrmImgPrm* f) {
            // The pointer away from the window: no control in its look under the pointer.
            QTest::mouseMove(&dialog, QPoint(5, 5));
            // JPEG, PNG, GIF and WebP, each with F6 landing on its page's first control.
            for (const int format : {2, 4, 1, 5}) {
                f->DialogShow(std::uint8_t(format), &dialog);
                QVERIFY(QTest::qWaitForWindowExposed(f));
                QVERIFY(GiveKeyboard(&dialog));
                QWidget* dialogFocus = QApplication::focusWidget();
                QTest::keyClick(dialogFocus, TfrmImgPrm::SwitchKey);
                QTRY_COMPARE(QApplication::activeWindow(), f);
                QWidget* control = QApplication::focusWidget();
                QVERIFY(control && control != f);
                // Captured while the control has the focus. It must differ from a capture taken
                // after the focus leaves.
                const QImage focused = control->grab().toImage();
                Shoot(f, QStringLiteral("imgprm-focus-%1-%2.png").arg(format).arg(tag));
                QTest::keyClick(control, TfrmImgPrm::SwitchKey);
                QTRY_COMPARE(QApplication::activeWindow(), &dialog);
                f->activateWindow(); // no control focused
                QTRY_COMPARE(QApplication::activeWindow(), f);
                QVERIFY(!control->hasFocus());
                QVERIFY2(control->grab().toImage() != focused,
                         qPrintable(control->objectName() + " shows no focus mark"));
            }
        });
    }

    void survivesTheDialogItWasShownBeside() {
        // A QPointer becomes null if the form is deleted, so this shows whether the form outlives
        // its dialog.
        QPointer<TfrmImgPrm> f = frmImgPrm();
        {
            QFileDialog dialog(nullptr, QStringLiteral("Save"), QDir::tempPath());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            f->DialogShow(4, &dialog);
            QVERIFY(f->isVisible());
            QCOMPARE(f->parentWidget(), &dialog);
        }
        QVERIFY(f);
        // The form was not destroyed with the dialog. It was detached from it.
        QCOMPARE(f->parentWidget(), nullptr);
        // And goes on working with the next one.
        QFileDialog next(nullptr, QStringLiteral("Save"), QDir::tempPath());
        next.setOption(QFileDialog::DontUseNativeDialog);
        next.show();
        f->DialogShow(1, &next);
        QVERIFY(f->isVisible());
        QCOMPARE(f->parentWidget(), &next);
        f->DialogClose();
        QVERIFY(!f->isVisible());
        QCOMPARE(f->parentWidget(), nullptr);
        // The shared form is still the same object.
        QCOMPARE(f.data(), frmImgPrm());
    }

    void keepsWhereTheUserPutIt() {
        TfrmImgPrm* f = frmImgPrm();
        QFileDialog dialog(nullptr, QStringLiteral("Save"), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.resize(600, 400);
        dialog.move(100, 100);
        dialog.show();
        f->DialogShow(2, &dialog);
        // Beside the dialog: its left edge (100) plus its frame width plus 4, at the dialog's top.
        QCOMPARE(f->pos(), QPoint(100 + dialog.frameGeometry().width() + 4, 100));
        // Dragged by its caption partly off the screen: back inside on release.
        GradientCaption* caption = f->Frame->caption();
        const QPoint grip(40, caption->height() / 2);
        QTest::mousePress(caption, Qt::LeftButton, {}, grip);
        // A move with the left button held, 2000 pixels right and 300 down in global terms, well
        // past the 1600-wide screen.
        QMouseEvent drag(QEvent::MouseMove, QPointF(grip),
                         caption->mapToGlobal(QPointF(grip)) + QPointF(2000, 300), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(caption, &drag);
        QTest::mouseRelease(caption, Qt::LeftButton, {}, grip);
        QTRY_VERIFY(WorkAreaRect().contains(f->frameGeometry()));
        // On release the form is pulled back inside, ending flush with the work area's right edge.
        QCOMPARE(f->frameGeometry().right(), WorkAreaRect().right());
        const QPoint put = f->pos();
        f->DialogClose();
        dialog.hide();
        QFileDialog next(nullptr, QStringLiteral("Save"), QDir::tempPath());
        next.setOption(QFileDialog::DontUseNativeDialog);
        next.show();
        f->DialogShow(2, &next);
        // The next dialog finds the form where the user left it, not placed beside it again.
        QCOMPARE(f->pos(), put);
        f->DialogClose();
    }

private:
    // Runs `body` while a modal save dialog runs its loop, as the program's does.
    void InSaveDialog(const std::function<void(QFileDialog&, TfrmImgPrm*)>& body) {
        QFileDialog dialog(nullptr, QStringLiteral("Save"), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.resize(600, 400);
        bool ran = false;
        // The body runs inside exec()'s loop. The scope guard rejects the dialog even when a
        // failed check leaves the body early, so exec() always returns.
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            const auto closeDialog = qScopeGuard([&dialog] { dialog.reject(); });
            body(dialog, frmImgPrm());
        });
        dialog.exec();
        // Fails if the dialog's loop ended before the body ran.
        QVERIFY(ran);
        // Closes the shared form, so the next test starts with it closed.
        frmImgPrm()->DialogClose();
    }

    // How many times AboutProc was called. init sets it back to zero.
    int aboutCalls_ = 0;
};

int main(int argc, char** argv) {
    // QUORVEL_TEST_ON_X=1: on $DISPLAY, 1600x1000.
    return uitest::RunTests<ImgPrmTest>(
        argc, argv, {.screen = {0, 0, ScreenWidth, ScreenHeight}, .onXWhenAsked = true});
}

#include "tst_imgprm.moc"
