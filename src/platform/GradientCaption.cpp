/*
 * Draws the program's own caption bar and its buttons, and passes caption mouse and key input to
 * the WindowFrame, which does the moving, zooming, minimizing and window menu. updateButtons reads
 * the frame's border icons, style and zoom state to choose which buttons show and where; the
 * constructor and resizeEvent call it. CaptionButton paints a classic bevel and a glyph for its
 * kind. An accessibility factory, installed when the first button is built, names each button from
 * the language catalogue whenever it is asked.
 */
#include "platform/GradientCaption.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "platform/Environment.h"
#include "platform/PlatformTexts.h"
#include "platform/WindowFrame.h"

namespace quorvel {

// Fixed values of the classic scheme, not read from the system at run time.
QColor ActiveCaptionColor() {
    return {0x0A, 0x24, 0x6A};
}
QColor GradientActiveCaptionColor() {
    return {0xA6, 0xCA, 0xF0};
}
QColor InactiveCaptionColor() {
    return {0x80, 0x80, 0x80};
}
QColor GradientInactiveCaptionColor() {
    return {0xC0, 0xC0, 0xC0};
}
QColor InactiveCaptionTextColor() {
    return {0xD4, 0xD0, 0xC8};
}
// Also fills the bevels and the restore glyph's front window, which hides the back window's lines
// beneath it.
QColor ButtonFaceColor() {
    return {0xD4, 0xD0, 0xC8};
}

namespace {

// A raised (or, pressed, sunken) classic bevel.
void DrawBevel(QPainter& p, QRect r, bool sunken) {
    // When pressed, the light and dark edges swap; the grey inner shadow is drawn only when
    // raised.
    const QColor light = sunken ? QColor(0x40, 0x40, 0x40) : Qt::white;
    const QColor dark = sunken ? Qt::white : QColor(0x40, 0x40, 0x40);
    const QColor shadow(0x80, 0x80, 0x80);
    p.fillRect(r, ButtonFaceColor());
    p.setPen(light);
    // The top and left lines stop one pixel short, so the dark bottom and right lines own the
    // corners.
    p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
    p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (!sunken) {
        p.setPen(shadow);
        p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
        p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
    }
}

} // namespace

namespace {

// Close breaks out to the final return, which also serves any value the switch does not list.
const t_RPL& CaptionButtonName(CaptionButton::Kind kind) {
    switch (kind) {
    case CaptionButton::Kind::Minimize:
        return sCaptionMinimize;
    case CaptionButton::Kind::Maximize:
        return sCaptionMaximize;
    case CaptionButton::Kind::Restore:
        return sCaptionRestore;
    case CaptionButton::Kind::Close:
        break;
    }
    return sCaptionClose;
}

// Named when asked, so that the name follows the language and the
// maximize button's kind without being set again.
class CaptionButtonAccessible : public QAccessibleWidget {
public:
    explicit CaptionButtonAccessible(CaptionButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}
    // Only the Name text is replaced, and only while the button has no accessible name of its own.
    // Tr runs on each request, so a language switch or setKind shows up without storing anything.
    QString text(QAccessible::Text t) const override {
        const auto* button = static_cast<const CaptionButton*>(widget());
        if (t == QAccessible::Name && button->accessibleName().isEmpty())
            return QString::fromStdString(Tr(CaptionButtonName(button->kind())));
        return QAccessibleWidget::text(t);
    }
    // The single press action calls click(), which emits clicked just as a mouse click does.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<CaptionButton*>(widget())->click();
    }
};

// Returning null for any other object leaves it to Qt's other factories.
QAccessibleInterface* CaptionButtonFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<CaptionButton*>(object))
        return new CaptionButtonAccessible(button);
    return nullptr;
}

} // namespace

