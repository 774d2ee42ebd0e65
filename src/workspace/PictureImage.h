#pragma once
// The main window's `Image` control: the working picture shown 1:1 at the
// origin of the scroll box, and the selection marked on it with the mouse.
//
// The rules of the selection live in Selection (selection/Selection.h); this
// control turns Qt's mouse events into its calls and shows what they changed:
// only the strips of the frame are repainted, so dragging costs the outline,
// never the picture.

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "formats/WorkProgress.h"
#include "selection/BorderMoves.h"
#include "selection/Selection.h"

namespace quorvel {

class TPictureImage : public QWidget {
    Q_OBJECT
public:
    explicit TPictureImage(QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Repaints the strips, emits the texts and the enabled state, beeps.
    void apply(const SelectionOutcome& outcome);
    void keepPointVisible(const QPoint& at);

    Picture picture_;
    SourcePicture facts_;
    // Wraps picture_'s pixels, no copy; rebuilt whenever picture_ is replaced.
    QImage image_;
    Selection selection_;
    QString spokenName_;
    QString spokenDescription_;
};

} // namespace quorvel
