/*
 * Runs the magnifier tool window: a square view of a zoomed area around a picture point and a
 * readout of that point's position and colour, redrawn by render into a buffer of device pixels
 * that the view's paint filter draws. The picture, the frame and the point arrive through
 * showAround and refresh; the zoom and the JPEG block overlay change by the wheel, keys or the
 * context menu and are saved to the settings. placeBeside, placeAtStart and keepInsideOwner move
 * the window under the placing_ flag, so that moveEvent counts only other moves as the user's and
 * saves them after a pause. Where windows cannot place themselves, it is docked as a child widget
 * inside the owner.
 */
#include "workspace/MagnifierWindow.h"

#include "formats/SampleRows.h"

#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "platform/WindowFrame.h"
#include "selection/Magnifier.h"
#include "settings/ToolsSettings.h"
#include "texts/JpegLosslessTexts.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnResources.h"
#include "util/Placement.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace quorvel {

MagnifierWindow::MagnifierWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      docked_(owner && !WindowsKnowTheirPlace()) {
    TellAsWindow<MagnifierWindow>();
    setObjectName(QStringLiteral("magnifierWindow"));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);
    setFocusPolicy(Qt::NoFocus);
    // Follows the pointer over the main window without taking its keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowIcon(ApplicationIcon());

    frame_ = new WindowFrame(this, WindowFrame::Border::ToolWindow, WindowFrame::SystemMenu);
    frame_->caption()->setStartColor(ActiveCaptionColor());
    frame_->caption()->setFont(PixelFont("Times New Roman", 16, true));
    frame_->caption()->setFontColor(Qt::yellow);
    frame_->relayout();
    TrimSystemMenu(this, false, AboutCommand);
    if (docked_) {
        // Where a window can neither choose its place nor keep the keyboard away
        // from itself, it lies inside the owner's edge, part of the owner's window.
        setWindowFlags(windowFlags() & ~Qt::WindowType_Mask);
        // The owner's window keys (Alt+F4, Alt+Space) stay the owner's.
        for (QShortcut* key : findChildren<QShortcut*>())
            key->setContext(Qt::WidgetWithChildrenShortcut);
        // Moved by its caption inside the owner, and kept there.
        frame_->setExitSizeMoveHandler([this] { keepInsideOwner(); });
    }

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    view_ = new QWidget(this);
    view_->setObjectName(QStringLiteral("MagnifierView"));
    view_->setFixedSize(ViewSize, ViewSize);
    view_->installEventFilter(this);
    form->addWidget(view_);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("MagnifierReadout"));
    readout_->setAlignment(Qt::AlignCenter);
    readout_->setFont(PixelFont("Tahoma", 13, true));
    readout_->setFixedHeight(20);
    SetTextColor(readout_, QColor(0x00, 0x00, 0x80));
    form->addWidget(readout_);
    SetSlotCursor(this, crArrow3D);
    // Kept beside the owner as it moves or changes size.
    if (owner) owner->installEventFilter(this);

    // Saving waits 300 ms after the last move; while the frame still tracks a drag the timer is
    // restarted instead, so only the resting place is written.
    savePlace_.setSingleShot(true);
    savePlace_.setInterval(300);
    connect(&savePlace_, &QTimer::timeout, this, [this] {
        if (frame_->isTracking())
            savePlace_.start();
        else
            SaveMagnifierPlace({x(), y()});
    });

    menu_ = new QMenu(this);
    menu_->setToolTipsVisible(true);
    jpegBlocksItem_ = menu_->addAction(QString());
    jpegBlocksItem_->setCheckable(true);
    // The texts in the language in force when the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        jpegBlocksItem_->setText(Utf8(TrView(sMagnifierJpegBlocks)));
        jpegBlocksItem_->setToolTip(Utf8(TrView(sMagnifierJpegBlocksDescr)));
    });
    connect(jpegBlocksItem_, &QAction::triggered, this, [this](bool on) {
        render();
        // triggered carries the item's new checked state, already set when this runs, so render
        // sees it.
        SaveMagnifierJpegBlocks(on);
    });

    // Starts at one pixel per device pixel; render reallocates it to the view's device size.
    pixels_ = Picture(ViewSize, ViewSize);
    // The extra 20 is the readout's fixed height below the square view.
    frame_->resizeClient(ViewSize, ViewSize + 20);
    const QString title = Utf8(TrView(sMagnifierTitle));
    frame_->caption()->setCaption(title);
    setWindowTitle(title);
    view_->setAccessibleName(Utf8(TrView(sMagnifierViewName)));
    render();
}

