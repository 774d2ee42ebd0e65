/*
 * Sets up the check box: the table's crHand3D cursor, a white hover colour and hover styles taken
 * from its font; pointer entry and exit go to its HoverLook.
 */
#include "ui/ZarnCheckBox.h"

#include "ui/ZarnCursor.h"

namespace quorvel {

TZarnCheckBox::TZarnCheckBox(QWidget* parent) : QCheckBox(parent) {
    SetSlotCursor(this, crHand3D);
    look_.FontColorMove = Qt::white;
    look_.FontStyleMove = FontStylesOf(font());
    update();
}

// The setters only store and repaint; the new values show the next time the pointer comes.
void TZarnCheckBox::setFontColorMove(const QColor& color) {
    look_.FontColorMove = color;
    update();
}

void TZarnCheckBox::setFontStyleMove(TFontStyles styles) {
    look_.FontStyleMove = styles;
    update();
}

void TZarnCheckBox::enterEvent(QEnterEvent*) {
    look_.enter(this);
}
void TZarnCheckBox::leaveEvent(QEvent*) {
    look_.leave(this);
}

} // namespace quorvel
