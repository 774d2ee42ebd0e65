#pragma once
// The magnifier window (Tools > Magnifier): the picture around the pointer, or
// around the border being moved from the keyboard, enlarged; its bottom line
// tells the pixel's position and the picture's own colour there; its context
// menu switches the lines between a JPEG source's blocks on and off. A tool
// window of the main window: it stays above it and never takes the keyboard
// from it, not even when clicked; on Wayland it lies inside the main window's edge.

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "formats/JpegLosslessCut.h"
#include "formats/Picture.h"
#include "formats/PictureFacts.h"
#include "util/Geometry.h"

class QAction;
class QLabel;
class QMenu;

namespace quorvel {

class WindowFrame;

class MagnifierWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int ViewSize = 192;

    explicit MagnifierWindow(QWidget* owner);

    // What to show: the picture (nothing: only the background), the selection
    // frame drawn into it, and the picture pixel at the centre.
    // With `samples` of a transparent source, the readout adds the alpha.
    void showAround(const Picture* picture, std::optional<TRect> frame, QPoint centre,
                    const PictureSamples* samples = nullptr);
    // The same picture and centre again, after the picture's pixels changed.
    void refresh(const Picture* picture, std::optional<TRect> frame,
                 const PictureSamples* samples = nullptr);
    QPoint centre() const { return centre_; }

    int zoom() const { return zoom_; }
    // Kept in the settings when it changes.
    void setZoom(int zoom);
    void stepZoom(int steps);

    // Where the source's JPEG blocks lie in the picture (nothing: it did not
    // come from a JPEG file); taken at the next showAround or refresh.
    void setJpegBlocks(std::optional<ShownBlockLines> lines) { blocks_ = lines; }
    // The context menu's switch: the block lines drawn (for a JPEG source).
    // Kept in the settings when it changes.
    bool showsJpegBlocks() const;
    void setShowJpegBlocks(bool shown);

    // Where the user put it (kept), else beside the owner on a side with
    // room; inside the work area.
    void placeAtStart(const std::optional<TPoint>& kept);
    // Until the user moves it, it stays beside the owner as the owner moves.
    bool userPlaced() const { return userPlaced_; }
    // Two pixels of gap between the owner's frame and the magnifier's.
    static constexpr int BesideGap = 2;
    // Inside the owner's window rather than a window beside it (where windows
    // cannot place themselves: WindowsKnowTheirPlace); its place is then never kept.
    bool docked() const { return docked_; }

    QWidget* view() const { return view_; }
    QLabel* readout() const { return readout_; }
    QMenu* contextMenu() const { return menu_; }
    QAction* jpegBlocksItem() const { return jpegBlocksItem_; }
    WindowFrame* frame() const { return frame_; }

signals:
    // The user closed it (its close button, Escape, the window menu).
    void closedByUser();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void placeBeside();
    void keepInsideOwner();

    WindowFrame* frame_ = nullptr;
    QWidget* view_ = nullptr;
    QLabel* readout_ = nullptr;
    Picture pixels_;
    const Picture* picture_ = nullptr;
    const PictureSamples* samples_ = nullptr;
    std::optional<TRect> frameRect_;
    std::optional<ShownBlockLines> blocks_;
    QMenu* menu_ = nullptr;
    QAction* jpegBlocksItem_ = nullptr;
    QPoint centre_;
    int zoom_ = 8;
    bool docked_ = false;
    bool placing_ = false;
    bool userPlaced_ = false;
    // Where the program put it last: a move elsewhere is the user's.
    std::optional<QPoint> placedAt_;
    QTimer savePlace_;
};

} // namespace quorvel