void MagnifierWindow::showAround(const Picture* picture, std::optional<TRect> frame, QPoint centre,
                                 const PictureSamples* samples) {
    picture_ = picture && !picture->empty() ? picture : nullptr;
    // Samples are used only when they carry alpha and match the picture's size; otherwise the
    // readout shows the picture's colour alone.
    samples_ = picture_ && samples && HasAlpha(samples->layout) &&
                       samples->width == picture_->width() && samples->height == picture_->height()
                   ? samples
                   : nullptr;
    frameRect_ = frame;
    centre_ = centre;
    render();
}

void MagnifierWindow::refresh(const Picture* picture, std::optional<TRect> frame,
                              const PictureSamples* samples) {
    // Keeps the last point, so a changed picture or frame is shown around the same place.
    showAround(picture, frame, centre_, samples);
}

void MagnifierWindow::setZoom(int zoom) {
    zoom = ValidMagnifierZoom(zoom);
    // An unchanged zoom neither redraws nor writes the setting.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    render();
    SaveMagnifierZoom(zoom_);
}

void MagnifierWindow::stepZoom(int steps) {
    setZoom(StepMagnifierZoom(zoom_, steps));
}

bool MagnifierWindow::showsJpegBlocks() const {
    return jpegBlocksItem_->isChecked();
}

void MagnifierWindow::setShowJpegBlocks(bool shown) {
    if (shown == showsJpegBlocks()) return;
    // setChecked does not emit triggered, so the redraw and the save are done here.
    jpegBlocksItem_->setChecked(shown);
    render();
    SaveMagnifierJpegBlocks(shown);
}

void MagnifierWindow::placeAtStart(const std::optional<TPoint>& kept) {
    // A place on the screen means nothing inside the owner.
    if (!kept || docked_) {
        placeBeside();
        return;
    }
    userPlaced_ = true;
    // Marks the move as the program's, so moveEvent does not count it or start the save timer;
    // placedAt_ then records the snapped position.
    placing_ = true;
    move(kept->X, kept->Y);
    SnapIntoWorkArea(this);
    placedAt_ = pos();
    placing_ = false;
}

void MagnifierWindow::placeBeside() {
    const QWidget* owner = parentWidget();
    if (!owner) return;
    if (docked_) {
        // The top right corner of the work area: a picture starts at the top left.
        QRect area = owner->rect();
        if (const auto* box = owner->findChild<QAbstractScrollArea*>())
            area = QRect(box->viewport()->mapTo(owner, QPoint(0, 0)), box->viewport()->size());
        placing_ = true;
        // Right-aligned with a gap: in an area from 0 to 799, a 200 pixel window with gap g goes
        // to 600 - g, and a window wider than the area stops at its left edge.
        move(std::max(area.left(), area.right() + 1 - width() - BesideGap), area.top() + BesideGap);
        placedAt_ = pos();
        placing_ = false;
        // Raised above the owner's other children, among which it lies.
        raise();
        return;
    }
    const QRect o = owner->frameGeometry();
    const QSize size = frameGeometry().size();
    const TPoint p = PlaceBeside(CurrentWorkArea(), TRect{o.left(), o.top(), o.right(), o.bottom()},
                                 size.width(), size.height(), BesideGap);
    placing_ = true;
    move(p.X, p.Y);
    placedAt_ = pos();
    placing_ = false;
}

void MagnifierWindow::keepInsideOwner() {
    const QWidget* owner = parentWidget();
    if (!owner) return;
    const QRect area = owner->rect();
    placing_ = true;
    // Each coordinate is clamped into the owner's rect; the max keeps the upper bound no lower
    // than the lower one, as std::clamp requires, so a window larger than the owner sits at its
    // left or top edge. For an 800 wide owner and a 200 wide window, x stays within 0..600.
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    placing_ = false;
}

