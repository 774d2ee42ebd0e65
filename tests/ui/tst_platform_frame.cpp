// The window frame: caption double click, window menus after trimming, the
// snap-back at the end of a move, resizing, and the shadowed label.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "UiTestSupport.h"
#include "platform/Environment.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "platform/WindowFrame.h"
#include "texts/ZarnLanguage.h"

using namespace quorvel;

namespace {

// The offscreen screen of these tests: an odd work area away from the origin.
constexpr int AreaLeft = 37, AreaTop = 23, AreaWidth = 1001, AreaHeight = 577;

const QString Close = QStringLiteral("&Close\tAlt+F4");
const QString About = QStringLiteral("&About...");

// Pairs a heap-allocated top-level widget with the WindowFrame built on it, so each test gets both
// from one call. Only the window is held by a unique_ptr, so the frame pointer is usable only
// while that window lives.
struct Framed {
    std::unique_ptr<QWidget> window;
    WindowFrame* frame = nullptr;
};

// Builds a framed window with one empty child in a vertical layout, gives it its size and
// position, and shows it. Callers still wait with qWaitForWindowExposed before relying on its
// geometry, because show() alone does not ensure the window is exposed.
Framed MakeWindow(WindowFrame::Border border, WindowFrame::BorderIcons icons, QSize size,
                  QPoint at) {
    Framed f;
    f.window = std::make_unique<QWidget>();
    // The frame is attached to the window before the layout and the child are added, so the frame
    // sees the bare window first.
    f.frame = new WindowFrame(f.window.get(), border, icons);
    auto* layout = new QVBoxLayout(f.window.get());
    layout->addWidget(new QWidget);
    // The size is set before the position and before show(). The snap-back rows below count on the
    // window being exactly 300 x 200 when it starts.
    f.window->resize(size);
    f.window->move(at);
    f.window->show();
    return f;
}

// Drags the caption from a point of it by delta, the button held throughout.
void DragCaption(GradientCaption* caption, QPoint from, QPoint delta) {
    // The start is taken in global coordinates because the caption moves with the window during
    // the drag. Local coordinates taken at the start would go stale after the first step.
    const QPoint start = caption->mapToGlobal(from);
    QTest::mousePress(caption, Qt::LeftButton, {}, from);
    // Moves in four equal quarters of delta. For example, delta (300, 0) passes (75, 0), (150, 0),
    // (225, 0) and (300, 0) from the start. The window therefore follows a real drag rather than a
    // single jump.
    for (int step = 1; step <= 4; ++step) {
        const QPoint target = start + delta * step / 4;
        QTest::mouseMove(caption, caption->mapFromGlobal(target));
        QTRY_VERIFY(caption->mapToGlobal(caption->mapFromGlobal(target)) == target);
    }
    // The release point is mapped from global coordinates after the last move, so it is in the
    // caption's current coordinates, which can differ from where the press was made.
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(start + delta));
}

} // namespace

