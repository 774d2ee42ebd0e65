// Selecting in the main window and what the selection's commands do: the
// enabled states, select all, border moves, saving (through the real dialog
// too), copying, the context menu, the preview and the shortcuts window.

#include "tst_mainwindow_support.h"

#include "UiTestSupport.h"
#include "formats/PictureFormats.h"
#include "formats/SelectionBlock.h"
#include "formats/WorkProgress.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ShadowLabel.h"
#include "platform/WindowFrame.h"
#include "settings/IniFile.h"
#include "settings/ToolsSettings.h"
#include "settings/ZarnImageParameters.h"
#include "texts/MainWindowTexts.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnDialogs.h"
#include "ui/ZarnFormProgress.h"
#include "util/Placement.h"
#include "util/ProcessValues.h"
#include "workspace/BoundsWindow.h"
#include "workspace/MagnifierWindow.h"
#include "workspace/PictureImage.h"
#include "workspace/ZarnImageParametersForm.h"
#include "workspace/uBrowsing.h"
#include "workspace/uKeyboardKeys.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace quorvel;
using namespace mainwindow_test;

namespace {

using uitest::Shoot;
using uitest::WhenModal;

QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return image;
}

void Drag(QWidget* image, QPoint from, QPoint to) {
    QTest::mousePress(image, Qt::LeftButton, {}, from);
    QTest::mouseMove(image, (from + to) / 2);
    QTest::mouseMove(image, to);
    QTest::mouseRelease(image, Qt::LeftButton, {}, to);
}

// While it lives, the worker behind the progress window is held once its work
// has returned (a save's file is in place) until released.
class HeldWorker {
public:
    HeldWorker() {
        SetWorkHoldForTests(WorkHoldPoint::Finished, [this] {
            held_ = true;
            while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldWorker() {
        release();
        SetWorkHoldForTests(WorkHoldPoint::Finished, {});
    }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;
    bool held() const { return held_; }
    void release() { released_ = true; }

private:
    std::atomic<bool> held_{false}, released_{false};
};

// Runs `act` once, on the window's thread, when the worker is held.
void WhenHeld(QTimer& poll, const HeldWorker& worker, std::function<void()> act) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, &worker, act] {
        if (!worker.held()) return;
        poll.stop();
        act();
    });
    poll.start(5);
}

} // namespace

