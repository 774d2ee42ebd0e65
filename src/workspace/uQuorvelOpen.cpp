// Opening a picture: the dialog, the decode with the progress window over the
// window, and the picture area that shows the result 1:1.

#include "workspace/uQuorvel.h"
#include "workspace/uQuorvelHelpers.h"

#include "formats/PictureFormats.h"
#include "platform/Environment.h"
#include "platform/ShadowLabel.h"
#include "texts/MainWindowTexts.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnFormProgress.h"
#include "ui/ZarnMessages.h"
#include "workspace/PictureImage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QScrollArea>
#include <QStackedWidget>

#include <exception>
#include <optional>
#include <thread>

namespace quorvel {

using namespace mainwindow;

namespace {

// Decodes on a worker thread while the progress window keeps painting; the
// window that asked is disabled meanwhile. Throws what the reader throws.
Picture DecodeKeepingWindowsPainted(const std::string& path) {
    Picture result;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            result = LoadPictureFile(path);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return result;
}

} // namespace

void TfrmQuorvel::mnOpenClick() {
    QCoreApplication::processEvents();
    const std::optional<QString> chosen = RunOpenDialog(this, PicturePath);
    if (!chosen) return;
    LoadPicture(*chosen);
}

bool TfrmQuorvel::LoadPicture(const QString& path) {
    PicturePath = path;
    ShowStatusPage(StatusPage = spInfo);
    FormResize();
    QCoreApplication::processEvents();
    if (lblInformation->isVisible()) {
        lblInformation->hide();
        pnlWorkingPanel->show();
    }

    ShowProgress(OwnerPlacementOf(this), this, 8, 100, true);
    ProgressScope progress;
    Loading = true;
    struct LoadingDone {
        bool& flag;
        ~LoadingDone() { flag = false; }
    } loadingDone{Loading};
    try {
        imgTemp = DecodeKeepingWindowsPainted(QFile::encodeName(path).toStdString());
    } catch (...) {
        // Told to the user by the message below only; nothing is logged.
        imgTemp = Picture();
    }
    if (imgTemp.width() <= 0 || imgTemp.height() <= 0) {
        LoadFailed();
        return false;
    }
    // The decoded picture becomes the working one without a copy.
    Image->setPicture(std::move(imgTemp));
    imgTemp = Picture();
    SetPictureState(true);
    return true;
}

void TfrmQuorvel::LoadFailed() {
    imgTemp = Picture();
    // The owner area of an empty buffer: the message is centred on the work area.
    ShowMsgAt(OwnerPlacement{}, PicturePath + QLatin1Char('\r') + Text(sErrorLoading), 1, false);
    SetPictureState(false);
}

QSize TfrmQuorvel::pictureControlSize() const {
    return Image->size();
}

const Picture& TfrmQuorvel::workingPicture() const {
    return Image->picture();
}

} // namespace quorvel