CaptionButton::CaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    // The static initialiser installs the factory once, on the first button constructed.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CaptionButtonFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // NoFocus keeps a click on a caption button from taking keyboard focus away from the window's
    // contents.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void CaptionButton::setKind(Kind kind) {
    kind_ = kind;
    update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool sunken = isDown();
    DrawBevel(p, rect(), sunken);
    // The glyph box sits 3 pixels in at the top-left and 4 at the bottom-right; when pressed it
    // moves one pixel down and right with the sunken bevel.
    QRect g = rect().adjusted(3, 3, -4, -4);
    if (sunken) g.translate(1, 1);
    const auto drawGlyph = [&](const QColor& colour, QPoint shift) {
        QRect r = g.translated(shift);
        // w is a sixth of the box height, at least 1. A 12-pixel button gives a 5-pixel box and w
        // = 1.
        const int w = qMax(1, r.height() / 6);
        QPen pen(colour, 1);
        p.setPen(pen);
        switch (kind_) {
        case Kind::Minimize:
            // The minimize bar is two thirds of the box wide and w + 1 high, resting on the box's
            // bottom.
            p.fillRect(QRect(r.left() + 1, r.bottom() - w, r.width() * 2 / 3, w + 1), colour);
            break;
        case Kind::Maximize:
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(r.left(), r.top(), r.width(), w + 1), colour);
            break;
        case Kind::Restore: {
            // Two windows offset by a third of the width; the front is filled with button face
            // first, so the back outline vanishes where they overlap. A 7-by-5 box gives d = 2,
            // making each window 5 wide and 3 high.
            const int d = r.width() / 3;
            const QRect back(r.left() + d, r.top(), r.width() - d, r.height() - d);
            const QRect front(r.left(), r.top() + d, r.width() - d, r.height() - d);
            p.drawRect(back.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(back.left(), back.top(), back.width(), w), colour);
            p.fillRect(front, ButtonFaceColor());
            p.drawRect(front.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(front.left(), front.top(), front.width(), w), colour);
            break;
        }
        case Kind::Close: {
            p.setRenderHint(QPainter::Antialiasing, false);
            // Flat caps keep the cross inside the box inset by one; the stroke is at least 2
            // pixels thick.
            QPen thick(colour, qMax(2, w + 1));
            thick.setCapStyle(Qt::FlatCap);
            p.setPen(thick);
            const QRect x = r.adjusted(1, 1, -1, -1);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.bottomLeft(), x.topRight());
            break;
        }
        }
    };
    // When disabled, a white copy one pixel down and right under a grey glyph gives the etched
    // look.
    if (isEnabled()) {
        drawGlyph(Qt::black, {});
    } else {
        drawGlyph(Qt::white, {1, 1});
        drawGlyph(QColor(0x80, 0x80, 0x80), {});
    }
}

