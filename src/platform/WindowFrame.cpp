/*
 * Draws a classic frame on a frameless window. Eight edge pieces and a caption are children laid
 * out by relayout, and the window's contents margins keep its layout clear of them. Presses on
 * edges and caption drive one tracking state (move, resize, keyboard move or size) through begin,
 * continue and end calls. A finished change that altered the geometry runs the exit handler, which
 * by default snaps the window into the work area. An event filter keeps layout, activation and
 * system moves in step.
 */
#include "platform/WindowFrame.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <initializer_list>

#include "platform/Environment.h"
#include "platform/GradientCaption.h"

namespace quorvel {

// One side or corner of the border: paints its part of the frame and, on a
// sizeable window, resizes it.
class FrameEdge : public QWidget {
public:
    FrameEdge(WindowFrame* frame, Qt::Edges edges, QWidget* window)
        : QWidget(window), frame_(frame), edges_(edges) {
        // Opaque painting, because paintEvent fills its whole area itself. NoMousePropagation
        // keeps presses on the border from reaching the window underneath.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoMousePropagation);
    }
    Qt::Edges edges() const { return edges_; }

    void updateCursor() {
        // Where a drag would not resize, the arrow shows: on fixed borders and on a zoomed window.
        if (!frame_->isSizeable() || frame_->isZoomed()) {
            setCursor(Qt::ArrowCursor);
            return;
        }
        const bool horizontal = edges_ & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges_ & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // The top-left and bottom-right corners drag along the falling diagonal; the other two
            // drag along the rising one.
            const bool main = edges_ == (Qt::TopEdge | Qt::LeftEdge) ||
                              edges_ == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Each piece paints in the window's coordinates. The bevel lines are drawn around the
        // whole window rect and appear on whichever piece covers them.
        p.translate(-pos());
        const QRect r = parentWidget()->rect();
        p.fillRect(r, ButtonFaceColor());
        const auto frameLine = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
            const QRect f = r.adjusted(inset, inset, -inset, -inset);
            p.setPen(topLeft);
            p.drawLine(f.topLeft(), f.topRight() - QPoint(1, 0));
            p.drawLine(f.topLeft(), f.bottomLeft() - QPoint(0, 1));
            p.setPen(bottomRight);
            p.drawLine(f.bottomLeft(), f.bottomRight());
            p.drawLine(f.topRight(), f.bottomRight());
        };
        // The outer ring is face colour on top and left and dark grey on bottom and right. The
        // inner ring is white and mid grey, which gives the raised look.
        frameLine(0, ButtonFaceColor(), QColor(0x40, 0x40, 0x40));
        frameLine(1, Qt::white, QColor(0x80, 0x80, 0x80));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && frame_->isSizeable() && !frame_->isZoomed())
            frame_->beginResize(edges_, e->globalPosition().toPoint());
    }
    // Without mouse tracking, moves arrive only while a button is held, and continueResize ignores
    // them unless a resize is under way.
    void mouseMoveEvent(QMouseEvent* e) override {
        frame_->continueResize(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) frame_->endResize();
    }

private:
    WindowFrame* frame_;
    Qt::Edges edges_;
};

namespace {

// Pixels moved per arrow key while moving or sizing from the keyboard.
constexpr int KeyboardStep = 8;

QAction* AddCommand(QMenu* menu, const QString& text, int command) {
    QAction* a = menu->addAction(text);
    // The command number rides in the action's data, where runSystemCommand and DeleteEntries read
    // it back.
    a->setData(command);
    return a;
}

} // namespace

