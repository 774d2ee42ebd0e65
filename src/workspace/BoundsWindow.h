#pragma once
// The selection bounds window (Edit > Selection bounds...): the selection as
// numbers, Left, Top, Right, Bottom inclusive in picture pixels as the status
// bar shows them, with Width and Height beside them. Changing Width moves
// Right, changing Height moves Bottom; the corners move the size. A size that
// would take the border beyond its reach is cut to it there and then.

#include <QDialog>

#include <optional>

#include "util/Geometry.h"

class QLabel;
class QSpinBox;

namespace quorvel {

class TZarnBitBtn;
class WindowFrame;

// Modal over the owner's area; the bounds typed, or nothing when cancelled.
// Each field reaches as far as a drag can: from minus the picture's size to
// twice it.
std::optional<TRect> AskSelectionBounds(const OwnerPlacement& owner, const TRect& start,
                                        int pictureWidth, int pictureHeight);

class BoundsWindow : public QDialog {
    Q_OBJECT
public:
    BoundsWindow(const OwnerPlacement& owner, const TRect& start, int pictureWidth,
                 int pictureHeight, QWidget* parent = nullptr);

    TRect bounds() const;

    QSpinBox* edLeft = nullptr;
    QSpinBox* edTop = nullptr;
    QSpinBox* edRight = nullptr;
    QSpinBox* edBottom = nullptr;
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;
    TZarnBitBtn* btnOk = nullptr;
    TZarnBitBtn* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Keeps the fields in step after one of them changed.
    void FieldChanged(QSpinBox* field);

    WindowFrame* frame_ = nullptr;
    bool syncing_ = false;
};

} // namespace quorvel
