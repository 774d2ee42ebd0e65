/*
 * Helpers on Qt widgets. RightJustifyMenuItem moves an action from the main menu bar into a second
 * QMenuBar set in the main bar's top-right corner; it creates that corner bar once and attaches a
 * BarBridge. The bridge filters every key press in the application so that Left and Right cross
 * between the two bars as if they were one row. The other functions set up single widgets: a
 * style-drawn size-grip pixmap, an icon scaled into a label, a tool button copying another's look
 * and click, a progress bar's palette, and button glyphs loaded from resources through a name
 * table.
 */
#include "platform/Controls.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "platform/ProgramLook.h"

namespace quorvel {

namespace {

// Qt's arrow keys walk the menus of one bar and wrap there; the menus in the
// corner bar are another bar. This joins the two into one row for Left and
// Right, whether a menu is open or the bar is only highlighted.
class BarBridge : public QObject {
public:
    // Parented to the corner bar, so it is deleted with it; installed on the application so it
    // sees key presses sent to open menus as well as to the bars.
    BarBridge(QMenuBar* bar, QMenuBar* corner) : QObject(corner), bar_(bar), corner_(corner) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Everything it does not handle returns false and goes on to its receiver.
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
        QMenuBar* from = nullptr;
        QAction* current = nullptr;
        // An open menu's menuAction shows which bar it hangs from; a menu of neither bar leaves
        // from null and is ignored below.
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            current = menu->menuAction();
            if (bar_->actions().contains(current))
                from = bar_;
            else if (corner_->actions().contains(current))
                from = corner_;
            // Right on an item with a submenu opens it; Left in a submenu closes it.
            QAction* active = menu->activeAction();
            if (key == Qt::Key_Right && active && active->menu() && active->isEnabled())
                return false;
        } else if (watched == bar_ || watched == corner_) {
            from = static_cast<QMenuBar*>(watched);
            current = from->activeAction();
        }
        if (!from || !current) return false;
        const bool right = key == Qt::Key_Right;
        const QList<QAction*> own = Shown(from);
        // Crosses only at an end: Right from the last shown item or Left from the first. With bar
        // [File, Edit] and corner [Help], Right on Edit goes to Help, and Right on Help comes back
        // round to File.
        if (own.isEmpty() || current != (right ? own.last() : own.first())) return false;
        QMenuBar* to = from == bar_ ? corner_ : bar_;
        const QList<QAction*> other = Shown(to);
        if (other.isEmpty()) return false;
        QAction* target = right ? other.first() : other.last();
        // Posted: the open menu closes first, as Qt's own step from menu to menu does.
        if (auto* menu = qobject_cast<QMenu*>(watched)) menu->close();
        // Drops the highlight on the bar being left.
        from->setActiveAction(nullptr);
        // Guards the delayed step against the bar or action being deleted before it runs.
        QPointer<QMenuBar> toBar = to;
        QPointer<QAction> toAction = target;
        QTimer::singleShot(0, to, [toBar, toAction] {
            if (!toBar || !toAction) return;
            toBar->setFocus(Qt::ShortcutFocusReason);
            toBar->setActiveAction(toAction);
            if (QMenu* menu = toAction->menu()) {
                // The keyboard lands on the first visible, enabled item that is not a separator.
                for (QAction* item : menu->actions()) {
                    if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                        menu->setActiveAction(item);
                        break;
                    }
                }
            }
        });
        // Consumes the key, so Qt's own wrapping within one bar does not also run.
        return true;
    }

private:
    static QList<QAction*> Shown(const QMenuBar* bar) {
        QList<QAction*> shown;
        for (QAction* action : bar->actions())
            if (action->isVisible() && !action->isSeparator()) shown << action;
        return shown;
    }

    QMenuBar* bar_;
    QMenuBar* corner_;
};

} // namespace

void RightJustifyMenuItem(QMenuBar* menuBar, QAction* item, bool on) {
    // Off does nothing: an item already moved stays in the corner bar.
    if (!on || !menuBar || !item) return;
    auto* corner = qobject_cast<QMenuBar*>(menuBar->cornerWidget(Qt::TopRightCorner));
    // Only the first call creates the corner bar and its bridge; later calls reuse both, so each
    // main bar gets one bridge.
    if (!corner) {
        corner = new QMenuBar(menuBar);
        corner->setObjectName(QStringLiteral("RightJustifiedItems"));
        // Kept as a widget inside the main bar instead of being handed to a platform's native menu
        // bar.
        corner->setNativeMenuBar(false);
        menuBar->setCornerWidget(corner, Qt::TopRightCorner);
        new BarBridge(menuBar, corner);
    }
    // Removed before it is added, so the action shows in one bar only.
    menuBar->removeAction(item);
    corner->addAction(item);
    corner->setVisible(true);
}