// The frame is a child of its window and carries a name so that of() can find it. The default exit
// handler snaps the window into the work area after a move or resize.
WindowFrame::WindowFrame(QWidget* window, Border border, BorderIcons icons)
    : QObject(window), window_(window), border_(border), icons_(icons),
      exitSizeMoveHandler_([window] { SnapIntoWorkArea(window); }) {
    setObjectName(QStringLiteral("WindowFrame"));
    window_->setWindowFlag(Qt::FramelessWindowHint, true);
    if (isToolWindow()) window_->setWindowFlag(Qt::Tool, true);

    // Four sides and four corners. relayout places each piece by its edges, not by its place in
    // this list.
    for (Qt::Edges e :
         {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge), Qt::Edges(Qt::LeftEdge),
          Qt::Edges(Qt::RightEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        edges_.append(new FrameEdge(this, e, window_));
    caption_ = new GradientCaption(this, window_);

    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("SystemMenu"));
    buildSystemMenu();
    connect(menu_, &QMenu::aboutToShow, this, &WindowFrame::updateMenuState);
    connect(menu_, &QMenu::triggered, this,
            [this](QAction* a) { runSystemCommand(a->data().toInt()); });

    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window_);
    connect(menuKey, &QShortcut::activated, this, &WindowFrame::showSystemMenuAtIcon);
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), window_);
    // Alt+F4 closes the window only while the system menu style is on.
    connect(closeKey, &QShortcut::activated, this, [this] {
        if (systemMenuStyle_) window_->close();
    });

    // Settling timer: a system move counts as over when the timer fires after the pointer has come
    // back, or while the pointer is outside the window's frame.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(150);
    connect(settle_, &QTimer::timeout, this, [this] {
        if (pointerBack_ || !window_->frameGeometry().contains(QCursor::pos())) finishSystemMove();
    });

    window_->installEventFilter(this);
    relayout();
}

