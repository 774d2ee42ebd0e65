#pragma once
// What the hover-styled controls share: font style sets and the look a control
// takes while the pointer is over it.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace quorvel {

// A font style set, one bit per style.
enum FontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

TFontStyles FontStylesOf(const QFont& font);
void SetFontStyles(QWidget* widget, TFontStyles styles);

// The font colour (the palette's `role`) and style set for the hovered look,
// and what the control showed when the pointer came.
class HoverLook {
public:
    explicit HoverLook(QPalette::ColorRole role) : role_(role) {}

    QColor FontColorMove{Qt::white};
    TFontStyles FontStyleMove = 0;

    void enter(QWidget* control);
    void leave(QWidget* control);
    static QColor fontColor(const QWidget* control, QPalette::ColorRole role);
    static void setFontColor(QWidget* control, QPalette::ColorRole role, const QColor& color);

private:
    QPalette::ColorRole role_;
    QColor rememberedColor_;
    TFontStyles rememberedStyle_ = 0;
};

} // namespace quorvel