QPixmap SizeGripPixmap(int size) {
    QPixmap pixmap(size, size);
    // A transparent start leaves only what the style draws.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionSizeGrip option;
    option.rect = pixmap.rect();
    option.corner = Qt::BottomRightCorner;
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_SizeGrip, &option, &painter);
    return pixmap;
}

bool LoadSystemBitmap(QLabel* image, int index) {
    // Any index other than SizeGripBitmap leaves the label untouched.
    if (!image || index != SizeGripBitmap) return false;
    image->setPixmap(SizeGripPixmap(16));
    return true;
}

void DrawIconScaled(const QPixmap& icon, QLabel* image, bool transparent) {
    // A zero icon height would divide by zero below.
    if (!image || icon.isNull() || icon.height() == 0) return;
    // The width scales by the same ratio as the height: a 24x16 icon in a label 32 high gives a
    // 48x32 picture.
    const float ratio = static_cast<float>(image->height()) / static_cast<float>(icon.height());
    const int w = static_cast<int>(std::nearbyint(static_cast<float>(icon.width()) * ratio));
    const int h = static_cast<int>(std::nearbyint(static_cast<float>(icon.height()) * ratio));
    // The canvas is the label's own size, drawn from its top left; a scaled icon wider than the
    // label is cut off.
    QPixmap canvas(image->size());
    canvas.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!transparent) painter.fillRect(QRect(0, 0, w, h), Qt::white);
    painter.drawPixmap(QRect(0, 0, w, h), icon);
    painter.end();
    image->setPixmap(canvas);
}

void CloneSpeedButton(QToolButton* destination, QToolButton* source, const QString& caption,
                      const QString& hint) {
    destination->setCursor(Qt::PointingHandCursor);
    destination->setEnabled(source->isEnabled());
    destination->setAutoRaise(source->autoRaise());
    destination->setFont(source->font());
    destination->setToolButtonStyle(source->toolButtonStyle());
    destination->setIconSize(source->iconSize());
    destination->setContentsMargins(source->contentsMargins());
    destination->setAttribute(Qt::WA_TranslucentBackground,
                              source->testAttribute(Qt::WA_TranslucentBackground));
    // Copies the source's own shown or hidden setting relative to its parent, not whether it is on
    // screen now.
    destination->setVisible(source->isVisibleTo(source->parentWidget()));
    // A click on the copy runs the source's default action, or else clicks the source, so both
    // buttons reach the same handlers.
    if (QAction* action = source->defaultAction())
        QObject::connect(destination, &QToolButton::clicked, action, &QAction::trigger);
    else
        QObject::connect(destination, &QToolButton::clicked, source, &QToolButton::click);
    destination->setText(caption);
    SetHint(destination, hint);
    destination->setIcon(source->icon());
}

void SetProgressBarColors(QProgressBar* bar, const QColor& barColor, const QColor& background) {
    QPalette p = bar->palette();
    // All three colour groups are set, so the colours hold while the window is inactive or the bar
    // is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Highlight, barColor);
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Window, background);
    }
    bar->setPalette(p);
    // Needed for the Window colour to paint the bar's background.
    bar->setAutoFillBackground(true);
}

QString ButtonGlyphName(int kind) {
    static const char* const names[] = {"BBABORT",  "BBALL", "BBCANCEL", "BBCLOSE", "BBHELP",
                                        "BBIGNORE", "BBNO",  "BBOK",     "BBRETRY", "BBYES"};
    // Out-of-range kinds give an empty name, which LoadButtonGlyph turns into a null pixmap.
    if (kind < 0 || kind >= static_cast<int>(std::size(names))) return {};
    return QString::fromLatin1(names[kind]);
}

QPixmap LoadButtonGlyph(int kind) {
    const QString name = ButtonGlyphName(kind);
    if (name.isEmpty()) return {};
    return QPixmap(QStringLiteral(":/glyphs/") + name + QStringLiteral(".png"));
}

} // namespace quorvel
