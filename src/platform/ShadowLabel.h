#pragma once
// A label whose text casts a shadow of its own colour, size and direction.

#include <QColor>
#include <QLabel>

namespace quorvel {

class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    enum class ShadowPosition { UpperLeft, UpperRight, LowerLeft, LowerRight };

    explicit ShadowLabel(const QString& text = {}, QWidget* parent = nullptr);

    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    int shadowSize() const { return shadowSize_; }
    void setShadowSize(int size);
    ShadowPosition shadowPosition() const { return shadowPosition_; }
    void setShadowPosition(ShadowPosition position);
    // The text's own colour (the palette's window text).
    QColor fontColor() const;
    void setFontColor(const QColor& color);

    // Where the text and its shadow are drawn inside the label.
    QRect textRect() const;
    QRect shadowRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint shadowOffset() const;
    int textFlags() const;

    QColor shadowColor_{Qt::white};
    int shadowSize_ = 1;
    ShadowPosition shadowPosition_ = ShadowPosition::LowerRight;
};

} // namespace quorvel
