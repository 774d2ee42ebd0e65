#include "platform/Clipboard.h"

#include "formats/SelectionBlock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <climits>
#include <memory>

namespace quorvel {

namespace {

void DeleteBlock(void* block) {
    delete static_cast<Picture*>(block);
}

} // namespace

void CopyBlockToClipboard(const Picture& picture, const TRect& r) {
    // The block's pixels already have the layout of Format_RGB32: the image
    // takes the block over instead of copying it, and frees it with the last
    // copy of the image the clipboard keeps.
    auto block = std::make_unique<Picture>(CopySelectionBlock(picture, r));
    if (block->bytesPerLine() > std::size_t(INT_MAX)) throw EOutOfResources("Selection too large");
    const QImage image(reinterpret_cast<const uchar*>(block->data()), block->width(),
                       block->height(), qsizetype(block->bytesPerLine()), QImage::Format_RGB32,
                       &DeleteBlock, block.get());
    if (image.isNull()) throw EOutOfResources("Selection too large");
    block.release();

    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (!clipboard) throw EClipboardException("Cannot open clipboard");
    clipboard->setImage(image);
    // Qt reports no failure of its own; a clipboard that did not keep the
    // image is one that refused it.
    const QMimeData* held = clipboard->mimeData();
    if (!held || !held->hasImage()) throw EClipboardException("Cannot open clipboard");
}

} // namespace quorvel
