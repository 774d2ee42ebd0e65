/*
 * Converts fonts to and from a four-bit style set, and gives HoverLook its enter and leave pair.
 * enter saves the control's font colour for its role and its style set, then applies the hover
 * ones; leave puts the saved ones back. Calls must pair in enter, leave order, and one HoverLook
 * holds the saved look of one control at a time.
 */
#include "ui/ZarnHover.h"

#include <QWidget>

namespace quorvel {

TFontStyles FontStylesOf(const QFont& font) {
    // A bold, underlined font gives 1 | 4 = 5.
    return (font.bold() ? fsBold : 0u) | (font.italic() ? fsItalic : 0u) |
           (font.underline() ? fsUnderline : 0u) | (font.strikeOut() ? fsStrikeOut : 0u);
}

void SetFontStyles(QWidget* widget, TFontStyles styles) {
    QFont f = widget->font();
    f.setBold(styles & fsBold);
    f.setItalic(styles & fsItalic);
    f.setUnderline(styles & fsUnderline);
    f.setStrikeOut(styles & fsStrikeOut);
    widget->setFont(f); // repaints, and resizes a control that follows its text
}

QColor HoverLook::fontColor(const QWidget* control, QPalette::ColorRole role) {
    return control->palette().color(QPalette::Active, role);
}

// Sets both the Active and Inactive groups so the look holds when the window loses focus; the
// Disabled group is untouched.
void HoverLook::setFontColor(QWidget* control, QPalette::ColorRole role, const QColor& color) {
    QPalette p = control->palette();
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    control->setPalette(p);
}

void HoverLook::enter(QWidget* control) {
    rememberedColor_ = fontColor(control, role_);
    setFontColor(control, role_, FontColorMove);
    rememberedStyle_ = FontStylesOf(control->font());
    SetFontStyles(control, FontStyleMove);
}

void HoverLook::leave(QWidget* control) {
    setFontColor(control, role_, rememberedColor_);
    SetFontStyles(control, rememberedStyle_);
}

} // namespace quorvel
