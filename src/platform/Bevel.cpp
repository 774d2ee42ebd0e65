/*
 * Paints a TBevel as one-pixel lines in the palette's Light and Dark colours. Raised puts Light on
 * the top and left and Dark on the bottom and right; Lowered swaps them. Box outlines the whole
 * widget. TopLine and LeftLine draw a pair of adjacent lines, the second only when the widget is
 * thick enough.
 */
#include "platform/Bevel.h"

#include <QPainter>

namespace quorvel {

TBevel::TBevel(Shape shape, Style style, QWidget* parent)
    : QWidget(parent), shape_(shape), style_(style) {}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor first = style_ == Style::Raised ? light : dark;
    const QColor second = style_ == Style::Raised ? dark : light;
    const int w = width(), h = height();
    switch (shape_) {
    case Shape::Box:
        painter.setPen(first);
        painter.drawLine(0, 0, w - 1, 0);
        painter.drawLine(0, 0, 0, h - 1);
        painter.setPen(second);
        // The second-colour edges start one pixel in, so the top-right and bottom-left corner
        // pixels keep the first colour.
        painter.drawLine(1, h - 1, w - 1, h - 1);
        painter.drawLine(w - 1, 1, w - 1, h - 1);
        break;
    case Shape::TopLine:
        // The lit line first; a one-pixel bevel shows only that one.
        painter.setPen(style_ == Style::Raised ? light : dark);
        painter.drawLine(0, 0, w - 1, 0);
        if (h > 1) {
            painter.setPen(style_ == Style::Raised ? dark : light);
            painter.drawLine(0, 1, w - 1, 1);
        }
        break;
    case Shape::LeftLine:
        painter.setPen(style_ == Style::Raised ? light : dark);
        painter.drawLine(0, 0, 0, h - 1);
        // The vertical twin of TopLine: a widget one pixel wide keeps only its first line.
        if (w > 1) {
            painter.setPen(style_ == Style::Raised ? dark : light);
            painter.drawLine(1, 0, 1, h - 1);
        }
        break;
    }
}

} // namespace quorvel