class TestMainWindowSelect : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QImage source_;
    QString sourcePath_;

    std::unique_ptr<TfrmQuorvel> WindowWithPicture(const QString& path = {}) {
        auto window = OpenWindow();
        if (!window || !Load(window.get(), path.isEmpty() ? sourcePath_ : path)) return nullptr;
        return window;
    }

    // Opens the picture and waits until the window has the keyboard again
    // (the progress window had it), as a user's next key would.
    static bool Load(TfrmQuorvel* window, const QString& path) {
        return window->LoadPicture(path) && QTest::qWaitForWindowActive(window);
    }

    // The block of the source picture, inclusive corners.
    QImage Block(int left, int top, int right, int bottom) const {
        return source_.copy(left, top, right - left + 1, bottom - top + 1);
    }

    static QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        UseSettingsIn(dir_);
        source_ = Pattern(640, 480);
        sourcePath_ = dir_.filePath(QStringLiteral("source.png"));
        QVERIFY(source_.save(sourcePath_, "PNG"));
    }

    void init() {
        LanguageIndex = 0;
        MaxPictureSize = TSize{1024, 650};
        ImageParams = DefaultImageParams;
    }

    void enabledStates_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("3 x 3") << QPoint(13, 23) << true;
        QTest::newRow("2 wide") << QPoint(12, 40) << false;
        QTest::newRow("2 high") << QPoint(40, 22) << false;
        QTest::newRow("2 x 2") << QPoint(12, 22) << false;
        QTest::newRow("3 x 3 backwards") << QPoint(7, 17) << true;
        QTest::newRow("a click") << QPoint(10, 20) << false;
    }
    // Save, Copy and Move (and the Save buttons) need more than 2 x 2.
    void enabledStates() {
        QFETCH(QPoint, to);
        QFETCH(bool, enabled);
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(10, 20), to);
        for (QAction* a : {window->mnSave, window->mnCopy, window->mnMove->menuAction(),
                           window->mnMoveLeft_L, window->mnMoveBottom_D})
            QCOMPARE(a->isEnabled(), enabled);
        QCOMPARE(window->btnSave_E->isEnabled(), enabled);
        QCOMPARE(window->btnSave_R->isEnabled(), enabled);
        // A new picture starts without a selection.
        QVERIFY(window->LoadPicture(sourcePath_));
        QVERIFY(!window->mnSave->isEnabled());
        QVERIFY(!window->mnMove->isEnabled());
        QVERIFY(window->lblSelectRect->text().isEmpty());
    }

    // The drag of the examples: size in the toolbar, coordinates in the
    // status bar, and the exact block in a BMP without the frame.
    void dragAndSaveBmp() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        QTest::mousePress(window->Image, Qt::LeftButton, {}, QPoint(10, 20));
        QTest::mouseMove(window->Image, QPoint(50, 40));
        QTest::mouseMove(window->Image, QPoint(109, 69));
        QCOMPARE(window->lblCursorPos->text(), QStringLiteral("109x69"));
        QTest::mouseRelease(window->Image, Qt::LeftButton, {}, QPoint(109, 69));
        QCOMPARE(window->lblSelectRect->text(), QStringLiteral("100 x 50 "));
        QCOMPARE(window->lblSelectRect->toolTip(), QStringLiteral(" size of selection area "));
        // The frame is in the working picture.
        QVERIFY(window->workingPicture().pixel(10, 20) != source_.pixel(10, 20));

        const QString path = dir_.filePath(QStringLiteral("cut.bmp"));
        window->SaveSelectionTo(path, 3);
        QCOMPARE(window->savePath(), path);
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(100, 50));
        QCOMPARE(saved.pixel(0, 0), source_.pixel(10, 20));
        QCOMPARE(saved.pixel(99, 49), source_.pixel(109, 69));
        QCOMPARE(Rgb(saved), Block(10, 20, 109, 69));
        // The frame came back; the window is usable again.
        QVERIFY(window->workingPicture().pixel(10, 20) != source_.pixel(10, 20));
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
    }

    void saveEveryFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("GIF") << 1 << "cut.gif";
        QTest::newRow("JPEG") << 2 << "cut.jpg";
        QTest::newRow("PNG") << 4 << "cut.png";
        QTest::newRow("PNG, Cyrillic name") << 4 << QStringLiteral("вырезка.png");
        QTest::newRow("WebP lossless") << 5 << "cut.webp";
    }
    void saveEveryFormat() {
        QFETCH(int, format);
        QFETCH(QString, name);
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(30, 40), QPoint(89, 79));
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        WebpParams.Lossless = true;
        window->SaveSelectionTo(path, format);
        WebpParams = {};
        if (format == 5) {
            // Read back by our reader: Qt here may have no WebP plugin.
            const Picture saved = LoadPictureFile(QFile::encodeName(path).toStdString());
            const QImage view(reinterpret_cast<const uchar*>(saved.data()), saved.width(),
                              saved.height(), qsizetype(saved.bytesPerLine()),
                              QImage::Format_RGB32);
            QCOMPARE(Rgb(view), Rgb(Block(30, 40, 89, 79)));
            return;
        }
        QImage saved(path);
        if (saved.isNull() && format == 1)
            QSKIP("no GIF reader in Qt here; the file's existence is what is left to check");
        QCOMPARE(saved.size(), QSize(60, 40));
        if (format == 4) QCOMPARE(Rgb(saved), Block(30, 40, 89, 79));
    }

    void incorrectFormat_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("0") << 0;
        QTest::newRow("6") << 6;
    }
    void incorrectFormat() {
        QFETCH(int, format);
        const QString path = dir_.filePath(QStringLiteral("never.png"));
        const auto shown = CloseNextMessage();
        TfrmQuorvel::SaveSelection(path, format, Picture(10, 10), TRect{0, 0, 5, 5});
        QCOMPARE(*shown, QStringLiteral("Incorrect file extent."));
        QVERIFY(!QFile::exists(path));
    }

    // A block wider than WebP can hold fails before anything is written, with
    // the reason for the failure hook.
    void webpTooWide() {
        const QString path = dir_.filePath(QStringLiteral("wide.webp"));
        QString reason;
        try {
            TfrmQuorvel::SaveSelection(path, 5, Picture(16400, 2), TRect{0, 0, 16383, 1});
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        QVERIFY2(reason.contains("16383"), qPrintable(reason));
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(dir_.path()).entryList({QStringLiteral("*wide*")}, QDir::Files).isEmpty());
    }

    // A selection WebP cannot hold is refused in the message window, in the
    // language in force, before anything is written or the progress window
    // shows; nothing passes on to the failure hook.
    void webpTooLargeIsRefused_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("reason");
        QTest::newRow("English") << 0
                                 << "The selection is 16401 x 2 pixels:\ntoo large for WebP (at "
                                    "most 16383 x 16383).\nChoose another type or a smaller "
                                    "selection.";
        QTest::newRow("Russian") << 1
                                 << QStringLiteral(
                                        "Выделение — 2 x 16401 пикселей:\nслишком велико для WebP "
                                        "(не более 16383 x 16383).\nВыберите другой тип или "
                                        "меньшее выделение.");
    }
    void webpTooLargeIsRefused() {
        QFETCH(int, language);
        QFETCH(QString, reason);
        auto window = WindowWithPicture();
        QVERIFY(window);
        LanguageIndex = std::uint8_t(language);
        window->Image->setBounds(language ? TRect{0, 0, 1, 16400} : TRect{0, 0, 16400, 1});
        const QString path = dir_.filePath(QStringLiteral("too-large.webp"));
        bool progressShown = false;
        QString shown;
        AnswerNextModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
            progressShown = ProgressWindow() != nullptr;
            shown = m->lblTitle->text();
            Shoot(m, QStringLiteral("webp-too-large-%1.png").arg(language ? "ru" : "en"));
            m->reject();
        });
        QString failure;
        try {
            window->SaveSelectionTo(path, 5);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        LanguageIndex = 0;
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')), reason);
        QVERIFY(!progressShown);
        QVERIFY(QDir(dir_.path()).entryList({QStringLiteral("too-large*")}, QDir::Files).isEmpty());
        QVERIFY(window->isEnabled());
    }

    // Through the dialog: the options window tells as soon as WebP is the
    // type, Save tells why before asking about the file, and the dialog stays
    // for another type or a cancel.
    void webpTooLargeInTheDialog() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        window->Image->setBounds(TRect{0, 0, 16400, 3});
        QVERIFY(window->mnSave->isEnabled());
        SaveFilterIndex = 5;
        const QString path = dir_.filePath(QStringLiteral("dialog-too-large.webp"));
        bool optionsTold = false, dialogStayed = false;
        QStringList messages;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QTRY_VERIFY(frmImgPrm()->isVisible());
            optionsTold = frmImgPrm()->lblWebp_TooLarge->isVisible();
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            d->activateWindow();
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, path);
            // Every message is answered no, so that a question would write nothing.
            AnswerNextModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
                messages << m->lblTitle->text();
                m->reject();
            });
            auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            box->button(QDialogButtonBox::Save)->click();
            dialogStayed = d->isVisible();
            d->reject();
        });
        window->mnSave->trigger();
        QVERIFY(optionsTold);
        QVERIFY(dialogStayed);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("The selection is 16401 x 4 pixels:")),
                 qPrintable(messages[0]));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(window->savePath(), QString());
        SaveFilterIndex = 2;
    }

    // Saving runs on a worker thread behind the "Saving..." window and its
    // gauge; its stop button asks first. Yes: nothing is written and an old
    // file stays as it was; No: the save goes on to the end. The window is up
    // before the block is copied: the copy is the first work it counts.
    void saveCanBeStopped_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped") << true;
        QTest::newRow("went on") << false;
    }
    void saveCanBeStopped() {
        QFETCH(bool, stop);
        auto window = WindowWithPicture();
        QVERIFY(window);
        window->mnSelect->trigger();
        const QString path = dir_.filePath(QStringLiteral("stopped.png"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        // The save is held at its first rows until the question is answered,
        // however fast the machine writes.
        std::mutex mutex;
        std::condition_variable letGo;
        bool held = false, released = false;
        std::int64_t doneAtFirstRows = -1;
        SetWorkHoldForTests(WorkHoldPoint::FirstRows, [&] {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            doneAtFirstRows = CurrentWorkProgress()->done();
            letGo.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
        });
        struct Unhold {
            ~Unhold() { SetWorkHoldForTests(WorkHoldPoint::FirstRows, {}); }
        } unhold;
        auto release = [&] {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            letGo.notify_all();
        };

        QString title, question;
        bool gaugeShown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmFormProgress* progress = ProgressWindow();
            // Once the worker has written rows, as a user would see it.
            if (!progress || progress->Gauge->Progress == 0) return;
            poll.stop();
            title = progress->lblTitle->text();
            gaugeShown = progress->isVisible() && progress->Gauge->isVisible() &&
                         progress->Gauge->MaxValue == BlockCopyWork(480) + 480;
            WhenModal<TfrmZarnMsg>([&](TfrmZarnMsg* m) {
                question = m->lblTitle->text();
                QTest::mouseClick(stop ? m->btnOk : m->btnClose, Qt::LeftButton);
            });
            QTest::mouseClick(progress->btnStop, Qt::LeftButton);
            release();
        });
        poll.start(5);
        window->SaveSelectionTo(path, 4);
        release();
        QVERIFY(held);
        QCOMPARE(title, QStringLiteral("Saving..."));
        QVERIFY(gaugeShown);
        QVERIFY(doneAtFirstRows > 0 && doneAtFirstRows <= BlockCopyWork(480));
        QCOMPARE(question, QStringLiteral("Are you sure you want to abort this process?"));
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
        if (stop) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old contents"));
        } else {
            // The frame, shown all along, is not in the file.
            QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32),
                     Block(0, 0, 639, 479).convertToFormat(QImage::Format_RGB32));
        }
        // Nothing left beside it.
        QCOMPARE(
            QDir(dir_.path()).entryList({QStringLiteral("*stopped*")}, QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("stopped.png")});
    }

    // Stop pressed once the file has replaced the old one is too late: no
    // question is asked, and the save counts (its bounds are kept).
    void stopAfterTheCommit() {
        std::filesystem::remove(SettingsFileName);
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(10, 20), QPoint(109, 69));
        const QString path = dir_.filePath(QStringLiteral("late.png"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        bool asked = false;
        HeldWorker worker;
        QTimer poll;
        WhenHeld(poll, worker, [&] {
            // Yes, should the question come.
            uitest::AtNextModal<TfrmZarnMsg>([&asked](TfrmZarnMsg* m) {
                asked = true;
                QTest::mouseClick(m->btnOk, Qt::LeftButton);
            });
            QTest::mouseClick(ProgressWindow()->btnStop, Qt::LeftButton);
            worker.release();
        });
        window->SaveSelectionTo(path, 4);
        QVERIFY(!asked);
        QCOMPARE(Rgb(QImage(path)), Block(10, 20, 109, 69));
        QVERIFY(window->mnPreviousBounds->isEnabled());
        QCOMPARE(IniFile(SettingsFileName).ReadString("Tools", "LastBounds", ""),
                 std::string("10,20,109,69"));
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
        std::filesystem::remove(SettingsFileName);
    }

    // A close request to the main window while work runs behind the progress
    // window is refused, whichever command runs it; the work ends as ever.
    void closeRefusedWhileWorking_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("open") << "open";
        QTest::newRow("save") << "save";
        QTest::newRow("preview of a huge picture") << "preview";
    }
    void closeRefusedWhileWorking() {
        QFETCH(QString, command);
        QString picture = sourcePath_;
        if (command == QLatin1String("preview")) {
            // Large enough to be reduced behind the progress window.
            QImage huge(4096, 4096, QImage::Format_RGB32);
            huge.fill(Qt::darkBlue);
            picture = dir_.filePath(QStringLiteral("huge.png"));
            QVERIFY(huge.save(picture, "PNG"));
        }
        auto window = WindowWithPicture(picture);
        QVERIFY(window);
        window->mnSelect->trigger();
        bool stayed = false;
        HeldWorker worker;
        QTimer poll;
        WhenHeld(poll, worker, [&] {
            // The path a window manager's close request takes.
            window->windowHandle()->close();
            stayed = window->isVisible();
            worker.release();
        });
        if (command == QLatin1String("open")) {
            QVERIFY(window->LoadPicture(sourcePath_));
        } else if (command == QLatin1String("save")) {
            const QString path = dir_.filePath(QStringLiteral("closing.png"));
            window->SaveSelectionTo(path, 4);
            QCOMPARE(QImage(path).size(), source_.size());
        } else {
            bool previewed = false;
            WhenModal<TfrmView>([&previewed](TfrmView* view) {
                previewed = true;
                view->close();
            });
            window->mnBrowsingClick();
            QVERIFY(previewed);
        }
        QVERIFY(worker.held());
        QVERIFY(stayed);
        QVERIFY(window->isVisible());
        QVERIFY(!ProgressWindow());
    }

    void unwritableFolder_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("GIF") << 1;
        QTest::newRow("JPEG") << 2;
        QTest::newRow("BMP") << 3;
        QTest::newRow("PNG") << 4;
    }
    // Every format's failure leaves the handler (for the failure hook) and
    // leaves no file; the frame and the window come back.
    void unwritableFolder() {
        QFETCH(int, format);
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(10, 20), QPoint(109, 69));
        const Picture before = window->workingPicture();
        // Root writes anywhere but here.
        const QString path = QStringLiteral("/proc/quorvel-cut-%1.png").arg(format);
        bool failed = false;
        try {
            window->SaveSelectionTo(path, format);
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!ProgressWindow());
        QVERIFY(window->isEnabled());
        QCOMPARE(window->workingPicture().pixel(10, 20), before.pixel(10, 20));
        QCOMPARE(window->workingPicture().pixel(50, 69), before.pixel(50, 69));
    }

    // File > Save through the real dialog: the type picked, the name typed,
    // the creation question answered; the options window beside it follows
    // the type.
    void saveThroughTheDialog() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(10, 20), QPoint(109, 69));
        SaveFilterIndex = 2;
        bool optionsShownForJpeg = false, optionsHiddenForBmp = false;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QTRY_VERIFY(frmImgPrm()->isVisible());
            optionsShownForJpeg = true;
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            while (combo->currentIndex() < 2) QTest::keyClick(combo, Qt::Key_Down);
            optionsHiddenForBmp = !frmImgPrm()->isVisible();
            auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
            QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) > 0);
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            d->activateWindow();
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            edit->clear();
            QTest::keyClicks(edit, dir_.filePath(QStringLiteral("dialog-cut.png")));
            WhenModal<TfrmZarnMsg>(
                [](TfrmZarnMsg* m) { QTest::mouseClick(m->btnOk, Qt::LeftButton); });
            auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            box->button(QDialogButtonBox::Save)->click();
        });
        window->mnSave->trigger();
        QVERIFY(optionsShownForJpeg);
        QVERIFY(optionsHiddenForBmp);
        QVERIFY(!frmImgPrm()->isVisible());
        // The extension typed selects its type: BMP was selected, PNG is written.
        const QString written = dir_.filePath(QStringLiteral("dialog-cut.png"));
        QCOMPARE(window->savePath(), written);
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(8).startsWith("\x89PNG"));
        QCOMPARE(Rgb(QImage(written)), Block(10, 20, 109, 69));
        QCOMPARE(SaveFilterIndex, 4);
    }

    // An RGBA PNG opened, Ctrl+A and Ctrl+S from the keyboard, saved as PNG: every
    // pixel's colour and alpha as the source's (read back by Qt); with "Save color
    // transparency" off, the opaque file of the picture over white.
    void saveKeepsTransparency() {
        QImage rgba(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x)
                rgba.setPixel(x, y,
                              qRgba((x * 7) % 256, (y * 11) % 256, (x ^ y) * 5 % 256,
                                    x < 6    ? 0
                                    : x > 30 ? 255
                                             : (x * 9 + y) % 256));
        const QString path = dir_.filePath(QStringLiteral("rgba.png"));
        QVERIFY(rgba.save(path, "PNG"));
        auto window = WindowWithPicture(path);
        QVERIFY(window);
        // The picture over white, as opened (the window's has the frame drawn in).
        const Picture shown = LoadSourceFile(QFile::encodeName(path).toStdString()).shown;
        for (const bool keep : {true, false}) {
            ImageParams.PngColor = keep;
            SaveFilterIndex = 2; // JPEG: the name typed picks PNG
            // The keys reach the window once it has the keyboard back.
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            const QString out =
                dir_.filePath(keep ? QStringLiteral("kept.png") : QStringLiteral("flat.png"));
            QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
            WhenModal<QFileDialog>([&](QFileDialog* d) {
                auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                d->activateWindow();
                edit->setFocus();
                QTRY_VERIFY(edit->hasFocus());
                edit->clear();
                QTest::keyClicks(edit, out);
                WhenModal<TfrmZarnMsg>([](TfrmZarnMsg* m) { QTest::keyClick(m, Qt::Key_Return); });
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(window->savePath(), out);
            const QImage saved(out);
            QCOMPARE(saved.size(), rgba.size());
            QCOMPARE(saved.hasAlphaChannel(), keep);
            for (int y = 0; y < rgba.height(); ++y)
                for (int x = 0; x < rgba.width(); ++x) {
                    const QRgb s = rgba.pixel(x, y), o = saved.pixel(x, y);
                    if (keep) {
                        QCOMPARE(o, s);
                    } else {
                        // Over white, as the window shows it.
                        QCOMPARE(o, QRgb(shown.pixel(x, y)));
                    }
                }
        }
        ImageParams = DefaultImageParams;
        // Ctrl+C: image/png with the alpha, the image other types come from opaque.
        QGuiApplication::clipboard()->clear();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime && mime->hasFormat(QStringLiteral("image/png")));
        const QImage copied = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
        QCOMPARE(copied.size(), rgba.size());
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x) QCOMPARE(copied.pixel(x, y), rgba.pixel(x, y));
        QVERIFY(!QGuiApplication::clipboard()->image().hasAlphaChannel());
    }

    // Ctrl+A, then the move keys; refused moves beep and change nothing.
    void selectAllAndMoveKeys() {
        QImage small = Pattern(100, 80);
        const QString path = dir_.filePath(QStringLiteral("small.png"));
        QVERIFY(small.save(path, "PNG"));
        auto window = WindowWithPicture(path);
        QVERIFY(window);
        int beeps = 0;
        window->Image->beep = [&beeps] { ++beeps; };
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(window->lblSelectRect->text(), QStringLiteral("100 x 80 "));
        QVERIFY(window->mnSave->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_Right, Qt::ControlModifier); // Right = 99: refused
        QTest::keyClick(window.get(), Qt::Key_Down, Qt::ControlModifier);  // Bottom = 79: refused
        QTest::keyClick(window.get(), Qt::Key_Left, Qt::ShiftModifier);    // Left = 0: refused
        QCOMPARE(beeps, 3);
        QTest::keyClick(window.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(window.get(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(window->lblSelectRect->text(), QStringLiteral("99 x 79 "));
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{1, 0, 99, 78}));
        QCOMPARE(beeps, 3);
        for (QAction* a : {window->mnMoveLeft_L, window->mnMoveLeft_R, window->mnMoveUpper_U,
                           window->mnMoveUpper_D, window->mnMoveRight_L, window->mnMoveRight_R,
                           window->mnMoveBottom_U, window->mnMoveBottom_D})
            QVERIFY(a->autoRepeat());
        // The menu items do the same as their keys.
        window->mnMoveUpper_D->trigger();
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{1, 1, 99, 78}));
    }

    // Ctrl+C and the context menu's Copy put the block on the clipboard
    // without the frame; the frame stays in the picture.
    void copy() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        Drag(window->Image, QPoint(10, 20), QPoint(109, 69));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()), Block(10, 20, 109, 69));
        QVERIFY(window->workingPicture().pixel(10, 20) != source_.pixel(10, 20));

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(window->Image, Qt::RightButton, {}, QPoint(40, 40));
        QTRY_VERIFY(window->pmImage->isVisible());
        QCOMPARE(window->Image->selection().SelectState(), TSelectState::ssMenu);
        window->pmImage->setActiveAction(window->pmCopy);
        QTest::keyClick(window->pmImage, Qt::Key_Return);
        QTRY_VERIFY(!window->pmImage->isVisible());
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()), Block(10, 20, 109, 69));
        QCOMPARE(window->Image->selection().SelectState(), TSelectState::ssDone);
        QVERIFY(window->workingPicture().pixel(10, 20) != source_.pixel(10, 20));
    }

    // Copy bounds gives the selection as "WxH+X+Y"; the bounds saved or copied
    // last come back on another picture with Select previous bounds, as kept
    // (reaching outside a smaller picture), and survive a restart in the settings.
    void boundsCopiedAndRecalled() {
        std::filesystem::remove(SettingsFileName);
        auto window = WindowWithPicture();
        QVERIFY(window);
        QVERIFY(!window->mnPreviousBounds->isEnabled()); // nothing kept yet
        QVERIFY(!window->mnCopyBounds->isEnabled());
        Drag(window->Image, QPoint(10, 20), QPoint(109, 69));
        QVERIFY(window->mnCopyBounds->isEnabled());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("100x50+10+20"));
        // Copying the bounds keeps nothing; copying the block does.
        QVERIFY(!window->mnPreviousBounds->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(window->mnPreviousBounds->isEnabled());
        QCOMPARE(IniFile(SettingsFileName).ReadString("Tools", "LastBounds", ""),
                 std::string("10,20,109,69"));
        // A save keeps its bounds too.
        Drag(window->Image, QPoint(600, 400), QPoint(700, 500));
        window->SaveSelectionTo(dir_.filePath(QStringLiteral("edge.png")), 4);
        QCOMPARE(IniFile(SettingsFileName).ReadString("Tools", "LastBounds", ""),
                 std::string("600,400,700,500"));

        // Another picture, smaller: the bounds as kept, the outside white when saved.
        const QString small = dir_.filePath(QStringLiteral("small.png"));
        QVERIFY(source_.copy(0, 0, 650 - 20, 450).save(small, "PNG"));
        window.reset(); // one window with the keys, as in the program
        auto second = std::make_unique<TfrmQuorvel>();
        second->setAttribute(Qt::WA_DeleteOnClose, false);
        second->show();
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        QVERIFY(second->LoadPicture(small));
        second->activateWindow(); // the progress window had the focus
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        QVERIFY(second->mnPreviousBounds->isEnabled());
        QTest::keyClick(second.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(second->Image->selection().SelectRect(), (TRect{600, 400, 700, 500}));
        QCOMPARE(second->Image->selection().SelectState(), TSelectState::ssDone);
        QVERIFY(second->mnSave->isEnabled());
        QCOMPARE(second->lblSelectRect->text(), QStringLiteral("101 x 101 "));
        const QString out = dir_.filePath(QStringLiteral("again.png"));
        second->SaveSelectionTo(out, 4);
        const QImage saved = Rgb(QImage(out));
        QCOMPARE(saved.size(), QSize(101, 101));
        QCOMPARE(saved.pixel(0, 0), source_.pixel(600, 400));
        QCOMPARE(saved.pixel(100, 100), qRgb(255, 255, 255)); // outside the smaller picture
        std::filesystem::remove(SettingsFileName);
    }

    // The keyboard focus is back on the picture area after the bounds window
    // closes either way and after each language switch, with no Tab needed.
    void focusReturnsToTheWorkArea() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        QCOMPARE(window->Image->focusPolicy(), Qt::StrongFocus);
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            window->setFocus(); // away from the picture area first
            WhenModal<BoundsWindow>(
                [key](BoundsWindow* form) { QTest::keyClick(form, Qt::Key(key)); });
            QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
            QCOMPARE(window->focusWidget(), static_cast<QWidget*>(window->Image));
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->Image));
        }
        for (QAction* language : {window->mnRussian, window->mnEnglish}) {
            window->setFocus();
            language->trigger();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->Image));
            // and it is named in the new language.
            QCOMPARE(QAccessible::queryAccessibleInterface(window->Image)->text(QAccessible::Name),
                     language == window->mnRussian ? QStringLiteral("Область рисунка")
                                                   : QStringLiteral("Picture area"));
        }
    }

    // Edit > Selection bounds: the fields start from the selection (the whole
    // picture without one), keep in step, reach outside the picture as a drag
    // can, and OK makes one selection step; Escape changes nothing.
    void boundsTyped() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        QVERIFY(window->mnBounds->isEnabled());
        TRect started{};
        WhenModal<BoundsWindow>([&](BoundsWindow* form) {
            started = form->bounds();
            QCOMPARE(form->edWidth->value(), 640);
            QCOMPARE(form->edLeft->minimum(), -640);
            QCOMPARE(form->edBottom->maximum(), 960);
            form->edLeft->setValue(10);
            form->edTop->setValue(20);
            QCOMPARE(form->edWidth->value(), 630); // the right border stays
            form->edWidth->setValue(100);
            QCOMPARE(form->edRight->value(), 109); // the width moves the right border
            form->edHeight->setValue(50);
            QCOMPARE(form->edBottom->value(), 69);
            QTest::keyClick(form, Qt::Key_Return);
        });
        QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(started, (TRect{0, 0, 639, 479}));
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{10, 20, 109, 69}));
        QCOMPARE(window->lblSelectRect->text(), QStringLiteral("100 x 50 "));
        QVERIFY(window->mnSave->isEnabled());
        QGuiApplication::clipboard()->clear();
        window->mnCopy->trigger();
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()), Block(10, 20, 109, 69));

        // From the selection; beyond the picture's edge; Escape keeps what was.
        WhenModal<BoundsWindow>([&](BoundsWindow* form) {
            started = form->bounds();
            form->edRight->setValue(700);
            QTest::keyClick(form, Qt::Key_Escape);
        });
        window->mnBounds->trigger();
        QCOMPARE(started, (TRect{10, 20, 109, 69}));
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{10, 20, 109, 69}));
        WhenModal<BoundsWindow>([&](BoundsWindow* form) {
            form->edRight->setValue(700);
            QTest::mouseClick(form->btnOk, Qt::LeftButton);
        });
        window->mnBounds->trigger();
        QCOMPARE(window->Image->selection().SelectRect(), (TRect{10, 20, 700, 69}));
        const QString out = dir_.filePath(QStringLiteral("wide.bmp"));
        window->SaveSelectionTo(out, 3);
        const QImage saved = Rgb(QImage(out));
        QCOMPARE(saved.size(), QSize(691, 50));
        QCOMPARE(saved.pixel(690, 0), qRgb(255, 255, 255));
    }

    // A width or height typed beyond what the border can reach (twice the
    // picture) is cut to it in its field as it is typed: the fields always
    // read what OK selects.
    void boundsFieldsAgreeWithOk_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QRect>("selected"); // what OK gives, as x, y, width, height
        QTest::newRow("wider than Right reaches")
            << 0 << 0 << "1650" << 0 << "10" << QRect(0, 0, 1601, 10);
        QTest::newRow("from Left 33") << 1 << 33 << "1700" << 5 << "20" << QRect(33, 5, 1568, 20);
        QTest::newRow("higher than Bottom reaches")
            << 0 << 10 << "100" << 0 << "1300" << QRect(10, 0, 100, 1201);
        QTest::newRow("from the far left")
            << 0 << -800 << "2401" << -600 << "1801" << QRect(-800, -600, 2401, 1801);
        QTest::newRow("within reach")
            << 0 << 100 << "1501" << 100 << "1101" << QRect(100, 100, 1501, 1101);
    }
    void boundsFieldsAgreeWithOk() {
        QFETCH(int, language);
        QFETCH(int, left);
        QFETCH(QString, width);
        QFETCH(int, top);
        QFETCH(QString, height);
        QFETCH(QRect, selected);
        LanguageIndex = std::uint8_t(language);
        BoundsWindow form(OwnerPlacement{}, TRect{0, 0, 799, 599}, 800, 600);
        LanguageIndex = 0;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto type = [](QSpinBox* box, const QString& text) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
        };
        type(form.edLeft, QString::number(left));
        type(form.edTop, QString::number(top));
        type(form.edWidth, width);
        type(form.edHeight, height);
        const TRect b = NormalizeRect(form.bounds());
        QCOMPARE(QRect(b.Left, b.Top, b.Right - b.Left + 1, b.Bottom - b.Top + 1), selected);
        QCOMPARE(form.edWidth->value(), selected.width());
        QCOMPARE(form.edHeight->value(), selected.height());
        QCOMPARE(form.edWidth->text(), QString::number(selected.width()));
        QCOMPARE(form.edHeight->text(), QString::number(selected.height()));
        Shoot(&form, QStringLiteral("bounds-%1.png").arg(QTest::currentDataTag()));
        // A corner moved afterwards still gives the size from the corners.
        type(form.edRight, QStringLiteral("900"));
        QCOMPARE(form.edWidth->value(), std::abs(900 - left) + 1);
    }

    // The controls that show a glyph or a picture alone are named for a screen
    // reader: the Browsing buttons (each toolbar page in its own language), the
    // magnifier's view and its close button in the language in force.
    void glyphControlsNamed() {
        std::filesystem::remove(SettingsFileName);
        auto window = WindowWithPicture();
        QVERIFY(window);
        auto name = [](QWidget* w) {
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        QCOMPARE(name(window->btnView_E), QStringLiteral("Browsing"));
        QCOMPARE(name(window->btnView_R), QStringLiteral("Просмотр"));
        window->mnMagnifier->trigger();
        MagnifierWindow* magnifier = window->Magnifier;
        QVERIFY(magnifier);
        QCOMPARE(name(magnifier->view()), QStringLiteral("Magnified view"));
        QCOMPARE(name(magnifier->frame()->caption()->closeButton()), QStringLiteral("Close"));
        window->mnRussian->trigger();
        QCOMPARE(name(magnifier->view()), QStringLiteral("Увеличенный вид"));
        QCOMPARE(name(magnifier->frame()->caption()->closeButton()), QStringLiteral("Закрыть"));
        QCOMPARE(name(window->btnView_E), QStringLiteral("Browsing"));
        window->mnEnglish->trigger();
        window->mnMagnifier->trigger();
        std::filesystem::remove(SettingsFileName);
    }

    // Tools > Magnifier: shown and kept; it follows the pointer and shows the
    // picture's own colour there, centres on the border moved from the
    // keyboard, zooms within its list, and shows only its background outside
    // the picture.
    void magnifier() {
        std::filesystem::remove(SettingsFileName);
        auto window = WindowWithPicture();
        QVERIFY(window);
        QVERIFY(!window->mnMagnifier->isChecked());
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        MagnifierWindow* magnifier = window->Magnifier;
        QVERIFY(magnifier && magnifier->isVisible());
        QVERIFY(window->mnMagnifier->isChecked());
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "Magnifier", -1), 1);
        QCOMPARE(magnifier->zoom(), 8);

        // The pointer over (30, 40), then a drag whose frame runs through it.
        QTest::mouseMove(window->Image, QPoint(30, 40));
        QCOMPARE(magnifier->centre(), QPoint(30, 40));
        const QString colour = QStringLiteral("#%1")
                                   .arg(source_.pixel(30, 40) & 0xffffff, 6, 16, QLatin1Char('0'))
                                   .toUpper();
        QCOMPARE(magnifier->readout()->text(), QStringLiteral("x 30, y 40  ") + colour);
        Drag(window->Image, QPoint(30, 40), QPoint(129, 89));
        QTest::mouseMove(window->Image, QPoint(31, 40));
        QTest::mouseMove(window->Image, QPoint(30, 40));
        QVERIFY(window->workingPicture().pixel(30, 40) != source_.pixel(30, 40)); // the frame
        QCOMPARE(magnifier->readout()->text(), QStringLiteral("x 30, y 40  ") + colour);

        // Shift+Right: the left border's middle, one pixel further.
        QTest::keyClick(window.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(magnifier->centre(), QPoint(31, 64));
        QTest::keyClick(window.get(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(magnifier->centre(), QPoint(80, 90));

        // Zoom by keys and by the wheel, kept within 2..32 and in the settings.
        QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(magnifier->zoom(), 16);
        QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(magnifier->zoom(), 32);
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "MagnifierZoom", -1), 32);
        for (int i = 0; i < 6; ++i) {
            QWheelEvent wheel(QPointF(10, 10), magnifier->mapToGlobal(QPointF(10, 10)), {},
                              QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(magnifier, &wheel);
        }
        QCOMPARE(magnifier->zoom(), 2);
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(magnifier->zoom(), 2);

        // Far outside the picture: the background only, and the position alone.
        magnifier->showAround(&window->workingPicture(), std::nullopt, QPoint(-500, -500));
        const QImage shown = magnifier->view()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(3, 3)), magnifier->palette().color(QPalette::Window));
        QCOMPARE(magnifier->readout()->text(), QStringLiteral("x -500, y -500"));

        // Off again, and kept so.
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(!magnifier->isVisible());
        QCOMPARE(IniFile(SettingsFileName).ReadInteger("Tools", "Magnifier", -1), 0);
        std::filesystem::remove(SettingsFileName);
    }

    // The centre mark shows on a picture of its own red: the ring around it is
    // white there, on all four sides and at every zoom; and outside the
    // picture the view is the background alone at every zoom (no grid).
    void magnifierMarkShowsOnRedAndOutsideIsPlain() {
        std::filesystem::remove(SettingsFileName);
        Picture red(40, 30);
        for (int y = 0; y < red.height(); ++y) std::fill_n(red.row(y), red.width(), 0xffff0000u);
        MagnifierWindow magnifier(nullptr);
        constexpr int V = MagnifierWindow::ViewSize, Mid = V / 2;
        const QColor background = magnifier.palette().color(QPalette::Window);
        for (const int zoom : {2, 4, 8, 16, 32}) {
            magnifier.setZoom(zoom);
            QCOMPARE(magnifier.zoom(), zoom);
            // The centre square spans view o .. o + zoom - 1 both ways; the
            // red mark lies one pixel outside it, the ring two.
            const int o = Mid - zoom / 2, near = o - 2, far = o + zoom + 1;
            magnifier.showAround(&red, std::nullopt, QPoint(20, 15));
            QImage shown = magnifier.view()->grab().toImage();
            if (zoom == 8) Shoot(magnifier.view(), QStringLiteral("magnifier-mark-on-red.png"));
            QCOMPARE(QColor(shown.pixel(o - 1, Mid)), QColor(Qt::red));
            for (const QPoint at : {QPoint(near, Mid), QPoint(far, Mid), QPoint(Mid, near),
                                    QPoint(Mid, far), QPoint(near, near), QPoint(far, far)})
                QVERIFY2(
                    QColor(shown.pixel(at)) == QColor(Qt::white),
                    qPrintable(QStringLiteral("x%1 at %2,%3").arg(zoom).arg(at.x()).arg(at.y())));
            QCOMPARE(QColor(shown.pixel(far + 1, Mid)), QColor(Qt::red)); // the picture again

            magnifier.showAround(&red, std::nullopt, QPoint(-500, -500));
            shown = magnifier.view()->grab().toImage();
            int other = 0;
            for (int y = 0; y < V; ++y)
                for (int x = 0; x < V; ++x) {
                    const bool rings = x >= near && x <= far && y >= near && y <= far &&
                                       (x <= o - 1 || x >= o + zoom || y <= o - 1 || y >= o + zoom);
                    other += !rings && QColor(shown.pixel(x, y)) != background;
                }
            QVERIFY2(other == 0, qPrintable(QStringLiteral("x%1: %2 pixels").arg(zoom).arg(other)));
        }
        std::filesystem::remove(SettingsFileName);
    }

    // Shown first without a kept place, the magnifier goes beside the main
    // window on a side with room (never over it), follows it as it moves,
    // and stays where the user drags it.
    void magnifierBesideTheWindow_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("nearRightEdge"); // else near the left edge
        QTest::addColumn<QString>("caption");
        QTest::newRow("near the right edge") << 0 << true << "Magnifier";
        QTest::newRow("near the left edge") << 1 << false << QStringLiteral("Лупа");
    }
    void magnifierBesideTheWindow() {
        QFETCH(int, language);
        QFETCH(bool, nearRightEdge);
        QFETCH(QString, caption);
        std::filesystem::remove(SettingsFileName);
        auto window = WindowWithPicture();
        QVERIFY(window);
        const QRect area = WorkAreaRect();
        window->resize(500, 400);
        const int left =
            nearRightEdge ? area.right() - window->frameGeometry().width() - 40 : area.left() + 40;
        window->move(left, area.top() + 100);
        LanguageIndex = std::uint8_t(language);
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        LanguageIndex = 0;
        MagnifierWindow* magnifier = window->Magnifier;
        QVERIFY(magnifier && magnifier->isVisible());
        QCOMPARE(magnifier->frame()->caption()->caption(), caption);
        Shoot(magnifier, QStringLiteral("magnifier-%1.png").arg(language ? "ru" : "en"));

        const auto besideAndLevel = [&] {
            const QRect m = magnifier->frameGeometry(), w = window->frameGeometry();
            QVERIFY2(!m.intersects(w), qPrintable(QStringLiteral("%1,%2 %3x%4 over %5,%6 %7x%8")
                                                      .arg(m.x())
                                                      .arg(m.y())
                                                      .arg(m.width())
                                                      .arg(m.height())
                                                      .arg(w.x())
                                                      .arg(w.y())
                                                      .arg(w.width())
                                                      .arg(w.height())));
            QVERIFY(area.contains(m));
            QCOMPARE(m.top(), w.top());
            if (nearRightEdge)
                QCOMPARE(m.right() + 1 + MagnifierWindow::BesideGap, w.left());
            else
                QCOMPARE(w.right() + 1 + MagnifierWindow::BesideGap, m.left());
        };
        besideAndLevel();
        if (QTest::currentTestFailed()) return;

        // The main window moves: the magnifier goes with it.
        window->move(window->pos() + QPoint(nearRightEdge ? 20 : -20, 60));
        besideAndLevel();
        if (QTest::currentTestFailed()) return;
        // Hidden while the main window moves, shown beside it again.
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        window->move(window->pos() + QPoint(0, -40));
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(magnifier->isVisible());
        besideAndLevel();
        if (QTest::currentTestFailed()) return;
        QVERIFY(!magnifier->userPlaced());
        QVERIFY(!ReadMagnifierSettings().place); // nothing kept: the program placed it

        // Dragged by its caption: it stays there, and that place is kept.
        WindowFrame* frame = magnifier->frame();
        const QPoint grip = magnifier->frameGeometry().topLeft() + QPoint(30, 8);
        frame->beginMove(grip);
        frame->continueMove(grip + QPoint(0, 150));
        frame->endMove();
        const QPoint dropped = magnifier->pos();
        QVERIFY(magnifier->userPlaced());
        window->move(window->pos() + QPoint(0, 30));
        QCOMPARE(magnifier->pos(), dropped);
        QTRY_VERIFY(ReadMagnifierSettings().place ==
                    std::optional<TPoint>(TPoint{dropped.x(), dropped.y()}));
        QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
        std::filesystem::remove(SettingsFileName);
    }

    // A right press on a picture without a finished selection opens nothing.
    void noContextMenuWithoutSelection() {
        auto window = WindowWithPicture();
        QVERIFY(window);
        QTest::mouseClick(window->Image, Qt::RightButton, {}, QPoint(40, 40));
        QTest::qWait(50);
        QVERIFY(!window->pmImage->isVisible());
    }

    // Off the picture the status bar says "Unknown"; back on it, coordinates
    // again, whatever the scrolling.
    void coordinatesOnALargePicture() {
        QImage large(1500, 1200, QImage::Format_RGB32);
        large.fill(Qt::white);
        const QString path = dir_.filePath(QStringLiteral("large.bmp"));
        QVERIFY(large.save(path, "BMP"));
        auto window = WindowWithPicture(path);
        QVERIFY(window);
        QVERIFY(window->mnBrowsing->isEnabled());
        window->ScrollBox->ensureVisible(1400, 1100);
        QTest::mousePress(window->Image, Qt::LeftButton, {}, QPoint(1300, 1000));
        QTest::mouseMove(window->Image, QPoint(1400, 1100));
        QCOMPARE(window->lblCursorPos->text(), QStringLiteral("1400x1100"));
        QTest::mouseRelease(window->Image, Qt::LeftButton, {}, QPoint(1400, 1100));
        QMouseEvent off(QEvent::MouseMove, QPointF(5, 5),
                        window->pnlToolbar->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
        QApplication::sendEvent(window->pnlToolbar, &off);
        QCOMPARE(window->lblCursorPos->text(), QStringLiteral("Unknown"));
    }

    // Browsing shows the whole picture reduced; the shortcuts window lists
    // the window's own hints.
    void previewAndShortcuts() {
        QImage large(1600, 1200, QImage::Format_RGB32);
        large.fill(Qt::darkGreen);
        const QString path = dir_.filePath(QStringLiteral("preview.bmp"));
        QVERIFY(large.save(path, "BMP"));
        auto window = WindowWithPicture(path);
        QVERIFY(window);
        QSize shown;
        WhenModal<TfrmView>([&shown](TfrmView* view) {
            shown = view->ImageView->size();
            view->close();
        });
        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(shown, QSize(600, 450));

        window->mnRussian->trigger();
        QString row10;
        int rows = 0;
        WhenModal<TfrmKeys>([&](TfrmKeys* keys) {
            rows = keys->ListView->topLevelItemCount();
            row10 = keys->ListView->topLevelItem(23)->text(1);
            keys->close();
        });
        window->mnKeyboard->trigger();
        QCOMPARE(rows, 31);
        QCOMPARE(row10,
                 QStringLiteral("Переместить правую границу выбранного прямоугольника: налево"));
        window->mnEnglish->trigger();
    }
};

QTEST_MAIN(TestMainWindowSelect)
#include "tst_mainwindow_select.moc"
