// The commands on the selection (select all, border moves, save, copy) and
// the windows the main window opens over itself (preview, shortcuts).

#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "formats/FileFilters.h"
#include "formats/Reduction.h"
#include "formats/SelectionBlock.h"
#include "platform/Environment.h"
#include "platform/FailureReport.h"
#include "platform/ProgramLook.h"
#include "platform/ScreenReader.h"
#include "selection/BoundsText.h"
#include "settings/ToolsSettings.h"
#include "settings/ZarnImageParameters.h"
#include "texts/MainWindowTexts.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnFormProgress.h"
#include "ui/ZarnMessages.h"
#include "util/Placement.h"
#include "workspace/BoundsWindow.h"
#include "workspace/PictureImage.h"
#include "workspace/WorkspaceGlobals.h"
#include "workspace/ZarnImageParametersForm.h"
#include "workspace/uBrowsing.h"
#include "workspace/uKeyboardKeys.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

using namespace mainwindow;

void TfrmQuorvel::mnSelectClick() {
    Image->mnSelectClick();
}

void TfrmQuorvel::MoveBorderClick(BorderMove move) {
    // A key of a disabled item must not move anything, whatever the shortcut
    // machinery lets through.
    if (!mnMove->isEnabled()) return;
    Image->moveBorder(move);
    // The magnifier watches the middle of the border that moved, so that each
    // one-pixel step is seen.
    const TRect r = NormalizeRect(Image->selection().SelectRect());
    const int midX = r.Left + (r.Right - r.Left) / 2, midY = r.Top + (r.Bottom - r.Top) / 2;
    switch (move) {
    case BorderMove::mnMoveLeft_L:
    case BorderMove::mnMoveLeft_R:
        MagnifierAt(QPoint(r.Left, midY));
        break;
    case BorderMove::mnMoveUpper_U:
    case BorderMove::mnMoveUpper_D:
        MagnifierAt(QPoint(midX, r.Top));
        break;
    case BorderMove::mnMoveRight_L:
    case BorderMove::mnMoveRight_R:
        MagnifierAt(QPoint(r.Right, midY));
        break;
    case BorderMove::mnMoveBottom_U:
    case BorderMove::mnMoveBottom_D:
        MagnifierAt(QPoint(midX, r.Bottom));
        break;
    }
}

void TfrmQuorvel::mnCopyClick() {
    Image->mnCopyClick();
    KeepBounds();
}

void TfrmQuorvel::KeepBounds() {
    LastBounds = Image->selection().SelectRect();
    mnPreviousBounds->setEnabled(Image->hasPicture());
    SaveLastBounds(*LastBounds);
}

void TfrmQuorvel::mnPreviousBoundsClick() {
    if (!Image->hasPicture()) return;
    // As kept: on a smaller picture the selection reaches outside it.
    if (LastBounds) Image->setBounds(*LastBounds);
}

void TfrmQuorvel::mnBoundsClick() {
    if (!Image->hasPicture()) return;
    const Picture& picture = Image->picture();
    const Selection& selection = Image->selection();
    const TRect start = selection.SelectState() == TSelectState::ssNone
                            ? TRect{0, 0, picture.width() - 1, picture.height() - 1}
                            : NormalizeRect(selection.SelectRect());
    const std::optional<TRect> bounds =
        AskSelectionBounds(OwnerPlacementOf(this), start, picture.width(), picture.height());
    FocusWorkArea();
    if (bounds) Image->setBounds(*bounds);
}

void TfrmQuorvel::mnCopyBoundsClick() {
    if (!mnCopyBounds->isEnabled()) return;
    QGuiApplication::clipboard()->setText(Utf8(GeometryText(Image->selection().SelectRect())));
}

void TfrmQuorvel::mnSaveClick() {
    QCoreApplication::processEvents();
    SaveDialogHooks hooks;
    hooks.shown = [this](int filterIndex, QWidget* dialog) {
        frmImgPrm()->JpegVerdict = [this](bool keep) { return JpegSaveVerdict(keep); };
        frmImgPrm()->DialogShow(static_cast<std::uint8_t>(filterIndex), dialog);
    };
    hooks.typeChanged = [](int filterIndex) {
        frmImgPrm()->DialogTypeChange(static_cast<std::uint8_t>(filterIndex));
    };
    hooks.closed = [] { frmImgPrm()->DialogClose(); };
    const TSize block = SelectionBlockSize(Image->selection().SelectRect());
    frmImgPrm()->SetSelectionSize(block);
    hooks.refusal = [block](int filterIndex) {
        return Utf8(SaveSizeRefusal(filterIndex, block.Width, block.Height));
    };
    const std::optional<SaveChoice> choice = RunSaveDialog(this, SavePath, hooks);
    if (!choice) return;
    SaveSelectionTo(choice->path, choice->formatIndex);
}

