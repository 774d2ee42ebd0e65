#pragma once
// A check box whose text changes colour and style while the pointer is over it.

#include "ui/ZarnHover.h"

#include <QCheckBox>

namespace quorvel {

class TZarnCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TZarnCheckBox(QWidget* parent = nullptr);

    QColor FontColorMove() const { return look_.FontColorMove; }
    void setFontColorMove(const QColor& color);
    TFontStyles FontStyleMove() const { return look_.FontStyleMove; }
    void setFontStyleMove(TFontStyles styles);

    QColor fontColor() const { return HoverLook::fontColor(this, QPalette::WindowText); }
    void setFontColor(const QColor& color) {
        HoverLook::setFontColor(this, QPalette::WindowText, color);
    }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverLook look_{QPalette::WindowText};
};

} // namespace quorvel
