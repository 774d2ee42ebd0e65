#include "workspace/uBrowsing.h"

#include "formats/Reduction.h"

#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnResources.h"
#include "util/Placement.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <memory>

namespace quorvel {

namespace {

constexpr int LongSide = 600;  // width of a preview wider than high
constexpr int ShortSide = 400; // height of any other preview
constexpr int BevelWidth = 5;  // each of the panel's two bevels

// A panel with a raised outer and a lowered inner bevel, each BevelWidth wide.
class BevelledPanel : public QWidget {
public:
    explicit BevelledPanel(QWidget* parent) : QWidget(parent) {
        setContentsMargins(2 * BevelWidth, 2 * BevelWidth, 2 * BevelWidth, 2 * BevelWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qDrawShadePanel(&p, rect(), palette(), false, BevelWidth);
        qDrawShadePanel(&p, rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth),
                        palette(), true, BevelWidth);
    }
};

// The picture's pixels as an image without copying them.
QImage ImageOf(const Picture& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.data()), picture.width(), picture.height(),
                  static_cast<qsizetype>(picture.bytesPerLine()), QImage::Format_RGB32);
}

// An image that owns the picture's pixels: they live as long as the image
// and every pixmap sharing them.
QImage ImageTaking(Picture picture) {
    auto* kept = new Picture(std::move(picture));
    return QImage(
        reinterpret_cast<const uchar*>(kept->data()), kept->width(), kept->height(),
        static_cast<qsizetype>(kept->bytesPerLine()), QImage::Format_RGB32,
        [](void* p) { delete static_cast<Picture*>(p); }, kept);
}

} // namespace

TSize PreviewSizeFor(std::int32_t pictureWidth, std::int32_t pictureHeight) {
    TSize size;
    if (pictureWidth > pictureHeight) {
        size.Width = LongSide;
        size.Height = ScaleToExtent(pictureWidth, pictureHeight, LongSide).first;
    } else {
        size.Height = ShortSide;
        size.Width = ScaleToExtent(pictureHeight, pictureWidth, ShortSide).first;
    }
    // A very thin picture would round to nothing: keep a line of it in view.
    size.Width = std::max(size.Width, 1);
    size.Height = std::max(size.Height, 1);
    return size;
}

TfrmView::TfrmView(const Picture& workingPicture, int previewWidth, int previewHeight,
                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmView"));
    setFont(PixelFont("MS Sans Serif", 11));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    frame_ = new WindowFrame(this, WindowFrame::Border::Single, WindowFrame::SystemMenu);
    frame_->caption()->setStartColor(ActiveCaptionColor());
    frame_->caption()->setFont(PixelFont("Times New Roman", 19, true));
    frame_->caption()->setFontColor(Qt::white);
    frame_->relayout();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlGeneralPanel = new BevelledPanel(this);
    pnlGeneralPanel->setObjectName(QStringLiteral("pnlGeneralPanel"));
    layout->addWidget(pnlGeneralPanel);
    auto* inner = new QVBoxLayout(pnlGeneralPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    ImageView = new QLabel(pnlGeneralPanel);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    inner->addWidget(ImageView);

    // Moves without a button pressed are what turn the caption red.
    for (QWidget* w :
         {static_cast<QWidget*>(this), pnlGeneralPanel, static_cast<QWidget*>(ImageView)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    FormCreate(workingPicture, previewWidth, previewHeight);
}

TfrmView::~TfrmView() = default;

void TfrmView::FormCreate(const Picture& workingPicture, int previewWidth, int previewHeight) {
    // The reduced picture keeps exactly the size it was computed at; the frame
    // is sized by its client area, so no border allowance is needed here.
    ImageView->setFixedSize(previewWidth, previewHeight);
    frame_->resizeClient(previewWidth + 4 * BevelWidth, previewHeight + 4 * BevelWidth);
    setFixedSize(size());
    move(PlaceInCurrentWorkArea(size(), pmRightEdge, pmBottomEdge));

    for (QWidget* w :
         {static_cast<QWidget*>(this), pnlGeneralPanel, static_cast<QWidget*>(ImageView)})
        SetSlotCursor(w, crArrow3D);
    SetHint(ImageView,
            QLatin1Char(' ') + Utf8(LowerFirst(TrView(sClickAnyKeyToClose))) + QLatin1Char(' '));

    setWindowIcon(ApplicationIcon());
    TrimSystemMenu(this, false, AboutCommand);

    // Reduced once, each pixel the mean of the area it covers, straight from
    // the picture (no full-size copy): painting then only copies pixels.
    if (!workingPicture.empty() && previewWidth > 0 && previewHeight > 0) {
        const bool same =
            workingPicture.width() == previewWidth && workingPicture.height() == previewHeight;
        const bool smaller =
            previewWidth <= workingPicture.width() && previewHeight <= workingPicture.height();
        // The pixmap may share an image's pixels rather than copy them (it
        // does on the raster platforms): hand it an image that owns its own.
        QImage shown;
        if (same)
            shown = ImageOf(workingPicture).copy();
        else if (smaller)
            shown = ImageTaking(ReduceByArea(workingPicture, previewWidth, previewHeight));
        else // a small picture stretched: no memory to spare here
            shown = ImageOf(workingPicture)
                        .scaled(previewWidth, previewHeight, Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
        ImageView->setPixmap(QPixmap::fromImage(shown));
    }
}

void TfrmView::FormActivate() {
    if (activated_) return;
    activated_ = true;
    frame_->caption()->setCaption(Utf8(UpperFirst(TrView(sBrowsingDescr))));
}

void TfrmView::FormMouseMove() {
    if (hintShown_) return;
    hintShown_ = true;
    frame_->caption()->setFontColor(Qt::red);
    frame_->caption()->setCaption(Utf8(TrView(sClickAnyKeyToClose)));
}

void TfrmView::FormMouseDown() {
    close();
}

void TfrmView::FormClose() {
    ImageView->clear();
}

void TfrmView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The desktop may never hand the window the focus: the first showing
    // counts as its activation.
    FormActivate();
}

void TfrmView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfrmView::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TfrmView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        CallAboutProc();
        return;
    }
    close();
}

bool TfrmView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        FormMouseDown();
        return true;
    case QEvent::MouseMove:
        FormMouseMove();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowPreview(const Picture& workingPicture, int previewWidth, int previewHeight) {
    // Destroyed when the modal loop ends, also when showing it failed.
    auto form = std::make_unique<TfrmView>(workingPicture, previewWidth, previewHeight);
    form->exec();
}

} // namespace quorvel
