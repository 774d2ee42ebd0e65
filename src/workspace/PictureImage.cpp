#include "workspace/PictureImage.h"

#include "formats/SelectionBlock.h"
#include "selection/BoundsText.h"
#include "texts/MainWindowTexts.h"
#include "util/Placement.h"

#include "platform/Clipboard.h"
#include "platform/ScreenReader.h"
#include "platform/Sound.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvel {

namespace {

MouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::Other;
    }
}

// The picture pixel under the pointer; floor, not rounding, so that the
// half-pixel left of or above the picture is -1, not 0.
QPoint PixelAt(const QMouseEvent* event) {
    const QPointF p = event->position();
    return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

} // namespace

namespace {

class PictureAreaAccessible : public QAccessibleWidget {
public:
    explicit PictureAreaAccessible(TPictureImage* image)
        : QAccessibleWidget(image, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        const auto* image = static_cast<const TPictureImage*>(widget());
        if (t == QAccessible::Name) return image->spokenName();
        if (t == QAccessible::Description) return image->spokenDescription();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* PictureAreaFactory(const QString&, QObject* object) {
    if (auto* image = qobject_cast<TPictureImage*>(object)) return new PictureAreaAccessible(image);
    return nullptr;
}

} // namespace

TPictureImage::TPictureImage(QWidget* parent) : QWidget(parent), beep([] { PlaySystemSound(0); }) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PictureAreaFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Moves over a finished selection show the pointer's coordinates too.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, 0);
    updateAccessibleTexts();
}

void TPictureImage::updateAccessibleTexts() {
    const QString name = QString::fromStdString(Tr(sPictureAreaName));
    std::optional<TRect> shown;
    if (selection_.SelectState() != TSelectState::ssNone) shown = selection_.SelectRect();
    const QString description = QString::fromStdString(SelectionSpokenText(shown));
    // Kept here, not in the widget's own properties, whose setters tell every
    // change themselves: each change is told once.
    if (name != spokenName_) {
        spokenName_ = name;
        TellScreenReader(this, QAccessible::NameChanged);
    }
    if (description != spokenDescription_) {
        spokenDescription_ = description;
        // Each one-pixel step of a border is heard.
        TellScreenReader(this, QAccessible::DescriptionChanged);
    }
}

void TPictureImage::setPicture(Picture picture) {
    SourcePicture source;
    source.shown = std::move(picture);
    setPicture(std::move(source));
}

void TPictureImage::setPicture(SourcePicture source) {
    Picture picture = std::move(source.shown);
    facts_ = std::move(source);
    facts_.shown = Picture();
    resetSelection();
    image_ = QImage(); // never left pointing at freed pixels
    picture_ = std::move(picture);
    image_ = picture_.empty() ? QImage()
                              : QImage(reinterpret_cast<uchar*>(picture_.data()), picture_.width(),
                                       picture_.height(), qsizetype(picture_.bytesPerLine()),
                                       QImage::Format_RGB32);
    resize(picture_.width(), picture_.height());
    updateGeometry();
    update();
}

bool TPictureImage::hasPicture() const {
    return !picture_.empty();
}

const Picture& TPictureImage::picture() const {
    return picture_;
}

Selection& TPictureImage::selection() {
    return selection_;
}

QSize TPictureImage::sizeHint() const {
    return {picture_.width(), picture_.height()};
}

void TPictureImage::resetSelection() {
    apply(selection_.ResetSelection(picture_));
}

void TPictureImage::mnSelectClick() {
    if (!hasPicture()) return;
    apply(selection_.mnSelectClick(picture_));
}

void TPictureImage::setBounds(const TRect& bounds) {
    if (!hasPicture()) return;
    apply(selection_.SetBounds(picture_, bounds));
}

void TPictureImage::moveBorder(BorderMove move) {
    if (!hasPicture()) return;
    apply(selection_.MoveBorder(picture_, move));
}

void TPictureImage::contextMenuClosed() {
    selection_.ContextMenuClosed();
}

void TPictureImage::withFrameErased(const std::function<void()>& fn) {
    // Shown at once: if fn lets the window paint, it shows the pixels as they are.
    apply(selection_.BeginFrameErase(picture_));
    const bool wasBusy = selection_.HandlerBusy();
    selection_.SetHandlerBusy(true);
    try {
        fn();
    } catch (...) {
        selection_.SetHandlerBusy(wasBusy);
        apply(selection_.EndFrameErase(picture_));
        throw;
    }
    selection_.SetHandlerBusy(wasBusy);
    apply(selection_.EndFrameErase(picture_));
}

void TPictureImage::mnCopyClick() {
    if (!hasPicture() || selection_.SelectState() == TSelectState::ssNone) return;
    withFrameErased([this] { CopyBlockToClipboard(picture_, facts_, selection_.SelectRect()); });
}

std::function<SourcePicture(WorkProgress*)> TPictureImage::selectedBlockCut() const {
    const TRect rect = selection_.SelectRect();
    const std::optional<TRect> frame = selection_.Frame();
    return [this, rect, frame](WorkProgress* progress) {
        SourcePicture block = CopySourceBlock(picture_, facts_, rect, progress);
        if (frame) {
            // The outline's dots invert alike wherever it lies: toggled again
            // in the copy's own coordinates, the pixels are the picture's.
            const std::int32_t left = std::min(rect.Left, rect.Right),
                               top = std::min(rect.Top, rect.Bottom);
            const TRect f = NormalizeRect(*frame);
            ToggleFramePixels(block.shown,
                              {f.Left - left, f.Top - top, f.Right - left, f.Bottom - top});
        }
        return block;
    };
}

void TPictureImage::apply(const SelectionOutcome& outcome) {
    for (const TRect& s : outcome.repaint)
        update(QRect(QPoint(s.Left, s.Top), QPoint(s.Right, s.Bottom)));
    if (outcome.beep && beep) beep();
    if (outcome.sizeText) emit selectionSizeText(QString::fromStdString(*outcome.sizeText));
    if (outcome.cursorText) emit cursorText(QString::fromStdString(*outcome.cursorText));
    if (outcome.actionsEnabled) emit actionsEnabled(*outcome.actionsEnabled);
    updateAccessibleTexts();
    // Last: the window runs the menu from this signal, with everything above shown.
    if (outcome.openContextMenu)
        emit contextMenuRequested(mapToGlobal(QPoint(outcome.menuAt.X, outcome.menuAt.Y)));
}

void TPictureImage::paintEvent(QPaintEvent* event) {
    if (image_.isNull()) return;
    // Rectangle by rectangle: the bounding rectangle of a frame's strips is
    // the whole selection.
    QPainter painter(this);
    for (const QRect& dirty : event->region()) {
        const QRect r = dirty & image_.rect();
        if (!r.isEmpty()) painter.drawImage(r.topLeft(), image_, r);
    }
}

void TPictureImage::mousePressEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    const QPoint at = PixelAt(event);
    apply(selection_.ImageMouseDown(picture_, ButtonOf(event->button()), at.x(), at.y()));
}

void TPictureImage::mouseMoveEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    const QPoint at = PixelAt(event);
    apply(selection_.ImageMouseMove(picture_, at.x(), at.y()));
    if (selection_.SelectState() == TSelectState::ssDragging) keepPointVisible(at);
    emit pointerAt(at);
}

void TPictureImage::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasPicture()) return;
    const QPoint at = PixelAt(event);
    apply(selection_.ImageMouseUp(picture_, ButtonOf(event->button()), at.x(), at.y()));
}

// Scrolls the enclosing scroll box so that the picture point nearest the
// pointer comes into view: dragging past the visible part extends the
// selection into what was hidden.
void TPictureImage::keepPointVisible(const QPoint& at) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<QScrollArea*>(w)) {
            if (box->widget() != this) return;
            box->ensureVisible(std::clamp(at.x(), 0, picture_.width() - 1),
                               std::clamp(at.y(), 0, picture_.height() - 1), 1, 1);
            return;
        }
    }
}

} // namespace quorvel