GradientCaption::GradientCaption(WindowFrame* frame, QWidget* window)
    : QWidget(window), frame_(frame), window_(window), startColor_(ActiveCaptionColor()),
      endColor_(GradientActiveCaptionColor()),
      minimize_(new CaptionButton(CaptionButton::Kind::Minimize, this)),
      maximize_(new CaptionButton(CaptionButton::Kind::Maximize, this)),
      close_(new CaptionButton(CaptionButton::Kind::Close, this)) {
    setObjectName(QStringLiteral("GradientCaption"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Bold Times New Roman at a fixed pixel size, smaller for tool windows; InstallFontSubstitutes
    // maps that family to installed ones.
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(frame->isToolWindow() ? 14 : 16);
    f.setBold(true);
    setFont(f);
    // Close goes through QWidget::close, so the window's own close handling runs. Minimize and
    // maximize go through the frame, which holds the zoom state.
    connect(close_, &QAbstractButton::clicked, window_, &QWidget::close);
    connect(minimize_, &QAbstractButton::clicked, this, [this] { frame_->minimize(); });
    connect(maximize_, &QAbstractButton::clicked, this,
            [this] { frame_->setZoomed(!frame_->isZoomed()); });
    updateButtons();
}

void GradientCaption::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void GradientCaption::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void GradientCaption::setFontColor(const QColor& color) {
    fontColor_ = color;
    update();
}

QString GradientCaption::caption() const {
    return window_->windowTitle();
}

void GradientCaption::setCaption(const QString& text) {
    window_->setWindowTitle(text);
    update();
}

void GradientCaption::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

bool GradientCaption::showsIcon() const {
    // The icon shows only with the system-menu style and the SystemMenu border icon, and never on
    // a tool window.
    return frame_->hasSystemMenuStyle() && !frame_->isToolWindow() &&
           frame_->borderIcons().testFlag(WindowFrame::SystemMenu);
}

QRect GradientCaption::iconRect() const {
    if (!showsIcon()) return {};
    // A 16-pixel icon 2 pixels from the left, centred vertically; an 18-pixel caption puts its top
    // at 1.
    return {2, (height() - 16) / 2, 16, 16};
}

int GradientCaption::buttonsLeft() const {
    // Starts at the full width, so with no visible button the title runs to 4 pixels from the
    // right edge.
    int left = width();
    for (const CaptionButton* b : {minimize_, maximize_, close_})
        if (b->isVisible()) left = qMin(left, b->x());
    return left;
}

QRect GradientCaption::titleRect() const {
    const int left = showsIcon() ? iconRect().right() + 4 : 4;
    // The title spans from 4 past the icon (or from 4) to 4 before the leftmost visible button,
    // never with negative width. With the icon at 2..17 it starts at 21.
    return QRect(left, 0, qMax(0, buttonsLeft() - 4 - left), height());
}

void GradientCaption::updateButtons() {
    // Close needs the system-menu style and the SystemMenu icon. Minimize and maximize also need a
    // non-tool window and either icon, and they show together, each enabled only when its own icon
    // is set.
    const bool menu =
        frame_->hasSystemMenuStyle() && frame_->borderIcons().testFlag(WindowFrame::SystemMenu);
    const bool minMax = menu && !frame_->isToolWindow() &&
                        (frame_->borderIcons() & (WindowFrame::Minimize | WindowFrame::Maximize));
    close_->setVisible(menu);
    minimize_->setVisible(minMax);
    maximize_->setVisible(minMax);
    minimize_->setEnabled(frame_->borderIcons().testFlag(WindowFrame::Minimize));
    maximize_->setEnabled(frame_->borderIcons().testFlag(WindowFrame::Maximize));
    maximize_->setKind(frame_->isZoomed() ? CaptionButton::Kind::Restore
                                          : CaptionButton::Kind::Maximize);

    // Buttons are the caption height less 6 (at least 8) and two pixels wider than high, centred
    // vertically, laid out from the right. For height 18: bh 12, bw 14, top 3; close at width-16,
    // maximize at width-32 after a 2-pixel gap, and minimize touching it at width-46.
    const int bh = qMax(8, height() - 6);
    const int bw = bh + 2;
    const int top = (height() - bh) / 2;
    int x = width() - 2 - bw;
    close_->setGeometry(x, top, bw, bh);
    x -= 2 + bw;
    maximize_->setGeometry(x, top, bw, bh);
    x -= bw;
    minimize_->setGeometry(x, top, bw, bh);
    update();
}

QSize GradientCaption::sizeHint() const {
    // Tool-window captions are 4 pixels lower; a font taller than that raises the height to its
    // line height plus 2.
    const int base = frame_->isToolWindow() ? CaptionHeight() - 4 : CaptionHeight();
    return {100, qMax(base, fontMetrics().height() + 2)};
}

void GradientCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient gradient(0, 0, width(), 0);
    // Inactive captions ignore the window's colours and use the fixed grey pair.
    gradient.setColorAt(0, active_ ? startColor_ : InactiveCaptionColor());
    gradient.setColorAt(1, active_ ? endColor_ : GradientInactiveCaptionColor());
    p.fillRect(rect(), gradient);

    if (showsIcon()) {
        QIcon icon = window_->windowIcon();
        // Without a window icon, the style's title-bar menu icon is drawn.
        if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_TitleBarMenuButton);
        icon.paint(&p, iconRect());
    }
    const QRect title = titleRect();
    p.setFont(font());
    p.setPen(active_ ? fontColor_ : InactiveCaptionTextColor());
    // Elided at the right to the title rectangle's width, so the text never runs under the
    // buttons.
    const QString text = fontMetrics().elidedText(caption(), Qt::ElideRight, title.width());
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void GradientCaption::resizeEvent(QResizeEvent*) {
    updateButtons();
}

void GradientCaption::changeEvent(QEvent* event) {
    // Only the caption the frame currently uses makes the frame relay out, since its height
    // follows the font through sizeHint.
    if (event->type() == QEvent::FontChange && frame_->caption() == this) {
        updateGeometry();
        frame_->relayout();
    }
    QWidget::changeEvent(event);
}

void GradientCaption::mousePressEvent(QMouseEvent* event) {
    // While the frame is tracking, a press is offered to it as Return; if the frame takes it, the
    // press goes no further.
    if (frame_->isTracking() && frame_->trackingKey(Qt::Key_Return)) return;
    if (event->button() != Qt::LeftButton) return;
    // A left press on the icon opens the window menu there instead of starting a move.
    if (iconRect().contains(event->position().toPoint())) {
        frame_->showSystemMenuAtIcon();
        return;
    }
    frame_->beginMove(event->globalPosition().toPoint());
}

void GradientCaption::mouseMoveEvent(QMouseEvent* event) {
    // The frame receives every move, whether a button is held or not.
    frame_->continueMove(event->globalPosition().toPoint());
}

void GradientCaption::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        frame_->endMove();
    } else if (event->button() == Qt::RightButton && frame_->hasSystemMenuStyle() &&
               rect().contains(event->position().toPoint())) {
        frame_->showSystemMenu(event->globalPosition().toPoint());
    }
}

void GradientCaption::mouseDoubleClickEvent(QMouseEvent* event) {
    // Never passed on: the double click does not maximise.
    if (event->button() == Qt::LeftButton) frame_->captionDoubleClick();
}

void GradientCaption::keyPressEvent(QKeyEvent* event) {
    // Keys reach the default handling only when the frame's tracking does not take them.
    if (!frame_->trackingKey(event->key())) QWidget::keyPressEvent(event);
}

} // namespace quorvel
