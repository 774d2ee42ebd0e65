/*
 * Implements the hover link label: the pointer's entry and exit swap the colours and style through
 * the hover look and swap the shadow through a remembered colour, while a click, a key and the
 * screen reader's press action all end in the same activated signal.
 */
#include "ui/ZarnRxLabel.h"

#include "ui/ZarnCursor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace quorvel {

namespace {

class RxLinkAccessible : public QAccessibleWidget {
public:
    explicit RxLinkAccessible(TZarnRxLabel* label) : QAccessibleWidget(label, QAccessible::Link) {
        addControllingSignal(QStringLiteral("activated()"));
    }
    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const TZarnRxLabel*>(widget());
        // Without an accessible name of its own, the link is named by its visible text.
        if (t == QAccessible::Name && label->accessibleName().isEmpty()) return label->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) emit static_cast<TZarnRxLabel*>(widget())->activated();
    }
};

QAccessibleInterface* RxLinkFactory(const QString&, QObject* object) {
    // Any other object gets no interface here, which leaves it to the other factories and the
    // default ones.
    if (auto* label = qobject_cast<TZarnRxLabel*>(object)) return new RxLinkAccessible(label);
    return nullptr;
}

} // namespace

TZarnRxLabel::TZarnRxLabel(QWidget* parent) : ShadowLabel(QString(), parent) {
    // The factory is installed once per process, when the first label is made, not once for each
    // label.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(RxLinkFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    SetSlotCursor(this, crHand3D);
    look_.FontColorMove = Qt::white;
    setShadowColor(Qt::white);
    shadowColorMove_ = Qt::black;
    // The hover style starts as the font's own, so hovering changes no style until one is set.
    look_.FontStyleMove = FontStylesOf(font());
    update();
}

void TZarnRxLabel::setFontColorMove(const QColor& color) {
    look_.FontColorMove = color;
    update();
}

void TZarnRxLabel::setShadowColorMove(const QColor& color) {
    shadowColorMove_ = color;
    update();
}

void TZarnRxLabel::setFontStyleMove(TFontStyles styles) {
    look_.FontStyleMove = styles;
    update();
}

// Colour, then shadow, then style, as the pointer comes and goes.
void TZarnRxLabel::enterEvent(QEnterEvent*) {
    // Kept so that leaving restores whatever shadow was in force on entry, not the constructor's
    // white.
    rememberedShadow_ = shadowColor();
    look_.enter(this);
    setShadowColor(shadowColorMove_);
}

void TZarnRxLabel::leaveEvent(QEvent*) {
    look_.leave(this);
    setShadowColor(rememberedShadow_);
}

void TZarnRxLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        return;
    default:
        ShadowLabel::keyPressEvent(event);
    }
}

void TZarnRxLabel::mouseReleaseEvent(QMouseEvent* event) {
    ShadowLabel::mouseReleaseEvent(event);
    // A release outside the label, after a press inside and a drag out, does not activate it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void TZarnRxLabel::paintEvent(QPaintEvent* event) {
    ShadowLabel::paintEvent(event);
    // The focus mark is drawn over the finished label, and only while the label has the focus.
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace quorvel