void MagnifierWindow::render() {
    const QColor background = palette().color(QPalette::Window);
    // The background is made opaque by forcing its alpha byte to 255.
    const MagnifierColours colours{background.rgb() | 0xff000000u, 0xff808080u, 0xffff0000u};
    // Drawn in device pixels, each cell a whole number of them: scaled by a
    // display scale of 1.5 the cells would come out uneven.
    const qreal scale = view_->devicePixelRatioF();
    const int side = qCeil(ViewSize * scale);
    if (pixels_.width() != side) pixels_ = Picture(side, side);
    // Cell size in device pixels, at least 1: zoom 3 at scale 1.5 gives qRound(4.5), which is 5.
    const int cell = std::max(1, qRound(zoom_ * scale));
    if (picture_) {
        RenderMagnified(*picture_, centre_.x(), centre_.y(), cell, pixels_, colours,
                        showsJpegBlocks() ? blocks_ : std::nullopt);
        const bool inside = centre_.x() >= 0 && centre_.y() >= 0 &&
                            centre_.x() < picture_->width() && centre_.y() < picture_->height();
        std::optional<std::uint32_t> colour;
        std::optional<int> alpha;
        if (inside) {
            colour = PixelWithoutFrame(*picture_, frameRect_, centre_.x(), centre_.y());
            if (samples_) {
                // A pixel less than opaque: its own colour and alpha.
                const std::uint32_t own = SampleArgb(*samples_, centre_.x(), centre_.y());
                // An opaque sample keeps the colour read without the frame and gives the readout
                // no alpha.
                if (own >> 24 != 255) {
                    colour = own;
                    alpha = int(own >> 24);
                }
            }
        }
        SetShownText(readout_, Utf8(MagnifierReadout(centre_.x(), centre_.y(), colour, alpha)));
    } else {
        // With no picture the buffer is filled with the background and the readout is emptied.
        for (int y = 0; y < pixels_.height(); ++y)
            std::fill_n(pixels_.row(y), pixels_.width(), colours.background);
        SetShownText(readout_, QString());
    }
    view_->update();
}

bool MagnifierWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Until the user moves it, the window follows the owner; after that, only a docked one is
        // pulled back in when the owner changes size.
        if (!userPlaced_)
            placeBeside();
        else if (docked_ && event->type() == QEvent::Resize)
            keepInsideOwner();
    }
    if (watched == view_ && event->type() == QEvent::Paint) {
        const qreal scale = view_->devicePixelRatioF();
        // Moved to a screen of another scale since the last rendering.
        if (pixels_.width() != qCeil(ViewSize * scale)) render();
        QPainter painter(view_);
        // The image wraps pixels_ without a copy and is drawn at once, while the buffer is still
        // alive; RGB32 ignores its alpha byte.
        QImage image(reinterpret_cast<const uchar*>(pixels_.data()), pixels_.width(),
                     pixels_.height(), qsizetype(pixels_.bytesPerLine()), QImage::Format_RGB32);
        // The ratio makes the device-sized buffer cover ViewSize logical pixels.
        image.setDevicePixelRatio(scale);
        painter.drawImage(0, 0, image);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MagnifierWindow::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // One zoom step per event, whatever the size of the wheel's delta; accepted so that the wheel
    // does not reach the owner.
    if (delta != 0) stepZoom(delta > 0 ? 1 : -1);
    event->accept();
}

void MagnifierWindow::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->key() == Qt::Key_F1) {
        CallAboutProc();
    } else if (ctrl && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
        stepZoom(1);
    } else if (ctrl && event->key() == Qt::Key_Minus) {
        stepZoom(-1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void MagnifierWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Only a close that went through is reported.
    if (event->isAccepted()) emit closedByUser();
}

void MagnifierWindow::contextMenuEvent(QContextMenuEvent* event) {
    menu_->popup(event->globalPos());
    event->accept();
}

void MagnifierWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Only where the user puts it is kept, not where the program places it;
    // once the window rests, not at every step of a move.
    if (placing_ || !isVisible() || pos() == placedAt_) return;
    // Any other move that leaves placedAt_ is the user's, and it stops the window following the
    // owner from then on.
    userPlaced_ = true;
    // Docked, its place is the owner's business: nothing worth keeping.
    if (!docked_) savePlace_.start();
}

void MagnifierWindow::showEvent(QShowEvent* event) {
    // The owner may have moved while this was hidden.
    if (!userPlaced_) placeBeside();
    QWidget::showEvent(event);
    // Docked, it is raised after showing so that it lies above the owner's other children.
    if (docked_) raise();
}

} // namespace quorvel
