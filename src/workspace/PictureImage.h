#pragma once
// The main window's `Image` control: the working picture shown at a zoom
// level at the origin of the scroll box, and the selection marked on it with
// the mouse.
//
// The rules of the selection live in Selection (selection/Selection.h); this
// control turns Qt's mouse events into its calls and shows what they changed:
// only the strips of the frame are repainted, so dragging costs the outline,
// never the picture.
//
// The control is as large as the zoomed picture, in device pixels: at 1:1 one
// picture pixel is one device pixel whatever the display's scale, and the
// mapping (view/ZoomMapping.h) works in device pixels throughout. Only the
// area Qt asks for is drawn, so a repaint costs the view, never the picture.

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/WorkProgress.h"
#include "selection/BorderMoves.h"
#include "selection/Selection.h"
#include "view/ZoomMapping.h"

class QScrollArea;

namespace quorvel {

class ReductionPyramid;

class TPictureImage : public QWidget {
    Q_OBJECT
public:
    explicit TPictureImage(QWidget* parent = nullptr);
    ~TPictureImage() override;

    // Takes the frame out of the old picture first; the control takes the
    // new picture's size.
    void setPicture(Picture picture);
    // The same, with what the picture's file says beyond the shown picture
    // (its samples and metadata), kept for the blocks saved and copied.
    void setPicture(SourcePicture source);
    bool hasPicture() const;
    const Picture& picture() const;
    Selection& selection();

    // Commands; each repaints what it changed and emits the texts it gives.
    void resetSelection();
    void mnSelectClick();
    // Bounds typed or recalled become the finished selection.
    void setBounds(const TRect& bounds);
    // Beeps when the move is refused.
    void moveBorder(BorderMove move);
    // After pmImage hides and before its command runs.
    void contextMenuClosed();
    // Runs fn with the frame out of the picture, so that fn reads the
    // picture's own pixels; the frame comes back also when fn throws. Mouse
    // presses that reach the control meanwhile are ignored.
    void withFrameErased(const std::function<void()>& fn);
    // Puts the selected block on the clipboard, without the frame.
    void mnCopyClick();
    // The selected block without the frame, with the source's samples and
    // metadata cut alike, cut later on another thread: from the picture as
    // shown, with the frame then taken out of the copy, so that the window
    // keeps its frame meanwhile. The picture and the selection must stay as they are
    // until it has run (the window is disabled behind the progress window).
    std::function<SourcePicture(WorkProgress*)> selectedBlockCut() const;
    // The open picture's samples and metadata (its `shown` is empty: the
    // picture is picture()).
    const SourcePicture& facts() const { return facts_; }

    QSize sizeHint() const override;

    // The zoom: a level of ZoomMapping (0 is 1:1), or Fit, which follows the
    // size of the view. "+" / "-" zoom around `at` (a point of the control)
    // when it lies over the picture, else around the middle of the view.
    int zoomExponent() const { return exponent_; }
    bool zoomFitted() const { return fit_; }
    void zoomIn(std::optional<QPoint> at = std::nullopt);
    void zoomOut(std::optional<QPoint> at = std::nullopt);
    void zoomFit();
    void zoomActual();
    // What the work area shows, in device pixels.
    ZoomView zoomView() const;
    ReductionPyramid* pyramid() const { return pyramid_.get(); }

    // Its name and the selection as a screen reader tells them, in the language
    // in force; a change is told to the screen reader as it happens.
    void updateAccessibleTexts();
    QString spokenName() const { return spokenName_; }
    QString spokenDescription() const { return spokenDescription_; }

    // What a refused border move sounds: the system beep unless replaced.
    std::function<void()> beep;

signals:
    void selectionSizeText(const QString& text);
    void cursorText(const QString& text);
    void actionsEnabled(bool enabled);
    void contextMenuRequested(const QPoint& globalPos);
    // The pointer is over this picture pixel (outside the picture too, while dragging).
    void pointerAt(const QPoint& pixel);
    // The zoom changed; the status bar's text ("25%").
    void zoomChanged(const QString& percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Fit follows the scroll box's viewport.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a selection call that may toggle the frame's pixels while the
    // pyramid's worker reads none, then shows its outcome.
    void change(const std::function<SelectionOutcome()>& call);
    // Repaints the strips, emits the texts and the enabled state, beeps.
    void apply(const SelectionOutcome& outcome);
    void keepPointVisible(const QPoint& at);
    // Scrolls so that the border a move left is seen.
    void keepBorderVisible(BorderMove move);
    QScrollArea* scrollBox() const;
    // The control's point (logical) as a device pixel of the zoomed picture.
    QPoint contentPixel(QPointF at) const;
    QPoint pictureAt(QPointF at) const;
    void zoomTo(int exponent, bool fit, std::optional<QPoint> at);
    void resizeToContent();
    void scrollTo(const ZoomView& view);
    double ratio() const;

    int exponent_ = 0;
    bool fit_ = false;
    int wheelTurn_ = 0;             // Ctrl+wheel eighths of a degree not yet a step
    std::optional<QPoint> panFrom_; // the middle button's drag: global start
    QPoint panScroll_;
    QPoint menuAt_; // where the right button was pressed

    Picture picture_;
    SourcePicture facts_;
    // Wraps picture_'s pixels, no copy; rebuilt whenever picture_ is replaced.
    QImage image_;
    Selection selection_;
    QString spokenName_;
    QString spokenDescription_;
    // Last: made for picture_ and destroyed before it changes.
    std::unique_ptr<ReductionPyramid> pyramid_;
};

} // namespace quorvel