class TestPlatformFrame : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function. It resets the counter and routes AboutProc into it, so each
    // test can check exactly how many times the about handler ran.
    void init() {
        aboutCalls_ = 0;
        AboutProc = [this] { ++aboutCalls_; };
    }
    // Clears AboutProc after each test so nothing outside the test calls a lambda bound to this
    // test object and its counter.
    void cleanup() { AboutProc = nullptr; }

    void workAreaIsThePrimaryScreens() {
        // With the screen passed in main at (37, 23) sized 1001 x 577, the work area must be
        // exactly that rectangle. Every snap-back expectation below is computed from these
        // numbers.
        QCOMPARE(WorkAreaRect(), QRect(AreaLeft, AreaTop, AreaWidth, AreaHeight));
    }

    void captionDoubleClickCallsAboutOnly() {
        Framed f =
            MakeWindow(WindowFrame::Border::Sizeable,
                       WindowFrame::SystemMenu | WindowFrame::Minimize | WindowFrame::Maximize,
                       {400, 300}, {200, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QRect before = f.window->geometry();
        QSignalSpy ends(f.frame, &WindowFrame::exitSizeMove);

        // A double click on the caption, away from its buttons, must call AboutProc once. It must
        // not zoom, minimise, move, open the window menu or emit exitSizeMove.
        QTest::mouseDClick(f.frame->caption(), Qt::LeftButton, {}, {120, 10});
        // Processes events so that any effects queued by the double click have happened before the
        // checks.
        QCoreApplication::processEvents();

        QCOMPARE(aboutCalls_, 1);
        QCOMPARE(f.window->geometry(), before);
        QVERIFY(!f.frame->isZoomed());
        QVERIFY(!f.window->isMaximized());
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.frame->systemMenu()->isVisible());
        QCOMPARE(ends.count(), 0);
    }

    // Each row gives the menu kind to trim, the keep flag, the about command and the entry texts
    // expected in order, with "-" standing for a separator.
    void windowMenuAfterTrimming_data() {
        QTest::addColumn<bool>("main");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("aboutCommand");
        QTest::addColumn<QStringList>("entries");
        const QStringList standard{QStringLiteral("&Restore"),
                                   QStringLiteral("&Move"),
                                   QStringLiteral("&Size"),
                                   QStringLiteral("Mi&nimize"),
                                   QStringLiteral("Ma&ximize"),
                                   QStringLiteral("-"),
                                   Close};
        // For the main window menu, keeping the entries leaves the full standard list. A nonzero
        // about command then appends a separator and About.
        QTest::newRow("main, keepEntries")
            << true << true << AboutCommand << standard + QStringList{"-", About};
        // Without keep, the main menu is cut down to Move, Minimize, a separator and Close before
        // the About part.
        QTest::newRow("main, entries deleted")
            << true << false << AboutCommand
            << QStringList{"&Move", "Mi&nimize", "-", Close, "-", About};
        // An about command of 0 adds no About entry and no separator before it.
        QTest::newRow("main, no about") << true << true << 0 << standard;
        // For other windows, keep decides whether Size stays. No separator sits between the kept
        // entries and Close.
        QTest::newRow("keepSize on")
            << false << true << AboutCommand << QStringList{"&Move", "&Size", Close, "-", About};
        QTest::newRow("keepSize off")
            << false << false << AboutCommand << QStringList{"&Move", Close, "-", About};
        // The about command here is 1, not AboutCommand, yet the About entry still appears. The
        // loop below also expects it to carry 2024.
        QTest::newRow("keepSize off, any about command switches it on")
            << false << false << 1 << QStringList{"&Move", Close, "-", About};
        QTest::newRow("keepSize off, no about")
            << false << false << 0 << QStringList{"&Move", Close};
    }

    void windowMenuAfterTrimming() {
        QFETCH(bool, main);
        QFETCH(bool, keep);
        QFETCH(int, aboutCommand);
        QFETCH(QStringList, entries);
        QWidget window;
        // The window is never shown. Trimming and the menu entry list work on an unshown window.
        auto* frame = new WindowFrame(&window, WindowFrame::Border::Sizeable);
        if (main)
            TrimMainSystemMenu(&window, keep, aboutCommand);
        else
            TrimSystemMenu(&window, keep, aboutCommand);
        // SystemMenuEntries lists the trimmed menu's texts in order.
        QCOMPARE(SystemMenuEntries(&window), entries);

        // The about entry carries command 2024, which the frame turns into AboutProc.
        for (QAction* a : frame->systemMenu()->actions()) {
            if (a->text() != About) continue;
            // The action's data is 2024 even in the row that passed 1 as the about command.
            QCOMPARE(a->data().toInt(), 2024);
            a->trigger();
            QCOMPARE(aboutCalls_, 1);
        }
    }

    void rightClickAndIconOpenTheWindowMenu() {
        Framed f = MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {300, 200},
                              {100, 100});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        TrimSystemMenu(f.window.get(), false, AboutCommand);
        GradientCaption* caption = f.frame->caption();

        // A right click at (100, 8) in the caption opens the window menu. QTRY_VERIFY waits
        // because the menu may open only after the event is handled.
        QTest::mouseClick(caption, Qt::RightButton, {}, {100, 8});
        QTRY_VERIFY(f.frame->systemMenu()->isVisible());
        // The menu is hidden before the next check, so the icon check cannot pass just because the
        // menu was left open.
        f.frame->systemMenu()->hide();

        QVERIFY(caption->iconRect().isValid());
        // The menu opens on the press on the icon, before any release. The release comes after the
        // menu is hidden.
        QTest::mousePress(caption, Qt::LeftButton, {}, caption->iconRect().center());
        QTRY_VERIFY(f.frame->systemMenu()->isVisible());
        f.frame->systemMenu()->hide();
        QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->iconRect().center());
    }

    void removedSystemMenuStyleHidesMenuAndClose() {
        Framed f = MakeWindow(WindowFrame::Border::ToolWindow, WindowFrame::SystemMenu, {313, 140},
                              {100, 100});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        GradientCaption* caption = f.frame->caption();
        QVERIFY(caption->closeButton()->isVisible());

        // After RemoveSystemMenuStyle, four things must be gone: the close button, the icon area,
        // the right-click menu and Alt+F4.
        RemoveSystemMenuStyle(f.window.get());
        QVERIFY(!caption->closeButton()->isVisible());
        QVERIFY(!caption->iconRect().isValid());
        QTest::mouseClick(caption, Qt::RightButton, {}, {100, 8});
        QCoreApplication::processEvents();
        QVERIFY(!f.frame->systemMenu()->isVisible());
        QTest::keyClick(f.window.get(), Qt::Key_F4, Qt::AltModifier);
        // The window staying visible shows that Alt+F4 no longer closes it.
        QVERIFY(f.window->isVisible());
    }

    void captionButtonsFollowBorderIcons_data() {
        // Border and icons are passed as plain ints and turned back into the enum and flags in the
        // test function.
        QTest::addColumn<int>("border");
        QTest::addColumn<int>("icons");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("minMax");
        QTest::addColumn<bool>("maxEnabled");
        using B = WindowFrame::Border;
        QTest::newRow("main") << int(B::Sizeable) << 7 << true << true << true;
        QTest::newRow("window menu only") << int(B::Single) << 1 << true << false << false;
        QTest::newRow("minimise only") << int(B::Single) << 3 << true << true << false;
        QTest::newRow("no window menu") << int(B::Single) << 0 << false << false << false;
        // A tool window hides the minimise and maximise buttons, but the maximise button stays
        // enabled.
        QTest::newRow("tool window") << int(B::ToolWindow) << 7 << true << false << true;
    }

    void captionButtonsFollowBorderIcons() {
        QFETCH(int, border);
        QFETCH(int, icons);
        QFETCH(bool, close);
        QFETCH(bool, minMax);
        QFETCH(bool, maxEnabled);
        Framed f = MakeWindow(WindowFrame::Border(border), WindowFrame::BorderIcons(icons),
                              {300, 200}, {100, 100});
        // Only visibility and the enabled state are compared. The window is never waited on for
        // exposure here.
        const GradientCaption* c = f.frame->caption();
        QCOMPARE(c->closeButton()->isVisible(), close);
        QCOMPARE(c->minimizeButton()->isVisible(), minMax);
        QCOMPARE(c->maximizeButton()->isVisible(), minMax);
        QCOMPARE(c->maximizeButton()->isEnabled(), maxEnabled);
        // The title never runs under the buttons.
        for (const QWidget* b :
             {static_cast<QWidget*>(c->closeButton()), static_cast<QWidget*>(c->minimizeButton())})
            if (b->isVisible()) QVERIFY(c->titleRect().right() < b->x());
    }

    // Each row gives where a 300 x 200 window starts, how far its caption is dragged, and where it
    // must end after the snap-back.
    void moveSnapsBackIntoWorkArea_data() {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QPoint>("expected");
        // A 300 x 200 window on a work area that starts at (37, 23).
        constexpr int right = AreaLeft + AreaWidth - 300, bottom = AreaTop + AreaHeight - 200;
        // 200 + 40 = 240 and 150 + 30 = 180 both leave the window inside, so it stays where the
        // drag put it.
        QTest::newRow("inside stays") << QPoint(200, 150) << QPoint(40, 30) << QPoint(240, 180);
        // 600 + 300 = 900 is past right = 37 + 1001 - 300 = 738, so the window snaps back to x =
        // 738.
        QTest::newRow("past the right") << QPoint(600, 150) << QPoint(300, 0) << QPoint(right, 150);
        // 300 + 250 = 550 is past bottom = 23 + 577 - 200 = 400, so y becomes 400.
        QTest::newRow("past the bottom")
            << QPoint(200, 300) << QPoint(0, 250) << QPoint(200, bottom);
        // The drag ends at (-50, -20), so both coordinates clamp to the work area's corner, (37,
        // 23).
        QTest::newRow("past the left and top")
            << QPoint(100, 100) << QPoint(-150, -120) << QPoint(AreaLeft, AreaTop);
        // 100 - 62 = 38 and 100 - 76 = 24 are one pixel inside each edge and are kept unchanged.
        QTest::newRow("one inside the left and top edges stays")
            << QPoint(100, 100) << QPoint(-62, -76) << QPoint(AreaLeft + 1, AreaTop + 1);
        // 600 + (738 - 600) = 738 lands exactly on the limit and stays.
        QTest::newRow("touching the right edge stays")
            << QPoint(600, 150) << QPoint(right - 600, 0) << QPoint(right, 150);
        // 600 + 139 = 739 is one past the limit of 738 and is pulled back to 738.
        QTest::newRow("one past the right edge")
            << QPoint(600, 150) << QPoint(right - 599, 0) << QPoint(right, 150);
    }

    void moveSnapsBackIntoWorkArea() {
        QFETCH(QPoint, start);
        QFETCH(QPoint, delta);
        QFETCH(QPoint, expected);
        Framed f =
            MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {300, 200}, start);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // QTRY_COMPARE waits until the window has really reached its start position, so the drag
        // starts from known coordinates.
        QTRY_COMPARE(f.window->pos(), start);
        QSignalSpy ends(f.frame, &WindowFrame::exitSizeMove);

        // The drag grabs the caption at (150, 10), clear of the icon at its left end.
        DragCaption(f.frame->caption(), {150, 10}, delta);

        // A completed drag emits exitSizeMove exactly once. It is counted after the release, while
        // the final position is still awaited below.
        QCOMPARE(ends.count(), 1);
        QTRY_COMPARE(f.window->pos(), expected);
        // A drag must never be taken for the caption double click that calls about.
        QCOMPARE(aboutCalls_, 0);
    }

    void windowWiderThanWorkAreaStartsAtItsLeft() {
        // The window is 1101 pixels wide, 100 more than the work area. No x keeps it wholly
        // inside, so after a drag to x = 130 it is placed at the left edge, 37, and keeps y = 100.
        Framed f = MakeWindow(WindowFrame::Border::Sizeable, WindowFrame::SystemMenu,
                              {AreaWidth + 100, 200}, {100, 100});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        DragCaption(f.frame->caption(), {150, 10}, {30, 0});
        QTRY_COMPARE(f.window->pos(), QPoint(AreaLeft, 100));
    }

    void ownHandlerReplacesSnapBack() {
        Framed f = MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {300, 200},
                              {600, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        int calls = 0;
        // With its own handler set, the frame calls that handler instead of snapping back. The
        // window then stays at 600 + 300 = 900, although that is past the limit of 738.
        f.frame->setExitSizeMoveHandler([&calls] { ++calls; });
        DragCaption(f.frame->caption(), {150, 10}, {300, 0});
        QCOMPARE(calls, 1);
        QTRY_COMPARE(f.window->pos(), QPoint(900, 150));
    }

    void clickWithoutMoveIsNoMove() {
        // x = 900 puts the window's right edge at 1200, past the work area's right edge at 1038.
        // The window must still not be moved, because a click alone starts no move.
        Framed f = MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {300, 200},
                              {900, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QSignalSpy ends(f.frame, &WindowFrame::exitSizeMove);
        QTest::mouseClick(f.frame->caption(), Qt::LeftButton, {}, {150, 10});
        QCOMPARE(ends.count(), 0);
        QCOMPARE(f.window->pos(), QPoint(900, 150));
    }

    void edgesResizeSizeableWindows() {
        Framed f = MakeWindow(WindowFrame::Border::Sizeable, WindowFrame::SystemMenu, {400, 300},
                              {200, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The minimum of 200 x 150 gives the left-edge drag below a limit to stop at.
        f.window->setMinimumSize(200, 150);
        QSignalSpy ends(f.frame, &WindowFrame::exitSizeMove);
        // Returns the child under a probe point next to the chosen edge, together with that point
        // in the child's own coordinates. The corner uses (398, 298), two pixels in from the
        // bottom right of the 400 x 300 window. The left edge uses (1, 150).
        const auto edge = [&](Qt::Edges e) {
            QWidget* grip = nullptr;
            const QPoint probe =
                e == (Qt::BottomEdge | Qt::RightEdge) ? QPoint(398, 298) : QPoint(1, 150);
            grip = f.window->childAt(probe);
            return std::pair{grip, grip->mapFrom(f.window.get(), probe)};
        };

        auto [corner, cp] = edge(Qt::BottomEdge | Qt::RightEdge);
        // The corner grip must show the diagonal resize cursor.
        QCOMPARE(corner->cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mousePress(corner, Qt::LeftButton, {}, cp);
        QTest::mouseMove(corner, cp + QPoint(50, 40));
        QTest::mouseRelease(corner, Qt::LeftButton, {}, cp + QPoint(50, 40));
        // The corner drag by (50, 40) grows 400 x 300 to 450 x 340.
        QTRY_COMPARE(f.window->size(), QSize(450, 340));
        QCOMPARE(ends.count(), 1);

        // The left edge keeps the right edge where it was and stops at the
        // minimum width.
        const int right = f.window->geometry().right();
        // The edge is probed again after the resize, because the corner drag changed the window's
        // geometry.
        auto [left, lp] = edge(Qt::LeftEdge);
        QTest::mousePress(left, Qt::LeftButton, {}, lp);
        // Dragging the left edge 400 to the right would leave 450 - 400 = 50 pixels. The minimum
        // width of 200 stops it there instead.
        QTest::mouseMove(left, lp + QPoint(400, 0));
        QTest::mouseRelease(left, Qt::LeftButton, {}, lp + QPoint(400, 0));
        QTRY_COMPARE(f.window->width(), 200);
        QCOMPARE(f.window->geometry().right(), right);
        // Each finished edge drag adds one exitSizeMove, so two drags give a count of 2.
        QCOMPARE(ends.count(), 2);
    }

    void fixedBorderDoesNotResize() {
        Framed f = MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {400, 300},
                              {200, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The corner point of a 400 x 300 window has a child under it, yet with a Single border a
        // drag there must not resize.
        QWidget* corner = f.window->childAt({398, 298});
        QVERIFY(corner);
        QTest::mousePress(corner, Qt::LeftButton, {}, {1, 1});
        QTest::mouseMove(corner, {60, 50});
        QTest::mouseRelease(corner, Qt::LeftButton, {}, {60, 50});
        // Processes events so that a resize, if one happened, would show before the size is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(f.window->size(), QSize(400, 300));
    }

    void maximiseButtonFillsWorkAreaAndRestores() {
        Framed f =
            MakeWindow(WindowFrame::Border::Sizeable,
                       WindowFrame::SystemMenu | WindowFrame::Minimize | WindowFrame::Maximize,
                       {400, 300}, {200, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The normal geometry is saved so the second click can be checked to restore exactly that
        // rectangle.
        const QRect normal = f.window->geometry();
        QTest::mouseClick(f.frame->caption()->maximizeButton(), Qt::LeftButton);
        // Zooming fills the work area, (37, 23, 1001, 577), not the whole screen.
        QTRY_COMPARE(f.window->geometry(), WorkAreaRect());
        // Once zoomed, the maximise button turns into a restore button.
        QCOMPARE(f.frame->caption()->maximizeButton()->kind(), CaptionButton::Kind::Restore);
        // A zoomed window does not move by its caption.
        DragCaption(f.frame->caption(), {150, 10}, {50, 50});
        // The geometry is compared right after the drag to check that a zoomed window does not
        // move by its caption.
        QCOMPARE(f.window->geometry(), WorkAreaRect());
        QTest::mouseClick(f.frame->caption()->maximizeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.window->geometry(), normal);
    }

    // A screen reader names each caption button in the language in force (the
    // maximize button as what it does now) and can press it.
    void captionButtonsNamed() {
        Framed f =
            MakeWindow(WindowFrame::Border::Sizeable,
                       WindowFrame::SystemMenu | WindowFrame::Minimize | WindowFrame::Maximize,
                       {400, 300}, {200, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const GradientCaption* c = f.frame->caption();
        auto name = [](QWidget* w) {
            // Asks the accessibility layer for the widget's interface and reads its Name text.
            return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        };
        // Rows are languages 0 and 1. Columns are minimise, maximise, restore and close. Restore
        // is used only after the window is zoomed.
        const char* names[2][4] = {{"Minimize", "Maximize", "Restore", "Close"},
                                   {"Свернуть", "Развернуть", "Восстановить", "Закрыть"}};
        for (std::uint8_t lang : {0, 1}) {
            // LanguageIndex is global and switches the names at once, without rebuilding the
            // caption.
            LanguageIndex = lang;
            QCOMPARE(name(c->minimizeButton()), QString::fromUtf8(names[lang][0]));
            QCOMPARE(name(c->maximizeButton()), QString::fromUtf8(names[lang][1]));
            QCOMPARE(name(c->closeButton()), QString::fromUtf8(names[lang][3]));
            QCOMPARE(QAccessible::queryAccessibleInterface(c->closeButton())->role(),
                     QAccessible::Button);
        }
        QAccessibleInterface* maximize = QAccessible::queryAccessibleInterface(c->maximizeButton());
        QVERIFY(maximize->actionInterface() != nullptr);
        // Pressing through the accessibility action zooms the window like a mouse click would.
        maximize->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(f.window->geometry(), WorkAreaRect());
        // While zoomed and in language 1, the maximise button is named as restore.
        QCOMPARE(name(c->maximizeButton()), QString::fromUtf8(names[1][2]));
        // Putting the language back to 0 also leaves the global as it was for the tests that
        // follow, and checks that the restore name follows the switch.
        LanguageIndex = 0;
        QCOMPARE(name(c->maximizeButton()), QString::fromUtf8(names[0][2]));
    }

    void keyboardMoveFromWindowMenu() {
        Framed f = MakeWindow(WindowFrame::Border::Single, WindowFrame::SystemMenu, {300, 200},
                              {600, 150});
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QSignalSpy ends(f.frame, &WindowFrame::exitSizeMove);
        // A Move command from the window menu starts keyboard tracking. Arrow keys then go to the
        // caption until Return or Escape ends it.
        f.frame->runSystemCommand(scMove);
        QVERIFY(f.frame->isTracking());
        for (int i = 0; i < 20; ++i) QTest::keyClick(f.frame->caption(), Qt::Key_Right);
        QTest::keyClick(f.frame->caption(), Qt::Key_Return);
        QVERIFY(!f.frame->isTracking());
        QCOMPARE(ends.count(), 1);
        // Twenty Right presses from x = 600 and then Return must end at the snap-back limit, 37 +
        // 1001 - 300 = 738. Tracking must be over, and exitSizeMove must have fired once.
        QTRY_COMPARE(f.window->pos(), QPoint(AreaLeft + AreaWidth - 300, 150));

        // Escape puts it back where the keyboard move started.
        f.frame->runSystemCommand(scMove);
        QTest::keyClick(f.frame->caption(), Qt::Key_Down);
        QTest::keyClick(f.frame->caption(), Qt::Key_Escape);
        // Escape returns the window to x = 738, where this second move began.
        QTRY_COMPARE(f.window->pos(), QPoint(AreaLeft + AreaWidth - 300, 150));
        // The count staying at 1 shows that ending a move with Escape emits no exitSizeMove.
        QCOMPARE(ends.count(), 1);
    }

    void clientAreaLiesInsideTheFrame() {
        QMainWindow window;
        auto* frame = new WindowFrame(&window, WindowFrame::Border::Sizeable);
        auto* central = new QWidget;
        window.setCentralWidget(central);
        // The client size is set before the window is shown. The frame then adds its own
        // non-client margins around it.
        frame->resizeClient(620, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QMargins m = frame->nonClientMargins();
        // For example, a left margin of 4 and a right margin of 4 would make the window 628 wide.
        QCOMPARE(window.size(), QSize(620 + m.left() + m.right(), 420 + m.top() + m.bottom()));
        QVERIFY(frame->clientRect().contains(
            QRect(central->mapTo(&window, QPoint()), central->size())));
        // QRect::bottom() is top + height - 1, so the +1 means the caption ends exactly where the
        // top margin ends.
        QCOMPARE(frame->caption()->geometry().bottom() + 1, m.top());
    }

    // Each row gives a shadow position and the unit step by which the shadow is expected to sit
    // from the text.
    void shadowFallsOnItsSide_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("direction");
        using P = ShadowLabel::ShadowPosition;
        QTest::newRow("upper left") << int(P::UpperLeft) << QPoint(-1, -1);
        QTest::newRow("upper right") << int(P::UpperRight) << QPoint(1, -1);
        QTest::newRow("lower left") << int(P::LowerLeft) << QPoint(-1, 1);
        QTest::newRow("lower right") << int(P::LowerRight) << QPoint(1, 1);
    }

    void shadowFallsOnItsSide() {
        QFETCH(int, position);
        QFETCH(QPoint, direction);
        // The label is drawn once into an image. Its pixels are then scanned for exact colours, so
        // the shadow's offset is measured rather than assumed.
        ShadowLabel label(QStringLiteral("H"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(40);
        font.setBold(true);
        label.setFont(font);
        label.setAlignment(Qt::AlignCenter);
        label.setFontColor(Qt::red);
        label.setShadowColor(Qt::blue);
        label.setShadowSize(3);
        label.setShadowPosition(ShadowLabel::ShadowPosition(position));
        label.setAutoFillBackground(true);
        QPalette p = label.palette();
        p.setColor(QPalette::Window, Qt::white);
        label.setPalette(p);
        // The label is 80 x 80, with room for a 40-pixel glyph and a 3-pixel shadow on any side.
        label.resize(80, 80);
        const QImage image = label.grab().toImage();

        // The bounding boxes of the pure red text and the blue shadow.
        QRect red, blue;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // Only exact red or blue count. Blended pixels at the glyph's edges fall outside
                // both boxes, and uniting with an empty QRect starts each box.
                if (c == qRgb(255, 0, 0)) red |= QRect(x, y, 1, 1);
                if (c == qRgb(0, 0, 255)) blue |= QRect(x, y, 1, 1);
            }
        QVERIFY(!red.isEmpty());
        QVERIFY(!blue.isEmpty());
        // For lower right, the shadow's bottom-right corner must lie exactly (3, 3) from the
        // text's, which is the direction times the shadow size.
        QCOMPARE(blue.bottomRight() - red.bottomRight(), direction * 3);
        // The whole shadow must fall inside the label, so it is never clipped.
        QVERIFY(QRect(QPoint(), label.size()).contains(blue));
    }

    void shadowLabelWrapsAndLeavesRoomForShadow() {
        ShadowLabel label(QStringLiteral("Please select source graphics file"));
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(30);
        label.setFont(font);
        label.setShadowSize(2);
        // The one-line size hint is taken before word wrap is switched on, so it is the unwrapped
        // size.
        const QSize single = label.sizeHint();
        label.setWordWrap(true);
        // At half the one-line width the text must wrap, which makes its height greater than one
        // line.
        QVERIFY(label.heightForWidth(single.width() / 2) > single.height());
        QCOMPARE(label.sizeHint().width() > 0, true);
        ShadowLabel plain(label.text());
        plain.setFont(font);
        plain.setShadowSize(0);
        // A shadow size of 2 adds exactly 2 pixels to both the width and the height of the size
        // hint, compared with the same text without a shadow.
        QCOMPARE(single, plain.sizeHint() + QSize(2, 2));
    }

private:
    // Counts AboutProc calls. init() resets it to 0 before each test.
    int aboutCalls_ = 0;
};

int main(int argc, char** argv) {
    // Runs the tests on an offscreen screen whose work area is the constants' rectangle.
    // workAreaIsThePrimaryScreens checks this first.
    return uitest::RunTests<TestPlatformFrame>(
        argc, argv, {.screen = {AreaLeft, AreaTop, AreaWidth, AreaHeight}, .screenName = "odd"});
}

#include "tst_platform_frame.moc"