// Only a direct child with that object name counts; a null window gives null.
WindowFrame* WindowFrame::of(const QWidget* window) {
    return window ? window->findChild<WindowFrame*>(QStringLiteral("WindowFrame"),
                                                    Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool WindowFrame::isSizeable() const {
    return border_ == Border::Sizeable || border_ == Border::SizeableToolWindow;
}

bool WindowFrame::isToolWindow() const {
    return border_ == Border::ToolWindow || border_ == Border::SizeableToolWindow;
}

int WindowFrame::borderWidth() const {
    return isSizeable() ? 4 : 3;
}

int WindowFrame::captionHeight() const {
    return caption_->sizeHint().height();
}

QMargins WindowFrame::nonClientMargins() const {
    const int b = borderWidth();
    return {b, b + captionHeight(), b, b};
}

QRect WindowFrame::clientRect() const {
    return window_->rect() - nonClientMargins();
}

void WindowFrame::resizeClient(int width, int height) {
    const QMargins m = nonClientMargins();
    window_->resize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WindowFrame::relayout() {
    const QMargins m = nonClientMargins();
    // The contents margins keep the window's own layout clear of the border and caption.
    window_->setContentsMargins(m);
    const QRect r = window_->rect();
    const int b = borderWidth();
    const int w = r.width();
    const int h = r.height();
    // Corners reach a caption's height along each side, as on a classic
    // frame: L-shaped pieces, one border thick.
    const int c = qMax(b, qMin(b + captionHeight(), qMin(w, h) / 2));
    for (FrameEdge* e : edges_) {
        QRect g;
        switch (static_cast<int>(e->edges())) {
        case Qt::TopEdge:
            // Example: border 4, caption 18, window 200 x 100. Then c = max(4, min(22, 50)) = 22,
            // so the top side starts at x 22 and runs 156 px, and each corner is a 22 px square.
            g = QRect(c, 0, w - 2 * c, b);
            break;
        case Qt::BottomEdge:
            g = QRect(c, h - b, w - 2 * c, b);
            break;
        case Qt::LeftEdge:
            g = QRect(0, c, b, h - 2 * c);
            break;
        case Qt::RightEdge:
            g = QRect(w - b, c, b, h - 2 * c);
            break;
        case Qt::TopEdge | Qt::LeftEdge:
            g = QRect(0, 0, c, c);
            break;
        case Qt::TopEdge | Qt::RightEdge:
            g = QRect(w - c, 0, c, c);
            break;
        case Qt::BottomEdge | Qt::LeftEdge:
            g = QRect(0, h - c, c, c);
            break;
        default:
            g = QRect(w - c, h - c, c, c);
            break;
        }
        e->setGeometry(g);
        const bool left = e->edges() & Qt::LeftEdge;
        const bool top = e->edges() & Qt::TopEdge;
        const bool corner =
            (left || e->edges() & Qt::RightEdge) && (top || e->edges() & Qt::BottomEdge);
        if (corner) {
            // The mask cuts each corner square to an L one border thick. Its horizontal arm lies
            // on the top or bottom row and its vertical arm on the outer column, so the window
            // under the rest of the square stays visible.
            QRegion l(QRect(0, top ? 0 : c - b, c, b));
            l += QRect(left ? 0 : c - b, 0, b, c);
            e->setMask(l);
        }
        e->updateCursor();
        // Raised so that border pieces stay above the window's own children.
        e->raise();
        e->update();
    }
    // The caption sits inside the border, as wide as the window less both borders, and never
    // negative.
    caption_->setGeometry(b, b, qMax(0, w - 2 * b), captionHeight());
    caption_->raise();
    caption_->updateButtons();
}

void WindowFrame::setSystemMenuStyle(bool on) {
    systemMenuStyle_ = on;
    caption_->updateButtons();
}

void WindowFrame::setZoomed(bool zoomed) {
    if (zoomed == zoomed_) return;
    if (zoomed) {
        // The normal geometry is saved before the window fills the work area, and put back on
        // restore. zoomed_ changes before setGeometry, so the relayout triggered by the resize
        // already sees the new state for its cursors.
        normalGeometry_ = window_->geometry();
        zoomed_ = true;
        window_->setGeometry(WorkAreaRect());
    } else {
        zoomed_ = false;
        window_->setGeometry(normalGeometry_);
    }
    relayout();
}

void WindowFrame::minimize() {
    window_->showMinimized();
}

void WindowFrame::buildSystemMenu() {
    AddCommand(menu_, QStringLiteral("&Restore"), scRestore);
    AddCommand(menu_, QStringLiteral("&Move"), scMove);
    AddCommand(menu_, QStringLiteral("&Size"), scSize);
    AddCommand(menu_, QStringLiteral("Mi&nimize"), scMinimize);
    AddCommand(menu_, QStringLiteral("Ma&ximize"), scMaximize);
    menu_->addSeparator();
    QAction* close = AddCommand(menu_, QStringLiteral("&Close\tAlt+F4"), scClose);
    QFont bold = close->font();
    bold.setBold(true);
    close->setFont(bold);
}

void WindowFrame::updateMenuState() {
    const bool minimized = window_->isMinimized();
    for (QAction* a : menu_->actions()) {
        switch (a->data().toInt()) {
        case scRestore:
            // Restore applies to a zoomed or minimized window, and Move to any window that is not
            // zoomed. Size needs a sizeable window that is not zoomed. Minimize and Maximize also
            // need their border icons.
            a->setEnabled(zoomed_ || minimized);
            break;
        case scMove:
            a->setEnabled(!zoomed_);
            break;
        case scSize:
            a->setEnabled(isSizeable() && !zoomed_);
            break;
        case scMinimize:
            a->setEnabled(icons_.testFlag(Minimize) && !minimized);
            break;
        case scMaximize:
            a->setEnabled(icons_.testFlag(Maximize) && !zoomed_);
            break;
        default:
            break;
        }
    }
}

void WindowFrame::showSystemMenu(const QPoint& globalPos) {
    // Nothing shows once the system menu style is off or every entry has been removed.
    if (!systemMenuStyle_ || menu_->isEmpty()) return;
    menu_->popup(globalPos);
}

void WindowFrame::showSystemMenuAtIcon() {
    const QRect icon = caption_->iconRect();
    // The menu opens just below the caption's icon, or at the caption's lower left when there is
    // no icon.
    const QPoint at =
        icon.isValid() ? icon.bottomLeft() + QPoint(0, 1) : QPoint(0, caption_->height());
    showSystemMenu(caption_->mapToGlobal(at));
}

void WindowFrame::runSystemCommand(int command) {
    switch (command) {
    case AboutCommand:
        CallAboutProc();
        break;
    case scRestore:
        // Restore first leaves zoom; otherwise it asks Qt for the normal state, as after a
        // minimize.
        if (zoomed_)
            setZoomed(false);
        else
            window_->showNormal();
        break;
    case scMove:
        beginKeyboardTracking(false);
        break;
    case scSize:
        beginKeyboardTracking(true);
        break;
    case scMinimize:
        minimize();
        break;
    case scMaximize:
        setZoomed(true);
        break;
    case scClose:
        window_->close();
        break;
    default:
        break;
    }
    // Every command is reported afterwards, whether it was handled here or not, so owners can add
    // their own.
    emit systemCommandTriggered(command);
}

void WindowFrame::setExitSizeMoveHandler(std::function<void()> handler) {
    exitSizeMoveHandler_ = std::move(handler);
}

void WindowFrame::runExitSizeMove() {
    if (exitSizeMoveHandler_) exitSizeMoveHandler_();
    emit exitSizeMove();
}

void WindowFrame::beginMove(const QPoint& globalPos) {
    // A move the window system ran that ended out of our sight.
    finishSystemMove();
    // A move or resize already under way keeps the pointer, so this press starts nothing.
    if (track_ != Track::None) return;
    // A window that never takes the keyboard (the magnifier) is moved without it.
    if (!(window_->windowFlags() & Qt::WindowDoesNotAcceptFocus)) window_->activateWindow();
    track_ = Track::Move;
    moved_ = false;
    systemMove_ = false;
    pressGlobal_ = globalPos;
    // Moves start from the frame geometry, whose top-left is what move() places.
    startGeometry_ = window_->frameGeometry();
}

void WindowFrame::continueMove(const QPoint& globalPos) {
    if (track_ != Track::Move && track_ != Track::KeyMove) return;
    // A window that fills the work area stays where it is.
    if (zoomed_ || systemMove_) return;
    // Past the drag distance the window system moves the window: it knows the
    // screen's edges, and on Wayland nothing else can move it. A click or a
    // double click never gets that far. Where it declines, it is moved by hand.
    if (track_ == Track::Move && window_->isWindow() &&
        (globalPos - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
        QWindow* handle = window_->windowHandle();
        if (handle && handle->startSystemMove()) {
            systemMove_ = true;
            pointerBack_ = false;
            moved_ = true;
            return;
        }
    }
    // Example: a press at (100,50) with the frame at (300,200), and the pointer now at (110,45),
    // puts the frame at (310,195).
    const QPoint target = startGeometry_.topLeft() + (globalPos - pressGlobal_);
    if (target != startGeometry_.topLeft()) moved_ = true;
    window_->move(target);
}

void WindowFrame::endMove() {
    // Qt reports the release as the window system takes the move over: the
    // move ends when the pointer comes back (the Enter in eventFilter).
    if (track_ != Track::Move || systemMove_) return;
    track_ = Track::None;
    // A click that did not move the window is not a move.
    if (moved_) runExitSizeMove();
}

void WindowFrame::finishSystemMove() {
    // Called at the start of every move and from the settle timer, so it does nothing unless a
    // system move is open.
    if (!systemMove_) return;
    systemMove_ = false;
    settle_->stop();
    if (track_ == Track::Move) track_ = Track::None;
    runExitSizeMove();
}

QSize WindowFrame::minimumFrameSize() const {
    const QMargins m = nonClientMargins();
    // Room for the borders, the caption, three caption heights and 24 px, widened to the window's
    // own minimum size.
    const QSize own(m.left() + m.right() + 3 * captionHeight() + 24, m.top() + m.bottom());
    return own.expandedTo(window_->minimumSize());
}

void WindowFrame::beginResize(Qt::Edges edges, const QPoint& globalPos) {
    if (track_ != Track::None || !isSizeable()) return;
    track_ = Track::Resize;
    trackEdges_ = edges;
    pressGlobal_ = globalPos;
    // Resizing starts from geometry(), unlike moves, because continueResize hands the same kind of
    // rectangle to setGeometry.
    startGeometry_ = window_->geometry();
}

void WindowFrame::continueResize(const QPoint& globalPos) {
    if (track_ != Track::Resize) return;
    const QPoint d = globalPos - pressGlobal_;
    const QSize minSize = minimumFrameSize();
    const QSize maxSize = window_->maximumSize();
    QRect r = startGeometry_;
    if (trackEdges_ & Qt::LeftEdge) {
        const int right = startGeometry_.right();
        const int width = qBound(minSize.width(), startGeometry_.width() - d.x(), maxSize.width());
        // Dragging the left or top side keeps the opposite side fixed. The size is bounded between
        // the minimum and the window's maximum, then the moving side is placed from the fixed one.
        // Example: from 100..399 (width 300), 50 px left gives width 350 and left = 399 - 350 + 1
        // = 50.
        r.setLeft(right - width + 1);
        r.setRight(right);
    } else if (trackEdges_ & Qt::RightEdge) {
        r.setWidth(qBound(minSize.width(), startGeometry_.width() + d.x(), maxSize.width()));
    }
    if (trackEdges_ & Qt::TopEdge) {
        const int bottom = startGeometry_.bottom();
        const int height =
            qBound(minSize.height(), startGeometry_.height() - d.y(), maxSize.height());
        r.setTop(bottom - height + 1);
        r.setBottom(bottom);
    } else if (trackEdges_ & Qt::BottomEdge) {
        r.setHeight(qBound(minSize.height(), startGeometry_.height() + d.y(), maxSize.height()));
    }
    if (r != window_->geometry()) window_->setGeometry(r);
}

void WindowFrame::endResize() {
    if (track_ != Track::Resize) return;
    track_ = Track::None;
    // A resize that ends where it began runs no exit handler.
    if (window_->geometry() != startGeometry_) runExitSizeMove();
}

void WindowFrame::captionDoubleClick() {
    // Only the about window: no move ends here and nothing is maximised.
    if (track_ == Track::Move) {
        track_ = Track::None;
        // A move made by hand that began the double click is put back; a system move cannot be
        // undone here.
        if (moved_ && !systemMove_) window_->move(startGeometry_.topLeft());
        systemMove_ = false;
    }
    emit captionDoubleClicked();
    CallAboutProc();
}

void WindowFrame::beginKeyboardTracking(bool size) {
    if (track_ != Track::None || zoomed_) return;
    if (size && !isSizeable()) return;
    track_ = size ? Track::KeySize : Track::KeyMove;
    startGeometry_ = window_->frameGeometry();
    if (!size) {
        // The pointer takes hold of the caption's middle, as a drag would.
        const QPoint centre = caption_->mapToGlobal(caption_->rect().center());
        QCursor::setPos(centre);
        pressGlobal_ = centre;
    }
    // Grabbing the keyboard and mouse sends every key and click to the caption until
    // endKeyboardTracking releases them.
    caption_->setFocus();
    caption_->grabKeyboard();
    caption_->grabMouse(Qt::SizeAllCursor);
}

void WindowFrame::endKeyboardTracking(bool keep) {
    caption_->releaseKeyboard();
    caption_->releaseMouse();
    const Track was = track_;
    track_ = Track::None;
    if (!keep) {
        // Escape undoes the change: sizing returns to the start geometry, and moving returns to
        // the start position at the current size.
        window_->setGeometry(was == Track::KeySize
                                 ? startGeometry_
                                 : QRect(startGeometry_.topLeft(), window_->size()));
        return;
    }
    // Return or Enter keeps the result, and runs the exit handler only when the frame moved or
    // changed size.
    if (window_->frameGeometry() != startGeometry_) runExitSizeMove();
}

bool WindowFrame::trackingKey(int key) {
    if (track_ != Track::KeyMove && track_ != Track::KeySize) return false;
    QPoint step;
    switch (key) {
    case Qt::Key_Left:
        step = {-KeyboardStep, 0};
        break;
    case Qt::Key_Right:
        step = {KeyboardStep, 0};
        break;
    case Qt::Key_Up:
        step = {0, -KeyboardStep};
        break;
    case Qt::Key_Down:
        step = {0, KeyboardStep};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endKeyboardTracking(true);
        return true;
    case Qt::Key_Escape:
        endKeyboardTracking(false);
        return true;
    default:
        // While tracking, any other key also counts as handled.
        return true;
    }
    if (track_ == Track::KeyMove) {
        window_->move(window_->pos() + step);
        // The press point shifts opposite to the window, so a later continueMove carries on from
        // where the keys left it.
        pressGlobal_ -= step;
    } else {
        const QSize minSize = minimumFrameSize();
        const QSize s = window_->size() + QSize(step.x(), step.y());
        // The new size stays between minimumFrameSize and the window's maximum size.
        window_->resize(s.expandedTo(minSize).boundedTo(window_->maximumSize()));
    }
    return true;
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::Show:
            relayout();
            // A window that is shown becomes the active one, with or without a
            // window manager to decide it.
            if (!window_->testAttribute(Qt::WA_ShowWithoutActivating))
                QTimer::singleShot(0, window_, [w = window_] {
                    if (w->isVisible()) w->activateWindow();
                });
            break;
        case QEvent::WindowActivate:
            caption_->setActive(true);
            break;
        case QEvent::Enter:
            // The window system lets the pointer go when its move is over; its
            // last placing of the window may still be on the way.
            if (systemMove_) {
                pointerBack_ = true;
                settle_->start(150);
            }
            break;
        case QEvent::Move:
            // A pointer let go outside the window (held at the screen's edge)
            // comes back with no Enter: a window at rest without it is checked.
            if (systemMove_) settle_->start(pointerBack_ ? 150 : 400);
            break;
        case QEvent::WindowDeactivate:
            // A move in progress keeps the look it started with.
            if (track_ == Track::None) caption_->setActive(false);
            break;
        case QEvent::WindowTitleChange:
        case QEvent::WindowIconChange:
            caption_->update();
            break;
        default:
            break;
        }
    }
    // Events are only watched here, never consumed.
    return QObject::eventFilter(watched, event);
}

namespace {

// A separator carries no command, so `separators` says whether it goes too.
void DeleteEntries(QMenu* menu, std::initializer_list<int> commands, bool separators = false) {
    // The loop walks a copy of the action list, so removing entries inside it is allowed. Removed
    // actions are deleted later, after any signal in progress.
    for (QAction* a : menu->actions()) {
        const bool listed = a->isSeparator() ? separators
                                             : std::find(commands.begin(), commands.end(),
                                                         a->data().toInt()) != commands.end();
        if (!listed) continue;
        menu->removeAction(a);
        a->deleteLater();
    }
}

void AppendAbout(QMenu* menu, int aboutCommand) {
    // A zero aboutCommand adds no About entry.
    if (aboutCommand == 0) return;
    menu->addSeparator();
    AddCommand(menu, QStringLiteral("&About..."), AboutCommand);
}

} // namespace

void TrimMainSystemMenu(QWidget* window, bool keepEntries, int aboutCommand) {
    WindowFrame* frame = WindowFrame::of(window);
    if (!frame) return;
    QMenu* menu = frame->systemMenu();
    // Unless entries are kept, the main window loses Restore, Size and Maximize but keeps its
    // separators.
    if (!keepEntries) DeleteEntries(menu, {scRestore, scSize, scMaximize});
    AppendAbout(menu, aboutCommand);
}

void TrimSystemMenu(QWidget* window, bool keepSize, int aboutCommand) {
    WindowFrame* frame = WindowFrame::of(window);
    if (!frame) return;
    QMenu* menu = frame->systemMenu();
    // Other windows lose Restore, Minimize, Maximize and every separator, and Size as well unless
    // keepSize is set.
    if (keepSize)
        DeleteEntries(menu, {scRestore, scMinimize, scMaximize}, true);
    else
        DeleteEntries(menu, {scRestore, scSize, scMinimize, scMaximize}, true);
    AppendAbout(menu, aboutCommand);
}

void RemoveSystemMenuStyle(QWidget* window) {
    if (WindowFrame* frame = WindowFrame::of(window)) frame->setSystemMenuStyle(false);
}

QStringList SystemMenuEntries(const QWidget* window) {
    QStringList entries;
    if (const WindowFrame* frame = WindowFrame::of(window))
        for (const QAction* a : frame->systemMenu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return entries;
}

} // namespace quorvel
