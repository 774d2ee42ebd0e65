// The about window: its texts in both languages, the entrance chosen by the
// clock's seconds, the resting place, the exits, the links and the system
// information button.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "UiTestSupport.h"
#include "platform/GradientCaption.h"
#include "platform/ProgramLook.h"
#include "platform/ShadowLabel.h"
#include "platform/WindowFrame.h"
#include "texts/ZarnLanguage.h"
#include "ui/ZarnAbout.h"
#include "ui/ZarnBitBtn.h"
#include "ui/ZarnMessages.h"
#include "ui/ZarnResources.h"
#include "ui/ZarnRxLabel.h"
#include "util/MakerContact.h"
#include "util/ProcessValues.h"

#include <algorithm>

using namespace quorvel;

namespace {

constexpr int ScreenWidth = 1024, ScreenHeight = 768;

// Builds the QString from the view's pointer and explicit length, so a view that is not
// null-terminated still converts whole, as UTF-8.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Fixed system facts for the window's lines. The texts test expects "Test OS 1.0" from the
// PRETTY_NAME entry, "9.8.7-test" from the release, and "4 CPU" from the four "processor" entries.
SystemSources TestSources() {
    SystemSources s;
    s.osRelease = "PRETTY_NAME=\"Test OS 1.0\"\n";
    s.cpuInfo = "processor : 0\nmodel name : Test CPU\nfpu : yes\n"
                "processor : 1\nprocessor : 2\nprocessor : 3\n";
    s.sysname = "Linux";
    s.release = "9.8.7-test";
    return s;
}

// Every place a window takes, in order.
class GeometryLog : public QObject {
public:
    // Watches the given window through an event filter, so every geometry change the window makes
    // while the log lives is caught before the window handles it.
    explicit GeometryLog(QWidget* w) { w->installEventFilter(this); }
    QList<QRect> rects;

protected:
    // Records the geometry after each Move or Resize but skips one equal to the last entry. A step
    // that sends both a move and a resize for the same rectangle is therefore logged once. It
    // returns false so the window still receives the event.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            const QRect r = static_cast<QWidget*>(o)->geometry();
            if (rects.isEmpty() || rects.last() != r) rects << r;
        }
        return false;
    }
};

