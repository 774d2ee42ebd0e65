#pragma once
// A three-dimensional line or box, as the classic window style draws it:
// highlight on the lit side, shadow on the other.

#include <QWidget>

namespace quorvel {

class TBevel : public QWidget {
public:
    enum class Shape { Box, TopLine, LeftLine };
    enum class Style { Raised, Lowered };

    TBevel(Shape shape, Style style, QWidget* parent = nullptr);

    Shape shape() const { return shape_; }
    Style style() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    Style style_;
};

} // namespace quorvel
