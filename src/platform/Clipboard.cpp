#include "platform/Clipboard.h"

#include "formats/ByteSink.h"
#include "formats/PictureFormats.h"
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
    CopyBlockToClipboard(picture, SourcePicture{}, r);
}

void CopyBlockToClipboard(const Picture& picture, const SourcePicture& source, const TRect& r) {
    SourcePicture cut = CopySourceBlock(picture, source, r);
    // Our own PNG of the block with its samples, before the image takes the
    // shown pixels over; the level of a quick save.
    QByteArray png;
    {
        VectorSink sink;
        tImageParams params = DefaultImageParams;
        params.PngLevel = 1;
        params.PngColor = true;
        EncodeSource(cut, PictureFormat::Png, params, sink);
        png = QByteArray(reinterpret_cast<const char*>(sink.bytes.data()),
                         qsizetype(sink.bytes.size()));
    }
    // The block's pixels already have the layout of Format_RGB32: the image
    // takes the block over instead of copying it, and frees it with the last
    // copy of the image the clipboard keeps.
    auto block = std::make_unique<Picture>(std::move(cut.shown));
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
    auto mime = std::make_unique<QMimeData>();
    mime->setImageData(image);
    // Given as data, image/png is ours; Qt makes the other image types from
    // the opaque image.
    mime->setData(QStringLiteral("image/png"), png);
    clipboard->setMimeData(mime.release());
    // Qt reports no failure of its own; a clipboard that did not keep the
    // image is one that refused it.
    const QMimeData* held = clipboard->mimeData();
    if (!held || !held->hasImage()) throw EClipboardException("Cannot open clipboard");
}

} // namespace quorvel
