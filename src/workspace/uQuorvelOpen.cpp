// Opening a picture: the dialog, the decode with the progress window over the
// window, and the picture area that shows the result 1:1.

#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "formats/PictureFormats.h"
#include "platform/Environment.h"
#include "platform/FailureReport.h"
#include "platform/ShadowLabel.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnFormProgress.h"
#include "ui/ZarnMessages.h"
#include "workspace/PictureImage.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <exception>
#include <optional>

namespace quorvel {

using namespace mainwindow;

void TfrmQuorvel::mnOpenClick() {
    QCoreApplication::processEvents();
    const std::optional<QString> chosen =
        RunOpenDialog(this, PictureFromClipboard ? QString() : PicturePath, loadOptions());
    if (!chosen) return;
    LoadPicture(*chosen);
}

void TfrmQuorvel::StartOpening(const QString& name, bool fromClipboard) {
    PicturePath = name;
    PictureFromClipboard = fromClipboard;
    ShowStatusPage(StatusPage = spInfo);
    FormResize();
    QCoreApplication::processEvents();
    if (lblInformation->isVisible()) {
        lblInformation->hide();
        pnlWorkingPanel->show();
    }
}

bool TfrmQuorvel::ShowOpened(SourcePicture picture, const QString& reason) {
    if (picture.shown.width() <= 0 || picture.shown.height() <= 0) {
        LoadFailed(reason);
        return false;
    }
    // The decoded picture becomes the working one without a copy.
    Image->setPicture(std::move(picture));
    SetPictureState(true);
    if (mnFitLarge->isChecked()) {
        const QSize room = ScrollBox->maximumViewportSize() * Image->devicePixelRatioF();
        if (Image->picture().width() > room.width() || Image->picture().height() > room.height())
            Image->zoomFit();
    }
    // The keys act on the picture, and a screen reader tells its selection from there.
    FocusWorkArea();
    return true;
}

bool TfrmQuorvel::LoadPicture(const QString& path) {
    const QString formerPath = PicturePath;
    const bool formerFromClipboard = PictureFromClipboard;
    const int formerPage = StatusPage;
    const bool hadPicture = Image->hasPicture();
    StartOpening(path, false);

    const std::string file = QFile::encodeName(path).toStdString();
    const LoadOptions options = loadOptions();
    // The gauge follows the bytes the reader has consumed.
    WorkProgress progress;
    progress.setTotal(QFileInfo(path).size());
    bool finished = true;
    std::optional<OpenedJpeg> opened;
    QString reason;
    try {
        finished =
            RunBehindProgress(OwnerPlacementOf(this), this, ProgressKind::Loading, progress, [&] {
                opened = NoteOpenedJpeg(file, options.upright);
                imgTemp = LoadSourceFile(file, options);
                // Changed while it was decoded: no lossless cut of it.
                if (opened && (!LooksUnchanged(opened->file) ||
                               opened->grid.shownWidth() != imgTemp.shown.width() ||
                               opened->grid.shownHeight() != imgTemp.shown.height()))
                    opened.reset();
            });
    } catch (const std::exception& e) {
        // Told to the user by the message below only; nothing is logged.
        reason = QString::fromUtf8(e.what());
        imgTemp = SourcePicture();
    } catch (...) {
        imgTemp = SourcePicture();
    }
    SourcePicture decoded = std::move(imgTemp);
    imgTemp = SourcePicture();
    if (!finished) {
        // Stopped: the window as it was before, the picture open then kept.
        PicturePath = formerPath;
        PictureFromClipboard = formerFromClipboard;
        ShowStatusPage(StatusPage = formerPage);
        if (!hadPicture) {
            pnlWorkingPanel->hide();
            lblInformation->show();
        }
        FormResize();
        return false;
    }
    NoteOpenedFile(std::move(opened));
    return ShowOpened(std::move(decoded), reason);
}

namespace {

// The clipboard's image as the working picture: PNG and BMP bytes through our
// own readers (so that a picture pasted equals the same file opened, with its
// samples), anything else as Qt reads it, blended over white once. Empty when
// there is none. Turned upright only as `options` say, like a file opened.
SourcePicture PictureFromClipboardData(const QMimeData* mime, const LoadOptions& options) {
    if (!mime) return {};
    const std::pair<const char*, PictureFormat> ours[] = {{"image/png", PictureFormat::Png},
                                                          {"image/bmp", PictureFormat::Bmp},
                                                          {"image/x-bmp", PictureFormat::Bmp}};
    for (const auto& [type, format] : ours) {
        if (!mime->hasFormat(QLatin1String(type))) continue;
        const QByteArray bytes = mime->data(QLatin1String(type));
        if (!bytes.isEmpty())
            return DecodeSource(format, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                std::size_t(bytes.size()), options);
    }
    if (!mime->hasImage()) return {};
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return {};
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    SourcePicture source;
    Picture& picture = source.shown;
    picture = Picture(opaque.width(), opaque.height(), Picture::UnsetPixels{});
    for (int y = 0; y < opaque.height(); ++y)
        std::memcpy(picture.row(y), opaque.constScanLine(y), picture.bytesPerLine());
    return source;
}

bool ClipboardHasImage(const QMimeData* mime) {
    return mime && (mime->hasImage() || mime->hasFormat(QStringLiteral("image/png")) ||
                    mime->hasFormat(QStringLiteral("image/bmp")));
}

// The first local file of a drop, or nothing.
QString DroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

bool TfrmQuorvel::mnPasteClick() {
    if (!mnPaste->isEnabled()) return false;
    SourcePicture pasted;
    QString reason;
    try {
        pasted = PictureFromClipboardData(QGuiApplication::clipboard()->mimeData(), loadOptions());
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what()); // told below, as a file that does not load is
        pasted = SourcePicture();
    } catch (...) {
        pasted = SourcePicture();
    }
    StartOpening(Text(sClipboardPicture), true);
    NoteOpenedFile(std::nullopt);
    if (ShowOpened(std::move(pasted), reason)) return true;
    // Nothing is open now: the next open dialog starts where it would at first.
    PicturePath.clear();
    PictureFromClipboard = false;
    return false;
}

void TfrmQuorvel::ClipboardChanged() {
    mnPaste->setEnabled(ClipboardHasImage(QGuiApplication::clipboard()->mimeData()));
}

void TfrmQuorvel::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty() && isEnabled()) event->acceptProposedAction();
}

void TfrmQuorvel::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Once the drop is over: opening runs its own event loop and may ask.
    QTimer::singleShot(0, this, [this, path] { RunGuarded([&] { LoadPicture(path); }); });
}

void TfrmQuorvel::LoadFailed(const QString& reason) {
    imgTemp = SourcePicture();
    // The reader's own words (English only, as the cutter prints them) say why.
    QString text = PicturePath + QLatin1Char('\r') + Text(sErrorLoading);
    if (!reason.isEmpty()) text += QLatin1Char('\r') + reason;
    // The owner area of an empty buffer: the message is centred on the work area.
    ShowMsgAt(OwnerPlacement{}, text, 1, false);
    SetPictureState(false);
}

LoadOptions TfrmQuorvel::loadOptions() const {
    LoadOptions options;
    options.upright = mnUpright->isChecked();
    return options;
}

QSize TfrmQuorvel::pictureControlSize() const {
    return Image->size();
}

const Picture& TfrmQuorvel::workingPicture() const {
    return Image->picture();
}

} // namespace quorvel
