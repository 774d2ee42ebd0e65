/*
 * Sets up the glyph button: the table's crHand3D cursor, a white hover colour and hover styles
 * taken from its font; pointer entry and exit go to its HoverLook.
 */
#include "ui/ZarnBitBtn.h"

#include "ui/ZarnCursor.h"

namespace quorvel {

TZarnBitBtn::TZarnBitBtn(QWidget* parent) : QPushButton(parent) {
    SetSlotCursor(this, crHand3D);
    look_.FontColorMove = Qt::white;
    look_.FontStyleMove = FontStylesOf(font());
    update();
}

// The setters only store and repaint; the new values show the next time the pointer comes.
void TZarnBitBtn::setFontColorMove(const QColor& color) {
    look_.FontColorMove = color;
    update();
}

void TZarnBitBtn::setFontStyleMove(TFontStyles styles) {
    look_.FontStyleMove = styles;
    update();
}

void TZarnBitBtn::enterEvent(QEnterEvent*) {
    look_.enter(this);
}
void TZarnBitBtn::leaveEvent(QEvent*) {
    look_.leave(this);
}

} // namespace quorvel
