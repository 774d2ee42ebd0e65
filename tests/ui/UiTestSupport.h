#pragma once
// What the window tests share: the screen they run on, waiting for a modal
// window, the checks of a window's frame and the screenshots.

#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/WindowFrame.h"
#include "ui/ZarnCursor.h"
#include "util/ProcessValues.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace uitest {

// How a test executable's application is set up.
struct Setup {
    // The one offscreen screen; its work area is the whole screen.
    QRect screen{0, 0, 1024, 768};
    const char* screenName = "plain";
    // QUORVEL_TEST_ON_X=1 runs the same cases on the X server of $DISPLAY.
    bool onXWhenAsked = false;
    // Runs after the program look, before the program's name and cursors.
    std::function<void()> afterLook = {};
    // The name start-up gives the program, and its cursors installed.
    bool programName = false;
    bool cursors = false;
};

// The body of a test executable's main(): the application on its screen, in
// the program's look, running the test object of class T.
template <class T> int RunTests(int argc, char** argv, const Setup& setup) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "%1",
        "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96}]})")
                   .arg(QLatin1String(setup.screenName))
                   .arg(setup.screen.x())
                   .arg(setup.screen.y())
                   .arg(setup.screen.width())
                   .arg(setup.screen.height())
                   .toUtf8());
    file.close();
    if (setup.onXWhenAsked && qEnvironmentVariableIntValue("QUORVEL_TEST_ON_X") == 1)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    quorvel::ApplyProgramLook(app);
    if (setup.afterLook) setup.afterLook();
    if (setup.programName) quorvel::ProgramName = "Quorvel";
    if (setup.cursors) quorvel::CursorTable::instance().install();
    T test;
    return QTest::qExec(&test, argc, argv);
}

// The modal window of type W on screen, if any.
template <class W> W* ModalOnScreen() {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    return w && w->isVisible() ? w : nullptr;
}

// Runs `act` on the modal window of type W open at the next turn of the event
// loop: a modal window opened right after this call is open then. With
// `required`, finding none fails the running test.
template <class W> void AtNextModal(std::function<void(W*)> act, bool required = false) {
    QTimer::singleShot(0, [act, required] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()))
            act(w);
        else if (required)
            QFAIL("no modal window of the expected type");
    });
}

// Waits (in the background) for the next modal window of type W and hands it
// to `act` inside its modal loop. With `untilClosed`, hands it again while it
// stays open (a dialog may not take the answer before it has settled); else
// once, and a window `act` leaves open is closed after a while, so a failed
// check cannot hang the run. The returned flag tells whether one came.
template <class W>
std::shared_ptr<bool> WhenModal(std::function<void(W*)> act, bool untilClosed = false) {
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(untilClosed ? 50 : 10);
    auto target = std::make_shared<QPointer<W>>();
    auto finish = [timer] {
        timer->stop();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (*seen) {
            // Only the window found first; once it is gone, so is this.
            const W* shown = target->data();
            if (!shown || !shown->isVisible()) {
                finish();
                return;
            }
        } else if (W* w = ModalOnScreen<W>()) {
            *target = w;
            *seen = true;
        } else {
            return;
        }
        W* w = target->data();
        if (!w) return;
        if (!untilClosed) {
            finish();
            // Tied to the window: never runs once it is gone.
            QTimer::singleShot(5000, w, [w] {
                if (w->isVisible()) {
                    qWarning("closing a window the test left open");
                    w->reject();
                }
            });
        }
        act(w);
    });
    timer->start();
    // Never left running into the next test.
    QTimer::singleShot(20000, timer, finish);
    return seen;
}

// Calls `show`, which runs a modal window of type W, with `inspect` run inside
// its modal loop; returns whether the window closed by itself. One still open
// after a while is closed so that the test goes on.
template <class W>
bool RunModal(const std::function<void()>& show, const std::function<void(W*)>& inspect) {
    bool forced = false;
    AtNextModal<W>(inspect);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<W*>(w); form && form->isVisible()) {
                forced = true;
                form->reject();
            }
    });
    guard.start(3000);
    show();
    return !forced;
}

// What a framed window offers from its caption.
struct FrameCase {
    // The window menu's first entries (it always ends with the about entry);
    // empty: the window has no window menu.
    QStringList menuStarts = {};
    // Whether the menu has "&Size" (so the window is sizeable).
    bool sizeable = false;
    // Where the double click lands on the caption.
    QPoint captionPoint{60, 8};
};

// Checks the window menu of `window` and that a double click on its caption
// opens the about window (AboutProc counts into `aboutCalls`) and closes
// nothing.
inline void CheckFrame(QWidget* window, const FrameCase& c, const int& aboutCalls) {
    quorvel::WindowFrame* frame = quorvel::WindowFrame::of(window);
    QVERIFY(frame);
    QCOMPARE(frame->isSizeable(), c.sizeable);
    if (c.menuStarts.isEmpty()) {
        QVERIFY(!frame->hasSystemMenuStyle());
    } else {
        const QStringList entries = quorvel::SystemMenuEntries(window);
        QCOMPARE(entries.mid(0, c.menuStarts.size()), c.menuStarts);
        QCOMPARE(entries.contains(QStringLiteral("&Size")), c.sizeable);
        QCOMPARE(entries.last(), QStringLiteral("&About..."));
    }
    const int before = aboutCalls;
    QTest::mouseDClick(frame->caption(), Qt::LeftButton, {}, c.captionPoint);
    QCOMPARE(aboutCalls, before + 1);
    QVERIFY(window->isVisible());
}

// Saves a picture of the window when QUORVEL_SCREENSHOTS names a folder.
inline void Shoot(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("QUORVEL_SCREENSHOTS");
    if (dir.isEmpty()) return;
    // Offscreen windows are never active: show the caption as a user sees it.
    if (quorvel::WindowFrame* frame = quorvel::WindowFrame::of(w))
        frame->caption()->setActive(true);
    w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

} // namespace uitest
