// The progress window: its kinds, the owner it disables and gives back,
// dragging by its body, the stop button's question, and work run behind it.

#include "platform/Environment.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnCursor.h"
#include "ui/ZarnFormProgress.h"
#include "ui/ZarnMessages.h"
#include "util/ProcessValues.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace quorvel;

namespace {

OwnerPlacement AreaOf(const QWidget& w) {
    const QRect g = w.frameGeometry();
    return {g.left(), g.top(), g.height(), g.width()};
}

// Work that goes on until it is stopped or `release` is set.
void WorkUntil(WorkProgress& progress, const std::atomic<bool>& release) {
    while (!release) {
        progress.addRows(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs `act` once on this thread, inside the window's loop, once the work has
// set `started`.
void WhenStarted(QTimer& poll, const std::atomic<bool>& started, std::function<void()> act) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, &started, act] {
        if (!started) return;
        poll.stop();
        act();
    });
    poll.start(5);
}

// Answers the stop question that opens at the next turn of the event loop, if
// one does; `asked` tells whether it did.
void AnswerStopQuestion(bool stop, bool& asked) {
    uitest::AtNextModal<TfrmZarnMsg>([stop, &asked](TfrmZarnMsg* m) {
        asked =
            m->lblTitle->text() == QStringLiteral("Are you sure you want to abort this process?");
        QTest::mouseClick(stop ? m->btnOk : m->btnClose, Qt::LeftButton);
    });
}

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT
    QWidget* owner = nullptr;
    QLineEdit* focusTarget = nullptr;

private slots:
    void initTestCase() {
        ProgramName = "Quorvel";
        ApplyProgramLook(*qApp);
        CursorTable::instance().install();
    }
    void init() {
        LanguageIndex = 0;
        owner = new QWidget;
        owner->setGeometry(100, 100, 800, 500);
        owner->setFocusPolicy(Qt::StrongFocus);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner));
    }
    void cleanup() {
        CloseProgress();
        delete owner;
        owner = nullptr;
    }

    void disablesTheOwnerAndGivesItBack() {
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        TfrmFormProgress* f = ProgressWindow();
        QVERIFY(f && f->isVisible());
        QVERIFY(!owner->isEnabled());
        QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f->size(), QSize(436, 121));
        // Centred over the owner.
        QCOMPARE(f->pos(), QPoint(100 + (800 - 436) / 2, 100 + (500 - 121) / 2));
        // Kind 8: only the blue title.
        QCOMPARE(f->lblTitle->text(), QStringLiteral("Please wait..."));
        QCOMPARE(f->lblTitle->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(f->pnlInformation->isHidden());
        QCOMPARE(f->cursor().hotSpot(), QPoint(16, 15)); // the hourglass
        QVERIFY(!StopRequested);
        CloseProgress();
        QVERIFY(!ProgressWindow());
        QVERIFY(owner->isEnabled());
        QTRY_VERIFY(owner->hasFocus());
    }

    void smallOwnerCentresOnTheWorkArea() {
        owner->setGeometry(100, 100, 200, 100);
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect g = ProgressWindow()->geometry();
        QCOMPARE(g.left(), work.left() + (work.width() - g.width()) / 2);
        QCOMPARE(g.top(), work.top() + (work.height() - g.height()) / 2);
    }

    void kinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("scanPage");
        QTest::addColumn<bool>("information");
        QTest::newRow("0 scanning") << 0 << 0 << "Scanning..." << true << true;
        QTest::newRow("1 loading") << 1 << 0 << "Loading..." << false << true;
        QTest::newRow("3 saving, Russian") << 3 << 1 << "Сохранение..." << false << true;
        QTest::newRow("6 please wait") << 6 << 0 << "Please wait..." << false << true;
        QTest::newRow("7 sorting") << 7 << 0 << "Sorting..." << false << false;
        QTest::newRow("8 please wait, Russian")
            << 8 << 1 << "Пожалуйста, подождите..." << false << false;
        QTest::newRow("9 own title") << 9 << 0 << "Own title" << false << true;
    }
    void kinds() {
        QFETCH(int, kind);
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(bool, scanPage);
        QFETCH(bool, information);
        LanguageIndex = std::uint8_t(language);
        ShowProgress(AreaOf(*owner), owner, std::uint8_t(kind), 250, false,
                     QStringLiteral("Own title"));
        TfrmFormProgress* f = ProgressWindow();
        QCOMPARE(f->lblTitle->text(), title);
        QCOMPARE(f->_Notebook->currentWidget() == f->pnlScan, scanPage);
        QCOMPARE(f->ProgressBar->isVisible(), scanPage);
        QCOMPARE(f->Gauge->isVisible(), !scanPage && information);
        QCOMPARE(f->pnlInformation->isVisible(), information);
        QVERIFY(f->pnlStop->isHidden());
        if (!scanPage) QCOMPARE(f->Gauge->MaxValue, 250);
        // A kind above 9 leaves the title as it is.
        SetProgressMode(12, 10);
        QCOMPARE(f->lblTitle->text(), title);
    }

    void russianPleaseWaitIsSmaller() {
        LanguageIndex = 1;
        ShowProgress(AreaOf(*owner), owner, 6, 100, true);
        QCOMPARE(ProgressWindow()->lblTitle->font().pointSize(), 26);
    }

    void workPageCountsWithThousandsSeparators() {
        ShowProgress(AreaOf(*owner), owner, 1, 1234567, true);
        QCOMPARE(ProgressWindow()->lblFile->text(),
                 QLocale::system().toString(qulonglong(1234567)));
        QCOMPARE(ProgressWindow()->lblFileTitle->text(),
                 QStringLiteral("Remained for processing: "));
        SetProgressMode(2, 0);
        CloseProgress();
        ShowProgress(AreaOf(*owner), owner, 1, -1, true);
        QCOMPARE(ProgressWindow()->lblFile->text(),
                 QLocale::system().toString(qulonglong(4294967295u)));
    }

    void dragsByItsBodyWithTheMoveCursor() {
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        TfrmFormProgress* f = ProgressWindow();
        const QPoint start = f->pos();
        QTest::mousePress(f->lblTitle, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(f->dragging());
        QCOMPARE(ScreenCursor(), int(crMove3D));
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(12, 12));
        QTest::mouseMove(f->lblTitle, QPoint(60, 40));
        QCOMPARE(f->pos(), start + QPoint(50, 30));
        QTest::mouseRelease(f->lblTitle, Qt::LeftButton, {}, QPoint(60, 40));
        QVERIFY(!f->dragging());
        QCOMPARE(ScreenCursor(), int(crArrow3D));
        // Released partly off the screen: pulled back inside the work area.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::mousePress(f->pnlViewing, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(f->pnlViewing, QPoint(5 + work.width(), 5));
        QVERIFY(f->frameGeometry().right() > work.right());
        QTest::mouseRelease(f->pnlViewing, Qt::LeftButton);
        QVERIFY(work.contains(f->frameGeometry()));
        // The screen's cursor goes back to what it was before the window.
        CloseProgress();
        QCOMPARE(ScreenCursor(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void stopButtonAsks() {
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        TfrmFormProgress* f = ProgressWindow();
        for (bool yes : {true, false}) {
            QTimer::singleShot(0, [yes] {
                auto* m = qobject_cast<TfrmZarnMsg*>(QApplication::activeModalWidget());
                QVERIFY(m);
                QCOMPARE(m->lblTitle->text(),
                         QStringLiteral("Are you sure you want to abort this process?"));
                QCOMPARE(m->btnClose->text(), QStringLiteral("No"));
                QTest::mouseClick(yes ? m->btnOk : m->btnClose, Qt::LeftButton);
            });
            QTest::mouseClick(f->btnStop, Qt::LeftButton);
            QCOMPARE(StopRequested, yes);
        }
        QVERIFY(ProgressWindow()); // asking does not close it
    }

    // The stop question starts on No: Return goes on with the work, and only a
    // deliberate Tab or Left to Yes stops it.
    void stopQuestionReturnGoesOn() {
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        TfrmFormProgress* f = ProgressWindow();
        QString focused;
        QTimer::singleShot(0, [&focused] {
            auto* m = qobject_cast<TfrmZarnMsg*>(QApplication::activeModalWidget());
            QVERIFY(m);
            (void)QTest::qWaitFor([m] { return m->btnOk->hasFocus() || m->btnClose->hasFocus(); });
            focused = m->btnOk->hasFocus() ? m->btnOk->text() : m->btnClose->text();
            // Answered either way, so a wrong focus fails the checks below, not the run.
            QTest::keyClick(m, Qt::Key_Return);
        });
        QTest::mouseClick(f->btnStop, Qt::LeftButton);
        QCOMPARE(focused, QStringLiteral("No"));
        QVERIFY(!StopRequested);
        QVERIFY(ProgressWindow());
    }

    // A close request to the window (from the window manager, as Alt+F4 or a
    // tool sends one) neither hides it nor leaves the work without its stop
    // button: it asks the stop question, as the button does.
    void closeRequestAsks_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Yes: stopped") << true;
        QTest::newRow("No: goes on") << false;
    }
    void closeRequestAsks() {
        QFETCH(bool, stop);
        WorkProgress progress;
        progress.setTotal(100);
        std::atomic<bool> started{false}, release{false};
        bool asked = false, stayed = false, ownerDisabled = false;
        QTimer poll;
        WhenStarted(poll, started, [&] {
            TfrmFormProgress* f = ProgressWindow();
            QVERIFY(f);
            AnswerStopQuestion(stop, asked);
            // The path a window manager's close request takes.
            f->windowHandle()->close();
            stayed = ProgressWindow() == f && f->isVisible();
            ownerDisabled = !owner->isEnabled();
            release = true;
        });
        const bool finished = RunBehindProgress(AreaOf(*owner), owner, 3, progress, [&] {
            started = true;
            WorkUntil(progress, release);
        });
        QVERIFY(asked);
        QVERIFY(stayed);
        QVERIFY(ownerDisabled);
        QCOMPARE(finished, !stop);
        QVERIFY(!ProgressWindow());
        QVERIFY(owner->isEnabled());
    }

    // While the work runs, a close request to the owner's window is refused,
    // whichever command runs it: the owner is disabled, but a window manager
    // still asks it to close.
    void ownerStaysWhileWorking() {
        WorkProgress progress;
        std::atomic<bool> started{false}, release{false};
        bool stayed = false;
        QTimer poll;
        WhenStarted(poll, started, [&] {
            owner->windowHandle()->close();
            stayed = owner->isVisible();
            release = true;
        });
        QVERIFY(RunBehindProgress(AreaOf(*owner), owner, 2, progress, [&] {
            started = true;
            WorkUntil(progress, release);
        }));
        QVERIFY(stayed);
        // Once the work is done, it closes as ever.
        QVERIFY(owner->close());
        QVERIFY(!owner->isVisible());
    }

    // An exception that escapes the window's event loop reaches the caller;
    // the work is stopped and its thread joined on the way, also when it
    // waits for the answer to an open stop question.
    void exceptionLeavingTheLoop_data() {
        QTest::addColumn<bool>("questionOpen");
        QTest::newRow("working") << false;
        QTest::newRow("waiting for the answer") << true;
    }
    void exceptionLeavingTheLoop() {
        QFETCH(bool, questionOpen);
        WorkProgress progress;
        std::atomic<bool> started{false}, asked{false}, waiting{false}, stopped{false};
        QTimer poll;
        WhenStarted(poll, started, [&] {
            if (questionOpen) {
                // As the stop button does before its question.
                QVERIFY(progress.asking());
                asked = true;
                while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            throw std::runtime_error("from a handler");
        });
        QString caught;
        try {
            RunBehindProgress(AreaOf(*owner), owner, 3, progress, [&] {
                try {
                    started = true;
                    if (questionOpen) {
                        // A finished file waits for the answer.
                        while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        waiting = true;
                        progress.waitBeforeCommit();
                    }
                    const std::atomic<bool> never{false};
                    WorkUntil(progress, never);
                } catch (const EAbort&) {
                    stopped = true;
                    throw;
                }
            });
        } catch (const std::runtime_error& e) {
            caught = QString::fromUtf8(e.what());
        }
        QCOMPARE(caught, QStringLiteral("from a handler"));
        QVERIFY(stopped);
        QVERIFY(!ProgressWindow());
        QVERIFY(owner->isEnabled());
    }

    void keys() {
        int about = 0;
        AboutProc = [&about] { ++about; };
        ShowProgress(AreaOf(*owner), owner, 8, 100, true);
        QTest::keyClick(ProgressWindow(), Qt::Key_Escape);
        QVERIFY(ProgressWindow() && ProgressWindow()->isVisible());
        QTest::keyClick(ProgressWindow(), Qt::Key_F1);
        QCOMPARE(about, 1);
        AboutProc = nullptr;
    }

    void screenshots() {
        const QByteArray dir = qgetenv("QUORVEL_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set QUORVEL_SCREENSHOTS to write screenshots");
        for (int lang = 0; lang < 2; ++lang) {
            LanguageIndex = std::uint8_t(lang);
            ShowProgress(AreaOf(*owner), owner, 8, 100, true);
            ProgressWindow()->grab().save(
                QDir(QString::fromLocal8Bit(dir))
                    .filePath(
                        QStringLiteral("progress-please-wait-%1.png").arg(lang ? "ru" : "en")));
            CloseProgress();
        }
        LanguageIndex = 0;
        ShowProgress(AreaOf(*owner), owner, 1, 1500, true);
        ProgressWindow()->Gauge->Progress = 600;
        ProgressWindow()->grab().save(
            QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("progress-loading-en.png")));
    }
};

QTEST_MAIN(ProgressTest)
#include "tst_progress.moc"