namespace {

// The save dialog's type: one of the five, else the message and no file.
std::optional<PictureFormat> SaveFormatKnown(int formatIndex) {
    const std::optional<PictureFormat> format = SaveFilterFormat(formatIndex);
    if (!format) ShowMsg(QStringLiteral("Incorrect file extent."), 0, false);
    return format;
}

// A block the format cannot hold: the reason in the message window, and no file.
bool SaveSizeFits(int formatIndex, const TSize& block, QWidget* owner) {
    const std::string reason = SaveSizeRefusal(formatIndex, block.Width, block.Height);
    if (reason.empty()) return true;
    ShowMsgAt(OwnerPlacementOf(owner), Utf8(reason), 1);
    return false;
}

} // namespace

void TfrmQuorvel::SaveSelectionTo(const QString& path, int formatIndex) {
    SavePath = path;
    QCoreApplication::processEvents();
    const std::optional<PictureFormat> format = SaveFormatKnown(formatIndex);
    if (!format) return;
    if (!SaveSizeFits(formatIndex, SelectionBlockSize(Image->selection().SelectRect()), this))
        return;
    const std::string file = QFile::encodeName(SavePath).toStdString();
    WorkProgress progress;
    // A JPEG cut out of the JPEG the picture came from copies that file's
    // blocks where it can; everything else is encoded from the pixels.
    std::function<void()> write;
    if (format == PictureFormat::Jpeg) write = LosslessJpegWrite(file, progress);
    // The copy of a huge block takes seconds: the worker makes it behind the
    // progress window, whose gauge counts it before the encoding. The frame's
    // pixels never reach the file.
    // What the file held but this save cannot carry (a damaged profile or Exif) is
    // left out without a word at the time: the failure log says what and why.
    std::vector<std::string> leftOut;
    if (!write) {
        const std::int32_t rows = SelectionBlockSize(Image->selection().SelectRect()).Height;
        progress.setTotal(BlockCopyWork(rows) + rows);
        // The Exif's orientation is set to 1 only for a picture turned upright.
        MetadataSaveOptions metadata;
        metadata.resetOrientation = Image->facts().openedUpright;
        metadata.keepLocation = mnKeepLocation->isChecked();
        write = [&, metadata, format = *format, cut = Image->selectedBlockCut()] {
            const SourcePicture block = cut(&progress);
            progress.beginPart();
            EncodeAndWrite(block, format, ImageParams, file, WebpParams, &progress, metadata,
                           &leftOut);
        };
    }
    if (!RunBehindProgress(OwnerPlacementOf(this), this, ProgressKind::Saving, progress, write))
        return; // stopped in time by the user: nothing written, nothing to say
    for (const std::string& why : leftOut) LogNotice("Left out of " + file + ": " + why);
    KeepBounds();
}

void TfrmQuorvel::SaveSelection(const QString& fileName, int formatIndex, const Picture& picture,
                                const TRect& rect) {
    const std::optional<PictureFormat> format = SaveFormatKnown(formatIndex);
    if (!format) return;
    // Every format's failure passes on to the failure hook, and the file is
    // written whole or not at all.
    const Picture block = CopySelectionBlock(picture, rect);
    EncodeAndWrite(block, *format, ImageParams, QFile::encodeName(fileName).toStdString(),
                   WebpParams);
}

void TfrmQuorvel::mnBrowsingClick() {
    const Picture& picture = Image->picture();
    if (picture.empty()) return;
    const TSize preview = PreviewSizeFor(picture.width(), picture.height());
    // A huge picture is reduced behind the progress window; the preview then
    // takes the small picture as it is.
    if (std::int64_t(picture.width()) * picture.height() < HugePicturePixels) {
        ShowPreview(picture, preview.Width, preview.Height);
        return;
    }
    Picture reduced;
    WorkProgress progress;
    progress.setTotal(picture.height());
    if (!RunBehindProgress(OwnerPlacementOf(this), this, ProgressKind::Processing, progress,
                           [&] { reduced = ReduceByArea(picture, preview.Width, preview.Height); }))
        return;
    ShowPreview(reduced, preview.Width, preview.Height);
}

void TfrmQuorvel::mnKeyboardClick() {
    KeysHints hints;
    hints.mnMoveRight_L = mnMoveRight_L->statusTip();
    hints.mnMoveRight_R = mnMoveRight_R->statusTip();
    hints.mnMoveBottom_D = mnMoveBottom_D->statusTip();
    hints.mnMoveBottom_U = mnMoveBottom_U->statusTip();
    hints.mnMoveLeft_L = mnMoveLeft_L->statusTip();
    hints.mnMoveLeft_R = mnMoveLeft_R->statusTip();
    hints.mnMoveUpper_D = mnMoveUpper_D->statusTip();
    hints.mnMoveUpper_U = mnMoveUpper_U->statusTip();
    ShowKeys(OwnerPlacementOf(this), hints);
}

void TfrmQuorvel::ShowSelectionSize(const QString& text) {
    SetShownText(lblSelectRect, text);
    if (text.trimmed().isEmpty())
        ClearHint(lblSelectRect);
    else
        SetHint(lblSelectRect, Text(sHintSelectionSize));
}

void TfrmQuorvel::ShowCursorPos(const QString& text) {
    CursorPosShown = true;
    SetShownText(lblCursorPos, text);
}

void TfrmQuorvel::ShowContextMenu(const QPoint& globalPos) {
    pmImage->popup(globalPos);
}

} // namespace quorvel
