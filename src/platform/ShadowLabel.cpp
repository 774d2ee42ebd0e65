/*
 * Draws a label's text twice: first in a shadow colour, shifted toward one corner by the shadow
 * size, then in its own colour. textRect and shadowRect take the same offset from shadowOffset, so
 * the text gives up room on the shadow's side and both stay inside the contents. The size hints
 * add the shadow size in each direction so that layouts leave that room.
 */
#include "platform/ShadowLabel.h"

#include <QPainter>

namespace quorvel {

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ShadowLabel::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void ShadowLabel::setShadowSize(int size) {
    // The size feeds the size hints, so the layout is told as well as the paint.
    shadowSize_ = qMax(0, size);
    updateGeometry();
    update();
}

void ShadowLabel::setShadowPosition(ShadowPosition position) {
    shadowPosition_ = position;
    update();
}

QColor ShadowLabel::fontColor() const {
    return palette().color(QPalette::WindowText);
}

void ShadowLabel::setFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QPoint ShadowLabel::shadowOffset() const {
    const int s = shadowSize_;
    switch (shadowPosition_) {
    case ShadowPosition::UpperLeft:
        return {-s, -s};
    case ShadowPosition::UpperRight:
        return {s, -s};
    case ShadowPosition::LowerLeft:
        return {-s, s};
    case ShadowPosition::LowerRight:
        break;
    }
    // LowerRight falls through to here and shifts the shadow down and right.
    return {s, s};
}

int ShadowLabel::textFlags() const {
    // An ampersand marks a mnemonic and is drawn as an underline rather than shown.
    int flags = static_cast<int>(alignment()) | Qt::TextShowMnemonic;
    if (wordWrap()) flags |= Qt::TextWordWrap;
    return flags;
}

QRect ShadowLabel::textRect() const {
    // Text and shadow share the label: the text leaves room on the shadow's side.
    const QPoint o = shadowOffset();
    // Example: margin 0, size 2, UpperLeft gives the offset (-2,-2). The text rect loses 2 px at
    // its left and top, and the shadow rect, moved back by 2, starts at the contents' corner.
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return r.adjusted(o.x() < 0 ? -o.x() : 0, o.y() < 0 ? -o.y() : 0, o.x() > 0 ? -o.x() : 0,
                      o.y() > 0 ? -o.y() : 0);
}

QRect ShadowLabel::shadowRect() const {
    return textRect().translated(shadowOffset());
}

QSize ShadowLabel::sizeHint() const {
    return QLabel::sizeHint() + QSize(shadowSize_, shadowSize_);
}

QSize ShadowLabel::minimumSizeHint() const {
    return QLabel::minimumSizeHint() + QSize(shadowSize_, shadowSize_);
}

bool ShadowLabel::hasHeightForWidth() const {
    return QLabel::hasHeightForWidth();
}

int ShadowLabel::heightForWidth(int width) const {
    // The text wraps in the width left after the shadow. A negative answer, meaning no
    // height-for-width, passes through unchanged.
    const int h = QLabel::heightForWidth(width - shadowSize_);
    return h < 0 ? h : h + shadowSize_;
}

void ShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const int flags = textFlags();
    const QString t = text();
    if (shadowSize_ > 0) {
        painter.setPen(shadowColor_);
        painter.drawText(shadowRect(), flags, t);
    }
    painter.setPen(isEnabled() ? fontColor()
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect(), flags, t);
}

} // namespace quorvel
