/*
 * Builds the modal bounds dialog: six spin boxes for the corners and the size, and an OK and a
 * Cancel button under a custom frame, centred over the owner's area. Every edit goes through
 * FieldChanged, which moves the opposite corner after a size change and then recomputes both sizes
 * from the corners, guarded against its own echoes. AskSelectionBounds runs the dialog and returns
 * the corner fields only when it is accepted.
 */
#include "workspace/BoundsWindow.h"

#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnResources.h"
#include "util/ProcessValues.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

QString Q(const t_RPL& row) {
    return Utf8(TrView(row));
}

QSpinBox* Field(QWidget* parent, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(value);
    box->setAccelerated(true);
    box->setMinimumWidth(90);
    return box;
}

} // namespace

BoundsWindow::BoundsWindow(const OwnerPlacement& owner, const TRect& start, int pictureWidth,
                           int pictureHeight, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("boundsWindow"));
    setFont(PixelFont("MS Sans Serif", 11));
    SetTextColor(this, Qt::black);
    setWindowIcon(ApplicationIcon());

    frame_ = new WindowFrame(this, WindowFrame::Border::Single, WindowFrame::SystemMenu);
    frame_->caption()->setStartColor(ActiveCaptionColor());
    frame_->caption()->setFont(PixelFont("Times New Roman", 19, true));
    frame_->caption()->setFontColor(Qt::yellow);
    frame_->caption()->setCaption(Q(sSelectionBoundsTitle));
    frame_->relayout();
    setWindowTitle(Q(sSelectionBoundsTitle));
    TrimSystemMenu(this, false, AboutCommand);

    // As far as a drag past the picture's edges can reach.
    const int w = std::max(pictureWidth, 1), h = std::max(pictureHeight, 1);
    edLeft = Field(this, -w, 2 * w, start.Left);
    edTop = Field(this, -h, 2 * h, start.Top);
    edRight = Field(this, -w, 2 * w, start.Right);
    edBottom = Field(this, -h, 2 * h, start.Bottom);
    // The widest selection runs from -w to 2w inclusive, 3w + 1 pixels: with w = 100, Left -100
    // and Right 200 give 301.
    edWidth = Field(this, 1, 3 * w + 1, start.Right - start.Left + 1);
    edHeight = Field(this, 1, 3 * h + 1, start.Bottom - start.Top + 1);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const struct {
        const t_RPL* name;
        QSpinBox* box;
        int row, column;
    } fields[] = {{&sBoundsLeft, edLeft, 0, 0},   {&sBoundsTop, edTop, 0, 2},
                  {&sBoundsRight, edRight, 1, 0}, {&sBoundsBottom, edBottom, 1, 2},
                  {&sBoundsWidth, edWidth, 2, 0}, {&sBoundsHeight, edHeight, 2, 2}};
    for (const auto& f : fields) {
        auto* label = new QLabel(Q(*f.name), this);
        label->setBuddy(f.box);
        SetTextColor(label, Qt::blue);
        grid->addWidget(label, f.row, f.column);
        grid->addWidget(f.box, f.row, f.column + 1);
        // Connected only after every box holds its start value, so building the window raises no
        // FieldChanged.
        connect(f.box, &QSpinBox::valueChanged, this, [this, box = f.box] { FieldChanged(box); });
    }
    form->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new TZarnBitBtn(this);
    btnOk->setText(QStringLiteral("OK"));
    btnOk->setFont(PixelFont("MS Sans Serif", 13));
    btnOk->setFontColor(QColor(0x00, 0x80, 0x00));
    btnOk->setFontColorMove(QColor(0x00, 0x80, 0x80));
    // Kind 9 is the BBYES glyph; Cancel below takes kind 0, the BBABORT one.
    btnOk->setIcon(ButtonGlyphIcon(9));
    btnOk->setFixedSize(75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new TZarnBitBtn(this);
    btnCancel->setText(Q(sCancel));
    btnCancel->setFont(PixelFont("MS Sans Serif", 11));
    btnCancel->setFontColor(Qt::red);
    btnCancel->setFontColorMove(QColor(0xff, 0x00, 0xff));
    btnCancel->setIcon(ButtonGlyphIcon(0));
    btnCancel->setFixedSize(90, 25);
    // Cancel does not take the default from OK when it gets the focus.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addLayout(buttons);

    SetSlotCursor(this, crArrow3D);
    SetSlotCursor(btnOk, crHand3D);
    SetSlotCursor(btnCancel, crHand3D);
    adjustSize();
    // Centred only after adjustSize, because the placement needs the final size.
    move(CenterOverOwnerArea(owner, size()));
    edLeft->setFocus();
    // The text is selected so that the first keystroke replaces the Left value.
    edLeft->selectAll();
}

TRect BoundsWindow::bounds() const {
    // The corners as they stand: Right may be less than Left and Bottom less than Top, and nothing
    // here reorders them.
    return {edLeft->value(), edTop->value(), edRight->value(), edBottom->value()};
}

void BoundsWindow::FieldChanged(QSpinBox* field) {
    // Each setValue below emits valueChanged and calls back here; the flag makes those calls
    // return at once, so one edit syncs once.
    if (syncing_) return;
    syncing_ = true;
    if (field == edWidth)
        edRight->setValue(edLeft->value() + edWidth->value() - 1);
    else if (field == edHeight)
        edBottom->setValue(edTop->value() + edHeight->value() - 1);
    // Always from the corners, so that a width or height beyond the border's
    // reach shows what it was cut to, which is what OK selects.
    edWidth->setValue(std::abs(edRight->value() - edLeft->value()) + 1);
    // The abs allows crossed corners: Left 10 and Right 5 show a width of 6.
    edHeight->setValue(std::abs(edBottom->value() - edTop->value()) + 1);
    syncing_ = false;
}

void BoundsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // F1 opens the about box here instead of going to the dialog's own handling.
        CallAboutProc();
        return;
    }
    QDialog::keyPressEvent(event); // Escape cancels, Return is OK
}

std::optional<TRect> AskSelectionBounds(const OwnerPlacement& owner, const TRect& start,
                                        int pictureWidth, int pictureHeight) {
    // A stack dialog that lives only for this call; bounds() is read from it before it is
    // destroyed.
    BoundsWindow form(owner, start, pictureWidth, pictureHeight);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.bounds();
}

} // namespace quorvel
