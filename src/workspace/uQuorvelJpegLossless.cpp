// Lossless JPEG cuts from the main window: the JPEG file the picture was
// opened from, the save that copies its blocks, what the options window says
// of it, Edit > Align to JPEG blocks and the blocks' lines in the magnifier.

#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "formats/JpegLosslessCut.h"
#include "settings/ZarnImageParameters.h"
#include "texts/JpegLosslessTexts.h"
#include "util/Placement.h"
#include "workspace/PictureImage.h"

#include <memory>

namespace quorvel {

using namespace mainwindow;

void TfrmQuorvel::NoteOpenedFile(std::optional<OpenedJpeg> opened) {
    OpenedJpegFile = std::move(opened);
}

std::optional<ShownBlockLines> TfrmQuorvel::OpenedJpegBlockLines() const {
    if (!OpenedJpegFile) return std::nullopt;
    return ShownJpegBlockLines(OpenedJpegFile->grid);
}

std::function<void()> TfrmQuorvel::LosslessJpegWrite(const std::string& file,
                                                     WorkProgress& progress) {
    if (!JpgLossless || !OpenedJpegFile) return {};
    const LosslessCutPlan plan =
        PlanLosslessCut(OpenedJpegFile->grid, Image->selection().SelectRect());
    if (!plan.lossless()) return {};
    // A file changed since it was opened is not read again: the pixels shown
    // are encoded instead.
    std::shared_ptr<MappedFile> source = OpenUnchanged(OpenedJpegFile->file);
    if (!source) return {};
    progress.setTotal(1);
    const int orientation = OpenedJpegFile->grid.orientation;
    MetadataSaveOptions metadata;
    metadata.keepLocation = mnKeepLocation->isChecked();
    const JpegMarkerCleaner clean =
        PhotoInformationMarkers(metadata, plan.stored.Right - plan.stored.Left + 1,
                                plan.stored.Bottom - plan.stored.Top + 1);
    return [source, plan, orientation, file, clean, &progress] {
        SaveLosslessJpegCut(source->data(), source->size(), plan.stored, orientation, file,
                            &progress, clean, source.get());
    };
}

QString TfrmQuorvel::JpegSaveVerdict(bool keep) const {
    if (!OpenedJpegFile) return Text(sReencodedNotJpeg);
    if (!keep) return Text(sReencodedSwitchedOff);
    if (!LooksUnchanged(OpenedJpegFile->file)) return Text(sReencodedChanged);
    return Utf8(LosslessVerdictText(
        PlanLosslessCut(OpenedJpegFile->grid, Image->selection().SelectRect())));
}

void TfrmQuorvel::mnAlignJpegClick() {
    if (!mnAlignJpeg->isEnabled()) return;
    const TRect now = NormalizeRect(Image->selection().SelectRect());
    const TRect aligned = OpenedJpegFile ? AlignToJpegBlocks(OpenedJpegFile->grid, now) : now;
    if (aligned.Left == now.Left && aligned.Top == now.Top && aligned.Right == now.Right &&
        aligned.Bottom == now.Bottom) {
        if (Image->beep) Image->beep();
        return;
    }
    Image->setBounds(aligned);
}

} // namespace quorvel