// The tooltip window is found by its Qt class name among the top-level widgets. It returns null
// until the tooltip has actually appeared, which is why the screenshots test polls it with
// QTRY_VERIFY.
QWidget* VisibleToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel")) return w;
    return nullptr;
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and points the window's hooks at fakes that record what they are asked
    // instead of acting. The clock hook reads seconds_ each time it is called, so a test picks the
    // window's variant by setting seconds_ before it constructs TfrmAbout.
    void init() {
        ResetAboutWindowHooks();
        AboutHooks& h = AboutWindowHooks();
        h.now = [this] { return QDateTime(QDate(2026, 1, 1), QTime(12, 30, seconds_)); };
        // 2930 MHz is expected to appear as "2.93 GHz", and the 64-bit answer as "(64)", in
        // lblInfo.
        h.measureCpuClock = [] { return 2930.0; };
        h.isWindows64 = [] { return true; };
        h.systemSources = [] { return TestSources(); };
        h.openUrl = [this](const QString& url) { urls_ << url; };
        h.sendMailTo = [this](const QString& address) { mails_ << address; };
        h.playSound = [this](const QString& name) {
            sounds_ << name;
            return false;
        };
        // An empty path stands for "no system-information program installed", which makes
        // SysInfo... show a message instead of running anything.
        h.findSysInfoProgram = [] { return QString(); };
        h.runProgram = [this](const QString& file) {
            runs_ << file;
            // Any result other than the 2 that sysInfoWithoutProgramSaysSo uses for a failed
            // start; linksCallTheShell expects no failure message here.
            return 42;
        };
        // Lets the entrances run even where the real check would refuse, as
        // withoutAnimationItAppearsInPlace shows.
        h.canAnimate = [] { return true; };
        // Default 3 gives variant 3 (seconds modulo 10), which activationBringsAMovedWindowBack
        // relies on as the slide from the right.
        seconds_ = 3;
        urls_.clear();
        mails_.clear();
        sounds_.clear();
        runs_.clear();
        LanguageIndex = 0;
        AboutVersionText = QStringLiteral("1.3");
        AboutYearsText = QStringLiteral("2011-2013");
    }
    // Restores the real hooks and English so that no fake or language choice leaks into the next
    // test function.
    void cleanup() {
        ResetAboutWindowHooks();
        LanguageIndex = 0;
    }

    // Only the four tooltips change with the language; the rest is compared once in texts.
    void texts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("sysInfo");
        QTest::addColumn<QString>("close");
        QTest::newRow("English") << 0 << "open the homepage"
                                 << "send eMail"
                                 << "view “System Information”"
                                 << "click here to close";
        QTest::newRow("Russian") << 1 << "открыть домашнюю страницу"
                                 << "отправить eMail"
                                 << "просмотреть “Информацию о системе”"
                                 << "нажмите здесь, чтобы закрыть";
    }
    void texts() {
        QFETCH(int, language);
        QFETCH(QString, homepage);
        QFETCH(QString, mail);
        QFETCH(QString, sysInfo);
        QFETCH(QString, close);
        LanguageIndex = static_cast<std::uint8_t>(language);
        seconds_ = 5;
        TfrmAbout form;
        // Trimmed, so any spaces padding a tooltip do not take part in the comparison.
        QCOMPARE(form.lblCopyright->toolTip().trimmed(), homepage);
        QCOMPARE(form.lblTelephone->toolTip().trimmed(), mail);
        QCOMPARE(form.btnSysInfo->toolTip().trimmed(), sysInfo);
        QCOMPARE(form.btnClose->toolTip().trimmed(), close);
        // The rest is the same in both languages.
        QCOMPARE(form.btnSysInfo->text(), QStringLiteral("SysInfo..."));
        QCOMPARE(form.btnClose->text(), QStringLiteral("Close"));
        QCOMPARE(form.lblTitle->text(), QString::fromStdString(ProgramName));
        QCOMPARE(form.lblVM->text(), QStringLiteral("v.m"));
        QCOMPARE(form.lblVersion->text(), QStringLiteral("1.3"));
        QCOMPARE(form.lblBeta->text(), QStringLiteral(" BETA"));
        QCOMPARE(form.lblCopyright->text(),
                 QStringLiteral("Copyright © 2011-2013 ") + Q(MakerName));
        QCOMPARE(form.lblTelephone->text(), Q(MakerTelephone));
        QCOMPARE(form.lblWindows->text(), QStringLiteral("Test OS 1.0"));
        QCOMPARE(form.lblCSDV->text(), QStringLiteral("9.8.7-test"));
        // Each piece comes from a hook: "(64)" from isWindows64, "Test CPU" from the model name,
        // "4 CPU" from the processor count, and "2.93 GHz" from 2930 / 1000.
        QCOMPARE(form.lblInfo->text(),
                 QStringLiteral("(64) Test CPU, «CoProcessor»,  4 CPU, 2.93 GHz"));
        // Building the window plays its sound exactly once, even though the fake reports that the
        // sound did not play.
        QCOMPARE(sounds_, QStringList{QStringLiteral("ZarnAbout")});

        form.show();
        // The caption is only set once the window is shown, hence QTRY. The name is the test
        // executable's base name, for example "tst_about" for a program file ending in tst_about.
        QTRY_COMPARE(
            form.frame()->caption()->caption(),
            QStringLiteral(" About for «%1» ...")
                .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()));
    }

    void variantBySeconds_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("variant");
        // Each row expects seconds modulo 10, for example 17 → 7, 29 → 9, 58 → 8, 0 → 0.
        for (int s : {0, 7, 10, 17, 29, 58}) QTest::addRow("%d s", s) << s << s % 10;
    }
    void variantBySeconds() {
        QFETCH(int, seconds);
        seconds_ = seconds;
        TfrmAbout form;
        QTEST(form.variant(), "variant");
    }

    // Every entrance ends with the window in the middle of the work area at
    // its designed size, having started from where its variant starts.
    void entrances_data() {
        QTest::addColumn<int>("seconds");
        for (int s = 0; s < 10; ++s) QTest::addRow("variant %d", s) << s;
    }
    void entrances() {
        QFETCH(int, seconds);
        seconds_ = seconds;
        TfrmAbout form;
        const QMargins m = form.frame()->nonClientMargins();
        // The designed client area is 476 × 179 plus the frame's non-client margins; with 5-pixel
        // margins all round that would be 486 × 189.
        const QSize designed(476 + m.left() + m.right(), 179 + m.top() + m.bottom());
        // Centred on the 1024 × 768 test screen with integer division; for 486 × 189 that is
        // ((1024 − 486) / 2, (768 − 189) / 2) = (269, 289).
        const QPoint rest((ScreenWidth - designed.width()) / 2,
                          (ScreenHeight - designed.height()) / 2);
        QCOMPARE(form.restingPosition(), rest);
        // True because the canAnimate hook from init answers yes.
        QVERIFY(form.animated());

        const QRect start = form.geometry();
        // Indexed by variant: 0 starts in place, 1 above, 2 off the top-right corner, 3 right, 4
        // bottom-right, 5 below, 6 bottom-left, 7 left and 8 top-left. Variant 9 is given its own
        // start, so its position goes unchecked.
        const QPoint starts[10] = {rest,
                                   {rest.x(), -designed.height()},
                                   {ScreenWidth, -designed.height()},
                                   {ScreenWidth, rest.y()},
                                   {ScreenWidth, ScreenHeight},
                                   {rest.x(), ScreenHeight},
                                   {-designed.width(), ScreenHeight},
                                   {-designed.width(), rest.y()},
                                   {-designed.width(), -designed.height()},
                                   start.topLeft()};
        if (seconds != 9) QCOMPARE(start.topLeft(), starts[seconds]);
        // Variant 0 starts with a client area one pixel tall and unrolls from there.
        if (seconds == 0) QCOMPARE(start.height(), m.top() + m.bottom() + 1);
        // Variant 9 starts as a small window (under 200 × 60) and grows to the designed size.
        if (seconds == 9) QVERIFY(start.width() < 200 && start.height() < 60);

        // Created after construction, so only the geometry taken from show() onwards is recorded.
        GeometryLog log(&form);
        form.show();
        // Polls for up to 10 s, long enough for the slowest entrance to finish.
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QCOMPARE(form.geometry(), QRect(rest, designed));
        // Three or more distinct rectangles show a stepped movement; a single jump would leave at
        // most two.
        QVERIFY2(log.rects.size() >= 3, "the window moved in steps");
        // The same 50-pixel vertical step is what exits expects each frame of the slide down to
        // move.
        QCOMPARE(form.verticalStep(), 50);
    }

    void slideFromTheLeftInHorizontalSteps() {
        // 37 gives variant 7, which starts fully off the left edge at the resting height.
        seconds_ = 37;
        TfrmAbout form;
        const int step = form.horizontalStep();
        QVERIFY(step > 0);
        GeometryLog log(&form);
        QElapsedTimer clock;
        clock.start();
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        const qint64 took = clock.elapsed();
        const QRect end = log.rects.last();
        // The first and last rectangles are left out of the check. The final move is not compared
        // with the step, so it may be shorter in order to land exactly on the resting place.
        for (int i = 1; i + 1 < log.rects.size(); ++i) {
            QCOMPARE(log.rects[i].top(), end.top());
            QCOMPARE(log.rects[i].left() - log.rects[i - 1].left(), step);
        }
        QCOMPARE(end.topLeft(), form.restingPosition());
        // One step every 50 ms: the slide takes about as long as its steps.
        QVERIFY(took >= 50 * (log.rects.size() - 3));
    }

    void unrollsDownwardsFromOnePixel() {
        // 40 gives variant 0, the window that unrolls downwards without moving.
        seconds_ = 40;
        TfrmAbout form;
        const QMargins m = form.frame()->nonClientMargins();
        GeometryLog log(&form);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QCOMPARE(log.rects.first().height(), m.top() + m.bottom() + 1);
        // Each frame keeps the resting top-left and grows by exactly one pixel, so the log holds
        // 179 rectangles from height 1 up to the designed 179.
        for (int i = 1; i < log.rects.size(); ++i) {
            QCOMPARE(log.rects[i].topLeft(), form.restingPosition());
            QCOMPARE(log.rects[i].height() - log.rects[i - 1].height(), 1);
        }
        QCOMPARE(form.height(), m.top() + m.bottom() + 179);
    }

    void exits_data() {
        QTest::addColumn<int>("seconds");
        // One row for each kind of exit: variant 0 rolls up in place, variant 7 slides down, and
        // variant 9 is the exit after the growing entrance.
        QTest::newRow("rolls up") << 0;
        QTest::newRow("slides down") << 7;
        QTest::newRow("after growing") << 9;
    }
    void exits() {
        QFETCH(int, seconds);
        seconds_ = seconds;
        TfrmAbout form;
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QCOMPARE(form.pos(), form.restingPosition());
        const QRect rested = form.geometry();
        // Created only after the window rests, so the log holds the exit alone.
        GeometryLog log(&form);
        QTest::mouseClick(form.btnClose, Qt::LeftButton);
        // Clicking Close starts the exit animation; the window hides only when the animation ends.
        QVERIFY(form.isVisible()); // the exit runs first
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(log.rects.size() >= 3);
        // The roll-up keeps the top-left fixed and ends one client pixel tall.
        if (seconds == 0) {
            for (const QRect& r : log.rects) QCOMPARE(r.topLeft(), rested.topLeft());
            QCOMPARE(log.rects.last().height(), form.frame()->nonClientMargins().top() +
                                                    form.frame()->nonClientMargins().bottom() + 1);
        } else {
            // Starting from the resting top, every frame must be exactly 50 pixels lower with the
            // same left edge. The last two checks require the slide to stop at the first frame
            // that reaches the screen's bottom edge, 768.
            int previous = rested.top();
            for (const QRect& r : log.rects) {
                QCOMPARE(r.left(), rested.left());
                QCOMPARE(r.top() - previous, 50);
                previous = r.top();
            }
            QVERIFY(log.rects.last().top() >= ScreenHeight);
            QVERIFY(log.rects[log.rects.size() - 2].top() < ScreenHeight);
        }
    }

    void withoutAnimationItAppearsInPlace() {
        // Off an X11 display with a compositing manager the window is not animated.
        ResetAboutWindowHooks();
        QVERIFY(!CompositorRunning());
        QVERIFY(!AboutWindowHooks().canAnimate());
        init();
        AboutWindowHooks().canAnimate = [] { return false; };
        // One variant for each exit kind, to show that none of them moves the window when
        // animation is off.
        for (int s : {0, 7, 9}) {
            seconds_ = s;
            TfrmAbout form;
            QVERIFY(!form.animated());
            // Without animation the window is already at its resting place before show().
            QCOMPARE(form.pos(), form.restingPosition());
            const QSize designed = form.size();
            form.show();
            // Gives any stray timer-driven movement 100 ms to show up before the geometry is
            // compared.
            QTest::qWait(100);
            QCOMPARE(form.geometry(), QRect(form.restingPosition(), designed));
            GeometryLog log(&form);
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible()); // closes at once
            // Escape hides the window at once, so no geometry change is logged.
            QVERIFY(log.rects.isEmpty());
        }
    }

    void activationBringsAMovedWindowBack() {
        seconds_ = 3; // slides left
        TfrmAbout form;
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        // Moves the window 300 pixels right, along the axis of variant 3's slide.
        form.move(form.restingPosition() + QPoint(300, 0));
        GeometryLog log(&form);
        form.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(form.pos() == form.restingPosition() && !form.isEntering(), 10000);
        // Back along its axis in steps, not in one jump.
        QVERIFY(log.rects.size() >= 3);
        // Every rectangle on the way back keeps the resting height, so the return is horizontal
        // only.
        for (const QRect& r : log.rects) QCOMPARE(r.top(), form.restingPosition().y());
    }

    // From the keyboard alone: Close has the focus when the window opens, Tab
    // goes round SysInfo..., the two links and Close, and Return activates what
    // has the focus. A screen reader sees the links as links it can press.
    void keyboardAndScreenReader() {
        // Turning animation off as well keeps the window where it is and active from the start.
        seconds_ = 0; // rolls down: stays in place, so the window keeps the focus
        AboutWindowHooks().canAnimate = [] { return false; };
        TfrmAbout form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_VERIFY(form.hasEntered());
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.btnClose));

        // After Close, Tab visits these in turn and wraps back to Close; Backtab from Close then
        // lands on the telephone link.
        const QList<QWidget*> round{form.btnSysInfo, form.lblCopyright, form.lblTelephone,
                                    form.btnClose};
        for (QWidget* next : round) {
            QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
            QCOMPARE(form.focusWidget(), next);
        }
        QTest::keyClick(form.focusWidget(), Qt::Key_Backtab);
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.lblTelephone));

        form.lblCopyright->setFocus();
        uitest::Shoot(&form, QStringLiteral("about-link-focused.png"));
        // Return on a focused link does what a click does: the homepage goes to the openUrl hook,
        // and the telephone link sends to MakerEMail through sendMailTo.
        QTest::keyClick(form.lblCopyright, Qt::Key_Return);
        QCOMPARE(urls_, QStringList{Q(MakerHomepage)});
        form.lblTelephone->setFocus();
        QTest::keyClick(form.lblTelephone, Qt::Key_Return);
        QCOMPARE(mails_, QStringList{Q(MakerEMail)});

        // The e-mail link shows the telephone number: its name says what it does.
        const std::pair<TZarnRxLabel*, QString> links[] = {
            {form.lblCopyright, form.lblCopyright->text()},
            {form.lblTelephone, QStringLiteral("Send eMail: ") + Q(MakerEMail)}};
        // Each link must expose the Link role, the expected name, focusability and a single press
        // action. Pressing it through accessibility calls the same hooks, so each list gains a
        // second entry.
        for (const auto& [link, name] : links) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
            QVERIFY(a != nullptr);
            QCOMPARE(a->role(), QAccessible::Link);
            QCOMPARE(a->text(QAccessible::Name), name);
            QVERIFY(a->state().focusable);
            QVERIFY(a->actionInterface() != nullptr);
            QCOMPARE(a->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(urls_, (QStringList{Q(MakerHomepage), Q(MakerHomepage)}));
        QCOMPARE(mails_, (QStringList{Q(MakerEMail), Q(MakerEMail)}));

        // SysInfo... finds no program with the fake hook and shows a message. That message is
        // rejected as soon as it opens, and the about window must stay open.
        uitest::WhenModal<TfrmZarnMsg>([](TfrmZarnMsg* m) { m->reject(); }, true);
        form.btnSysInfo->setFocus();
        QTest::keyClick(form.btnSysInfo, Qt::Key_Return);
        QVERIFY(form.isVisible());
        form.btnClose->setFocus();
        // Return on Close closes the window like a click does; QTRY allows the close to finish.
        QTest::keyClick(form.btnClose, Qt::Key_Return);
        QTRY_VERIFY(!form.isVisible());
    }

    void linksCallTheShell() {
        // Uses seconds_ 3 from init, the animated variant 3, so it waits for the entrance before
        // clicking.
        TfrmAbout form;
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QTest::mouseClick(form.lblCopyright, Qt::LeftButton);
        QCOMPARE(urls_, QStringList{Q(MakerHomepage)});
        QTest::mouseClick(form.lblTelephone, Qt::LeftButton);
        QCOMPARE(mails_, QStringList{Q(MakerEMail)});
        // Checks that the maker constants are a secure web address and something with an @,
        // matching what the two hooks received.
        QVERIFY(Q(MakerHomepage).startsWith(QStringLiteral("https://")));
        QVERIFY(Q(MakerEMail).contains(QLatin1Char('@')));

        // No system-information program: nothing is run (the message is below).
        uitest::WhenModal<TfrmZarnMsg>([](TfrmZarnMsg* m) { m->reject(); }, true);
        QTest::mouseClick(form.btnSysInfo, Qt::LeftButton);
        QVERIFY(runs_.isEmpty());
        // Once a program is found, its path is passed to runProgram and the about window stays
        // open.
        AboutWindowHooks().findSysInfoProgram = [] { return QStringLiteral("/opt/sysinfo"); };
        QTest::mouseClick(form.btnSysInfo, Qt::LeftButton);
        QCOMPARE(runs_, QStringList{QStringLiteral("/opt/sysinfo")});
        QVERIFY(form.isVisible());
    }

    // SysInfo... with no program to start says so, naming the programs it
    // looks for; a program that does not start is named. The about window stays.
    void sysInfoWithoutProgramSaysSo_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("failed");
        QTest::newRow("English") << 0
                                 << "No program showing system information is installed.\nAny "
                                    "of these would do:\n"
                                 << "Unable to start /opt/sysinfo";
        QTest::newRow("Russian") << 1
                                 << QStringLiteral("Не установлена программа, показывающая "
                                                   "сведения о системе.\nПодойдёт любая из них:\n")
                                 << QStringLiteral("Не удалось запустить /opt/sysinfo");
    }
    void sysInfoWithoutProgramSaysSo() {
        QFETCH(int, language);
        QFETCH(QString, missing);
        QFETCH(QString, failed);
        LanguageIndex = std::uint8_t(language);
        TfrmAbout form;
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        QString told;
        const auto answer = [&](TfrmZarnMsg* m) {
            // Carriage returns in the message are made newlines so that the text compares with the
            // expected strings, which use \n.
            told = m->lblTitle->text().replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // The picture's name comes from the message: "failed" when it names /opt/sysinfo,
            // otherwise "missing", plus the language code.
            uitest::Shoot(m, QStringLiteral("sysinfo-%1-%2.png")
                                 .arg(told.contains(QStringLiteral("/opt")) ? "failed" : "missing",
                                      language ? "ru" : "en"));
            m->reject();
        };
        uitest::WhenModal<TfrmZarnMsg>(answer, true);
        QTest::mouseClick(form.btnSysInfo, Qt::LeftButton);
        QTRY_VERIFY(!told.isEmpty());
        QVERIFY2(told.startsWith(missing), qPrintable(told));
        // The message must list every name returned by SysInfoProgramCandidates after its opening
        // lines.
        for (const QString& name : SysInfoProgramCandidates()) QVERIFY(told.contains(name));
        QVERIFY(runs_.isEmpty());
        QVERIFY(form.isVisible());

        told.clear();
        AboutWindowHooks().findSysInfoProgram = [] { return QStringLiteral("/opt/sysinfo"); };
        // 2 makes the start count as failed, which gives "Unable to start /opt/sysinfo" in
        // English.
        AboutWindowHooks().runProgram = [this](const QString& file) {
            runs_ << file;
            return 2; // not found
        };
        uitest::WhenModal<TfrmZarnMsg>(answer, true);
        QTest::mouseClick(form.btnSysInfo, Qt::LeftButton);
        QTRY_COMPARE(told, failed);
        QCOMPARE(runs_, QStringList{QStringLiteral("/opt/sysinfo")});
        QVERIFY(form.isVisible());
    }

    void sysInfoProgramIsLookedUpOnThePath() {
        // Uses the real lookup, searching a PATH that holds only an empty temporary folder, so
        // nothing is found at first.
        ResetAboutWindowHooks();
        const QByteArray savedPath = qgetenv("PATH");
        QTemporaryDir dir;
        const auto& hooks = AboutWindowHooks();
        qputenv("PATH", dir.path().toUtf8());
        QCOMPARE(hooks.findSysInfoProgram(), QString());
        // The later candidate is found when the first is missing; the first wins when both are.
        const QStringList candidates = SysInfoProgramCandidates();
        // Writes a one-line shell script that only its owner can read and execute, enough to be
        // found as a program on PATH.
        auto makeProgram = [&](const QString& name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        };
        makeProgram(candidates.last());
        QCOMPARE(hooks.findSysInfoProgram(), dir.filePath(candidates.last()));
        makeProgram(candidates.first());
        QCOMPARE(hooks.findSysInfoProgram(), dir.filePath(candidates.first()));
        // PATH is put back so that later tests see the real search path.
        qputenv("PATH", savedPath);
    }

    // Three lengths of years text, from a single year to a long list, to check that centring does
    // not depend on the label's width.
    void copyrightIsCentred_data() {
        QTest::addColumn<QString>("years");
        QTest::newRow("short") << "2013";
        QTest::newRow("range") << "2011-2013";
        QTest::newRow("long") << "1999, 2001, 2005-2013";
    }
    void copyrightIsCentred() {
        QFETCH(QString, years);
        AboutYearsText = years;
        TfrmAbout form;
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.hasEntered() && !form.isEntering(), 10000);
        const int row = form.pnlCopyright->width();
        const int left = form.lblCopyright->x();
        // Measures the gaps to the label's left and right inside pnlCopyright. For example, gaps
        // of 40 and 44 differ by 4 and pass; a difference above 6 fails.
        const int right = row - (left + form.lblCopyright->width());
        QVERIFY2(qAbs(left - right) <= 6,
                 qPrintable(QStringLiteral("%1 | %2").arg(left).arg(right)));
        QVERIFY(form.lblCopyright->text().contains(years));
    }

    // ShowAboutWindow: modal, closed by Escape or by Close, freed afterwards;
    // a second call while one is open opens no second window.
    void showAboutWindowRunsModally() {
        for (bool beta : {true, false}) {
            QPointer<TfrmAbout> seen;
            // Starts as the opposite of the expected value, so the comparison fails if the modal
            // callback never runs.
            bool opened = false, betaShown = !beta;
            QString version;
            int nested = 0;
            // The callback runs inside the about window's modal loop, while ShowAboutWindow has
            // not yet returned.
            uitest::AtNextModal<TfrmAbout>([&](TfrmAbout* form) {
                opened = true;
                seen = form;
                betaShown = form->lblBeta->isVisibleTo(form);
                // Captured inside the loop to show that ShowAboutWindow stored its first argument
                // before opening the window.
                version = AboutVersionText;
                // A second call while the window is open must not open another one; the count of
                // TfrmAbout top-level windows is expected to stay at 1.
                ShowAboutWindow(QStringLiteral("9"), QStringLiteral("9"), false);
                const auto windows = QApplication::topLevelWidgets();
                nested =
                    static_cast<int>(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
                        return qobject_cast<TfrmAbout*>(w) != nullptr;
                    }));
                // The beta round closes by Escape and the other round by Close, so both ways out
                // are tested.
                if (beta)
                    QTest::keyClick(form, Qt::Key_Escape);
                else
                    QTest::mouseClick(form->btnClose, Qt::LeftButton);
            });
            ShowAboutWindow(QStringLiteral("1.3"), QStringLiteral("2011-2013"), beta);
            QVERIFY(opened);
            QCOMPARE(betaShown, beta);
            QCOMPARE(version, QStringLiteral("1.3"));
            QCOMPARE(nested, 1);
            // The QPointer being null shows that the window was deleted by the time
            // ShowAboutWindow returned.
            QVERIFY(seen.isNull());
        }
    }

    // Pictures of the window in both languages for the documentation, written
    // when QUORVEL_SCREENSHOTS names a folder.
    void screenshots() {
        const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
        if (folder.isEmpty()) QSKIP("QUORVEL_SCREENSHOTS is not set");
        // Real hooks, but with no animation and no sound, so the window is drawn in place.
        ResetAboutWindowHooks();
        AboutWindowHooks().canAnimate = [] { return false; };
        AboutWindowHooks().playSound = [](const QString&) { return false; };
        for (int language : {0, 1}) {
            LanguageIndex = static_cast<std::uint8_t>(language);
            TfrmAbout form;
            form.show();
            QTRY_VERIFY(form.frame()->caption()->caption().contains(QStringLiteral("About for")));
            // Draws the caption in its active state for the picture.
            form.frame()->caption()->setActive(true);
            const QString name =
                language == 0 ? QStringLiteral("about-en.png") : QStringLiteral("about-ru.png");
            // With the hint of the system information button under the window.
            QTest::mouseMove(form.btnSysInfo);
            // The tooltip is shown 8 pixels right and 30 pixels down from the button's corner. It
            // is then grabbed separately, because grabbing the window does not include the tooltip
            // window.
            QToolTip::showText(form.btnSysInfo->mapToGlobal(QPoint(8, 30)),
                               form.btnSysInfo->toolTip(), form.btnSysInfo);
            QWidget* tip = nullptr;
            QTRY_VERIFY((tip = VisibleToolTip()) != nullptr);
            const QPixmap window = form.grab();
            const QPixmap hint = tip->grab();
            const QPoint at = form.btnSysInfo->mapTo(&form, QPoint(8, 30));
            // The picture is tall enough for whichever reaches lower, the window or the hint. For
            // a 210-pixel window and a 24-pixel hint at y = 180 that is max(210, 204) = 210;
            // unused area stays white.
            QPixmap picture(window.width(), std::max(window.height(), at.y() + hint.height()));
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, window);
            // The hint's x is limited so that it never runs past the picture's right edge.
            painter.drawPixmap(std::min(at.x(), picture.width() - hint.width()), at.y(), hint);
            painter.end();
            QToolTip::hideText();
            QVERIFY(picture.save(QDir(folder).filePath(name)));
        }
    }

private:
    // Read by the clock hook whenever the window asks for the time, so tests set it before
    // constructing the window.
    int seconds_ = 3;
    // Arguments collected by the fake hooks, emptied by init so each test starts with none.
    QStringList urls_, mails_, sounds_, runs_;
};

int main(int argc, char** argv) {
    // Runs the tests on a 1024 × 768 screen, which the entrance and exit positions are computed
    // against. Once the look is set up, the program paths are initialised from the test executable
    // and the window icon is set.
    return uitest::RunTests<TestAbout>(
        argc, argv,
        {.screen = {0, 0, ScreenWidth, ScreenHeight},
         .afterLook =
             [] {
                 InitProgramPaths(QCoreApplication::applicationFilePath().toStdString());
                 QApplication::setWindowIcon(ApplicationIcon());
             },
         .programName = true});
}

#include "tst_about.moc"
