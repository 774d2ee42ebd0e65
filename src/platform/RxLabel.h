#pragma once
// A label that draws its text twice: first in a shadow colour, shifted by a few
// pixels, then in its own colour on top.

#include <QColor>
#include <QLabel>

namespace quorvel {

class TRxLabel : public QLabel {
public:
    enum class ShadowPos { LeftTop, LeftBottom, RightBottom, RightTop };

    explicit TRxLabel(QWidget* parent = nullptr);

    void setShadowColor(const QColor& color);
    void setShadowSize(int size);
    void setShadowPos(ShadowPos pos);
    QColor shadowColor() const { return shadowColor_; }
    int shadowSize() const { return shadowSize_; }
    ShadowPos shadowPos() const { return shadowPos_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor shadowColor_{Qt::white};
    int shadowSize_ = 1;
    ShadowPos shadowPos_ = ShadowPos::LeftTop;
};

} // namespace quorvel
