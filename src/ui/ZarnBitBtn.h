#pragma once
// A push button with a glyph whose caption changes colour and style while the
// pointer is over it.

#include "ui/ZarnHover.h"

#include <QPushButton>

namespace quorvel {

class TZarnBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TZarnBitBtn(QWidget* parent = nullptr);

    // Used from the next time the pointer comes; the present look stays.
    QColor FontColorMove() const { return look_.FontColorMove; }
    void setFontColorMove(const QColor& color);
    TFontStyles FontStyleMove() const { return look_.FontStyleMove; }
    void setFontStyleMove(TFontStyles styles);

    // The caption's colour now.
    QColor fontColor() const { return HoverLook::fontColor(this, QPalette::ButtonText); }
    void setFontColor(const QColor& color) {
        HoverLook::setFontColor(this, QPalette::ButtonText, color);
    }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverLook look_{QPalette::ButtonText};
};

} // namespace quorvel
