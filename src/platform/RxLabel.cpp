/*
 * Paints a label's text with an optional shadow. The setters store the shadow's colour, size or
 * corner and ask for a repaint. paintEvent shrinks the text area on the shadow's side, draws a
 * copy of the text shifted by the size, then draws the text itself in the palette's foreground
 * colour.
 */
#include "platform/RxLabel.h"

#include <QPainter>

namespace quorvel {

TRxLabel::TRxLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void TRxLabel::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void TRxLabel::setShadowSize(int size) {
    // A negative size is held as zero, which also makes paintEvent skip the shadow pass.
    shadowSize_ = size < 0 ? 0 : size;
    update();
}

void TRxLabel::setShadowPos(ShadowPos pos) {
    shadowPos_ = pos;
    update();
}

void TRxLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Keep the shadow inside the widget: the text moves away from the shadow's side.
    const int s = shadowSize_;
    QRect textRect = contentsRect();
    QPoint shadowShift;
    switch (shadowPos_) {
    case ShadowPos::LeftTop:
        // Example: with size 2 and the upper-left corner, the text starts 2 px right and down, and
        // its shadow, moved 2 px back, lands at the contents' corner.
        textRect.adjust(s, s, 0, 0);
        shadowShift = {-s, -s};
        break;
    case ShadowPos::LeftBottom:
        textRect.adjust(s, 0, 0, -s);
        shadowShift = {-s, s};
        break;
    case ShadowPos::RightBottom:
        textRect.adjust(0, 0, -s, -s);
        shadowShift = {s, s};
        break;
    case ShadowPos::RightTop:
        textRect.adjust(0, s, -s, 0);
        shadowShift = {s, -s};
        break;
    }
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    painter.setFont(font());
    if (s > 0) {
        painter.setPen(shadowColor_);
        painter.drawText(textRect.translated(shadowShift), flags, text());
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(textRect, flags, text());
}

} // namespace quorvel
