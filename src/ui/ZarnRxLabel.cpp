#include "ui/ZarnRxLabel.h"

#include "ui/ZarnCursor.h"

namespace quorvel {

TZarnRxLabel::TZarnRxLabel(QWidget* parent) : ShadowLabel(QString(), parent) {
    SetSlotCursor(this, crHand3D);
    look_.FontColorMove = Qt::white;
    setShadowColor(Qt::white);
    shadowColorMove_ = Qt::black;
    look_.FontStyleMove = FontStylesOf(font());
    update();
}

void TZarnRxLabel::setFontColorMove(const QColor& color) {
    look_.FontColorMove = color;
    update();
}

void TZarnRxLabel::setShadowColorMove(const QColor& color) {
    shadowColorMove_ = color;
    update();
}

void TZarnRxLabel::setFontStyleMove(TFontStyles styles) {
    look_.FontStyleMove = styles;
    update();
}

// Colour, then shadow, then style, as the pointer comes and goes.
void TZarnRxLabel::enterEvent(QEnterEvent*) {
    rememberedShadow_ = shadowColor();
    look_.enter(this);
    setShadowColor(shadowColorMove_);
}

void TZarnRxLabel::leaveEvent(QEvent*) {
    look_.leave(this);
    setShadowColor(rememberedShadow_);
}

} // namespace quorvel
