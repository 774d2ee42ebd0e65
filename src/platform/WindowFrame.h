#pragma once
// The frame every window of the program draws itself (client-side
// decoration): a frameless top-level window gets our caption bar, a border,
// resizing edges, the window menu and the end-of-move handler.
//
//     auto* frame = new WindowFrame(this, WindowFrame::Border::Sizeable,
//                                   WindowFrame::SystemMenu);
//     frame->caption()->setFont(...);             // the window's caption font
//     TrimSystemMenu(this, true, AboutCommand);   // Move, Size, Close, About
//
// The window keeps its own layout; the frame reserves its margins through the
// window's contents margins, so the window must not set those itself.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>

class QMenu;
class QTimer;
class QWidget;

namespace quorvel {

class GradientCaption;
class FrameEdge;

// The window-menu command of the "&About..." entry.
inline constexpr int AboutCommand = 2024;
// Commands of the standard window-menu entries (as action data).
enum SystemCommand : int {
    scSize = 0xF000,
    scMove = 0xF010,
    scMinimize = 0xF020,
    scMaximize = 0xF030,
    scClose = 0xF060,
    scRestore = 0xF120,
};

class WindowFrame : public QObject {
    Q_OBJECT
public:
    enum class Border { Sizeable, Single, Dialog, ToolWindow, SizeableToolWindow };
    enum BorderIcon { SystemMenu = 0x1, Minimize = 0x2, Maximize = 0x4 };
    Q_DECLARE_FLAGS(BorderIcons, BorderIcon)

    // Makes window frameless and frames it; call before the window is shown.
    WindowFrame(QWidget* window, Border border,
                BorderIcons icons = BorderIcons(SystemMenu | Minimize | Maximize));
    // The frame of a window, or nullptr.
    static WindowFrame* of(const QWidget* window);

    QWidget* window() const { return window_; }
    GradientCaption* caption() const { return caption_; }
    // The window menu: the seven standard entries until a trimming helper
    // changes them.
    QMenu* systemMenu() const { return menu_; }
    Border border() const { return border_; }
    BorderIcons borderIcons() const { return icons_; }
    bool isSizeable() const;
    bool isToolWindow() const;
    int borderWidth() const;
    int captionHeight() const;
    // Border and caption around the client area.
    QMargins nonClientMargins() const;
    // The client area in window coordinates.
    QRect clientRect() const;
    // Resizes the window so that its client area has this size.
    void resizeClient(int width, int height);
    // Places the caption and the edges again (after a caption font change).
    void relayout();

    // Off: no window-menu icon, no close button and no window menu.
    bool hasSystemMenuStyle() const { return systemMenuStyle_; }
    void setSystemMenuStyle(bool on);

    // Maximised by the frame (filling the work area) and back.
    bool isZoomed() const { return zoomed_; }
    void setZoomed(bool zoomed);
    void minimize();

    void showSystemMenu(const QPoint& globalPos);
    void showSystemMenuAtIcon();
    // Runs a window-menu command; AboutCommand calls AboutProc.
    void runSystemCommand(int command);

    // What runs at the end of every move or resize; by default the window
    // snaps back inside the work area. exitSizeMove() is emitted after it.
    void setExitSizeMoveHandler(std::function<void()> handler);
    void runExitSizeMove();

    bool isTracking() const { return track_ != Track::None; }

    // Driven by the caption and the edges.
    void beginMove(const QPoint& globalPos);
    void continueMove(const QPoint& globalPos);
    void endMove();
    void beginResize(Qt::Edges edges, const QPoint& globalPos);
    void continueResize(const QPoint& globalPos);
    void endResize();
    void captionDoubleClick();
    // Keyboard move or size started from the window menu.
    void beginKeyboardTracking(bool size);
    bool trackingKey(int key);

signals:
    void exitSizeMove();
    void captionDoubleClicked();
    void systemCommandTriggered(int command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Track { None, Move, Resize, KeyMove, KeySize };

    void buildSystemMenu();
    void updateMenuState();
    void endKeyboardTracking(bool keep);
    void finishSystemMove();
    QSize minimumFrameSize() const;

    QWidget* window_;
    Border border_;
    BorderIcons icons_;
    GradientCaption* caption_ = nullptr;
    QMenu* menu_;
    QList<FrameEdge*> edges_;
    bool systemMenuStyle_ = true;
    bool zoomed_ = false;
    QRect normalGeometry_;
    std::function<void()> exitSizeMoveHandler_;

    Track track_ = Track::None;
    bool moved_ = false;
    // The window system is moving the window (QWindow::startSystemMove); it is
    // over a moment after the pointer comes back into the window (settle_).
    bool systemMove_ = false;
    bool pointerBack_ = false;
    QTimer* settle_ = nullptr;
    Qt::Edges trackEdges_;
    QPoint pressGlobal_;
    QRect startGeometry_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowFrame::BorderIcons)

// Window-menu helpers on the frame of a window (no effect without one).
// keepEntries off deletes Restore, Size and Maximize; a non-zero
// aboutCommand appends a separator and "&About..." (command 2024).
void TrimMainSystemMenu(QWidget* window, bool keepEntries, int aboutCommand);
// keepSize on leaves Move, Size and Close; off leaves Move and Close; then the
// About entry as above.
void TrimSystemMenu(QWidget* window, bool keepSize, int aboutCommand);
// Hides the window-menu icon and the close button and drops the window menu.
void RemoveSystemMenuStyle(QWidget* window);
// The texts of a window's menu entries, "-" for a separator (for tests and
// diagnostics).
QStringList SystemMenuEntries(const QWidget* window);

} // namespace quorvel
