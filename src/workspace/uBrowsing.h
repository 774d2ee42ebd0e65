#pragma once
// The preview window: the whole working picture reduced to fit, modal, in the
// lower right corner of the work area; any key but F1 or any click closes it.

#include <QDialog>

#include "formats/Picture.h"
#include "util/Geometry.h"

class QLabel;

namespace quorvel {

class WindowFrame;

// The size of the reduced picture for a picture of this size: 600 wide when it
// is wider than high, else 400 high, the other side in proportion (rounded
// half up). Never below 1 on either side.
TSize PreviewSizeFor(std::int32_t pictureWidth, std::int32_t pictureHeight);

// Shows the whole working picture (frame included) reduced to exactly
// previewWidth x previewHeight, modally; returns once the window has closed.
void ShowPreview(const Picture& workingPicture, int previewWidth, int previewHeight);

class TfrmView : public QDialog {
    Q_OBJECT
public:
    TfrmView(const Picture& workingPicture, int previewWidth, int previewHeight,
             QWidget* parent = nullptr);
    ~TfrmView() override;

    WindowFrame* frame() const { return frame_; }
    // Whether the first mouse move has turned the caption into the closing hint.
    bool closingHintShown() const { return hintShown_; }

    QWidget* pnlGeneralPanel = nullptr;
    QLabel* ImageView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const Picture& workingPicture, int previewWidth, int previewHeight);
    void FormActivate();
    void FormMouseMove();
    void FormMouseDown();
    void FormClose();

    WindowFrame* frame_ = nullptr;
    bool activated_ = false;
    bool hintShown_ = false;
};

} // namespace quorvel
