#pragma once
// A shadowed link label whose text and shadow change colour, and whose text
// changes style, while the pointer is over it. It takes the keyboard focus, shows
// it with a focus mark, is a link with a press action to a screen reader, and
// is activated by a left click, Return, Enter or Space.

#include "platform/ShadowLabel.h"
#include "ui/ZarnHover.h"

namespace quorvel {

class TZarnRxLabel : public ShadowLabel {
    Q_OBJECT
public:
    explicit TZarnRxLabel(QWidget* parent = nullptr);

    QColor FontColorMove() const { return look_.FontColorMove; }
    void setFontColorMove(const QColor& color);
    QColor ShadowColorMove() const { return shadowColorMove_; }
    void setShadowColorMove(const QColor& color);
    TFontStyles FontStyleMove() const { return look_.FontStyleMove; }
    void setFontStyleMove(TFontStyles styles);
    // fontColor() and setFontColor() are the shadowed label's own.

signals:
    void activated();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HoverLook look_{QPalette::WindowText};
    QColor shadowColorMove_{Qt::black};
    QColor rememberedShadow_;
};

} // namespace quorvel
